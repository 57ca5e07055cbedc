// The base of every sound source in a scene: position, hearing radius and distance curve, the
// resonant low-pass, volume, mute, playback mode with trigger bookkeeping, and the modulated values
// manipulators move. A subclass renders the voice.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "app/entities/entity.h"
#include "app/entities/low_pass_filter.h"
#include "app/entities/modulated_value.h"

enum KelvanePlayback : int32_t { CONTINUOUS = 0, TRIGGERED = 1 };

// Parameter kinds shared by generators and manipulators.
enum KelvaneParameterKind : int {
    PARAMETER_PITCH = 0,
    PARAMETER_RADIUS = 1,
    PARAMETER_CUTOFF = 2,
    PARAMETER_VOLUME = 3,
    PARAMETER_FILTER_Q = 4,
};

class KelvaneGenerator : public KelvaneEntity {
public:
    // Largest base radius accepted from files and parameters.
    static constexpr float max_radius = 1e6f;
    // Most dashes the half-gain ring is drawn with.
    static constexpr int max_dashes = 4096;

    float sample_rate;
    ostrel::PVector position_;
    ModulatedValue radius_{50, 0, 0.25f, 4, 1, false};
    ModulatedValue cutoff{22000, 0, 0.0009765625f, 1024, 1, true};
    ModulatedValue filter_q{0.707f, 0, 0.015625f, 64, 1, true};
    LowPassFilter filter;
    bool mute = false;
    ModulatedValue volume{1, 0, 0, 4, 1, false};
    float gain = 1;        // smoothed effective volume
    float curve = 0;       // shape of the listeners' distance gain, -10 to 10
    float curve_norm = 0;  // expm1(-curve)
    int32_t playback = CONTINUOUS;
    // Largest absolute output since drawing last took it: raised by the audio thread, taken by
    // drawing without the scene lock.
    std::atomic<float> peak{0};
    float display_radius = 0;
    float display_cutoff = 0;
    float display_volume = 0;
    float display_frequency = 0;
    int32_t trigger_count = 0;
    int32_t trigger_count_previous = 0;
    int32_t release_counter = 0;
    uint64_t trigger_mask = 0;
    uint64_t trigger_mask_previous = 0;
    // A manipulator wrote an offset or a trigger this frame (the room clears those at the next).
    bool touched = false;
    // Place in its room's generator view (kept by the room).
    uint32_t view_slot = 0;

    // A rate that is not a finite value above 0 becomes 48000, with a warning.
    explicit KelvaneGenerator(float sample_rate);
    ~KelvaneGenerator() override;

    // "CONTINUOUS", "TRIGGERED".
    static const std::vector<std::string>& playback_names();

    // Final, so the audio pass reads them without a virtual call.
    const ostrel::PVector& position() const final { return position_; }
    void set_position(const ostrel::PVector& p) override { position_ = p; }
    float radius() const final { return radius_.effective(); }
    // Sets the base radius, kept within [0, max_radius]; NaN is refused.
    void set_radius(float r) override;
    int kind() const override { return KIND_GENERATOR; }
    void update_display_state() override;
    void serialize(ostrel::JSONObject& json) const override;
    void deserialize(const ostrel::JSONObject& json) override;
    // "position" and the modulated "radius" with its factor limits.
    void serialize_position(ostrel::JSONObject& json) const override;
    void deserialize_position(const ostrel::JSONObject& json) override;

    // The sample of the last process.
    virtual float output() const = 0;
    // The per-frame work every voice shares; subclasses call it first.
    virtual void process();
    // The record manipulators move for a parameter kind, or null.
    virtual ModulatedValue* parameter_modulation(int kind);
    // Zero offsets and trigger counts, as at the start of every frame.
    void clear_modulation();
    virtual void set_playing(bool playing);
    virtual void next_block();
    virtual void update_capacity();
    // Forgets acknowledged triggers, so a trigger still present counts as new.
    virtual void rewind();
    virtual void note_on() = 0;
    virtual void note_off() = 0;
    // Brings the voice into line with `playback`; reset snaps it there at once.
    virtual void apply_playback(bool reset) = 0;

    // The cutoff in use for a requested one: within [10, 0.49 x the filter's rate].
    float limit_cutoff(float c) const;
    // The resonance in use for a requested one: within [0.5, 20].
    static float limit_q(float r);

    // Filters and scales one voice sample and records its level.
    float finish_sample(float x) {
        const float y = filter.process(x) * gain;
        const float level = y < 0 ? -y : y;
        if (level > peak.load(std::memory_order_relaxed)) peak.store(level, std::memory_order_relaxed);
        return y;
    }
    // The level since the last call (drawing side).
    float take_peak() { return peak.exchange(0.0f, std::memory_order_acq_rel); }

    // The half-gain ring: its distance from the centre and its number of dashes (0: not drawn).
    struct CurveRing {
        float distance;
        int dashes;
    };
    CurveRing curve_ring() const;
    // The dashed ring where a listener hears the generator at half gain.
    void draw_curve_ring(ostrel::PGraphics* g);
    // A ring 10 to 20 units outside the radius, in proportion to level, in colour at half alpha;
    // nothing for a level of 0 or below.
    void draw_level_ring(ostrel::PGraphics* g, uint32_t colour, float level);
    // The effective radius in the foreground colour, and the base radius faintly while a
    // manipulator moves it by half a unit or more (g's style is changed).
    void draw_radius_circles(ostrel::PGraphics* g);
    // The whole drawing of a generator with a plain voice (oscillator, sampler): radius circles,
    // half-gain ring, the level taken since the last frame, and the icon.
    void draw_generator(ostrel::PGraphics* g);

    // VOLUME, CUTOFF, Q, RADIUS, CURVE, MUTE.
    std::vector<TweakParameter> generator_tweak_parameters();
    TweakParameter playback_tweak_parameter();

    // Sets the curve within [-10, 10] with its cached norm.
    void set_curve(float c);

private:
    // parameter_modulation's answers, asked once: clearing them is per-frame work.
    ModulatedValue* modulations_[PARAMETER_FILTER_Q + 1] = {};
    bool modulations_known_ = false;

    void trigger_bookkeeping();
};
