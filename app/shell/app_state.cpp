#include "app/shell/app_state.h"

#include <algorithm>
#include <memory>

#include "framework/api/files.h"
#include "framework/console/console.h"
#include "framework/json/json_files.h"

AppState app_state;

// Reads the remembered state; a missing key leaves its field alone, a ranged value is clamped.
bool read_app_state(AppState& state, const std::string& path) {
    if (!ostrel::file_exists(path)) return false;
    std::unique_ptr<ostrel::JSONObject> json(ostrel::loadJSONObject(path));
    if (!json) {
        ostrel::warning("could not read app state from '", path, "'. using defaults.");
        return false;
    }
    const ostrel::JSONObject& o = *json;
    // A NaN would pass std::clamp unchanged; the lower bound stands in for it.
    auto clamp = [](float v, float low, float high) { return v >= low ? std::min(v, high) : low; };
    if (o.hasKey("snap")) state.snap = o.getBoolean("snap");
    if (o.hasKey("grid")) state.grid = clamp(o.getFloat("grid"), 1, 1000);
    if (o.hasKey("show_info")) state.show_info = o.getBoolean("show_info");
    if (o.hasKey("show_ops")) state.show_ops = o.getBoolean("show_ops");
    if (o.hasKey("fullscreen")) state.fullscreen = o.getBoolean("fullscreen");
    if (o.hasKey("midi_clock_out")) state.midi_clock_out = o.getBoolean("midi_clock_out");
    if (o.hasKey("midi_port")) state.midi_port = o.getString("midi_port");
    if (o.hasKey("midi_offset")) state.midi_offset = clamp(o.getFloat("midi_offset"), -100, 100);
    if (o.hasKey("osc")) state.osc = o.getBoolean("osc");
    if (o.hasKey("osc_port")) state.osc_port = std::clamp(o.getInt("osc_port"), 1, 65535);
    if (o.hasKey("osc_host")) state.osc_host = o.getString("osc_host");
    ostrel::console("loaded app state from '", path, "'");
    return true;
}

// Saves every field (the JSON writer sorts the keys); the save replaces the file atomically.
bool write_app_state(const AppState& state, const std::string& path) {
    ostrel::JSONObject json;
    json.setBoolean("snap", state.snap)
        .setFloat("grid", state.grid)
        .setBoolean("show_info", state.show_info)
        .setBoolean("show_ops", state.show_ops)
        .setBoolean("fullscreen", state.fullscreen)
        .setBoolean("midi_clock_out", state.midi_clock_out)
        .setString("midi_port", state.midi_port)
        .setFloat("midi_offset", state.midi_offset)
        .setBoolean("osc", state.osc)
        .setInt("osc_port", state.osc_port)
        .setString("osc_host", state.osc_host);
    const bool saved = ostrel::saveJSONObject(&json, path, 2);
    if (!saved) ostrel::warning("could not save app state to '", path, "'");
    return saved;
}
