#include "app/shell/command_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

#include "app/scene/audio_pass.h"
#include "app/shell/app_state.h"
#include "app/shell/benchmark.h"
#include "app/shell/offline_render.h"
#include "app/shell/resource_paths.h"
#include "app/shell/scene_canvas_math.h"
#include "framework/api/color.h"
#include "framework/console/console.h"
#include "framework/midi/midi.h"
#include "framework/osc/osc_receiver.h"
#include "framework/runtime/sketch_callbacks.h"

// One version for the build, the program and the framework: the project's, from CMakeLists.txt.
const char* const kelvane_version = KELVANE_VERSION;
bool start_app_in_fullscreen = false;
int window_width = default_window_width;
int window_height = default_window_height;
std::string project_to_open;
bool enable_frame_profiling = false;
std::string theme_name;
bool background_color_from_arguments = false;
bool foreground_color_from_arguments = false;
bool enable_second_window = false;
int second_window_width = default_second_window_width;
int second_window_height = default_second_window_height;
int second_window_display = -1;
int quit_after_frames = 0;
int audio_buffer_size = -1;
int audio_sample_rate = -1;
int frame_rate_cap = 0;
int scene_density = 0;

namespace {

// Options that override the remembered state; laid over it only once it has been read.
std::optional<std::string> midi_clock_out_argument;
float midi_offset_argument = std::numeric_limits<float>::quiet_NaN();
std::optional<bool> osc_argument;
int osc_port_argument = 0;
std::optional<std::string> osc_host_argument;

bool all_of(const std::string& text, const char* allowed) {
    return text.find_first_not_of(allowed) == std::string::npos;
}

// 1 to max_length decimal digits.
bool is_count(const std::string& text, size_t max_length) {
    return !text.empty() && text.size() <= max_length && all_of(text, "0123456789");
}

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The argument after index, taken when there is one; advances index then.
std::optional<std::string> take_next(const std::vector<std::string>& args, size_t& index) {
    if (index + 1 >= args.size()) return std::nullopt;
    return args[++index];
}

const char* const usage = R"USAGE(usage: kelvane [options]

options, in any order:

  --help, -h                  print this help and exit
  --fullscreen                start in fullscreen mode
  --window-size=WIDTHxHEIGHT  window size in pixels ( default: 1920x1080 )
  --resource-path <folder>    folder holding the library `samples/` and `projects/`
                              ( default: `kelvane` in the documents folder of the system )
  --project <path>            open a project on startup ( a `.kelvane` folder or its `project.json` )
  --profile-frames            print frame pacing stats to the console
  --swap-stereo               swap left and right output channels
  --theme <name>              colors of scene and icons from `data/themes/<name>.json`
                              ( default: built-in theme )
  --background-color=#RRGGBB  scene background color, overrides the theme
  --foreground-color=#RRGGBB  scene foreground color, overrides the theme
  --second-window             open a second window that mirrors the scene ( without OSD )
  --second-window-size=WIDTHxHEIGHT
                              open the second window with this size in pixels ( default: 960x540 )
  --second-window-fullscreen [display]
                              open the second window fullscreen on `display` ( default: 1 )
  --quit-after-frames N       render N frames and exit ( e.g. for smoke tests )
  --buffer N                  audio buffer size in frames ( default: device default )
  --sample-rate N             audio sample rate in Hz ( default: device default, 44100 offline )
  --fps N                     cap the frame rate, frees CPU and GPU for the audio ( default: display refresh rate )
  --scene-density N           pixel density of the scene, e.g `1` for 4K or big second windows ( default: native )
  --midi-clock-out [port|off] send MIDI clock to the output <port>, without <port> to a virtual output `Kelvane`
                              ( macOS, linux ). `off` turns it off. remembered between sessions, see `design/clock.md`
  --midi-offset N             send MIDI clock N ms later ( or earlier if negative, -100 … 100, default: 0 ), remembered
  --list-midi-ports           print the MIDI ports and exit
  --osc [port|off]            receive OSC on <port> ( default: 7000 ). `off` turns it off. remembered between
                              sessions, see `design/osc.md`
  --osc-host <addr>           listen on <addr> ( default: 127.0.0.1 ). `0.0.0.0` listens on all interfaces, i.e the
                              whole network can reach it. remembered

performance, see `design/performance.md`:

