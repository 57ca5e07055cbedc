/*
 * Renders a wavetable voice whose loudness is the larger of a playback gate and an ADSR envelope.
 * process lets the base handle triggers and smoothing first, then follows the pitch and calls
 * render_voice, which moves gate and envelope and sends the sample through finish_sample.
 * quiet_with tells whether another frame would leave those moving parts where they are, so its
 * tests must match what process does. The scale functions at the end turn the settings' scale,
 * root and tuning into frequencies, and the FREQUENCY parameter's coarse hook steps through them.
 */
#include "app/entities/generator_oscillator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>

#include "app/scene/global_settings.h"
#include "app/scene/musical_tables.h"
#include "framework/api/format.h"
#include "framework/console/console.h"
#include "framework/json/json_value.h"

// The gate step crosses 0 to 1 in 5 ms, which is 1/240 per frame at 48000.
KelvaneGeneratorOscillator::KelvaneGeneratorOscillator(float rate)
    : KelvaneGenerator(rate),
      wavetable(std::make_unique<ostrel::Wavetable>(sample_rate)),
      envelope(sample_rate),
      gate_step_(1.0f / (sample_rate * 0.005f)) {
    set_waveform(ostrel::Wavetable::SAWTOOTH_HARMONICS);
    wavetable->set_frequency(110.0f);
    wavetable->set_amplitude(0.7f);
}

KelvaneGeneratorOscillator::~KelvaneGeneratorOscillator() = default;

// Positions must follow the Wavetable constants: serialize looks a name up by waveform, and
// deserialize turns a position back into one.
const std::vector<std::string>& KelvaneGeneratorOscillator::waveform_names() {
    static const std::vector<std::string> names{
        "SINE",  "TRIANGLE", "SQUARE", "SAWTOOTH", "TRIANGLE_HARMONICS", "SQUARE_HARMONICS", "SAWTOOTH_HARMONICS",
        "NOISE", "PULSE"};
    return names;
}

void KelvaneGeneratorOscillator::set_waveform(int w) {
    // The cast turns a negative number into a huge one, so a single test refuses both ends.
    if (static_cast<unsigned>(w) > ostrel::Wavetable::PULSE) return;
    waveform = w;
    if (!wavetable) return;
    if (w == ostrel::Wavetable::PULSE && wavetable->size != ostrel::Wavetable::DEFAULT_SIZE) {
        // Exactly half the table high, half low (the shared pulse of the default size is that too).
        wavetable->waveform = w;
        const uint32_t half = wavetable->size / 2;
        float* table = wavetable->writable_table();
        for (uint32_t i = 0; i < wavetable->size; ++i) table[i] = i < half ? 1.0f : -1.0f;
    } else {
        wavetable->set_waveform(w);
    }
}

void KelvaneGeneratorOscillator::set_frequency(float hz) {
    if (std::isnan(hz)) return;
    frequency.value = std::clamp(hz, 0.0f, max_frequency);
}

void KelvaneGeneratorOscillator::process() {
    // Has to come first: a trigger accepted here starts the envelope before render_voice ticks it.
    KelvaneGenerator::process();
    frequency.smooth();
    if (wavetable) {
        // An offset can pull the pitch below 0; its absolute value is what plays.
        const float f = std::fabs(frequency.effective());
        if (f != wavetable->get_frequency()) wavetable->set_frequency(f);
    }
    output_ = render_voice();
}

// Envelope and gate advance before the mute test, so a note's timing goes on while muted, though
// the table isn't read and no peak is recorded. Taking the larger of gate and envelope lets one
// take over from the other after a mode change without the two adding up.
float KelvaneGeneratorOscillator::render_voice() {
    envelope.tick();
    const float e = envelope.level;
    if (playback == CONTINUOUS) {
        if (gate != 1.0f) gate = std::min(gate + gate_step_, 1.0f);
    } else if (gate > 0.0f) {
        // The gate falls over the envelope's release time, at least 5 ms: a release of 0.1 s at
        // 48000 gives 1/4800 per frame. The max ends it at exactly 0, which quiet_with tests for.
        gate = std::max(gate - 1.0f / (sample_rate * std::max(envelope.get_release(), 0.005f)), 0.0f);
    }
    const float a = std::max(gate, e);
    if (!wavetable || mute) return 0.0f;
    return finish_sample(a * wavetable->tick());
}

