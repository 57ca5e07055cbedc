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
#include "framework/platform/midi_calls.h"
#include "framework/runtime/sketch_callbacks.h"

// One version for the build, the program and the framework: the project's, from CMakeLists.txt.
const char* const kelvane_version = KELVANE_VERSION;
bool start_app_in_fullscreen = false;
int window_width = default_window_width;
int window_height = default_window_height;
bool window_size_from_arguments = false;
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

// Warns that a window size passes what the graphics can make.
void warn_window_size_beyond(const char* option, int width, int height, int side) {
    ostrel::warning("'", option, "' expects at most ", side, " x ", side, " pixels, got '", width, "x", height,
                    "'. using default.");
}

// A "WIDTHxHEIGHT" option value into the sizes; a malformed one, or one no texture can hold, is refused with a
// warning and changes nothing. True when taken.
bool read_window_size(const char* option, const std::string& value, int& width, int& height) {
    int w = 0;
    int h = 0;
    if (!parse_window_size(value, w, h)) {
        ostrel::warning("'", option, "' expects 'WIDTHxHEIGHT', got '", value, "'. using default.");
        return false;
    }
    if (w > max_window_side || h > max_window_side) {
        warn_window_size_beyond(option, w, h, max_window_side);
        return false;
    }
    width = w;
    height = h;
    return true;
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

// What an option's reader works on.
struct OptionReader {
    const std::vector<std::string>& args;
    // At the option; a reader that takes values moves it past them, so no value is read as an option.
    size_t& index;
    // The argument as given.
    const std::string& option;
    // The text after '=' of the options that carry their value so.
    std::string value;
    // "--list-midi-ports": the loop ends here.
    bool stop = false;

    // The next argument, taken when there is one.
    std::optional<std::string> next() { return take_next(args, index); }
    // The next argument into target; without one, a warning that the option expects `what` (and what happens).
    bool next_into(std::string& target, const char* what) {
        const std::optional<std::string> v = next();
        if (!v) {
            ostrel::warning("'", option, "' expects ", what);
            return false;
        }
        target = *v;
        return true;
    }
    // The next argument when it is a count of 1 to 9 digits above 0, taken then.
    bool next_count(int& target) { return next_int_argument(args, index, target); }
    // The next argument when it satisfies `accept`, taken then.
    template <typename Accept>
    const std::string* next_if(Accept accept) {
        if (index + 1 >= args.size() || !accept(args[index + 1])) return nullptr;
        return &args[++index];
    }
};

enum OptionSection { general, performance };

// One option: how it is written in the help (its name is the text up to the first blank, or through '='), what
// the help says of it (a '\n' starts a continuation line), and what reading it does.
struct CommandLineOption {
    const char* synopsis;
    const char* help;
    OptionSection section;
    // Null for "--help", which `arguments` answers before any option is read.
    void (*read)(OptionReader&);
};

// "--benchmark" and "--render-offline": the project to measure or to render.
void read_benchmark_project(OptionReader& r) {
    if (r.next_into(benchmark.project, "a project folder. ignoring it.")) {
        benchmark.enabled = true;
        benchmark.offline = r.option == "--render-offline";
    }
}

// "--report" and "--out": the files of a measured or rendered run.
void read_run_file(OptionReader& r) {
    r.next_into(r.option == "--report" ? benchmark.report_path : benchmark.out_path, "a file. ignoring it.");
}

// A "#RRGGBB" option value into a scene colour; a bad one leaves the theme's.
void read_scene_color(OptionReader& r, const char* option, unsigned& color, bool& from_arguments) {
    if (parse_hex_color(r.value, color)) {
        from_arguments = true;
    } else {
        ostrel::warning("'", option, "' expects '#RRGGBB', got '", r.value, "'. using theme.");
    }
}

// A count within [low, high] into target, else the default -1 with a warning.
void read_device_count(OptionReader& r, int& target, int low, int high, const char* unit, const char* expects) {
    const std::string option = "'" + r.option + "'";
    if (!r.next_count(target)) {
        ostrel::warning(option, " expects ", expects, ". using default.");
        target = -1;
    } else if (!within(target, low, high, option.c_str(), unit)) {
        target = -1;
    }
}

bool not_an_option(const std::string& text) { return !starts_with(text, "--"); }

const CommandLineOption options[] = {
    {"--help, -h", "print this help and exit", general, nullptr},
    {"--fullscreen", "start in fullscreen mode", general, [](OptionReader&) { start_app_in_fullscreen = true; }},
    {"--window-size=WIDTHxHEIGHT", "window size in pixels ( default: 1920x1080, or smaller to fit the display )",
     general,
     [](OptionReader& r) {
         if (read_window_size("--window-size", r.value, window_width, window_height)) {
             window_size_from_arguments = true;
         }
     }},
    {"--resource-path <folder>",
     "folder holding the library `samples/` and `projects/`\n"
     "( default: `kelvane` in the documents folder of the system )",
     general, [](OptionReader& r) { r.next_into(resource_path, "a folder. using default."); }},
    {"--project <path>", "open a project on startup ( a `.kelvane` folder or its `project.json` )", general,
     [](OptionReader& r) { r.next_into(project_to_open, "a project folder. starting untitled."); }},
    {"--profile-frames", "print frame pacing stats to the console", general,
     [](OptionReader&) { enable_frame_profiling = true; }},
    {"--swap-stereo", "swap left and right output channels", general,
     [](OptionReader&) { swap_stereo_channels = true; }},
    {"--theme <name>", "colors of scene and icons from `data/themes/<name>.json`\n( default: built-in theme )", general,
     [](OptionReader& r) { r.next_into(theme_name, "a name. using default theme."); }},
    {"--background-color=#RRGGBB", "scene background color, overrides the theme", general,
     [](OptionReader& r) {
         read_scene_color(r, "--background-color", background_color_scene, background_color_from_arguments);
     }},
    {"--foreground-color=#RRGGBB", "scene foreground color, overrides the theme", general,
     [](OptionReader& r) {
         read_scene_color(r, "--foreground-color", foreground_color_scene, foreground_color_from_arguments);
     }},
    {"--second-window", "open a second window that mirrors the scene ( without OSD )", general,
     [](OptionReader&) { enable_second_window = true; }},
    {"--second-window-size=WIDTHxHEIGHT", "open the second window with this size in pixels ( default: 960x540 )",
     general,
     [](OptionReader& r) {
         enable_second_window = true;
         read_window_size("--second-window-size", r.value, second_window_width, second_window_height);
     }},
    {"--second-window-fullscreen [display]", "open the second window fullscreen on `display` ( default: 1 )", general,
     [](OptionReader& r) {
         enable_second_window = true;
         second_window_display = 1;
         if (auto display = r.next_if([](const std::string& v) { return is_count(v, 9); })) {
             second_window_display = std::atoi(display->c_str());
         }
     }},
    {"--quit-after-frames N", "render N frames and exit ( e.g. for smoke tests )", general,
     [](OptionReader& r) {
         if (auto frames = r.next_if([](const std::string& v) { return is_count(v, 9); })) {
             quit_after_frames = std::atoi(frames->c_str());
         } else {
             ostrel::warning("'--quit-after-frames' expects a number of frames. ignoring it.");
         }
     }},
    {"--buffer N", "audio buffer size in frames ( default: device default )", general,
     [](OptionReader& r) {
         read_device_count(r, audio_buffer_size, min_audio_buffer_size, max_audio_buffer_size, "frames",
                           "a number of frames");
     }},
    {"--sample-rate N", "audio sample rate in Hz ( default: device default, 44100 offline )", general,
     [](OptionReader& r) {
         read_device_count(r, audio_sample_rate, min_audio_sample_rate, max_audio_sample_rate, "Hz", "a rate in Hz");
     }},
    {"--fps N", "cap the frame rate, frees CPU and GPU for the audio ( default: display refresh rate )", general,
     [](OptionReader& r) {
         if (!r.next_count(frame_rate_cap)) {
             ostrel::warning("'--fps' expects frames per second. using the display refresh rate.");
             frame_rate_cap = 0;
         }
     }},
    {"--scene-density N", "pixel density of the scene, e.g `1` for 4K or big second windows ( default: native )",
     general,
     [](OptionReader& r) {
         if (!r.next_count(scene_density)) {
             ostrel::warning("'--scene-density' expects a pixel density. using native.");
             scene_density = 0;
         }
     }},
    {"--midi-clock-out [port|off]",
     ostrel::backend::midi_makes_virtual_ports()
         ? "send MIDI clock to the output <port>, without <port> to a virtual output `Kelvane`\n"
           "( macOS, linux ). `off` turns it off. remembered between sessions, see `design/clock.md`"
         : "send MIDI clock to the output <port>; without <port> none is sent: this build makes\n"
           "no virtual output ( its PortMidi is older than 2.0 ). `off` turns it off. remembered\n"
           "between sessions, see `design/clock.md`",
     general,
     [](OptionReader& r) {
         const std::string* port = r.next_if(not_an_option);
         midi_clock_out_argument = port ? *port : std::string();
     }},
    {"--midi-offset N", "send MIDI clock N ms later ( or earlier if negative, -100 … 100, default: 0 ), remembered",
     general,
     [](OptionReader& r) {
         // The whole argument must be the number; NaN would read as "not given".
         float offset = std::numeric_limits<float>::quiet_NaN();
         if (r.next_if([&offset](const std::string& v) {
                 char* end = nullptr;
                 const float value = std::strtof(v.c_str(), &end);
                 if (v.empty() || *end != '\0' || std::isnan(value)) return false;
                 offset = value;
                 return true;
             }) == nullptr) {
             ostrel::warning("'--midi-offset' expects milliseconds. ignoring it.");
         }
         midi_offset_argument = offset;
     }},
    {"--list-midi-ports", "print the MIDI ports and exit", general, [](OptionReader& r) { r.stop = true; }},
    {"--osc [port|off]",
     "receive OSC on <port> ( default: 7000 ). `off` turns it off. remembered between\n"
     "sessions, see `design/osc.md`",
     general,
     [](OptionReader& r) {
         osc_argument = true;
         if (r.next_if([](const std::string& v) { return v == "off"; })) {
             osc_argument = false;
         } else if (r.index + 1 < r.args.size() && not_an_option(r.args[r.index + 1])) {
             int port = 0;
             if (r.next_count(port) && port <= 65535) {
                 osc_port_argument = port;
             } else {
                 ostrel::warning("'--osc' expects a port ( 1 … 65535 ) or `off`. using the remembered port.");
                 osc_port_argument = 0;
             }
         }
     }},
    {"--osc-host <addr>",
     "listen on <addr> ( default: 127.0.0.1 ). `0.0.0.0` listens on all interfaces, i.e the\n"
     "whole network can reach it. remembered",
     general,
     [](OptionReader& r) {
         // An empty host would listen on every interface.
         if (auto host = r.next(); host && ostrel::is_osc_host(*host)) {
             osc_host_argument = *host;
         } else {
             ostrel::warning("'--osc-host' expects an address. using the remembered one.");
         }
     }},
    {"--benchmark <project>",
     "run <project> for `--seconds` after 0.5 s of startup, print the report and quit.\n"
     "the output is muted, the app state is neither read nor written",
     performance, read_benchmark_project},
    {"--render-offline <project>", "render the audio of <project> without device or window, as fast as possible",
     performance, read_benchmark_project},
    {"--seconds N", "seconds to measure or render ( default: 10 )", performance,
     [](OptionReader& r) {
         int seconds = 0;
         if (r.next_count(seconds)) {
             benchmark.seconds = static_cast<float>(seconds);
         } else {
             ostrel::warning("'--seconds' expects a number of seconds. ignoring it.");
         }
     }},
    {"--report <file.json>", "also write the report to <file.json>", performance, read_run_file},
    {"--out <file.wav>", "output of `--render-offline` ( 32-bit float stereo )", performance, read_run_file},
};

// The name an argument must be, or begin with when it ends in '=': the synopsis up to its first blank, or through
// its '='.
std::string option_name(const CommandLineOption& option) {
    const std::string synopsis = option.synopsis;
    const size_t equals = synopsis.find('=');
    return equals != std::string::npos ? synopsis.substr(0, equals + 1) : synopsis.substr(0, synopsis.find(' '));
}

// The option an argument names (its value after '=' into value), or null.
const CommandLineOption* find_option(const std::string& argument, std::string& value) {
    for (const CommandLineOption& option : options) {
        if (option.read == nullptr) continue;
        const std::string name = option_name(option);
        if (name.back() == '=' ? starts_with(argument, name) : argument == name) {
            value = argument.substr(name.size());
            return &option;
        }
    }
    return nullptr;
}

// An option's lines in the help: the synopsis, then the help from column 30 (on a line of its own when the
// synopsis reaches that far).
std::string help_lines(const CommandLineOption& option) {
    constexpr size_t help_column = 30;
    const std::string indent(help_column, ' ');
    std::string text = std::string("  ") + option.synopsis;
    text += text.size() < help_column ? std::string(help_column - text.size(), ' ') : "\n" + indent;
    for (const char* c = option.help; *c != '\0'; ++c) text += *c == '\n' ? "\n" + indent : std::string(1, *c);
    return text + "\n";
}

}  // namespace

