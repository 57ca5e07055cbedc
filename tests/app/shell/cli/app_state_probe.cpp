// Writes app-state files for the Python check of their text: "defaults <path>" writes the start
// values, "custom <path>" writes a state with every field changed, "rewrite <path>" reads the file
// and writes it back.
#include <cstdio>
#include <string>

#include "app/shell/app_state.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: app_state_probe defaults|custom|rewrite <path>\n");
        return 2;
    }
    const std::string mode = argv[1], path = argv[2];
    AppState state;
    if (mode == "custom") {
        state.snap = false;
        state.grid = 12.5f;
        state.show_info = false;
        state.show_ops = false;
        state.fullscreen = true;
        state.midi_clock_out = true;
        state.midi_port = "IAC \"Bus\" 1 \xE2\x80\xA6 \x01";
        state.midi_offset = -42.5f;
        state.osc = true;
        state.osc_port = 9000;
        state.osc_host = "0.0.0.0";
    } else if (mode == "rewrite") {
        if (!read_app_state(state, path)) return 3;
    } else if (mode != "defaults") {
        return 2;
    }
    return write_app_state(state, path) ? 0 : 1;
}
