/*
 * Speaks a line of text by rendering it into a sample that the sampler base class plays. A changed
 * setting goes through change_voice, which checks the scene's bounds and queues the voice's id;
 * run_respeak_requests later finds the voice and calls speak, which renders without the scene lock
 * and holds it just for the swap. The queue and the render_on_creation switch are shared by all
 * voices. Whoever creates voices under KelvaneSilentSpeech must queue them afterwards, or they
 * stay silent.
 */
#include "app/entities/generator_sam.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/scene/audio_pass.h"
#include "app/scene/scene_bounds.h"
#include "app/scene/scene_hold.h"
#include "framework/json/json_value.h"

KelvaneGeneratorSAM::Renderer KelvaneGeneratorSAM::renderer = &sam_render;
bool KelvaneGeneratorSAM::render_on_creation = true;

namespace {

// Holds ids rather than pointers, since a voice may be deleted between its request and the run
// that serves it.
std::vector<int32_t> respeak_requests;

// Two silent frames: the sample of a voice with nothing (yet) to say.
std::unique_ptr<ostrel::SamplerT<float>> silent_sample(float sample_rate) {
    std::shared_ptr<float[]> silence(new float[2]{0.0f, 0.0f});
    // The cast through int drops any fraction of the rate: 44100.5 becomes 44100.
    auto player = std::make_unique<ostrel::SamplerT<float>>(std::move(silence), 2,
                                                            static_cast<float>(static_cast<int>(sample_rate)));
    player->name = "SAM";
    return player;
}

// Whether two voices would say the same thing the same way.
bool same_voice(const KelvaneSamVoice& a, const KelvaneSamVoice& b) {
    return a.text == b.text && a.speed == b.speed && a.pitch == b.pitch && a.mouth == b.mouth && a.throat == b.throat &&
           a.sing == b.sing && a.phonemes == b.phonemes;
}

}  // namespace

KelvaneGeneratorSAM::KelvaneGeneratorSAM(float rate) : KelvaneGeneratorSampler(nullptr, "SAM", rate) {
    text = "kelvane";
    // Not yet in a scene: the audio thread cannot see it, so no lock.
    replace_sample(render_on_creation ? render_sample() : silent_sample(sample_rate));
}

KelvaneGeneratorSAM::~KelvaneGeneratorSAM() = default;

std::unique_ptr<ostrel::SamplerT<float>> KelvaneGeneratorSAM::render_sample() const {
    KelvaneSamSample rendered;
    bool ok = false;
    // Empty text never reaches the renderer, and a failed or empty rendering counts as nothing to
    // say, so callers get a playable sample in every case.
    if (!text.empty()) ok = renderer(voice(), sample_rate, rendered) && !rendered.frames.empty();
    if (!ok) return silent_sample(sample_rate);
    // Taken before the move below, which leaves the vector without its frames.
    const size_t n = rendered.frames.size();
    // The player shares the rendered frames as they are: a copy would cost as much again.
    auto owner = std::make_shared<std::vector<float>>(std::move(rendered.frames));
    // This pointer shares ownership with the vector but points at its data, so the frames live
    // until the last player using them is gone.
    std::shared_ptr<const float[]> frames(owner, owner->data());
    auto player = std::make_unique<ostrel::SamplerT<float>>(std::move(frames), static_cast<int32_t>(n),
                                                            static_cast<float>(rendered.sample_rate));
    player->name = "SAM";
    return player;
}

KelvaneSamVoice KelvaneGeneratorSAM::voice() const { return {text, speed, pitch, mouth, throat, sing, phonemes}; }

// The measure is kept with the voice and the rate it was made for, and is taken again when either
// differs. 48000 frames of four-byte floats give 192000 bytes. Empty text returns 0 and leaves the
// kept measure alone.
uint64_t KelvaneGeneratorSAM::speech_bytes() const {
    if (text.empty()) return 0;
    const KelvaneSamVoice now = voice();
    if (!measured_ || measured_rate_ != sample_rate || !same_voice(measured_voice_, now)) {
        measured_bytes_ = static_cast<uint64_t>(sam_rendered_frames(now, sample_rate)) * sizeof(float);
        measured_voice_ = now;
        measured_rate_ = sample_rate;
        measured_ = true;
    }
    return measured_bytes_;
}

void KelvaneGeneratorSAM::take_measure(const KelvaneGeneratorSAM& other) {
    // The measure keeps what it was of: taken from a voice that says something else, it is simply not used.
    measured_voice_ = other.measured_voice_;
    measured_rate_ = other.measured_rate_;
    measured_bytes_ = other.measured_bytes_;
    measured_ = other.measured_;
}

