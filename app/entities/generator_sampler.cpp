/*
 * Plays a section of a sample as one generator voice, one output sample per process() call.
 * process() smooths the speed, passes it to the player and stores what render_voice() returns for
 * output(). A mode change asked for while the voice sounds waits in pending_mode until
 * render_voice() has faded the voice out; on a quiet voice it takes effect at once. The section
 * and crossfade are kept as fractions and seconds, so they outlast a change of player: adopt()
 * converts them to frames for each new one. The player may be null, and the voice is then silent.
 */
#include "app/entities/generator_sampler.h"

#include <algorithm>
#include <cmath>

#include "app/entities/entity_drawing.h"
#include "app/shell/display_text.h"
#include "framework/api/format.h"
#include "framework/json/json_value.h"

std::function<std::vector<std::string>()> KelvaneGeneratorSampler::library_sample_names;
std::function<ostrel::SamplerT<float>*(const std::string&)> KelvaneGeneratorSampler::library_clone_sampler;

KelvaneGeneratorSampler::KelvaneGeneratorSampler(std::unique_ptr<ostrel::SamplerT<float>> player, std::string name,
                                                 float rate)
    : KelvaneGenerator(rate), sample_name(std::move(name)) {
    if (player) {
        // The name has to be read here, before the next line gives the player away.
        if (sample_name.empty()) sample_name = player->name;
        adopt(std::move(player));
    }
}

KelvaneGeneratorSampler::~KelvaneGeneratorSampler() = default;

// Takes a player over and starts it as the playback mode asks.
void KelvaneGeneratorSampler::adopt(std::unique_ptr<ostrel::SamplerT<float>> player) {
    // The player must not be null, which the callers check. The assignment destroys the previous
    // player.
    sampler = std::move(player);
    sampler->add_listener(this);
    sampler->amplitude = 0.7f;
    sampler->interpolation = 1;
    // The section points go in before set_play_mode below, which may start the player at once.
    apply_section();
    // A mode change still waiting was meant for the previous player, so it is dropped along with
    // its half-run fade.
    pending_mode = 0;
    switch_fade = 1;
    set_play_mode(playback == TRIGGERED ? MODE_STOPPED : MODE_LOOP);
}

void KelvaneGeneratorSampler::replace_sample(std::unique_ptr<ostrel::SamplerT<float>> player) {
    if (!player) return;
    sample_name = player->name;
    adopt(std::move(player));
}

void KelvaneGeneratorSampler::replace_sampler(ostrel::SamplerT<float>* player) {
    sampler.reset(player);
    if (player) {
        // Moving out of the member empties it first; adopt() then puts the same player back and
        // sets it up.
        adopt(std::move(sampler));
        return;
    }
    voice_playing = false;
    pending_mode = 0;
    switch_fade = 1;
    output_ = 0;
}

void KelvaneGeneratorSampler::apply_section() {
    // Fewer than two frames make no section, so the player's points are left as they are.
    if (!sampler || sampler->length < 2) return;
    const int32_t last = sampler->length - 1;
    // With 48001 frames, last is 48000, so in 0.25 and out 0.5 become frames 12000 and 24000.
    const int32_t i = static_cast<int32_t>(in * static_cast<float>(last));
    const int32_t o = static_cast<int32_t>(out * static_cast<float>(last));
    // Beyond 2^24 frames the float product can round past the end: for last 16777219 and out 1 it
    // gives 16777220, which the clamp brings back.
    sampler->out_point = std::clamp(o, 0, last);
    sampler->in_point = std::min(i, sampler->out_point);
    const bool whole = i == 0 && o == last;
    // A section that cuts into the sample gets edge fades of 2 ms, 96 frames at 48 kHz; the whole
    // sample gets none.
    sampler->edge_fade = whole ? 0 : std::max(0, static_cast<int32_t>(sampler->sample_rate * 0.002f));
    if (sampler->looping) apply_loop_points();
}

// The seam's crossfade never exceeds a quarter of the section.
void KelvaneGeneratorSampler::apply_loop_points() {
    const int32_t last = sampler->length - 1;
    const int32_t quarter = (sampler->out_point - sampler->in_point + 1) / 4;
    // For frames 12000 to 24000 at 48 kHz, a quarter is 3000 and 0.1 s is 4800, so c is 3000 and
    // the loop starts at 15000.
    const int32_t c = std::min(quarter, static_cast<int32_t>(loop_crossfade * sampler->sample_rate));
    // start_section() comes here for any length. An empty sample has last -1, and the lower bound
    // of -1 keeps the clamp's range valid.
    sampler->loop_in = std::clamp(sampler->in_point + c, -1, last);
    sampler->loop_out = std::clamp(sampler->out_point, -1, last);
    sampler->crossfade_length = std::max(c, 0);
    sampler->equal_power = true;
}

