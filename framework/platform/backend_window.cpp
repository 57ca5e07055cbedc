// The main window: registration, title, position, size, fullscreen switching and shape.
#include <SDL3/SDL.h>

#include <cstdlib>
#include <limits>

#include "framework/console/console.h"
#include "framework/platform/backend.h"
#include "framework/platform/sdl_calls.h"
#include "framework/runtime/settings.h"

namespace ostrel::backend {
namespace {

// Not owned: nothing here creates or destroys it. It is null until registered, so the public
// functions test it before calling SDL, while the helpers in this namespace rely on that test.
SDL_Window* main_window = nullptr;
// The size to return to after fullscreen; 0 means no switch has saved one yet, and the current
// sketch size is used instead.
int saved_windowed_width = 0;
int saved_windowed_height = 0;

void switch_to_windowed() {
    const int w = saved_windowed_width > 0 ? saved_windowed_width : static_cast<int>(ostrel::width);
    const int h = saved_windowed_height > 0 ? saved_windowed_height : static_cast<int>(ostrel::height);
    console("switching to windowed: ", w, "×", h);
    // Fullscreen is left first, because the size request is meant for the windowed state. The
    // sketch's width and height are then set at once, without waiting for a resize event.
    sdl_calls().SetWindowFullscreen(main_window, false);
    sdl_calls().SetWindowSize(main_window, w, h);
    ostrel::width = static_cast<float>(w);
    ostrel::height = static_cast<float>(h);
}

// The display to go fullscreen on: the one at `index` when it exists, else the primary display.
SDL_DisplayID choose_display(int index) {
    int count = 0;
    SDL_DisplayID* displays = sdl_calls().GetDisplays(&count);
    if (displays == nullptr) count = 0;
    console("available displays: ");
    for (int i = 0; i < count; ++i) {
        const char* name = sdl_calls().GetDisplayName(displays[i]);
        console("   [", i, "] (", displays[i], ") ", name != nullptr ? name : "");
    }
    // The index counts through the list printed above and is not an SDL display id. With two
    // displays, 0 and 1 pick one, -1 quietly means the primary display, and 2 falls back to it
    // with a warning.
    SDL_DisplayID chosen = sdl_calls().GetPrimaryDisplay();
    if (index != -1) {
        if (index >= 0 && index < count) {
            chosen = displays[index];
        } else {
            warning("requested display index ", index, " out of range; using primary display.");
        }
    }
    // The chosen id was copied by value, so it outlives the array.
    SDL_free(displays);
    return chosen;
}

// Picks the display mode nearest to the current sketch size, makes that mode's size the sketch
// size, then turns fullscreen on. Without a usable mode list it takes desktop mode and leaves the
// sketch size alone.
void switch_to_fullscreen(int display_index) {
    // Only a windowed window has a size worth restoring; a second switch would save the fullscreen size.
    const bool already_fullscreen = (sdl_calls().GetWindowFlags(main_window) & SDL_WINDOW_FULLSCREEN) != 0;
    if (!already_fullscreen) {
        // Must happen before the mode search below, which overwrites the sketch size.
        saved_windowed_width = static_cast<int>(ostrel::width);
        saved_windowed_height = static_cast<int>(ostrel::height);
    }
    const SDL_DisplayID display = choose_display(display_index);
    const int wanted_w = static_cast<int>(ostrel::width);
    const int wanted_h = static_cast<int>(ostrel::height);
    int count = 0;
    SDL_DisplayMode** modes = sdl_calls().GetFullscreenDisplayModes(display, &count);
    const SDL_DisplayMode* best = nullptr;
    long best_distance = std::numeric_limits<long>::max();
    for (int i = 0; modes != nullptr && i < count; ++i) {
        const long distance =
            std::labs(static_cast<long>(modes[i]->w) - wanted_w) + std::labs(static_cast<long>(modes[i]->h) - wanted_h);
        // The distance adds the differences in width and height. For a wanted 1280×720, a 1280×800
        // mode scores 0 + 80 = 80 and a 1366×768 mode scores 86 + 48 = 134, so the first wins. The
        // strict comparison keeps the earlier mode on a tie.
        if (distance < best_distance) {
            best = modes[i];
            best_distance = distance;
        }
    }
    if (best != nullptr) {
        console("switching to fullscreen: (", display, ") ", best->w, "×", best->h);
        ostrel::width = static_cast<float>(best->w);
        ostrel::height = static_cast<float>(best->h);
        sdl_calls().SetWindowFullscreenMode(main_window, best);
    } else {
        console("switching to fullscreen: (", display, ") desktop mode");
        // To SDL a null mode means borderless fullscreen at the desktop's resolution.
        sdl_calls().SetWindowFullscreenMode(main_window, nullptr);
    }
    // Comes after the mode is set, so that the window enters fullscreen in that mode.
    sdl_calls().SetWindowFullscreen(main_window, true);
    // `best` points into this allocation, so it is freed only after its last use.
    SDL_free(modes);
}

// The surface handed to SDL_SetWindowShape, or null (after a warning) when there is none to hand.
SDL_Surface* make_shape_surface(std::span<const uint32_t> mask, int width, int height, bool auto_scale, int pw,
                                int ph) {
    // An empty mask undoes the shape: a fully opaque surface of the window's pixel size makes each
    // pixel part of the window again.
    if (mask.empty()) {
        SDL_Surface* reset = SDL_CreateSurface(pw, ph, SDL_PIXELFORMAT_ABGR8888);
        if (reset == nullptr) {
            warning("set_window_shape: failed to create reset surface: ", SDL_GetError());
            return nullptr;
        }
        SDL_FillSurfaceRect(reset, nullptr, SDL_MapSurfaceRGBA(reset, 0, 0, 0, 255));
        return reset;
    }
    // Dividing instead of multiplying width by height avoids an overflow. For 100×50, a mask of
    // 4999 pixels gives 49, which is less than 50 and is refused, while 5000 gives 50 and passes.
    // The width test comes first and also guards the division against zero.
    if (width <= 0 || height <= 0 || mask.size() / static_cast<size_t>(width) < static_cast<size_t>(height)) {
        warning("set_window_shape: mask of ", mask.size(), " pixels does not hold ", width, "x", height,
                " pixels. nothing changes.");
        return nullptr;
    }
    const bool same_size = width == pw && height == ph;
    if (!auto_scale && !same_size) {
        warning("set_window_shape: mask size (", width, "x", height, ") != window pixel size (", pw, "x", ph,
                "). Use auto_scale=true or resize mask.");
        return nullptr;
    }
    // SDL only reads the mask.
    SDL_Surface* source =
        SDL_CreateSurfaceFrom(width, height, SDL_PIXELFORMAT_ABGR8888, const_cast<uint32_t*>(mask.data()), width * 4);
    if (source == nullptr) {
        warning("set_window_shape: failed to create source surface: ", SDL_GetError());
        return nullptr;
    }
    // This surface borrows the mask's pixels, so it must be destroyed while the mask is alive;
    // set_window_shape does that before it returns.
    if (same_size) return source;
    SDL_Surface* scaled = SDL_CreateSurface(pw, ph, SDL_PIXELFORMAT_ABGR8888);
    if (scaled == nullptr) {
        warning("set_window_shape: failed to create scaled surface: ", SDL_GetError());
        SDL_DestroySurface(source);
        return nullptr;
    }
    const bool blitted = sdl_calls().BlitSurfaceScaled(source, nullptr, scaled, nullptr, SDL_SCALEMODE_LINEAR);
    // Not needed any more, whether the blit worked or not. Destroying it frees only the wrapper,
    // not the caller's pixels.
    SDL_DestroySurface(source);
    if (!blitted) {
        // An unfilled surface would hide the whole window.
        warning("set_window_shape: scale failed: ", SDL_GetError());
        SDL_DestroySurface(scaled);
        return nullptr;
    }
    return scaled;
}

}  // namespace

void* get_native_window() { return main_window; }
// Stores the pointer only; null unregisters the window, after which the setters no longer reach
// SDL.
void set_native_window(void* window) { main_window = static_cast<SDL_Window*>(window); }

// SDL uses 0 for no window, so a missing registration looks the same as a failed lookup.
uint32_t get_main_window_id() { return main_window != nullptr ? sdl_calls().GetWindowID(main_window) : 0; }

void set_window_title(const std::string& title) {
    if (main_window != nullptr) SDL_SetWindowTitle(main_window, title.c_str());
}

// Returns a copy, so the text does not depend on SDL's storage after a later title change.
std::string get_window_title() {
    if (main_window == nullptr) return {};
    const char* title = SDL_GetWindowTitle(main_window);
    return title != nullptr ? std::string(title) : std::string();
}

void set_window_position(int x, int y) {
    if (main_window != nullptr) SDL_SetWindowPosition(main_window, x, y);
}

// Without a window x and y keep their values, so callers should initialise them; get_window_size
// behaves the same way.
void get_window_position(int& x, int& y) {
    if (main_window != nullptr) SDL_GetWindowPosition(main_window, &x, &y);
}

void set_window_size(int width, int height) {
    if (main_window != nullptr) sdl_calls().SetWindowSize(main_window, width, height);
}

void get_window_size(int& width, int& height) {
    if (main_window != nullptr) sdl_calls().GetWindowSize(main_window, &width, &height);
}

// The display index matters only when entering fullscreen. Both helpers use the window unchecked,
// so the null test has to stay ahead of them.
void set_fullscreen(bool fullscreen, int display_index) {
    if (main_window == nullptr) {
        warning("set_fullscreen: no window registered");
        return;
    }
    if (fullscreen) {
        switch_to_fullscreen(display_index);
    } else {
        switch_to_windowed();
    }
}

// Checks that the window can have a shape, has make_shape_surface build a surface of the window's
// pixel size, and applies it. Each failure warns and leaves the current shape in place.
void set_window_shape(std::span<const uint32_t> mask, int width, int height, bool auto_scale) {
    if (main_window == nullptr) {
        warning("set_window_shape: no window registered");
        return;
    }
    if ((sdl_calls().GetWindowFlags(main_window) & SDL_WINDOW_TRANSPARENT) == 0) {
        warning("set_window_shape: window not created transparent. Call config.shaped_window(true) in settings().");
        return;
    }
    // The mask is matched against pixels, not window coordinates; on a high-density display the
    // two differ, so an 800×600 window may need a 1600×1200 mask.
    int pw = 0;
    int ph = 0;
    sdl_calls().GetWindowSizeInPixels(main_window, &pw, &ph);
    SDL_Surface* surface = make_shape_surface(mask, width, height, auto_scale, pw, ph);
    // The helper has already given the reason in a warning.
    if (surface == nullptr) return;
    if (!sdl_calls().SetWindowShape(main_window, surface)) {
        warning("set_window_shape: SDL_SetWindowShape failed: ", SDL_GetError());
    }
    // SDL copies the shape during the call, so the surface is released here after success and
    // failure alike.
    SDL_DestroySurface(surface);
}

}  // namespace ostrel::backend