std::string usage_text() {
    std::string text = "usage: kelvane [options]\n\noptions, in any order:\n\n";
    OptionSection section = general;
    for (const CommandLineOption& option : options) {
        if (option.section != section) text += "\nperformance, see `design/performance.md`:\n\n";
        section = option.section;
        text += help_lines(option);
    }
    return text + "\nexample:\n\n  kelvane --fullscreen --project examples/demo.kelvane\n";
}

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
    if (!fit_window_size("--window-size", window_width, window_height, default_window_width, default_window_height,
                         limits, density)) {
        return false;
    }
    window_size_from_arguments = false;
    return true;
}

bool fit_default_window_size(int area_width, int area_height) {
    if (window_size_from_arguments || area_width < 1 || area_height < 1) return false;
    if (window_width <= area_width && window_height <= area_height) return false;
    // The side that runs out first decides; the other follows the default's shape, rounded down to stay inside.
    const long long w = default_window_width;
    const long long h = default_window_height;
    if (area_width * h <= area_height * w) {
        window_width = area_width;
        window_height = static_cast<int>(std::max(1LL, area_width * h / w));
    } else {
        window_width = static_cast<int>(std::max(1LL, area_height * w / h));
        window_height = area_height;
    }
    return true;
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
        OptionReader reader{args, i, a, {}, false};
        const CommandLineOption* option = find_option(a, reader.value);
        if (option == nullptr) {
            ostrel::warning("ignoring unknown argument '", a, "'");
            continue;
        }
        option->read(reader);
        if (reader.stop) return false;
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
        std::printf("Kelvane %s\n\n%s", kelvane_version, usage_text().c_str());
        std::fflush(stdout);
        std::exit(0);
    }
    // The option notices wait until it is known which standard streams carry `--out` or `--report`: those get
    // nothing but the WAV or the report.
    ostrel::hold_lines();
    const bool run = parse_arguments(args);
    std::string problem;
    if (run && benchmark.enabled) benchmark.take_streams();
    take_closed_standard_streams();
    if (run && benchmark.enabled) problem = benchmark.keep_console_off_outputs();
    ostrel::release_held_lines();
    if (!problem.empty()) {
        ostrel::error(problem, ". exiting.");
        std::exit(1);
    }
    if (!run) list_midi_ports_and_exit();
    if (start_app_in_fullscreen) ostrel::console("starting in fullscreen mode");
    if (swap_stereo_channels) ostrel::console("swapping left and right output channels");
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