float KelvaneGeneratorSampler::effective_speed() const {
    const float v = speed.value * speed.factor;
    // std::clamp would pass a NaN through, and process() would then see a changed speed on every
    // sample.
    if (std::isnan(v)) return 0.0f;
    return std::clamp(v, -max_speed, max_speed);
}

// Needs a player. Speed and loop points are set before start(), so the first frame already uses
// them; apply_section() skips the loop points of a player that is not looping, which therefore
// gets them here.
void KelvaneGeneratorSampler::start_section(bool loop) {
    sampler->set_speed(effective_speed());
    sampler->looping = loop;
    if (loop) apply_loop_points();
    sampler->start();
    voice_playing = true;
}

// Switches at once, without a fade; callers that must not cut a sounding voice set pending_mode
// instead. Values outside PlayMode do nothing, including the 0 that means no change is waiting.
void KelvaneGeneratorSampler::set_play_mode(int32_t mode) {
    if (!sampler) return;
    if (mode == MODE_STOPPED) {
        sampler->stop();
        voice_playing = false;
    } else if (mode == MODE_ONCE || mode == MODE_LOOP) {
        start_section(mode == MODE_LOOP);
    }
}

void KelvaneGeneratorSampler::note_on() {
    if (!sampler) return;
    // Further triggers during the fade set the same mode again without restarting the fade, so a
    // quick burst ends in one restart.
    if (voice_playing) {
        pending_mode = MODE_ONCE;  // fade the sounding voice out, then restart
        return;
    }
    pending_mode = 0;
    switch_fade = 1;
    start_section(false);
}

void KelvaneGeneratorSampler::apply_playback(bool reset) {
    const int32_t m = playback == TRIGGERED ? MODE_STOPPED : MODE_LOOP;
    // Without reset, a sounding voice fades out before the new mode starts. With reset, the switch
    // is immediate and replaces any waiting one.
    if (!reset && voice_playing) {
        pending_mode = m;
        return;
    }
    if (!reset && !sampler) return;
    pending_mode = 0;
    switch_fade = 1;
    set_play_mode(m);
}

void KelvaneGeneratorSampler::rewind() {
    KelvaneGenerator::rewind();
    // A continuous voice plays on through a rewind. A triggered one is cut without a fade, and the
    // next note_on() starts it directly.
    if (playback != TRIGGERED) return;
    pending_mode = 0;
    switch_fade = 1;
    if (sampler) sampler->stop();
    voice_playing = false;
}

void KelvaneGeneratorSampler::process() {
    KelvaneGenerator::process();
    speed.smooth();
    if (sampler) {
        const float v = effective_speed();
        // The player is told only of real changes, so a steady speed costs one comparison per
        // sample.
        if (v != sampler->speed) sampler->set_speed(v);
    }
    output_ = render_voice();
}

float KelvaneGeneratorSampler::render_voice() {
    if (!sampler) return 0.0f;
    if (pending_mode != 0) {
        // At 48 kHz the step is 1/240: the first faded sample has gain 239/240, and the 240th step
        // makes the switch.
        switch_fade -= 1.0f / (sample_rate * 0.005f);
        // The tolerance absorbs the rounding of the summed steps, so the fade lasts exactly 5 ms.
        if (switch_fade <= 1e-4f) {
            // The waiting mode is cleared before the switch, so the tick below already plays the
            // new mode at full gain.
            const int32_t mode = pending_mode;
            pending_mode = 0;
            switch_fade = 1;
            set_play_mode(mode);
        }
    }
    // This comes after the countdown, so a waiting switch still completes while muted. The player
    // is not ticked, so a muted voice keeps its place.
    if (mute) return 0.0f;
    const float s = sampler->tick() * (pending_mode != 0 ? switch_fade : 1.0f);
    return finish_sample(s);
}

ModulatedValue* KelvaneGeneratorSampler::parameter_modulation(int kind) {
    if (kind == PARAMETER_PITCH) return &speed;
    return KelvaneGenerator::parameter_modulation(kind);
}

void KelvaneGeneratorSampler::set_speed(float v) {
    if (std::isnan(v)) return;
    speed.value = std::clamp(v, -max_speed, max_speed);
}

void KelvaneGeneratorSampler::set_in(float v) {
    // std::clamp would let a NaN through into the frame conversion.
    if (std::isnan(v)) return;
    in = std::clamp(v, 0.0f, std::max(out - 0.001f, 0.0f));
    apply_section();
}

void KelvaneGeneratorSampler::set_out(float v) {
    if (std::isnan(v)) return;
    // The end stays at least 0.001 after the start: with in at 0.4, a request for 0.1 gives 0.401.
    // set_in() keeps the same gap from its side.
    out = std::clamp(v, std::min(in + 0.001f, 1.0f), 1.0f);
    apply_section();
}

void KelvaneGeneratorSampler::set_loop_crossfade(float seconds) {
    if (!(seconds >= 0.005f)) {
        seconds = 0.0f;  // NaN too
    } else if (seconds > 2.0f) {
        seconds = 2.0f;
    }
    loop_crossfade = seconds;
    // A player that is not looping needs nothing now, since start_section() computes the seam when
    // a loop starts.
    if (sampler && sampler->looping && sampler->length >= 2) apply_loop_points();
}