// put_back must undo exactly what change did, since a refusal relies on it to restore the voice. A
// refused change queues no speech.
void KelvaneGeneratorSAM::change_voice(const std::function<void()>& change, const std::function<void()>& put_back) {
    if (keep_within_scene_bounds(change, put_back)) request_respeak(id);
}

void KelvaneGeneratorSAM::speak_unplayed() { replace_sample(render_sample()); }

void KelvaneGeneratorSAM::speak() {
    std::unique_ptr<ostrel::SamplerT<float>> player = render_sample();
    // Taken after the rendering, so the lock is not held for as long as the synthesiser needs; it
    // lasts until the function returns and so covers the swap.
    const KelvaneSceneHold hold;
    replace_sample(std::move(player));
}

TweakParameter KelvaneGeneratorSAM::voice_tweak_parameter(const std::string& name, int& field, int minimum) {
    // The callables keep the address of the field and outlive this call, so the parameter must not
    // be used once the voice is gone.
    int* f = &field;
    return TweakParameter(
        name, [f] { return static_cast<float>(*f); },
        [this, f, minimum](float v) {
            // NaN is dropped before the conversion to a whole number, for which it has no
            // meaningful result. Other values are clamped: 300 becomes 255, and a speed of 0
            // becomes 1. A drag that stays on the same whole number stops below and costs no new
            // rendering.
            if (std::isnan(v)) return;
            const int n = std::clamp(tweak_nearest_int(v), minimum, 255);
            if (n == *f) return;
            const int was = *f;
            change_voice([f, n] { *f = n; }, [f, was] { *f = was; });
        },
        [f] { return int_to_string(*f); }, 1.0f, 10.0f, static_cast<float>(minimum), 255.0f);
}

TweakParameter KelvaneGeneratorSAM::voice_switch_parameter(const std::string& name, bool& field) {
    bool* f = &field;
    return TweakParameter::make_bool(
        name, [f] { return *f; },
        [this, f](bool v) {
            const bool was = *f;
            change_voice([f, v] { *f = v; }, [f, was] { *f = was; });
        });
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
    list.push_back(voice_switch_parameter("SING", sing));
    list.push_back(voice_switch_parameter("PHONEMES", phonemes));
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
        // A missing key leaves the field as it is, and a stored number outside the range is pulled
        // in: 400 becomes 255.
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
    replace_sample(render_on_creation ? render_sample() : silent_sample(sample_rate));
    // The base class reads last, so nothing it restores can be overwritten by replace_sample
    // above.
    KelvaneGeneratorSampler::deserialize(json);
}

void request_respeak(int32_t id) {
    // A voice is queued once however many settings change before the next run, and is then
    // rendered once with the final values.
    if (std::find(respeak_requests.begin(), respeak_requests.end(), id) == respeak_requests.end()) {
        respeak_requests.push_back(id);
    }
}

void request_respeak_within(KelvaneEntity* entity) {
    if (!entity) return;
    // The list starts with the entity itself, so a lone voice is found as well as one nested in a
    // room.
    std::vector<KelvaneEntity*> parts{entity};
    entity->collect_contained_entities(parts);
    for (KelvaneEntity* e : parts) {
        if (dynamic_cast<KelvaneGeneratorSAM*>(e)) request_respeak(e->id);
    }
}

// Saving the earlier value lets these objects nest: an inner one puts back false, and the
// outermost restores what stood before.
KelvaneSilentSpeech::KelvaneSilentSpeech() : previous_(KelvaneGeneratorSAM::render_on_creation) {
    KelvaneGeneratorSAM::render_on_creation = false;
}

KelvaneSilentSpeech::~KelvaneSilentSpeech() { KelvaneGeneratorSAM::render_on_creation = previous_; }

void run_respeak_requests() {
    if (respeak_requests.empty()) return;
    // The queue is emptied before any voice speaks, so a request made meanwhile is kept for the
    // next run. The clear is needed because a moved-from vector has no guaranteed content.
    const std::vector<int32_t> ids = std::move(respeak_requests);
    respeak_requests.clear();
    // Only this thread changes the rooms' lists, so they can be walked without the lock; a voice
    // deleted since its request is simply not found.
    std::vector<KelvaneEntity*> entities;
    root_room.collect_contained_entities(entities);
    for (int32_t id : ids) {
        for (KelvaneEntity* e : entities) {
            // The id is compared first, so the cast is tried just on a match; an id that belongs
            // to something other than a speech voice is passed over.
            auto* voice = e && e->id == id ? dynamic_cast<KelvaneGeneratorSAM*>(e) : nullptr;
            if (!voice) continue;
            // Each voice takes the lock for its own swap, leaving it free while the next one
            // renders.
            voice->speak();
            break;
        }
    }
}