  --benchmark <project>       run <project> for `--seconds` after 0.5 s of startup, print the report and quit.
                              the output is muted, the app state is neither read nor written
  --render-offline <project>  render the audio of <project> without device or window, as fast as possible
  --seconds N                 seconds to measure or render ( default: 10 )
  --report <file.json>        also write the report to <file.json>
  --out <file.wav>            output of `--render-offline` ( 32-bit float stereo )

example:

  kelvane --fullscreen --project examples/demo.kelvane
)USAGE";

// Warns that a window size passes what the graphics can make.
void warn_window_size_beyond(const char* option, int width, int height, int side) {
    ostrel::warning("'", option, "' expects at most ", side, " x ", side, " pixels, got '", width, "x", height,
                    "'. using default.");
}

// A "WIDTHxHEIGHT" option value into the sizes; a malformed one, or one no texture can hold, is refused with a
// warning and changes nothing.
void read_window_size(const char* option, const std::string& value, int& width, int& height) {
    int w = 0;
    int h = 0;
    if (!parse_window_size(value, w, h)) {
        ostrel::warning("'", option, "' expects 'WIDTHxHEIGHT', got '", value, "'. using default.");
    } else if (w > max_window_side || h > max_window_side) {
        warn_window_size_beyond(option, w, h, max_window_side);
    } else {
        width = w;
        height = h;
    }
}

// Puts the default in place of a size the graphics cannot make; true when it did.
bool fit_window_size(const char* option, int& width, int& height, int default_width, int default_height,
                     const KelvaneCanvasLimits& limits, int density) {
    if (fitting_scene_density(density, width, height, limits) == density) return false;
    warn_window_size_beyond(option, width, height,
                            std::min(limits.max_texture_size, limits.max_renderbuffer_size) / density);
    width = default_width;
    height = default_height;
    return true;
}

// Whether an option's value lies in [low, high]; warns and says the default is used when not.
bool within(int value, int low, int high, const char* option, const char* unit) {
    if (value >= low && value <= high) return true;
    ostrel::warning(option, " expects ", low, " … ", high, " ", unit, ", got '", value, "'. using default.");
    return false;
}

}  // namespace

std::string usage_text() { return usage; }

bool next_int_argument(const std::vector<std::string>& args, size_t& index, int& target) {
    if (index + 1 >= args.size() || !is_count(args[index + 1], 9)) return false;
    target = std::atoi(args[++index].c_str());
    return target > 0;
}

bool parse_window_size(const std::string& text, int& width, int& height) {
    const size_t split = text.find_first_of("xX");
    if (split == std::string::npos || split == 0 || split + 1 == text.size()) return false;
    const std::string left = text.substr(0, split);
    const std::string right = text.substr(split + 1);
    if (!is_count(left, 5) || !is_count(right, 5)) return false;
    const int w = std::atoi(left.c_str());
    const int h = std::atoi(right.c_str());
    if (w <= 0 || h <= 0) return false;
    width = w;
    height = h;
    return true;
}

bool fit_window_sizes_to_graphics(const KelvaneCanvasLimits& limits, int density) {
    if (limits.max_texture_size <= 0 || limits.max_renderbuffer_size <= 0 || density < 1) return false;
    if (enable_second_window) {
        fit_window_size("--second-window-size", second_window_width, second_window_height, default_second_window_width,
                        default_second_window_height, limits, density);
    }
    return fit_window_size("--window-size", window_width, window_height, default_window_width, default_window_height,
                           limits, density);
}

bool parse_hex_color(const std::string& text, unsigned& color) {
    if (text.empty()) return false;
    const std::string hex = text[0] == '#' ? text.substr(1) : text;
    if (hex.size() != 6 || !all_of(hex, "0123456789abcdefABCDEF")) return false;
    const unsigned long value = std::strtoul(hex.c_str(), nullptr, 16);
    const float red = static_cast<float>((value >> 16) & 0xFF);
    const float green = static_cast<float>((value >> 8) & 0xFF);
    const float blue = static_cast<float>(value & 0xFF);
    color = ostrel::color_pack_f(red / 255.0f, green / 255.0f, blue / 255.0f, 1.0f);
    return true;
}

