// The choices the application remembers between runs ("app-state.json" in the resource folder):
// read at start in normal runs, written at exit unless a benchmark ran.
#pragma once

#include <string>

struct AppState {
    bool snap = true;
    float grid = 32;  // 1 to 1000
    bool show_info = true;
    bool show_ops = true;
    bool fullscreen = false;
    bool midi_clock_out = false;
    std::string midi_port;  // empty: the virtual output
    float midi_offset = 0;  // ms, -100 to 100
    bool osc = false;
    int osc_port = 7000;  // 1 to 65535
    std::string osc_host = "127.0.0.1";

    bool operator==(const AppState&) const = default;
};

extern AppState app_state;

// Reads the file into state, clamping the ranged fields; keys the file lacks keep their values.
// False (state untouched) when there is no file or it cannot be parsed.
bool read_app_state(AppState& state, const std::string& path);
// Writes all fields; false (with a warning) when the file could not be saved, or when the last read_app_state of
// that path found a file with content it could not read, which is then left as it was.
bool write_app_state(const AppState& state, const std::string& path);
