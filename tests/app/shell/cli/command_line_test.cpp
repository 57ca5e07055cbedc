/*
 * Checks how command line arguments become program state, from single values up to whole runs. The
 * parser tests feed `parse_arguments` and then look at the globals it wrote and the warnings it
 * gave. MIDI and OSC options are held back until `apply_arguments_to_app_state` lays them over a
 * remembered `AppState`, so those tests make both calls in that order. The two fit functions run
 * after parsing and correct window sizes for the graphics limits and the display. Modes that may
 * end the process run in a forked child, which is judged by its exit status, its output and the
 * files it leaves. The globals outlive a test, so table rows that parse options start by resetting
 * them.
 */
#include "app/shell/command_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/scene/audio_pass.h"
#include "app/shell/app_state.h"
#include "app/shell/benchmark.h"
#include "app/shell/resource_paths.h"
#include "app/shell/scene_canvas_math.h"
#include "framework/api/color.h"
#include "framework/platform/midi_calls.h"
#include "framework/runtime/sketch_callbacks.h"
#include "tests/app/shell/cli/child_process.h"
#include "tests/support/warning_capture.h"

namespace {

using Args = std::vector<std::string>;

// The message of a captured line, without time stamp, tag or colour codes.
std::string message_of(const std::string& line) {
    // Cuts everything up to and including the tag, then one reset code if it follows directly. A
    // line without the tag keeps its full text, so an unexpected format shows up as a mismatch in
    // the comparison instead of vanishing.
    std::string text = line;
    const std::string tag = "OSTREL.WARNING : ";
    if (const size_t at = text.find(tag); at != std::string::npos) text = text.substr(at + tag.size());
    const std::string reset = "\x1b[0m";
    if (text.rfind(reset, 0) == 0) text = text.substr(reset.size());
    return text;
}

// Every global the option loop writes, back at its start value.
void reset_command_line_globals() {
    // The tests rely on these numbers as the fallback: a refused `--window-size` is expected to
    // leave 1920 x 1080 and a refused `--second-window-size` 960 x 540. The held MIDI and OSC
    // options are not among these globals; a further `parse_arguments` call clears them.
    start_app_in_fullscreen = false;
    window_width = 1920;
    window_height = 1080;
    window_size_from_arguments = false;
    project_to_open.clear();
    enable_frame_profiling = false;
    swap_stereo_channels = false;
    theme_name.clear();
    background_color_scene = 0xFF333333u;
    foreground_color_scene = 0xFFFFFFFFu;
    background_color_from_arguments = false;
    foreground_color_from_arguments = false;
    enable_second_window = false;
    second_window_width = 960;
    second_window_height = 540;
    // -1 stands for no display asked for. `--second-window` leaves it so, while
    // `--second-window-fullscreen` without an index sets it to 1.
    second_window_display = -1;
    quit_after_frames = 0;
    // -1 means that no size was asked for. A refused value has to lead back to it, even when an
    // earlier option on the same line had set a good one: `--buffer 512 --buffer 0` ends at -1.
    audio_buffer_size = -1;
    audio_sample_rate = -1;
    frame_rate_cap = 0;
    scene_density = 0;
    resource_path.clear();
    benchmark.enabled = false;
    benchmark.offline = false;
    benchmark.project.clear();
    benchmark.report_path.clear();
    benchmark.out_path.clear();
    benchmark.seconds = 10;
}

// Fixture for the tests that compare warnings or depend on the globals. It starts each test from
// the start values; a test that loops over a table must repeat the reset for each row itself.
class CommandLineTest : public WarningCapture {
protected:
    // The override replaces the base version, so the base has to be called by hand for its own
    // preparation to take place.
    void SetUp() override {
        WarningCapture::SetUp();
        reset_command_line_globals();
    }
    // Returns the bare texts in the order they were given, so that a test can compare the whole
    // list at once and notice a missing, an extra or a swapped warning.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& w : warnings) out.push_back(message_of(w));
        return out;
    }
};

// One command line with everything it should cause. `holds` is called after parsing, so it reads
// the globals as they are then and not as they were when the table was built.
struct OptionCase {
    Args args;
    std::vector<std::string> warnings;  // exact messages, in order
    std::function<bool()> holds;        // the globals afterwards
};

