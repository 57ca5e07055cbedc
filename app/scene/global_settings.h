// Project-wide settings of a scene: selected sample, scale, root and tuning, grid, interaction
// switches, tempo and quantize grid of the transport, master gain and reverb. Written on the main
// thread and read by the audio pass, both under the scene lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/entities/tweak_parameter.h"

namespace ostrel {
class JSONObject;
}

class KelvaneGlobalSettings {
public:
    std::string sample;
    int32_t scale;
    int32_t root = 0;
    float tune = 440;
    bool snap = true;
    float grid = 32;
    bool explode_on_hover = true;
    bool retrigger = true;
    float bpm = 120;
    int32_t quantize;
    float master = 1;
    float reverb_wet = 0.3333f;
    float reverb_room = 0.5f;
    float reverb_damp = 0.5f;

    KelvaneGlobalSettings();

    // The 14 parameters of parameter mode; valid while this object lives.
    std::vector<TweakParameter> get_tweak_parameters();
    // A 0-to-1 reverb setting shown with two decimals.
    TweakParameter reverb_tweak_parameter(const std::string& name, float& value);

    // The project's "global" object.
    void serialize(ostrel::JSONObject& json) const;
    // Resets to the defaults, then reads every key present (clamped; unknown names warn).
    void deserialize(const ostrel::JSONObject& json);
};

extern KelvaneGlobalSettings global_settings;

KelvaneGlobalSettings* get_global_settings();

// Where the sample library's names come from (the editing side installs it; unset gives none).
void set_sample_names_source(std::function<std::vector<std::string>()> source);
// The sample library's names in library order, through the installed source.
std::vector<std::string> sample_names();