bool parse_arguments(const std::vector<std::string>& args) {
    // The holders describe this command line only.
    midi_clock_out_argument.reset();
    midi_offset_argument = std::numeric_limits<float>::quiet_NaN();
    osc_argument.reset();
    osc_port_argument = 0;
    osc_host_argument.reset();

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The four options that carry their value after '='.
        auto value_of = [&a](const char* option) -> std::optional<std::string> {
            if (!starts_with(a, option)) return std::nullopt;
            return a.substr(std::char_traits<char>::length(option));
        };
        if (a == "--fullscreen") {
            ostrel::console("starting in fullscreen mode");
            start_app_in_fullscreen = true;
        } else if (a == "--profile-frames") {
            enable_frame_profiling = true;
        } else if (a == "--swap-stereo") {
            ostrel::console("swapping left and right output channels");
            swap_stereo_channels = true;
        } else if (auto size = value_of("--window-size=")) {
            read_window_size("--window-size", *size, window_width, window_height);
        } else if (auto background = value_of("--background-color=")) {
            if (parse_hex_color(*background, background_color_scene)) {
                background_color_from_arguments = true;
            } else {
                ostrel::warning("'--background-color' expects '#RRGGBB', got '", *background, "'. using theme.");
            }
        } else if (auto foreground = value_of("--foreground-color=")) {
            if (parse_hex_color(*foreground, foreground_color_scene)) {
                foreground_color_from_arguments = true;
            } else {
                ostrel::warning("'--foreground-color' expects '#RRGGBB', got '", *foreground, "'. using theme.");
            }
        } else if (auto second_size = value_of("--second-window-size=")) {
            enable_second_window = true;
            read_window_size("--second-window-size", *second_size, second_window_width, second_window_height);
        } else if (a == "--second-window") {
            enable_second_window = true;
        } else if (a == "--theme") {
            if (auto name = take_next(args, i)) {
                theme_name = *name;
            } else {
                ostrel::warning("'--theme' expects a name. using default theme.");
            }
        } else if (a == "--second-window-fullscreen") {
            enable_second_window = true;
            second_window_display = 1;
            if (i + 1 < args.size() && is_count(args[i + 1], 9)) second_window_display = std::atoi(args[++i].c_str());
        } else if (a == "--project") {
            if (auto project = take_next(args, i)) {
                project_to_open = *project;
            } else {
                ostrel::warning("'--project' expects a project folder. starting untitled.");
            }
        } else if (a == "--quit-after-frames") {
            if (i + 1 < args.size() && is_count(args[i + 1], 9)) {
                quit_after_frames = std::atoi(args[++i].c_str());
            } else {
                ostrel::warning("'--quit-after-frames' expects a number of frames. ignoring it.");
            }
        } else if (a == "--benchmark" || a == "--render-offline") {
            if (auto project = take_next(args, i)) {
                benchmark.enabled = true;
                benchmark.offline = a == "--render-offline";
                benchmark.project = *project;
            } else {
                ostrel::warning("'", a, "' expects a project folder. ignoring it.");
            }
        } else if (a == "--seconds") {
            int seconds = 0;
            if (next_int_argument(args, i, seconds)) {
                benchmark.seconds = static_cast<float>(seconds);
            } else {
                ostrel::warning("'--seconds' expects a number of seconds. ignoring it.");
            }
        } else if (a == "--report" || a == "--out") {
            if (auto file = take_next(args, i)) {
                (a == "--report" ? benchmark.report_path : benchmark.out_path) = *file;
            } else {
                ostrel::warning("'", a, "' expects a file. ignoring it.");
            }
        } else if (a == "--buffer") {
            if (!next_int_argument(args, i, audio_buffer_size)) {
                ostrel::warning("'--buffer' expects a number of frames. using default.");
                audio_buffer_size = -1;
            } else if (!within(audio_buffer_size, min_audio_buffer_size, max_audio_buffer_size, "'--buffer'",
                               "frames")) {
                audio_buffer_size = -1;
            }
        } else if (a == "--sample-rate") {
            if (!next_int_argument(args, i, audio_sample_rate)) {
                ostrel::warning("'--sample-rate' expects a rate in Hz. using default.");
                audio_sample_rate = -1;
            } else if (!within(audio_sample_rate, min_audio_sample_rate, max_audio_sample_rate, "'--sample-rate'",
                               "Hz")) {
                audio_sample_rate = -1;
            }
        } else if (a == "--fps") {
            if (!next_int_argument(args, i, frame_rate_cap)) {
                ostrel::warning("'--fps' expects frames per second. using the display refresh rate.");
                frame_rate_cap = 0;
            }
        } else if (a == "--scene-density") {
            if (!next_int_argument(args, i, scene_density)) {
                ostrel::warning("'--scene-density' expects a pixel density. using native.");
                scene_density = 0;
            }
        } else if (a == "--midi-clock-out") {
            midi_clock_out_argument = std::string();
            if (i + 1 < args.size() && !starts_with(args[i + 1], "--")) midi_clock_out_argument = args[++i];
        } else if (a == "--midi-offset") {
            // The whole argument must be the number; NaN would read as "not given".
            float offset = std::numeric_limits<float>::quiet_NaN();
            if (i + 1 < args.size() && !args[i + 1].empty()) {
                const char* text = args[i + 1].c_str();
                char* end = nullptr;
                const float value = std::strtof(text, &end);
                if (*end == '\0' && !std::isnan(value)) offset = value;
            }
            midi_offset_argument = offset;
            if (std::isnan(offset)) {
                ostrel::warning("'--midi-offset' expects milliseconds. ignoring it.");
            } else {
                ++i;
            }
        } else if (a == "--osc") {
            osc_argument = true;
            if (i + 1 < args.size() && args[i + 1] == "off") {
                osc_argument = false;
                ++i;
            } else if (i + 1 < args.size() && !starts_with(args[i + 1], "--")) {
                int port = 0;
                if (next_int_argument(args, i, port) && port <= 65535) {
                    osc_port_argument = port;
                } else {
                    ostrel::warning("'--osc' expects a port ( 1 … 65535 ) or `off`. using the remembered port.");
                    osc_port_argument = 0;
                }
            }
        } else if (a == "--osc-host") {
            // An empty host would listen on every interface.
            if (auto host = take_next(args, i); host && ostrel::is_osc_host(*host)) {
                osc_host_argument = *host;
            } else {
                ostrel::warning("'--osc-host' expects an address. using the remembered one.");
            }
        } else if (a == "--list-midi-ports") {
            return false;
        } else if (a == "--resource-path") {
            if (auto folder = take_next(args, i)) {
                resource_path = *folder;
            } else {
                ostrel::warning("'--resource-path' expects a folder. using default.");
            }
        } else {
            ostrel::warning("ignoring unknown argument '", a, "'");
        }
    }
    return true;
}