// The number of warnings shows whether a bad value was consumed. `--buffer 0` is a number, so it
// is taken and gives one warning. `--buffer big` is not, so `big` stays in the list, is read as
// the next argument and gives a second warning as unknown. That is also why
// `--second-window-fullscreen --fps 30` still sets the frame rate cap.
TEST_F(CommandLineTest, EveryOptionHandlesGoodAndBadValues) {
    // The same values that `reset_command_line_globals` sets, so a refused colour can be seen to
    // have left the global alone.
    const uint32_t grey = 0xFF333333u, white = 0xFFFFFFFFu;
    // Limits are tested on both sides: 16384 is accepted as a window side and 16385 refused.
    // Options that need a name take the next argument whatever it looks like, so `--theme
    // --fullscreen` names a theme and does not switch to fullscreen. Where two options write the
    // same field the later one wins, as with `--benchmark` and `--render-offline`. A refused
    // `--second-window-size` still opens the second window, at its default size.
    const std::vector<OptionCase> cases = {
        // Flags.
        {{"--fullscreen"}, {}, [] { return start_app_in_fullscreen; }},
        {{"--profile-frames"}, {}, [] { return enable_frame_profiling; }},
        {{"--swap-stereo"}, {}, [] { return swap_stereo_channels; }},
        {{"--second-window"}, {}, [] { return enable_second_window && second_window_display == -1; }},
        // Sizes after '='.
        {{"--window-size=800X600"}, {}, [] { return window_width == 800 && window_height == 600; }},
        {{"--window-size=800"},
         {"'--window-size' expects 'WIDTHxHEIGHT', got '800'. using default."},
         [] { return window_width == 1920 && window_height == 1080; }},
        {{"--window-size=800x600x2"},
         {"'--window-size' expects 'WIDTHxHEIGHT', got '800x600x2'. using default."},
         [] { return window_width == 1920; }},
        {{"--window-size=800x600", "--window-size=1024x768"}, {}, [] { return window_width == 1024; }},
        // Past the largest texture the window could not be drawn (nor, past 32767, be made by X).
        {{"--window-size=16384x16384"}, {}, [] { return window_width == 16384 && window_height == 16384; }},
        {{"--window-size=99999x99999"},
         {"'--window-size' expects at most 16384 x 16384 pixels, got '99999x99999'. using default."},
         [] { return window_width == 1920 && window_height == 1080; }},
        {{"--second-window-size=1280x16385"},
         {"'--second-window-size' expects at most 16384 x 16384 pixels, got '1280x16385'. using default."},
         [] { return enable_second_window && second_window_width == 960 && second_window_height == 540; }},
        {{"--second-window-size=big"},
         {"'--second-window-size' expects 'WIDTHxHEIGHT', got 'big'. using default."},
         [] { return enable_second_window && second_window_width == 960 && second_window_height == 540; }},
        {{"--second-window-size=1280x720"},
         {},
         [] { return enable_second_window && second_window_width == 1280 && second_window_height == 720; }},
        // Colours after '='.
        {{"--background-color=ff8000"},
         {},
         [] {
             // The leading `#` may be left out. `ff8000` splits into ff, 80 and 00, which is 255,
             // 128 and 0, and the alpha is always full. The flag beside it records that the colour
             // came from the user and not from the theme.
             return background_color_scene == ostrel::color_pack_i(255, 128, 0, 255) && background_color_from_arguments;
         }},
        {{"--background-color=#12345"},
         {"'--background-color' expects '#RRGGBB', got '#12345'. using theme."},
         [=] { return background_color_scene == grey && !background_color_from_arguments; }},
        {{"--foreground-color=#GG0000"},
         {"'--foreground-color' expects '#RRGGBB', got '#GG0000'. using theme."},
         [=] { return foreground_color_scene == white && !foreground_color_from_arguments; }},
        {{"--foreground-color=#0a0B0c"},
         {},
         [] { return foreground_color_scene == ostrel::color_pack_i(10, 11, 12, 255); }},
        // Values that are always taken.
        {{"--theme"}, {"'--theme' expects a name. using default theme."}, [] { return theme_name.empty(); }},
        {{"--theme", "--fullscreen"}, {}, [] { return theme_name == "--fullscreen" && !start_app_in_fullscreen; }},
        {{"--project"},
         {"'--project' expects a project folder. starting untitled."},
         [] { return project_to_open.empty(); }},
        {{"--project", "a.kelvane"}, {}, [] { return project_to_open == "a.kelvane"; }},
        {{"--benchmark"}, {"'--benchmark' expects a project folder. ignoring it."}, [] { return !benchmark.enabled; }},
        {{"--render-offline"},
         {"'--render-offline' expects a project folder. ignoring it."},
         [] { return !benchmark.enabled && !benchmark.offline; }},
        {{"--benchmark", "a", "--render-offline", "b"},
         {},
         [] { return benchmark.enabled && benchmark.offline && benchmark.project == "b"; }},
        {{"--render-offline", "b", "--benchmark", "a"},
         {},
         [] { return benchmark.enabled && !benchmark.offline && benchmark.project == "a"; }},
        {{"--report"}, {"'--report' expects a file. ignoring it."}, [] { return benchmark.report_path.empty(); }},
        {{"--out"}, {"'--out' expects a file. ignoring it."}, [] { return benchmark.out_path.empty(); }},
        {{"--report", "r.json", "--out", "x.wav"},
         {},
         [] { return benchmark.report_path == "r.json" && benchmark.out_path == "x.wav"; }},
        {{"--osc-host"}, {"'--osc-host' expects an address. using the remembered one."}, [] { return true; }},
        {{"--osc-host", ""}, {"'--osc-host' expects an address. using the remembered one."}, [] { return true; }},
        {{"--resource-path"},
         {"'--resource-path' expects a folder. using default."},
         [] { return resource_path.empty(); }},
        {{"--resource-path", "/data/kelvane/"}, {}, [] { return resource_path == "/data/kelvane/"; }},
        // Optional display index.
        {{"--second-window-fullscreen", "2"}, {}, [] { return enable_second_window && second_window_display == 2; }},
        {{"--second-window-fullscreen", "--fps", "30"},
         {},
         [] { return second_window_display == 1 && frame_rate_cap == 30; }},
        // Counts.
        {{"--quit-after-frames", "0"}, {}, [] { return quit_after_frames == 0; }},
        {{"--quit-after-frames", "120"}, {}, [] { return quit_after_frames == 120; }},
        {{"--quit-after-frames", "soon"},
         {"'--quit-after-frames' expects a number of frames. ignoring it.", "ignoring unknown argument 'soon'"},
         [] { return quit_after_frames == 0; }},
        {{"--seconds", "3"}, {}, [] { return benchmark.seconds == 3.0f; }},
        {{"--seconds", "0"},
         {"'--seconds' expects a number of seconds. ignoring it."},
         [] { return benchmark.seconds == 10.0f; }},
        {{"--buffer", "256", "--sample-rate", "48000"},
         {},
         [] { return audio_buffer_size == 256 && audio_sample_rate == 48000; }},
        {{"--buffer", "0"},
         {"'--buffer' expects a number of frames. using default."},
         [] { return audio_buffer_size == -1; }},
        {{"--buffer", "big"},
         {"'--buffer' expects a number of frames. using default.", "ignoring unknown argument 'big'"},
         [] { return audio_buffer_size == -1; }},
        {{"--buffer", "512", "--buffer", "0"},
         {"'--buffer' expects a number of frames. using default."},
         [] { return audio_buffer_size == -1; }},
        // Sizes and rates no device has (a block of 10^9 frames took 16 GB) keep the default.
        {{"--buffer", "999999999"},
         {"'--buffer' expects 16 … 16384 frames, got '999999999'. using default."},
         [] { return audio_buffer_size == -1; }},
        {{"--buffer", "8", "--sample-rate", "999999999"},
         {"'--buffer' expects 16 … 16384 frames, got '8'. using default.",
          "'--sample-rate' expects 8000 … 384000 Hz, got '999999999'. using default."},
         [] { return audio_buffer_size == -1 && audio_sample_rate == -1; }},
        {{"--buffer", "16384", "--sample-rate", "384000"},
         {},
         [] { return audio_buffer_size == 16384 && audio_sample_rate == 384000; }},
        {{"--sample-rate", "-5"},
         {"'--sample-rate' expects a rate in Hz. using default.", "ignoring unknown argument '-5'"},
         [] { return audio_sample_rate == -1; }},
        {{"--fps", "1234567890"},
         {"'--fps' expects frames per second. using the display refresh rate.",
          "ignoring unknown argument '1234567890'"},
         [] { return frame_rate_cap == 0; }},
        {{"--scene-density"},
         {"'--scene-density' expects a pixel density. using native."},
         [] { return scene_density == 0; }},
        {{"--scene-density", "1"}, {}, [] { return scene_density == 1; }},
        // MIDI clock and OSC holders (their effect is checked against an app state below).
        {{"--midi-clock-out", "--osc"}, {}, [] { return true; }},
        {{"--midi-offset", "5ms"},
         {"'--midi-offset' expects milliseconds. ignoring it.", "ignoring unknown argument '5ms'"},
         [] { return true; }},
        {{"--midi-offset"}, {"'--midi-offset' expects milliseconds. ignoring it."}, [] { return true; }},
        {{"--osc", "70000"},
         {"'--osc' expects a port ( 1 … 65535 ) or `off`. using the remembered port."},
         [] { return true; }},
        {{"--osc", "0"},
         {"'--osc' expects a port ( 1 … 65535 ) or `off`. using the remembered port."},
         [] { return true; }},
        {{"--osc", "abc"},
         {"'--osc' expects a port ( 1 … 65535 ) or `off`. using the remembered port.",
          "ignoring unknown argument 'abc'"},
         [] { return true; }},
        // Unknown arguments, and the loop's end at "--list-midi-ports".
        {{"--bogus", "-x"},
         {"ignoring unknown argument '--bogus'", "ignoring unknown argument '-x'"},
         [] { return true; }},
        {{"--FULLSCREEN"}, {"ignoring unknown argument '--FULLSCREEN'"}, [] { return !start_app_in_fullscreen; }},
    };
    for (const auto& c : cases) {
        // The whole command line becomes the trace label, since many rows share their first
        // argument and would otherwise look alike in a failure message.
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        SCOPED_TRACE(label);
        // Without this a row would see what the row before it wrote: after `--window-size=800X600`
        // the next row, which expects 1920 x 1080 from a refused size, would fail.
        reset_command_line_globals();
        warnings.clear();
        // Bad and unknown options still give true. The result says whether the program should go
        // on, not whether the arguments were good.
        EXPECT_TRUE(parse_arguments(c.args));
        EXPECT_EQ(messages(), c.warnings);
        EXPECT_TRUE(c.holds());
    }
}

