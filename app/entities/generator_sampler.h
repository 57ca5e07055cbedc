// Sample-player voice: a section of a library sample, looped with a crossfaded seam while
// CONTINUOUS or played once per trigger while TRIGGERED, at a speed manipulators can move.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/entities/generator.h"
#include "framework/audio/sampler.h"

class KelvaneGeneratorSampler : public KelvaneGenerator, public ostrel::SamplerListener {
public:
    // Largest playback speed either way, for the base value and the modulated one.
    static constexpr float max_speed = 64.0f;
    // Play modes of set_play_mode.
    enum PlayMode : int32_t { MODE_STOPPED = 1, MODE_ONCE = 2, MODE_LOOP = 3 };

    // The sample library's names and player factory behind the SAMPLE parameter (set by the
    // library; empty: no choice offered).
    static std::function<std::vector<std::string>()> library_sample_names;
    static std::function<ostrel::SamplerT<float>*(const std::string&)> library_clone_sampler;

    std::unique_ptr<ostrel::SamplerT<float>> sampler;  // null: a silent placeholder
    std::string sample_name;
    ModulatedValue speed{1, 0, 0.25f, 4, 1, false};
    float output_ = 0;
    bool voice_playing = false;
    int32_t pending_mode = 0;  // play mode to switch to once switch_fade reaches 0
    float switch_fade = 1;
    float loop_crossfade = 0.1f;  // seconds: 0 or 0.005 to 2
    float in = 0;                 // section start, fraction of the sample
    float out = 1;                // section end, fraction of the sample

    // `player` may be null; an empty name takes the player's own name.
    KelvaneGeneratorSampler(std::unique_ptr<ostrel::SamplerT<float>> player, std::string name, float sample_rate);
    ~KelvaneGeneratorSampler() override;

    void draw(ostrel::PGraphics* g) override;
    std::string type_name() const override { return "generator_sampler"; }
    std::string display_name() const override { return "Generator Sampler"; }
    std::vector<TweakParameter> get_tweak_parameters() override;
    void serialize(ostrel::JSONObject& json) const override;
    void deserialize(const ostrel::JSONObject& json) override;

    float output() const override { return output_; }
    void process() override;
    ModulatedValue* parameter_modulation(int kind) override;
    void rewind() override;
    void note_on() override;
    // A triggered section always plays to its end.
    void note_off() override {}
    void apply_playback(bool reset) override;
    virtual void clear_playing() { voice_playing = false; }
    void sampler_finished() override { voice_playing = false; }

    // Installs a new player (main thread, scene lock held); null changes nothing.
    void replace_sample(std::unique_ptr<ostrel::SamplerT<float>> player);
    // Takes ownership of a new player for the same sample name (scene lock held); null leaves the
    // generator silent until a later player arrives.
    void replace_sampler(ostrel::SamplerT<float>* player);
    // Converts in and out into the player's frame points and edge fades.
    void apply_section();
    void set_play_mode(int32_t mode);
    // IN, OUT, CROSSFADE.
    std::vector<TweakParameter> section_tweak_parameters();
    // One voice sample: pending switch fade, player tick, filter, gain.
    float render_voice();

    // The base speed within [-max_speed, max_speed]; NaN is refused.
    void set_speed(float v);
    void set_in(float v);
    void set_out(float v);
    // Below 0.005 s is off, above 2 s is 2 s; a running loop takes the new seam.
    void set_loop_crossfade(float seconds);
    // The speed in effect, within [-max_speed, max_speed].
    float effective_speed() const;

private:
    void adopt(std::unique_ptr<ostrel::SamplerT<float>> player);
    void apply_loop_points();
    void start_section(bool loop);
    std::string section_text(float x) const;
};