// offsets decides whether the modulated values are asked settled() or at_rest(), and whether this
// frame's own triggers count.
bool KelvaneGeneratorOscillator::quiet_with(bool offsets) const {
    if (!wavetable || !wavetable->plain()) return false;
    if (playback == CONTINUOUS) {
        if (gate != 1.0f) return false;
    } else if (gate != 0.0f || trigger_count_previous != 0 || release_counter != 0) {
        return false;
    } else if (offsets && (trigger_count != 0 || (trigger_mask & ~trigger_mask_previous) != 0)) {
        return false;  // a trigger starts the note
    }
    if (envelope.state != ostrel::ADSR::IDLE && envelope.state != ostrel::ADSR::SUSTAIN) return false;
    auto still = [offsets](const ModulatedValue& m) { return offsets ? m.settled() : m.at_rest(); };
    if (!still(radius_) || !still(cutoff) || !still(filter_q) || !still(volume) || !still(frequency)) return false;
    // Repeats process's gain step and asks whether it still changes the float. Comparing with the
    // target could fail for good, because near 1 the step rounds away once about 0.00003 is left.
    const float next_gain = gain + (volume.effective() - gain) * 0.001f;
    if (std::bit_cast<uint32_t>(next_gain) != std::bit_cast<uint32_t>(gain)) return false;
    if (!(limit_cutoff(cutoff.effective()) == filter.cutoff) || !(limit_q(filter_q.effective()) == filter.q)) {
        return false;
    }
    return std::fabs(frequency.effective()) == wavetable->get_frequency();
}

ModulatedValue* KelvaneGeneratorOscillator::parameter_modulation(int kind) {
    if (kind == PARAMETER_PITCH) return &frequency;
    return KelvaneGenerator::parameter_modulation(kind);
}

void KelvaneGeneratorOscillator::rewind() {
    KelvaneGenerator::rewind();
    if (playback != TRIGGERED) return;
    // Silence the note at once: a zero-length release, one step.
    const float release = envelope.get_release();
    // The zero release must be set before stop and put back after tick, or later notes would end
    // without their release.
    envelope.set_release(0.0f);
    envelope.stop();
    envelope.tick();
    envelope.set_release(std::max(release, 0.0f));
}

void KelvaneGeneratorOscillator::note_on() { envelope.start(); }

void KelvaneGeneratorOscillator::note_off() { envelope.stop(); }

// Changing to CONTINUOUS releases a sounding envelope while the gate takes over. Without reset,
// render_voice ramps the gate from where it stands.
void KelvaneGeneratorOscillator::apply_playback(bool reset) {
    if (playback == CONTINUOUS && envelope.state != ostrel::ADSR::IDLE && envelope.state != ostrel::ADSR::RELEASE) {
        envelope.stop();
    }
    if (reset) gate = playback == TRIGGERED ? 0.0f : 1.0f;
}

void KelvaneGeneratorOscillator::draw(ostrel::PGraphics* g) { draw_generator(g); }

std::vector<TweakParameter> KelvaneGeneratorOscillator::envelope_tweak_parameters() {
    using Getter = float (ostrel::ADSR::*)() const;
    using Setter = void (ostrel::ADSR::*)(float);
    // get and set are copied into the callbacks, which outlive this call; this is captured too, so
    // the parameters must not outlive the voice.
    auto time_parameter = [this](const char* name, Getter get, Setter set) {
        return TweakParameter(
            name, [this, get] { return (envelope.*get)(); }, [this, set](float v) { (envelope.*set)(v); },
            [this, get] { return ostrel::nf((envelope.*get)(), 2) + "s"; }, 0.01f, 0.1f, 0.0f, 60.0f);
    };
    std::vector<TweakParameter> list;
    list.push_back(time_parameter("ATTACK", &ostrel::ADSR::get_attack, &ostrel::ADSR::set_attack));
    list.push_back(time_parameter("DECAY", &ostrel::ADSR::get_decay, &ostrel::ADSR::set_decay));
    list.emplace_back(
        "SUSTAIN", [this] { return envelope.get_sustain(); }, [this](float v) { envelope.set_sustain(v); },
        [this] { return ostrel::nf(envelope.get_sustain(), 2); }, 0.01f, 0.1f, 0.0f, 1.0f);
    list.push_back(time_parameter("RELEASE", &ostrel::ADSR::get_release, &ostrel::ADSR::set_release));
    return list;
}

std::vector<TweakParameter> KelvaneGeneratorOscillator::get_tweak_parameters() {
    std::vector<TweakParameter> list;
    TweakParameter f(
        "FREQUENCY", [this] { return frequency.value; }, [this](float v) { set_frequency(v); },
        [this] {
            return format_base_effective(ostrel::nf(frequency.value, 2), ostrel::nf(frequency.effective(), 2), "Hz");
        },
        1.0f, 10.0f, 0.0f, max_frequency);
    f.coarse_hook = [this](int direction) {
        set_frequency(next_scale_frequency(*get_global_settings(), direction, frequency.value));
    };
    list.push_back(std::move(f));
    list.push_back(TweakParameter::make_enum(
        "WAVEFORM", waveform_names(), [this] { return static_cast<int>(waveform); },
        [this](int w) { set_waveform(w); }));
    list.push_back(playback_tweak_parameter());
    // The envelope's parameters appear in TRIGGERED mode alone, so a list fetched before a mode
    // change is out of date.
    if (playback == TRIGGERED) {
        for (TweakParameter& p : envelope_tweak_parameters()) list.push_back(std::move(p));
    }
    for (TweakParameter& p : generator_tweak_parameters()) list.push_back(std::move(p));
    return list;
}