// The options are read from left to right, and the loop ends with false at `--list-midi-ports`.
// What stands before it has already taken effect, and what stands after it is not read.
TEST_F(CommandLineTest, ListMidiPortsStopsTheLoop) {
    EXPECT_FALSE(parse_arguments({"--swap-stereo", "--list-midi-ports", "--fullscreen"}));
    EXPECT_TRUE(swap_stereo_channels);
    EXPECT_FALSE(start_app_in_fullscreen);
}

// Like `OptionCase`, but the check receives the state after the options were applied, because the
// MIDI and OSC options show no effect in the globals.
struct HolderCase {
    Args args;
    std::function<bool(const AppState&)> holds;
};

// The remembered state the options are laid over.
AppState remembered() {
    // Each field is set to something that a row can tell from the value an option would give. An
    // offset of 7, for example, shows that `nan` and `5ms` were ignored, since neither could
    // produce it.
    AppState s;
    s.midi_clock_out = true;
    s.midi_port = "remembered port";
    s.midi_offset = 7;
    s.osc = true;
    s.osc_port = 9000;
    s.osc_host = "10.1.2.3";
    return s;
}

// A value out of range and a value that cannot be read are treated differently. `--midi-offset
// -300` is pulled to the limit of -100, while `nan` keeps the remembered 7. `--midi-clock-out`
// drops the remembered port even when no port is given, but `--osc off` keeps port 9000 so that
// OSC can be switched on again with it.
TEST_F(CommandLineTest, OptionsAreLaidOverTheRememberedState) {
    // Some rows capture this by reference, so it has to outlive the table, and it must stay
    // unchanged because each row starts from a copy of it.
    const AppState before = remembered();
    const std::vector<HolderCase> cases = {
        {{},
         [&](const AppState& s) {
             // With no options the remembered values must come through untouched, which shows that
             // applying does not write defaults over them.
             return s.midi_clock_out && s.midi_port == before.midi_port && s.midi_offset == 7 && s.osc &&
                    s.osc_port == 9000 && s.osc_host == before.osc_host && !s.fullscreen;
         }},
        {{"--midi-clock-out", "--osc"}, [](const AppState& s) { return s.midi_clock_out && s.midi_port.empty(); }},
        {{"--midi-clock-out"}, [](const AppState& s) { return s.midi_clock_out && s.midi_port.empty(); }},
        {{"--midi-clock-out", "off"}, [](const AppState& s) { return !s.midi_clock_out && s.midi_port.empty(); }},
        {{"--midi-clock-out", "IAC Bus 1"},
         [](const AppState& s) { return s.midi_clock_out && s.midi_port == "IAC Bus 1"; }},
        {{"--midi-offset", "-300"}, [](const AppState& s) { return s.midi_offset == -100; }},
        {{"--midi-offset", "12.5"}, [](const AppState& s) { return s.midi_offset == 12.5f; }},
        {{"--midi-offset", "nan"}, [](const AppState& s) { return s.midi_offset == 7; }},
        {{"--midi-offset", "5ms"}, [](const AppState& s) { return s.midi_offset == 7; }},
        {{"--osc", "off"}, [](const AppState& s) { return !s.osc && s.osc_port == 9000; }},
        {{"--osc", "9001"}, [](const AppState& s) { return s.osc && s.osc_port == 9001; }},
        {{"--osc", "70000"}, [](const AppState& s) { return s.osc && s.osc_port == 9000; }},
        {{"--osc", "off", "--osc"}, [](const AppState& s) { return s.osc; }},
        {{"--osc-host", "0.0.0.0"}, [](const AppState& s) { return s.osc_host == "0.0.0.0"; }},
        {{"--osc-host", ""}, [&](const AppState& s) { return s.osc_host == before.osc_host; }},
        {{"--osc-host", "studio; rm"}, [&](const AppState& s) { return s.osc_host == before.osc_host; }},
        {{"--fullscreen"}, [](const AppState& s) { return s.fullscreen && start_app_in_fullscreen; }},
    };
    for (const auto& c : cases) {
        // The first row has no arguments, and reading element 0 of an empty vector would be
        // undefined.
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
        reset_command_line_globals();
        // A fresh copy for each row, followed by parsing and then applying. Applying first would
        // use the options held from the row before.
        AppState state = before;
        parse_arguments(c.args);
        apply_arguments_to_app_state(state);
        EXPECT_TRUE(c.holds(state));
    }
    // A remembered fullscreen also starts the window fullscreen.
    reset_command_line_globals();
    // The reset has set `start_app_in_fullscreen` to false and no option is given, so the true
    // expected at the end can come only from the state.
    AppState state = before;
    state.fullscreen = true;
    parse_arguments({});
    apply_arguments_to_app_state(state);
    EXPECT_TRUE(start_app_in_fullscreen);
    // The holders belong to the last command line only.
    parse_arguments({"--osc", "off"});
    // This empty command line has to wipe the `off` held from the call before. If the holder
    // survived, applying it would switch OSC off in the restored state and the last check would
    // fail.
    parse_arguments({});
    state = before;
    apply_arguments_to_app_state(state);
    EXPECT_TRUE(state.osc);
}

