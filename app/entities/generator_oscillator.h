// Wavetable oscillator voice with nine waveforms, a modulated pitch and a note envelope for
// triggered playback.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/entities/generator.h"
#include "framework/audio/adsr.h"
#include "framework/audio/wavetable.h"

class KelvaneGlobalSettings;

class KelvaneGeneratorOscillator : public KelvaneGenerator {
public:
    // Highest frequency taken from files, parameters and scale steps.
    static constexpr float max_frequency = 20000.0f;

    std::unique_ptr<ostrel::Wavetable> wavetable;
    int32_t waveform = ostrel::Wavetable::SAWTOOTH_HARMONICS;
    ModulatedValue frequency{110, 0, 0.25f, 4, 1, false};
    float output_ = 0;
    ostrel::ADSR envelope;
    float gate = 1;  // level of the continuous voice

    explicit KelvaneGeneratorOscillator(float sample_rate);
    ~KelvaneGeneratorOscillator() override;

    // "SINE" ... "PULSE", index = waveform number.
    static const std::vector<std::string>& waveform_names();

    void draw(ostrel::PGraphics* g) override;
    std::string type_name() const override { return "generator_oscillator"; }
    std::string display_name() const override { return "Generator Oscillator"; }
    std::vector<TweakParameter> get_tweak_parameters() override;
    void serialize(ostrel::JSONObject& json) const override;
    void deserialize(const ostrel::JSONObject& json) override;

    float output() const override { return output_; }
    void process() override;
    ModulatedValue* parameter_modulation(int kind) override;
    void rewind() override;
    void note_on() override;
    void note_off() override;
    void apply_playback(bool reset) override;

    // Selects and fills a waveform; values outside 0 to 8 are ignored.
    void set_waveform(int w);
    // Sets the base frequency within [0, max_frequency]; NaN is refused.
    void set_frequency(float hz);
    // One voice sample: envelope, gate, table, filter and gain.
    float render_voice();
    // Whether the next frames change nothing but the table phase and the filter state while no
    // manipulator reaches the voice: glides settled, the gate and envelope still, the plain table
    // road. Such a voice may be rendered many frames at a time.
    bool quiet() const { return quiet_with(false); }
    // Whether this frame's process would change nothing but the table phase and the filter state,
    // with the offsets and triggers the manipulators wrote this frame: quiet under offsets that
    // hold still.
    bool steady() const { return quiet_with(true); }
    // The gain of the voice sample (envelope or gate) while quiet.
    float quiet_level() const { return std::max(gate, envelope.level); }
    // ATTACK, DECAY, SUSTAIN, RELEASE.
    std::vector<TweakParameter> envelope_tweak_parameters();

private:
    float gate_step_;  // rise of the continuous gate per frame (5 ms to full)

    // quiet (offsets taken as cleared) or steady (this frame's offsets and triggers).
    bool quiet_with(bool offsets) const;
};

// The frequency of scale degree `degree` (0 the root; negative walks down) counted from MIDI note
// base_note + the settings' root, in the settings' scale and tuning; an empty scale gives that note.
float scale_note_frequency(const KelvaneGlobalSettings& settings, int base_note, int degree);
// The frequency of the nearest note of the global scale strictly above (direction >= 1) or below
// (<= -1) f; f itself for direction 0, an empty scale, or a frequency or tuning that is not finite.
float next_scale_frequency(const KelvaneGlobalSettings& settings, int direction, float f);
