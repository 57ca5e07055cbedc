// The framework's settings record and its exported globals.
//
// A sketch fills `ostrel::config` from its `settings()` callback; start-up then locks the record and
// every later setter is refused with a warning. Unset fields take their defaults where they are read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrel {

class OstrelSettings;
class PGraphics;
class PAudio;

// One optional setting: a value and whether it was set. Calling it sets it, unless the owning
// record is locked.
template <typename T>
class OptionalSetting {
public:
    OptionalSetting(const OstrelSettings* owner, const char* name) : owner_(owner), name_(name) {}
    OptionalSetting(const OptionalSetting&) = delete;
    OptionalSetting& operator=(const OptionalSetting&) = delete;

    // The setter: `config.fullscreen(true)`.
    void operator()(T v);

    // The value when set, else the reader's default.
    T value_or(T fallback) const { return is_set ? value : fallback; }
    const char* name() const { return name_; }

    T value{};
    bool is_set = false;

private:
    const OstrelSettings* owner_;
    const char* name_;
};

class OstrelSettings {
public:
    OstrelSettings() = default;
    OstrelSettings(const OstrelSettings&) = delete;
    OstrelSettings& operator=(const OstrelSettings&) = delete;

    bool locked = false;
    int audio_unit_id_counter = 16;

#define OSTREL_SETTING(type, field) OptionalSetting<type> field{this, #field};
    OSTREL_SETTING(int, audio_per_sample_mode)
    OSTREL_SETTING(bool, enable_audio)
    OSTREL_SETTING(bool, enable_graphics)
    OSTREL_SETTING(int, antialiasing)
    OSTREL_SETTING(int, display_index)
    OSTREL_SETTING(bool, fullscreen)
    OSTREL_SETTING(bool, borderless)
    OSTREL_SETTING(bool, resizable)
    OSTREL_SETTING(bool, high_pixel_density)
    OSTREL_SETTING(bool, always_on_top)
    OSTREL_SETTING(bool, vsync)
    OSTREL_SETTING(bool, render_to_offscreen)
    OSTREL_SETTING(int, jpg_quality)
    OSTREL_SETTING(int, png_compression_level)
    OSTREL_SETTING(bool, texture_forces_transparency)
    OSTREL_SETTING(bool, stroke_weight_sets_point_size)
    OSTREL_SETTING(bool, enable_libraries)
    OSTREL_SETTING(bool, enable_events)
    OSTREL_SETTING(bool, threaded_update)
    OSTREL_SETTING(bool, ignore_key_repeat)
    OSTREL_SETTING(bool, quit_on_close)
    OSTREL_SETTING(bool, shaped_window)
    OSTREL_SETTING(double, max_sleep)
#undef OSTREL_SETTING
};

// Defaults of the unset fields, in one place for every reader.
namespace settings_default {
inline constexpr int antialiasing = 4;
inline constexpr bool high_pixel_density = true;
inline constexpr bool vsync = true;
inline constexpr bool render_to_offscreen = true;
inline constexpr int jpg_quality = 100;
inline constexpr int png_compression_level = 8;
inline constexpr bool texture_forces_transparency = true;
inline constexpr bool stroke_weight_sets_point_size = true;
inline constexpr bool enable_libraries = true;
inline constexpr bool enable_events = true;
inline constexpr bool quit_on_close = true;
inline constexpr double max_sleep = 0.016;
}  // namespace settings_default

extern OstrelSettings config;

// Window flags handed to the graphics back ends when they create the main window.
struct WindowConfig {
    bool hidden = true;
    bool fullscreen = false;
    bool borderless = false;
    bool resizable = false;
    bool high_pixel_density = true;
    bool always_on_top = false;
    bool input_focus = true;
    bool mouse_focus = true;
    bool metal = false;
    bool vulkan = false;
    bool transparent = false;
};

WindowConfig build_window_config();
WindowConfig build_window_config(const OstrelSettings& settings);

// Exported globals.
extern float width;
extern float height;
extern int display_width;
extern int display_height;
extern int renderer;
extern PGraphics* g;
extern float frameRate;
extern int frameCount;
extern float mouseX;
extern float mouseY;
extern float pmouseX;
extern float pmouseY;
extern int mouseButton;
extern bool isMousePressed;
extern int key;
extern int keyCode;
// The modifiers held with the last key event (SDL_Keymod bits): what a key press meant, even when the
// event is handled after the modifier was let go.
extern int keyModifiers;
extern bool isKeyPressed;
extern PAudio* audio_device;
extern uint32_t* pixels;
extern size_t pixels_length;
extern bool request_shutdown;
extern bool use_esc_key_to_quit;
extern int depth_buffer_depth;
extern int stencil_buffer_depth;
extern bool double_buffered;
extern bool print_console_info_during_initialization;
extern bool initialize_client_side_subsystems_deferred;

bool is_initialized();
bool ostrel_is_running();

// Start-up and shutdown drive these; sketches only read them through the queries above.
void set_initialized(bool value);
void set_running(bool value);

// The target frame interval T of the frame loop, in seconds.
double frame_duration();
// Sets T = 1 / fps; a rate that is not finite and above 0 is refused with a warning.
void set_frame_rate(float fps);

// Starts `function` on a new thread. The handle is kept so shutdown can join it
// (`join_threads`); a sketch thread should end once `ostrel_is_running()` turns false.
void thread(void (*function)());
// Joins every thread started with `thread`; returns how many were joined.
size_t join_threads();

// Does nothing on this platform.
void pin_thread_to_core(int core);

}  // namespace ostrel