std::string KelvaneGeneratorSampler::section_text(float x) const {
    if (sampler && sampler->sample_rate > 0.0f) {
        // For example, 0.25 of 96000 frames at 48000 per second is 0.5 s.
        const float seconds = x * static_cast<float>(sampler->length) / sampler->sample_rate;
        return ostrel::nf(x, 3) + " ( " + ostrel::nf(seconds, 2) + "s )";
    }
    return ostrel::nf(x, 3);
}

// The callbacks capture this, so the list must not outlive the generator. The ranges run from 0 to
// 1, but the setters still keep IN below OUT.
std::vector<TweakParameter> KelvaneGeneratorSampler::section_tweak_parameters() {
    std::vector<TweakParameter> list;
    list.emplace_back(
        "IN", [this] { return in; }, [this](float v) { set_in(v); }, [this] { return section_text(in); }, 0.001f, 0.01f,
        0.0f, 1.0f);
    list.emplace_back(
        "OUT", [this] { return out; }, [this](float v) { set_out(v); }, [this] { return section_text(out); }, 0.001f,
        0.01f, 0.0f, 1.0f);
    list.emplace_back(
        "CROSSFADE", [this] { return loop_crossfade; }, [this](float v) { set_loop_crossfade(v); },
        [this] { return loop_crossfade == 0.0f ? std::string("OFF") : ostrel::nf(loop_crossfade, 2) + "s"; }, 0.01f,
        0.1f, 0.0f, 2.0f);
    return list;
}

std::vector<TweakParameter> KelvaneGeneratorSampler::get_tweak_parameters() {
    std::vector<TweakParameter> list;
    // Getter and setter each keep a copy of this one list, so an index means the same name in both
    // even if the library changes later.
    std::vector<std::string> names = library_sample_names ? library_sample_names() : std::vector<std::string>{};
    TweakParameter sample = TweakParameter::make_enum(
        "SAMPLE", names,
        [this, names] {
            if (!sampler) return -1;
            const auto it = std::find(names.begin(), names.end(), sample_name);
            return it == names.end() ? -1 : static_cast<int>(it - names.begin());
        },
        [this, names](int i) {
            if (i < 0 || static_cast<size_t>(i) >= names.size() || !library_clone_sampler) return;
            // The factory's raw pointer is owned from here on; if it is null, the current sample
            // stays.
            replace_sample(
                std::unique_ptr<ostrel::SamplerT<float>>(library_clone_sampler(names[static_cast<size_t>(i)])));
        });
    // A missing sample's name comes from the project file alone, of any length: shortened like a notice's.
    sample.format = [this] { return sampler ? sample_name : "( " + shown_name(sample_name) + " missing )"; };
    list.push_back(std::move(sample));
    list.emplace_back(
        "SPEED", [this] { return speed.value; }, [this](float v) { set_speed(v); },
        [this] {
            return format_base_effective(ostrel::nf(speed.value, 2), ostrel::nf(speed.value * speed.factor, 2), "x");
        },
        0.01f, 0.1f, -max_speed, max_speed);
    list.push_back(playback_tweak_parameter());
    for (TweakParameter& p : section_tweak_parameters()) list.push_back(std::move(p));
    for (TweakParameter& p : generator_tweak_parameters()) list.push_back(std::move(p));
    return list;
}

void KelvaneGeneratorSampler::serialize(ostrel::JSONObject& json) const {
    KelvaneGenerator::serialize(json);
    serialize_modulated_value(json, "speed", "pitch", speed);
    json.setFloat("loop_crossfade", loop_crossfade);
    json.setFloat("out", out);
    json.setFloat("in", in);
    // Only the name is stored, not the audio, and reading it back does not load a player.
    json.setString("sample_name", sample_name);
}

void KelvaneGeneratorSampler::deserialize(const ostrel::JSONObject& json) {
    KelvaneGenerator::deserialize(json);
    deserialize_modulated_value(json, "speed", "pitch", speed);
    const float stored_speed = speed.value;
    // The stored value was written past set_speed()'s checks, so it is put through them now. A NaN
    // is refused there and leaves this 1.
    speed.value = 1.0f;
    set_speed(stored_speed);
    if (json.hasKey("loop_crossfade")) set_loop_crossfade(json.getFloat("loop_crossfade"));
    // out goes first because set_in() limits the start by it. Beginning from in 0, a stored out of
    // 0.5 and in of 0.9 end as 0.5 and 0.499.
    if (json.hasKey("out")) set_out(json.getFloat("out"));
    if (json.hasKey("in")) set_in(json.getFloat("in"));
    if (json.hasKey("sample_name")) sample_name = json.getString("sample_name");
}

void KelvaneGeneratorSampler::draw(ostrel::PGraphics* g) { draw_generator(g); }