void KelvaneGeneratorOscillator::serialize(ostrel::JSONObject& json) const {
    KelvaneGenerator::serialize(json);
    serialize_modulated_value(json, "frequency", "pitch", frequency);
    json.setString("waveform", waveform_names()[static_cast<size_t>(waveform)]);
    json.setFloat("attack", envelope.get_attack());
    json.setFloat("decay", envelope.get_decay());
    json.setFloat("sustain", envelope.get_sustain());
    json.setFloat("release", envelope.get_release());
}

void KelvaneGeneratorOscillator::deserialize(const ostrel::JSONObject& json) {
    KelvaneGenerator::deserialize(json);
    deserialize_modulated_value(json, "frequency", "pitch", frequency);
    set_frequency(frequency.value);
    // A missing or unknown waveform gives SAWTOOTH_HARMONICS, while a missing envelope key keeps
    // the current setting.
    int w = ostrel::Wavetable::SAWTOOTH_HARMONICS;
    if (json.hasKey("waveform")) {
        const std::string name = json.getString("waveform");
        const auto& names = waveform_names();
        const auto it = std::find(names.begin(), names.end(), name);
        if (it != names.end()) {
            w = static_cast<int>(it - names.begin());
        } else {
            ostrel::warning("'", "deserialize", "' :: ", "unknown waveform '", name, "'. using default.");
        }
    }
    set_waveform(w);
    if (json.hasKey("attack")) envelope.set_attack(std::clamp(json.getFloat("attack"), 0.0f, 60.0f));
    if (json.hasKey("decay")) envelope.set_decay(std::clamp(json.getFloat("decay"), 0.0f, 60.0f));
    if (json.hasKey("sustain")) envelope.set_sustain(json.getFloat("sustain"));
    if (json.hasKey("release")) envelope.set_release(std::clamp(json.getFloat("release"), 0.0f, 60.0f));
}

namespace {

// The intervals of the settings' scale; empty for an index outside the table.
std::span<const uint8_t> scale_intervals(const KelvaneGlobalSettings& settings) {
    const auto& scales = kelvane_scales();
    // An empty result makes scale_note_frequency ignore the degree and next_scale_frequency return
    // its input.
    if (settings.scale < 0 || static_cast<size_t>(settings.scale) >= scales.size()) return {};
    return scales[static_cast<size_t>(settings.scale)].intervals;
}

// Note number of scale degree i above `root` (negative degrees walk down); the scale is not empty.
double scale_degree_note(std::span<const uint8_t> s, double root, int64_t i) {
    const auto n = static_cast<int64_t>(s.size());
    // Rounds the division down for negative i, where C++ would round toward 0. With 7 intervals,
    // degree -1 is octave -1, index 6; degree -7 is octave -1, index 0; degree 9 is octave 1,
    // index 2.
    const int64_t octave = i >= 0 ? i / n : -((-i + n - 1) / n);
    return root + 12.0 * static_cast<double>(octave) + s[static_cast<size_t>(i - octave * n)];
}

}  // namespace

float scale_note_frequency(const KelvaneGlobalSettings& settings, int base_note, int degree) {
    const std::span<const uint8_t> s = scale_intervals(settings);
    double n = base_note + settings.root;
    if (!s.empty()) n = scale_degree_note(s, n, degree);
    // tune is the frequency of note 69, and 12 notes double it: with tune 440, note 81 gives 880.
    return static_cast<float>(static_cast<double>(settings.tune) * std::exp2((n - 69.0) / 12.0));
}

float next_scale_frequency(const KelvaneGlobalSettings& settings, int direction, float f) {
    const std::span<const uint8_t> s = scale_intervals(settings);
    const auto n = static_cast<int64_t>(s.size());
    const double tune = settings.tune;
    if (direction == 0 || n == 0 || !std::isfinite(f) || !std::isfinite(tune) || tune <= 0) return f;
    const double root = settings.root;
    const double m = f > 0 ? 12.0 * std::log2(f / tune) + 69.0 : -1000.0;
    // k is the degree of the root at or below m. With tune 440, root 0 and intervals 0 2 4 5 7 9
    // 11, an f of 440 is note 69 and k is 35, note 60. Going up finds degree 41 (note 71, about
    // 493.9 Hz); going down finds degree 39 (note 67, about 392 Hz).
    const int64_t k = n * static_cast<int64_t>(std::floor((m - root) / 12.0));
    auto note = [&](int64_t i) { return scale_degree_note(s, root, i); };
    // A note is found within two octaves of the start.
    double found = m;
    if (direction >= 1) {
        for (int64_t i = k; i <= k + 2 * n + 1; ++i) {
            // The 0.001 keeps rounding from finding the note f already sits on. The first match is
            // the nearest note as long as the intervals ascend.
            if (note(i) > m + 0.001) {
                found = note(i);
                break;
            }
        }
    } else {
        // Starts from the root an octave above k, which lies past m, and walks down.
        for (int64_t i = k + n; i >= k - n - 1; --i) {
            if (note(i) < m - 0.001) {
                found = note(i);
                break;
            }
        }
    }
    return static_cast<float>(tune * std::exp2((found - 69.0) / 12.0));
}
