// The command line: options become program globals, the run mode is chosen and the remembered
// application state is read and overridden.
#pragma once

#include <string>
#include <vector>

struct AppState;
struct KelvaneCanvasLimits;

// The program's version (the build's project version), shown by --help and written into reports.
extern const char* const kelvane_version;

inline constexpr int default_window_width = 1920, default_window_height = 1080;
inline constexpr int default_second_window_width = 960, default_second_window_height = 540;
// The largest window side the options take: the largest texture the framework's back ends accept (as its font
// atlases). Once the graphics is up, the sizes meet its real limits (fit_window_sizes_to_graphics).
inline constexpr int max_window_side = 16384;

extern bool start_app_in_fullscreen;
extern int window_width;
extern int window_height;
// The main window's size came from "--window-size"; the display leaves such a size alone.
extern bool window_size_from_arguments;
extern std::string project_to_open;
extern bool enable_frame_profiling;
extern std::string theme_name;
extern unsigned background_color_scene;
extern unsigned foreground_color_scene;
extern bool background_color_from_arguments;
extern bool foreground_color_from_arguments;
extern bool enable_second_window;
extern int second_window_width;
extern int second_window_height;
extern int second_window_display;
extern int quit_after_frames;
extern int audio_buffer_size;  // -1: the device's
extern int audio_sample_rate;  // -1: the device's (44100 offline)
// What "--buffer" and "--sample-rate" accept: sizes and rates an audio device can have. Beyond them a
// block or every resampled sample would take gigabytes.
inline constexpr int min_audio_buffer_size = 16, max_audio_buffer_size = 16384;
inline constexpr int min_audio_sample_rate = 8000, max_audio_sample_rate = 384000;
extern int frame_rate_cap;
extern int scene_density;
// swap_stereo_channels lives with the audio pass.

// Reads the value after args[index] as a count of 1 to 9 digits; advances index when it takes it.
// True when the value is above 0.
bool next_int_argument(const std::vector<std::string>& args, size_t& index, int& target);
// "WIDTHxHEIGHT" (or 'X'); writes both and returns true, or writes nothing.
bool parse_window_size(const std::string& text, int& width, int& height);
// Checks the window sizes against what the graphics can make once its limits are known: a size whose
// framebuffer at `density` would pass the texture or renderbuffer limit falls back to the default, with a
// warning naming the option (as "--buffer" does). True when the main window's size changed.
bool fit_window_sizes_to_graphics(const KelvaneCanvasLimits& limits, int density);
// Without "--window-size", a default window larger than the area of `area_width` x `area_height` becomes the
// largest of the default's shape that fits it. True when the main window's size changed.
bool fit_default_window_size(int area_width, int area_height);
// "#RRGGBB" or "RRGGBB"; writes the packed colour and returns true, or writes nothing.
bool parse_hex_color(const std::string& text, unsigned& color);

// The option loop alone: sets the globals and warns about bad values; never ends the process.
// Returns false when "--list-midi-ports" was reached (the loop stops there).
bool parse_arguments(const std::vector<std::string>& args);
// The help text printed by "--help".
std::string usage_text();
// Lays the MIDI clock and OSC options of the last parse_arguments over the remembered state, and
// fullscreen both ways (either source switches it on).
void apply_arguments_to_app_state(AppState& state);
// "--list-midi-ports": prints the MIDI ports and ends the process.
[[noreturn]] void list_midi_ports_and_exit();
