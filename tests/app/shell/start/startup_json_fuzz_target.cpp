// Fuzz entry for the JSON files read at start-up: the input is read as a theme file and as the
// remembered application state. The state read must hold its ranges, and what is written back of
// it must read back as the same state.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/shell/app_state.h"
#include "app/shell/theme.h"
#include "framework/api/files.h"
#include "framework/console/console.h"
#include "tests/support/fuzz_scratch.h"

namespace {

// A scratch sketch folder with its themes folder, made once per process and removed at its end;
// quiet logs.
struct Scratch {
    std::filesystem::path root;

    Scratch() {
        root = scratch_folder("kelvane-startup-fuzz-XXXXXX");
        std::filesystem::create_directories(root / "data" / "themes");
        ostrel::set_sketch_path(root.string());
        auto quiet = [](const std::string&) {};
        ostrel::set_console_output_function(quiet);
        ostrel::set_warning_output_function(quiet);
        ostrel::set_error_output_function(quiet);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string file(const std::string& name) const { return (root / name).string(); }
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

void write(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool same(const AppState& a, const AppState& b) {
    return a.snap == b.snap && a.grid == b.grid && a.show_info == b.show_info && a.show_ops == b.show_ops &&
           a.fullscreen == b.fullscreen && a.midi_clock_out == b.midi_clock_out && a.midi_port == b.midi_port &&
           a.midi_offset == b.midi_offset && a.osc == b.osc && a.osc_port == b.osc_port && a.osc_host == b.osc_host;
}

void check_app_state(const std::string& path, const std::string& written) {
    AppState state;
    if (!read_app_state(state, path)) return;
    if (!(state.grid >= 1 && state.grid <= 1000)) fail("grid out of range");
    if (!(state.midi_offset >= -100 && state.midi_offset <= 100)) fail("midi_offset out of range");
    if (state.osc_port < 1 || state.osc_port > 65535) fail("osc_port out of range");
    if (!write_app_state(state, written)) fail("state not written");
    AppState again;
    if (!read_app_state(again, written) || !same(state, again)) fail("written state reads back differently");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Scratch& s = scratch();
    write(s.file("data/themes/fuzz.json"), data, size);
    Theme theme;
    load_theme(theme, "fuzz");
    write(s.file("app-state.json"), data, size);
    check_app_state(s.file("app-state.json"), s.file("written.json"));
    return 0;
}