void apply_arguments_to_app_state(AppState& state) {
    if (midi_clock_out_argument) {
        const bool off = *midi_clock_out_argument == "off";
        state.midi_clock_out = !off;
        state.midi_port = off ? std::string() : *midi_clock_out_argument;
    }
    if (!std::isnan(midi_offset_argument)) state.midi_offset = std::clamp(midi_offset_argument, -100.0f, 100.0f);
    if (osc_argument) state.osc = *osc_argument;
    if (osc_port_argument >= 1) state.osc_port = osc_port_argument;
    if (osc_host_argument) state.osc_host = *osc_host_argument;
    start_app_in_fullscreen = state.fullscreen = start_app_in_fullscreen || state.fullscreen;
}

void list_midi_ports_and_exit() {
    {
        ostrel::MIDI midi;
        ostrel::MIDI::list_ports();
    }
    std::fflush(stdout);
    std::exit(0);
}

// The sketch callback: help, options, resource folder, then the run mode.
void arguments(const std::vector<std::string>& args) {
    if (std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; })) {
        std::printf("Kelvane %s\n\n%s", kelvane_version, usage);
        std::fflush(stdout);
        std::exit(0);
    }
    if (!parse_arguments(args)) list_midi_ports_and_exit();
    if (resource_path.empty()) default_resource_path();
    if (benchmark.offline) render_offline();
    if (benchmark.enabled) {
        // A measured run is the same on every machine: the remembered state takes no part in it.
        project_to_open = benchmark.project;
        return;
    }
    read_app_state(app_state, resource_file("app-state.json"));
    apply_arguments_to_app_state(app_state);
}