// A window size the graphics cannot make (its framebuffer past the texture or renderbuffer limit at the display's
// density) falls back to the default with one warning naming the option; one it can make is kept.
TEST_F(CommandLineTest, WindowSizesBeyondTheGraphicsLimitsFallBackToTheDefault) {
    // The two limits differ on purpose: the smaller one, 8192, has to decide. It is divided by the
    // display's density, because the framebuffer has that many pixels for each window unit: at
    // density 2 the largest side is 8192 / 2 = 4096, so 5000x2000 is refused.
    const KelvaneCanvasLimits limits{16384, 8192};
    struct Case {
        Args args;
        int density;
        // The expected return value, which speaks for the main window alone. In the
        // `--second-window-size=9000x100` row the second window falls back to its default and the
        // result is still false.
        bool main_changed;
        int width, height, second_width, second_height;
        std::vector<std::string> warnings;
    };
    // The sizes stay within the parser's own limit of 16384, so parsing accepts them and the
    // refusal comes from the fit. One side too long drops both: 10x8193 becomes 1920 x 1080, while
    // a second window of exactly 8192 x 8192 in the same row is kept.
    const std::vector<Case> cases = {
        {{"--window-size=8192x4096"}, 1, false, 8192, 4096, 960, 540, {}},
        {{"--window-size=12000x9000"},
         1,
         true,
         1920,
         1080,
         960,
         540,
         {"'--window-size' expects at most 8192 x 8192 pixels, got '12000x9000'. using default."}},
        {{"--window-size=5000x2000"},
         2,
         true,
         1920,
         1080,
         960,
         540,
         {"'--window-size' expects at most 4096 x 4096 pixels, got '5000x2000'. using default."}},
        {{"--second-window-size=9000x100"},
         1,
         false,
         1920,
         1080,
         960,
         540,
         {"'--second-window-size' expects at most 8192 x 8192 pixels, got '9000x100'. using default."}},
        {{"--window-size=10x8193", "--second-window-size=8192x8192"},
         1,
         true,
         1920,
         1080,
         8192,
         8192,
         {"'--window-size' expects at most 8192 x 8192 pixels, got '10x8193'. using default."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        reset_command_line_globals();
        ASSERT_TRUE(parse_arguments(c.args));
        // Leaves only the warnings of the fit call to be compared below.
        warnings.clear();
        EXPECT_EQ(fit_window_sizes_to_graphics(limits, c.density), c.main_changed);
        EXPECT_EQ(messages(), c.warnings);
        EXPECT_EQ(window_width, c.width);
        EXPECT_EQ(window_height, c.height);
        EXPECT_EQ(second_window_width, c.second_width);
        EXPECT_EQ(second_window_height, c.second_height);
    }
    // Without a context the limits are unknown: nothing is changed.
    reset_command_line_globals();
    parse_arguments({"--window-size=12000x9000"});
    // Zero must be read as not known. Taken as a real limit it would refuse every size, and the
    // 12000 asked for would be lost.
    EXPECT_FALSE(fit_window_sizes_to_graphics(KelvaneCanvasLimits{0, 0}, 1));
    EXPECT_EQ(window_width, 12000);
}

// A display smaller than the default window (a laptop's 1366 x 768) gets the largest window of the default's
// shape; a size the user asked for stays as asked.
TEST_F(CommandLineTest, TheDefaultWindowFitsTheDisplayAndAnAskedSizeStays) {
    struct Case {
        Args args;
        int area_width, area_height;
        // The expected return value: true when the window was made smaller than the default.
        bool changed;
        int width, height;
    };
    // The default's shape is 16:9, and fractions are dropped. On 1366 x 768 the height decides:
    // 768 * 16 / 9 = 1365.3, so the width is 1365. On 1366 x 740 it is 740 * 16 / 9 = 1315.6, so
    // 1315. On 1919 x 1080 the width decides: 1919 * 9 / 16 = 1079.4, so 1079. The row asking for
    // exactly 1920x1080 stays unchanged, so an asked size must be told from the default by more
    // than its numbers.
    const std::vector<Case> cases = {
        {{}, 1366, 768, true, 1365, 768},
        {{}, 1366, 740, true, 1315, 740},   // a panel takes the rest
        {{}, 1280, 1024, true, 1280, 720},  // the width runs out first
        {{}, 1919, 1080, true, 1919, 1079},
        {{}, 1920, 1080, false, 1920, 1080},
        {{}, 2560, 1440, false, 1920, 1080},
        {{}, 0, 0, false, 1920, 1080},  // no display known
        {{"--window-size=1920x1080"}, 1366, 768, false, 1920, 1080},
        {{"--window-size=800x600"}, 640, 480, false, 800, 600},
        // A refused size leaves the default, which fits as the default does.
        {{"--window-size=big"}, 1366, 768, true, 1365, 768},
        {{"--window-size=99999x99999"}, 1366, 768, true, 1365, 768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::to_string(c.area_width) : c.args[0]);
        reset_command_line_globals();
        ASSERT_TRUE(parse_arguments(c.args));
        EXPECT_EQ(fit_default_window_size(c.area_width, c.area_height), c.changed);
        EXPECT_EQ(window_width, c.width);
        EXPECT_EQ(window_height, c.height);
    }
    // A size the graphics cannot make falls back to the default, which then fits the display too.
    reset_command_line_globals();
    // The graphics check has to come before the display check. It must also make the size count as
    // not asked for any more; otherwise the second call would leave the window at 1920 on a
    // display 1366 wide.
    parse_arguments({"--window-size=5000x2000"});
    ASSERT_TRUE(fit_window_sizes_to_graphics(KelvaneCanvasLimits{4096, 4096}, 1));
    EXPECT_TRUE(fit_default_window_size(1366, 768));
    EXPECT_EQ(window_width, 1365);
}

// There are three outcomes. A positive number of up to nine digits is stored, consumed and gives
// true. Zero is stored and consumed but gives false, so the caller has to put its default back.
// Anything else gives false and changes nothing. Nine digits always fit a 32-bit int, whereas ten
// may not, so 1234567890 is refused by its length although it would fit.
TEST(CommandLineValues, NextIntArgument) {
    struct Case {
        Args args;
        bool result;
        // 1 means that the value was consumed. 0 means that it is left for the option loop to read
        // as an argument of its own.
        size_t index_after;
        int target_after;  // starts as -7
    };
    const std::vector<Case> cases = {
        {{"--x", "42"}, true, 1, 42},
        {{"--x", "0"}, false, 1, 0},
        {{"--x", "000000007"}, true, 1, 7},
        {{"--x", "999999999"}, true, 1, 999999999},
        {{"--x", "1234567890"}, false, 0, -7},
        {{"--x", "-1"}, false, 0, -7},
        {{"--x", "+1"}, false, 0, -7},
        {{"--x", "1.5"}, false, 0, -7},
        {{"--x", ""}, false, 0, -7},
        {{"--x", " 1"}, false, 0, -7},
        {{"--x"}, false, 0, -7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? "'" + c.args[1] + "'" : std::string("(none)"));
        // The index starts on the option itself, and the function looks at the element after it.
        // With `--x` alone there is none, which must give false and not read past the end.
        size_t index = 0;
        // No accepted text can give a negative number, so a -7 afterwards proves that the target
        // was not written.
        int target = -7;
        EXPECT_EQ(next_int_argument(c.args, index, target), c.result);
        EXPECT_EQ(index, c.index_after);
        EXPECT_EQ(target, c.target_after);
    }
}

// Checks the form alone: two positive numbers of up to five digits with one `x` or `X` between
// them. 99999x1 passes here, because the limit of 16384 belongs to the option, which can then name
// it in its own warning.
TEST(CommandLineValues, ParseWindowSize) {
    struct Case {
        std::string text;
        bool ok;
        int width, height;  // expected when ok
    };
    const std::vector<Case> cases = {
        {"800x600", true, 800, 600}, {"800X600", true, 800, 600}, {"99999x1", true, 99999, 1},
        {"x600", false, 0, 0},       {"800x", false, 0, 0},       {"800x600x2", false, 0, 0},
        {"0x600", false, 0, 0},      {"800x0", false, 0, 0},      {"100000x600", false, 0, 0},
        {"800*600", false, 0, 0},    {"", false, 0, 0},           {"-800x600", false, 0, 0},
        {"80 0x600", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Both outputs must keep -1 on failure. A parser that stored the first number before
        // checking the second would leave 800 in `w` for `800x` and be caught here.
        int w = -1, h = -1;
        EXPECT_EQ(parse_window_size(c.text, w, h), c.ok);
        EXPECT_EQ(w, c.ok ? c.width : -1);
        EXPECT_EQ(h, c.ok ? c.height : -1);
    }
}

// Accepted are exactly six hex digits after at most one `#`. `0x1234` has six characters but fails
// on the `x`, and `#12345g` fails on its last digit, so all six have to be checked.
TEST(CommandLineValues, ParseHexColor) {
    struct Case {
        std::string text;
        bool ok;
        uint8_t r, g, b;
    };
    const std::vector<Case> cases = {
        {"#000000", true, 0, 0, 0},    {"#FFFFFF", true, 255, 255, 255}, {"ff8000", true, 255, 128, 0},
        {"#0a0B0c", true, 10, 11, 12}, {"#7f7f7f", true, 127, 127, 127}, {"", false, 0, 0, 0},
        {"#", false, 0, 0, 0},         {"#12345", false, 0, 0, 0},       {"#1234567", false, 0, 0, 0},
        {"##123456", false, 0, 0, 0},  {"#12345g", false, 0, 0, 0},      {"0x1234", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Not a colour that parsing could return, since accepted colours are compared with full
        // alpha. A refused text has to leave it as it is, which lets the caller keep the theme's
        // colour.
        unsigned color = 0xDEADBEEF;
        EXPECT_EQ(parse_hex_color(c.text, color), c.ok);
        EXPECT_EQ(color, c.ok ? ostrel::color_pack_i(c.r, c.g, c.b, 255) : 0xDEADBEEF);
    }
    // Every byte value survives the float conversion.
    for (unsigned v = 0; v < 256; ++v) {
        // Six digits and the terminating zero need 7 characters. The `%02x` keeps the leading
        // zero, so 7 becomes `070707`; without it the text would be too short to be accepted.
        char text[8];
        std::snprintf(text, sizeof text, "%02x%02x%02x", v, v, v);
        unsigned color = 0;
        ASSERT_TRUE(parse_hex_color(text, color));
        EXPECT_EQ(color, ostrel::color_pack_i(uint8_t(v), uint8_t(v), uint8_t(v), 255)) << text;
    }
}

// help.txt is the help of a build whose PortMidi makes no virtual output; a build that makes them prints the
// lines of help_midi_clock_out_virtual.txt for `--midi-clock-out` instead.
const std::string clock_out_synopsis = "  --midi-clock-out [port|off] ";

std::string cli_fixture(const std::string& name) {
    // A missing variable gives an empty text, because building a string from a null pointer is
    // undefined. A file that cannot be opened reads as empty too, so callers check for the
    // variable or for empty text before they trust a comparison.
    const char* source = std::getenv("KELVANE_SOURCE_DIR");
    return source ? read_file(std::string(source) + "/tests/app/shell/cli/" + name) : std::string();
}

// Where the lines of the option whose first line begins with `synopsis` start and end in a help text: that
// line and the indented ones after it. npos for both when no line begins so.
std::pair<size_t, size_t> option_lines(const std::string& help, const std::string& synopsis) {
    // The synopsis counts only at the start of a line. The very first line has no line break
    // before it and is therefore compared directly; elsewhere the search includes the break, and
    // `begin` is then moved past it.
    size_t begin = help.compare(0, synopsis.size(), synopsis) == 0 ? 0 : help.find("\n" + synopsis);
    if (begin == std::string::npos) return {begin, begin};
    if (begin != 0) ++begin;
    // As wide as the `--midi-clock-out` synopsis, which is 30 characters long, so the description
    // goes on in the same column on the following lines. A next option is indented less and ends
    // the block.
    const std::string indent(30, ' ');
    size_t end = help.find('\n', begin);
    // `end` stays on the line break of the last line known to belong to the option. When that
    // break is the last character of the text, the comparison starts at the very end, which is
    // allowed, finds nothing and stops the loop.
    while (end != std::string::npos && help.compare(end + 1, indent.size(), indent) == 0) {
        end = help.find('\n', end + 1);
    }
    // The range is half open and includes the final line break, so cutting it out or replacing it
    // leaves the neighbouring lines whole.
    return {begin, end == std::string::npos ? help.size() : end + 1};
}

std::string expected_help(bool virtual_ports) {
    std::string help = cli_fixture("help.txt");
    const auto [begin, end] = option_lines(help, clock_out_synopsis);
    // Replacing at npos would throw. If the option is not found the text stays as it is, and the
    // comparison in the calling test reports the difference.
    if (virtual_ports && begin != std::string::npos) {
        help.replace(begin, end - begin, cli_fixture("help_midi_clock_out_virtual.txt"));
    }
    return help;
}

// Only one of the two helps runs in a build, so the other is held to this: the same text but for the
// `--midi-clock-out` lines, which say what that build does with no port given.
TEST(Usage, TheHelpsOfBothMidiBuildsDifferInTheClockOutLinesAlone) {
    // Without the variable both helps would be empty, so this names the real cause before the
    // searches below fail.
    ASSERT_NE(std::getenv("KELVANE_SOURCE_DIR"), nullptr);
    const std::string plain = expected_help(false);
    const std::string with_virtual = expected_help(true);
    // The ranges are looked up in each text separately, because the option's lines may differ in
    // length and the end of one says nothing about the other.
    const auto [plain_begin, plain_end] = option_lines(plain, clock_out_synopsis);
    const auto [virtual_begin, virtual_end] = option_lines(with_virtual, clock_out_synopsis);
    // These have to stop the test, since `substr` throws when it is given npos as its start.
    ASSERT_NE(plain_begin, std::string::npos);
    ASSERT_NE(virtual_begin, std::string::npos);
    const std::string plain_lines = plain.substr(plain_begin, plain_end - plain_begin);
    const std::string virtual_lines = with_virtual.substr(virtual_begin, virtual_end - virtual_begin);
    // The fixture holds that option's lines whole and nothing else.
    EXPECT_EQ(virtual_lines, cli_fixture("help_midi_clock_out_virtual.txt"));
    EXPECT_EQ(plain.substr(0, plain_begin) + plain.substr(plain_end),
              with_virtual.substr(0, virtual_begin) + with_virtual.substr(virtual_end));
    EXPECT_NE(plain_lines.find("without <port> none is sent"), std::string::npos) << plain_lines;
    // The output the clock opens without a port.
    EXPECT_NE(virtual_lines.find("without <port> to a virtual output `Kelvane`"), std::string::npos) << virtual_lines;
}

// Every project the help names as an example is one a newcomer can open from the source tree.
TEST(Usage, ExampleProjectsExistInTheSourceTree) {
    const char* source = std::getenv("KELVANE_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::string text = usage_text();
    size_t named = 0;
    // Going on from `at + 1` finds the next mention, including a second one on the same line.
    for (size_t at = text.find("examples/"); at != std::string::npos; at = text.find("examples/", at + 1)) {
        // A path ends at a space, a line break or a closing backtick. If none follows, the count
        // is larger than the rest of the text and `substr` stops at its end.
        const std::string path = text.substr(at, text.find_first_of(" \n`", at) - at);
        EXPECT_TRUE(std::filesystem::is_regular_file(std::string(source) + "/" + path + "/project.json")) << path;
        ++named;
    }
    // Without this the test would pass without checking anything if the help stopped naming
    // examples.
    EXPECT_GT(named, 0u);
}

// The sketch callback ends the process in every mode that is built or refused; these run in a child.
class ArgumentsRun : public ::testing::Test {
protected:
    std::string folder;
    // Each test has a folder of its own for the state file and the results, apart from the one
    // `run_in_child` makes for the captured output. A check that this folder is empty is therefore
    // not disturbed by the capture.
    void SetUp() override { folder = make_temp_folder(); }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // What the child changes in memory is lost to the parent, so a test sees only the status, the
    // output and files. Status 99 means that `arguments` returned, 98 that the output could not be
    // redirected, and -1 that the child did not exit normally, for example after a crash.
    static ChildOutcome run(const Args& args) {
        return run_in_child([&] { arguments(args); });
    }
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before a child is started.
    void write(const std::string& name, const std::string& text) { std::ofstream(folder + "/" + name) << text; }
};

// Help has to win wherever it stands, even in `--project -h`, where the option loop would take
// `-h` as the folder. The empty error output shows that the bad options beside it were not handled
// first.
TEST_F(ArgumentsRun, HelpPrintsTheUsageAndEndsWithZero) {
    const char* source = std::getenv("KELVANE_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    // Asks the build under test which of the two texts applies, so the same test fits both.
    const std::string expected = expected_help(ostrel::backend::midi_makes_virtual_ports());
    ASSERT_FALSE(expected.empty());
    // The bytes are the UTF-8 form of the character `…`. This shows that the fixture was read with
    // it intact, so the comparison below covers it too.
    ASSERT_NE(expected.find("-100 \xE2\x80\xA6 100"), std::string::npos);
    const std::vector<Args> cases = {
        {"--help"},
        {"-h"},
        {"--project", "-h"},
        {"--fullscreen", "--bogus", "--window-size=1", "--help"},
        {"--resource-path", "FOLDER", "--help"},
    };
    // Taken by value, because the folder's path is known only at run time and is filled in on the
    // copy while the table stays const.
    for (Args args : cases) {
        for (auto& a : args) {
            if (a == "FOLDER") a = folder;
        }
        SCOPED_TRACE(args[0]);
        const ChildOutcome outcome = run(args);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out, expected);
        EXPECT_EQ(outcome.err, "");  // nothing else ran: no option warnings
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// A normal run returns, so that the framework goes on to settings, setup and the loop.
TEST_F(ArgumentsRun, NormalRunReadsTheStateAndReturnsToTheFramework) {
    write("app-state.json", "{\"osc\": true}");
    const ChildOutcome outcome = run_in_child([&] {
        arguments({"--resource-path", folder, "--osc", "9123"});
        // Printed inside the child, because the parent's `app_state` never changes. The line also
        // proves that `arguments` came back.
        std::printf("returned osc=%d port=%d\n", app_state.osc ? 1 : 0, app_state.osc_port);
    });
    EXPECT_EQ(outcome.status, 99);
    EXPECT_NE(outcome.out.find("loaded app state from '" + folder + "/app-state.json'"), std::string::npos);
    // Both sources meet here: OSC is on in the state file, and the port comes from the command
    // line.
    EXPECT_NE(outcome.out.find("returned osc=1 port=9123"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(read_file(folder + "/app-state.json"), "{\"osc\": true}");  // written only at shutdown
}

// A benchmark run starts the program on its project; the remembered state and "--osc" take no part.
TEST_F(ArgumentsRun, BenchmarkRunReturnsWithoutTheState) {
    write("app-state.json", "{\"osc\": true}");
    const ChildOutcome outcome = run_in_child([&] {
        // `--benchmark` has to win over the `--project` given before it, and `--osc 9` is a valid
        // port, so only the benchmark mode can be the reason that OSC stays off.
        arguments(
            {"--resource-path", folder, "--project", "other", "--benchmark", folder + "/p.kelvane", "--osc", "9"});
        std::printf("returned osc=%d project=%s\n", app_state.osc ? 1 : 0, project_to_open.c_str());
    });
    EXPECT_EQ(outcome.status, 99);
    EXPECT_EQ(outcome.out.find("loaded app state"), std::string::npos);
    EXPECT_NE(outcome.out.find("returned osc=0 project=" + folder + "/p.kelvane\n"), std::string::npos) << outcome.out;
    EXPECT_EQ(read_file(folder + "/app-state.json"), "{\"osc\": true}");
}

TEST_F(ArgumentsRun, ListMidiPortsListsAndEndsWithZero) {
    const ChildOutcome outcome = run({"--list-midi-ports"});
    EXPECT_EQ(outcome.status, 0);
    // Only the two headings and their order are checked, since the ports listed below them depend
    // on the machine.
    const size_t inputs = outcome.out.find("+++ MIDI input ports\n");
    const size_t outputs = outcome.out.find("+++ MIDI output ports\n");
    ASSERT_NE(inputs, std::string::npos) << outcome.out;
    ASSERT_NE(outputs, std::string::npos) << outcome.out;
    EXPECT_LT(inputs, outputs);
}

TEST_F(ArgumentsRun, OfflineRenderOfAMissingProjectEndsWithOne) {
    // The folder is fresh and empty, so this project cannot exist.
    const std::string project = folder + "/missing.kelvane";
    const ChildOutcome outcome =
        run({"--resource-path", folder, "--render-offline", project, "--out", folder + "/x.wav", "--seconds", "1"});
    // 1 tells the reported failure from a return to the framework, which would be 99. The checks
    // below make sure that a failed render leaves neither a sound file nor a state file behind.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("cannot open '" + project + "' for the offline render"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder + "/x.wav"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/app-state.json"));
}

}  // namespace
