// The framework's platform layer over SDL: initialisation, metadata, clock, cursor, displays, the main window
// and whole-file loading. Window operations act on the registered main window and do nothing without one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "framework/platform/events.h"
#include "framework/runtime/subsystem.h"

struct SDL_Surface;

namespace ostrel {

// Cursor kinds accepted by `backend::set_cursor_kind`.
enum CursorKind : int {
    CURSOR_ARROW = 112,
    CURSOR_CROSS = 113,
    CURSOR_HAND = 114,
    CURSOR_MOVE = 115,
    CURSOR_TEXT = 116,
    CURSOR_WAIT = 117,
};

// Milliseconds since SDL was initialised.
uint64_t get_ticks();

namespace backend {

// The SDL initialisation flags of the capabilities that are set.
uint32_t sdl_init_flags(const SubsystemCapabilities& capabilities);

// SDL_Init with the capabilities' flags.
bool platform_init(const SubsystemCapabilities& capabilities);
// SDL_InitSubSystem with the capabilities' flags; true without calling SDL when none is set.
bool platform_init_subsystem(const SubsystemCapabilities& capabilities);
void platform_quit();
// SIGINT, SIGTERM and a hangup (the terminal that started the program closed) are caught here rather than by SDL,
// and the first of them is kept, so that the loop ends on it in order and the program can then end as that signal
// would have ended it. SIGPIPE is caught too: a console whose reader has gone fails its writes instead of killing
// the program on its way out. No handler does more than note the signal; programs started from this one get the
// default actions back. A signal the program was started to ignore (nohup) stays ignored.
void catch_interrupts();
// The first of SIGINT, SIGTERM and SIGHUP that came since catch_interrupts; 0 while none did.
int interrupting_signal();

void set_app_metadata(const char* name, const char* version, const char* identifier);
// The folder of the running program, ending with '/'; empty when SDL reports none.
std::string get_base_path();
uint64_t get_ticks();

void set_cursor_visible(bool visible);
// A colour cursor from packed-colour pixels (rows of `width`), scaled down by `density` with the full image
// kept as the high-density alternate. The graphics core's image form forwards here with the image's pixels.
void set_cursor_image(const uint32_t* pixels, int width, int height, int hot_x, int hot_y, float density);
// One of the system cursors of `CursorKind`.
void set_cursor_kind(int kind);

// Size of the primary display's current mode; 0 x 0 (with a warning) when it cannot be read.
void get_display_size(int& width, int& height);
void get_display_count(int& count);
// Where the main window's client area may lie on its display (the primary one without a window): the display's
// usable area (without panels and docks) less the window's decorations. False, with nothing written, when SDL
// reports none.
bool get_usable_window_area(int& x, int& y, int& width, int& height);
// Report lines listing SDL's video and render drivers.
void print_video_diagnostics();

// Switches the main window between fullscreen (on `display_index`, -1 = primary) and windowed; the windowed
// size is remembered across the switch.
void set_fullscreen(bool fullscreen, int display_index);

void set_window_title(const std::string& title);
std::string get_window_title();
void set_window_position(int x, int y);
// Leaves the outputs untouched without a main window.
void get_window_position(int& x, int& y);
void set_window_size(int width, int height);
// Leaves the outputs untouched without a main window.
void get_window_size(int& width, int& height);

void* get_native_window();
// Registers the SDL window of the main window; null clears the registration (the window is gone).
void set_native_window(void* window);
// SDL's id of the main window; 0 without one.
uint32_t get_main_window_id();

// Sets which pixels of a transparent main window are shown, from the alpha of a `width` x `height` mask of
// packed colours; `mask` must hold at least width x height pixels. An empty mask resets the shape to the whole
// window. Without `auto_scale` the mask must match the window's pixel size.
void set_window_shape(std::span<const uint32_t> mask, int width, int height, bool auto_scale);

// The whole file, read once into the result; empty (with a warning) when it cannot be read, when it
// holds more than `max_bytes`, or when memory cannot hold it.
std::vector<uint8_t> load_file(const std::string& path, uint64_t max_bytes = UINT64_MAX);

// Asks the OS to back a large, not yet touched block with huge pages: first touches of a picture-sized block
// otherwise fault in one small page at a time. Does nothing for small blocks or where the OS has no such advice.
void advise_huge_pages(void* block, size_t bytes);

}  // namespace backend

namespace sdl3 {

// Packed-colour pixels of a surface in any format; false (outputs untouched) when it cannot be converted.
bool surface_to_pixels(SDL_Surface* surface, std::vector<uint32_t>& pixels, int& width, int& height);
// A new surface holding a copy of packed-colour pixels; null for a bad size or when SDL fails. Caller owns it.
SDL_Surface* copy_pixels_to_surface(const uint32_t* pixels, int width, int height);
// A surface over the caller's pixels without a copy; valid while they live. Caller destroys it.
SDL_Surface* pixels_to_surface(uint32_t* pixels, int width, int height);

}  // namespace sdl3
}  // namespace ostrel
