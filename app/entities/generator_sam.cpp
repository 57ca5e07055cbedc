#include "app/entities/generator_sam.h"

#include <algorithm>
#include <cmath>

#include "app/editing/text_typing.h"
#include "app/scene/audio_pass.h"
#include "framework/json/json_value.h"

KelvaneGeneratorSAM::Renderer KelvaneGeneratorSAM::renderer = &sam_render;

KelvaneGeneratorSAM::KelvaneGeneratorSAM(float rate) : KelvaneGeneratorSampler(nullptr, "SAM", rate) {
    text = "kelvane";
    // Not yet in a scene: the audio thread cannot see it, so no lock.
    replace_sample(render_sample());
}

KelvaneGeneratorSAM::~KelvaneGeneratorSAM() = default;

std::unique_ptr<ostrel::SamplerT<float>> KelvaneGeneratorSAM::render_sample() const {
    KelvaneSamSample rendered;
    bool ok = false;
    if (!text.empty()) {
        const KelvaneSamVoice voice{text, speed, pitch, mouth, throat, sing, phonemes};
        ok = renderer(voice, sample_rate, rendered) && !rendered.frames.empty();
    }
    std::unique_ptr<ostrel::SamplerT<float>> player;
    if (ok) {
        const size_t n = rendered.frames.size();
        std::shared_ptr<float[]> frames(new float[n]);
        std::copy(rendered.frames.begin(), rendered.frames.end(), frames.get());
        player = std::make_unique<ostrel::SamplerT<float>>(std::move(frames), static_cast<int32_t>(n),
                                                           static_cast<float>(rendered.sample_rate));
    } else {
        std::shared_ptr<float[]> silence(new float[2]{0.0f, 0.0f});
        player = std::make_unique<ostrel::SamplerT<float>>(std::move(silence), 2,
                                                           static_cast<float>(static_cast<int>(sample_rate)));
    }
    player->name = "SAM";
    return player;
}

void KelvaneGeneratorSAM::speak() {
    std::unique_ptr<ostrel::SamplerT<float>> player = render_sample();
    const auto lock = kelvane_lock_for_draw();
    replace_sample(std::move(player));
}

TweakParameter KelvaneGeneratorSAM::voice_tweak_parameter(const std::string& name, int& field, int minimum) {
    int* f = &field;
    return TweakParameter(
        name, [f] { return static_cast<float>(*f); },
        [this, f, minimum](float v) {
            if (std::isnan(v)) return;
            const int n = std::clamp(tweak_nearest_int(v), minimum, 255);
            if (n == *f) return;
            *f = n;
            request_respeak(id);
        },
        [f] { return int_to_string(*f); }, 1.0f, 10.0f, static_cast<float>(minimum), 255.0f);
}

std::vector<TweakParameter> KelvaneGeneratorSAM::get_tweak_parameters() {
    std::vector<TweakParameter> list;
    TweakParameter t;
    t.name = "TEXT";
    t.kind = TWEAK_TEXT;
    // Changed only by in-place editing; the callables exist so generic callers need no special case.
    t.get = [] { return 0.0f; };
    t.set = [](float) {};
    t.format = [this] { return text.empty() && !editing ? std::string("-") : text; };
    list.push_back(std::move(t));
    list.push_back(playback_tweak_parameter());
    list.push_back(voice_tweak_parameter("SPEED", speed, 1));
    list.push_back(voice_tweak_parameter("PITCH", pitch, 0));
    list.push_back(voice_tweak_parameter("MOUTH", mouth, 0));
    list.push_back(voice_tweak_parameter("THROAT", throat, 0));
    list.push_back(TweakParameter::make_bool(
        "SING", [this] { return sing; },
        [this](bool v) {
            sing = v;
            request_respeak(id);
        }));
    list.push_back(TweakParameter::make_bool(
        "PHONEMES", [this] { return phonemes; },
        [this](bool v) {
            phonemes = v;
            request_respeak(id);
        }));
    for (TweakParameter& p : section_tweak_parameters()) list.push_back(std::move(p));
    for (TweakParameter& p : generator_tweak_parameters()) list.push_back(std::move(p));
    return list;
}

void KelvaneGeneratorSAM::serialize(ostrel::JSONObject& json) const {
    KelvaneGeneratorSampler::serialize(json);
    json.setString("text", text);
    json.setInt("voice_speed", speed);
    json.setInt("voice_pitch", pitch);
    json.setInt("mouth", mouth);
    json.setInt("throat", throat);
    json.setBoolean("sing", sing);
    json.setBoolean("phonemes", phonemes);
}

void KelvaneGeneratorSAM::deserialize(const ostrel::JSONObject& json) {
    auto read_int = [&json](const char* key, int& field, int minimum) {
        if (json.hasKey(key)) field = std::clamp(json.getInt(key), minimum, 255);
    };
    if (json.hasKey("text")) text = json.getString("text");
    read_int("voice_speed", speed, 1);
    read_int("voice_pitch", pitch, 0);
    read_int("mouth", mouth, 0);
    read_int("throat", throat, 0);
    if (json.hasKey("sing")) sing = json.getBoolean("sing");
    if (json.hasKey("phonemes")) phonemes = json.getBoolean("phonemes");
    // Read into an entity the factory has just made, before it joins a scene: no lock needed.
    replace_sample(render_sample());
    KelvaneGeneratorSampler::deserialize(json);
}
