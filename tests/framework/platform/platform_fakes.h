// A fake main window and display set behind the platform layer's SDL seam.
#pragma once

#include <SDL3/SDL.h>

#include <string>
#include <vector>

#include "framework/console/console.h"
#include "framework/platform/backend.h"
#include "framework/platform/sdl_calls.h"

namespace fakes {

// The fakes treat the first mode as the current one. They hand out pointers into `name` and
// `modes`, so changing these after a query can leave the caller with a dangling pointer.
struct Display {
    SDL_DisplayID id;
    std::string name;
    std::vector<SDL_DisplayMode> modes;
};

// All state behind the fakes: a test fills in what the platform layer should see and reads back
// what it did.
struct World {
    std::vector<Display> displays;
    // 0 is SDL's invalid display id, so by default there is no primary display.
    SDL_DisplayID primary = 0;
    SDL_WindowFlags window_flags = 0;
    int window_w = 0, window_h = 0;  // set by SetWindowSize
    int pixel_w = 0, pixel_h = 0;    // window size in pixels
    // Not owned and not copied; the mode must still exist when a test looks through this pointer.
    const SDL_DisplayMode* fullscreen_mode = nullptr;
    // Tells a call that passed a null mode from no call at all, since fullscreen_mode is null in
    // both cases.
    bool mode_was_set = false;
    bool blit_fails = false;
    int shape_calls = 0;
    // Stored row by row without padding: pixel (x, y) is at y * last_shape_w + x.
    std::vector<uint32_t> last_shape;  // pixels of the last shape surface
    int last_shape_w = 0, last_shape_h = 0;
};

// The static inside an inline function is one object for the whole program, shared by every source
// file that includes this header.
inline World& world() {
    static World w;
    return w;
}

// Only its address matters, as a non-null handle. There is no SDL window behind it, so it must not
// reach a real SDL function.
inline int window_token = 0;
inline SDL_Window* window() { return reinterpret_cast<SDL_Window*>(&window_token); }

// Returns null for an unknown id; the fakes below turn that into a null or empty result.
inline const Display* find(SDL_DisplayID id) {
    for (const Display& d : world().displays)
        if (d.id == id) return &d;
    return nullptr;
}

// Installs the fakes and registers the fake main window.
inline void install() {
    // Clears whatever an earlier test left, so a test has to fill in world() after calling
    // install().
    world() = World{};
    auto& c = ostrel::backend::sdl_calls();
    c.GetPrimaryDisplay = [] { return world().primary; };
    c.GetDisplays = [](int* count) {
        *count = static_cast<int>(world().displays.size());
        // SDL's contract has the caller release this array with SDL_free, so it must come from
        // SDL_malloc. One extra slot holds the terminating 0: two displays take three slots.
        auto* ids = static_cast<SDL_DisplayID*>(SDL_malloc(sizeof(SDL_DisplayID) * (world().displays.size() + 1)));
        for (size_t i = 0; i < world().displays.size(); ++i) ids[i] = world().displays[i].id;
        ids[world().displays.size()] = 0;
        return ids;
    };
    c.GetDisplayName = [](SDL_DisplayID id) -> const char* {
        const Display* d = find(id);
        return d != nullptr ? d->name.c_str() : nullptr;
    };
    c.GetCurrentDisplayMode = [](SDL_DisplayID id) -> const SDL_DisplayMode* {
        const Display* d = find(id);
        return d != nullptr && !d->modes.empty() ? &d->modes.front() : nullptr;
    };
    c.GetFullscreenDisplayModes = [](SDL_DisplayID id, int* count) -> SDL_DisplayMode** {
        const Display* d = find(id);
        *count = d != nullptr ? static_cast<int>(d->modes.size()) : 0;
        // Just the pointer array is allocated; the modes stay in world(). An unknown display gives
        // a count of 0 and a list holding only the null terminator.
        auto** list = static_cast<SDL_DisplayMode**>(SDL_malloc(sizeof(SDL_DisplayMode*) * (*count + 1)));
        for (int i = 0; i < *count; ++i) list[i] = const_cast<SDL_DisplayMode*>(&d->modes[i]);
        list[*count] = nullptr;
        return list;
    };
    c.GetWindowFlags = [](SDL_Window*) { return world().window_flags; };
    c.SetWindowFullscreen = [](SDL_Window*, bool on) {
        if (on) {
            world().window_flags |= SDL_WINDOW_FULLSCREEN;
        } else {
            world().window_flags &= ~SDL_WINDOW_FULLSCREEN;
        }
        return true;
    };
    c.SetWindowFullscreenMode = [](SDL_Window*, const SDL_DisplayMode* mode) {
        world().fullscreen_mode = mode;
        world().mode_was_set = true;
        return true;
    };
    c.SetWindowSize = [](SDL_Window*, int w, int h) {
        // The pixel size is left alone, so a test can give the window a pixel density by setting
        // pixel_w and pixel_h itself.
        world().window_w = w;
        world().window_h = h;
        return true;
    };
    c.GetWindowSize = [](SDL_Window*, int* w, int* h) {
        *w = world().window_w;
        *h = world().window_h;
        return true;
    };
    c.GetWindowSizeInPixels = [](SDL_Window*, int* w, int* h) {
        *w = world().pixel_w;
        *h = world().pixel_h;
        return true;
    };
    c.GetWindowID = [](SDL_Window*) -> SDL_WindowID { return 77; };
    c.BlitSurfaceScaled = [](SDL_Surface* src, const SDL_Rect* sr, SDL_Surface* dst, const SDL_Rect* dr,
                             SDL_ScaleMode mode) {
        // SDL_SetError returns false, so this one line sets the error text and reports the
        // failure.
        if (world().blit_fails) return SDL_SetError("fake blit failure");
        return SDL_BlitSurfaceScaled(src, sr, dst, dr, mode);
    };
    c.SetWindowShape = [](SDL_Window*, SDL_Surface* shape) {
        World& w = world();
        ++w.shape_calls;
        w.last_shape_w = shape->w;
        w.last_shape_h = shape->h;
        w.last_shape.assign(static_cast<size_t>(shape->w) * shape->h, 0);
        for (int y = 0; y < shape->h; ++y) {
            for (int x = 0; x < shape->w; ++x) {
                Uint8 r, g, b, a;
                // Reading through SDL converts from the surface's own format, so the stored values
                // do not depend on it.
                SDL_ReadSurfacePixel(shape, x, y, &r, &g, &b, &a);
                // Red goes in the lowest byte and alpha in the highest: opaque red (255, 0, 0,
                // 255) becomes 0xFF0000FF.
                w.last_shape[static_cast<size_t>(y) * shape->w + x] =
                    static_cast<uint32_t>(r) | (g << 8) | (b << 16) | (static_cast<uint32_t>(a) << 24);
            }
        }
        return true;
    };
    ostrel::backend::set_native_window(window());
}

inline void uninstall() {
    // The token is withdrawn before the real SDL calls return, so they are never in place while it
    // is still registered.
    ostrel::backend::set_native_window(nullptr);
    ostrel::backend::reset_sdl_calls();
}

// Collects warning lines while alive.
struct WarningCapture {
    std::vector<std::string> lines;
    WarningCapture() {
        // The function holds `this`, so the object must stay where it is; a copy would not receive
        // lines, and its destructor would end the original's capture.
        ostrel::set_warning_output_function([this](const std::string& line) { lines.push_back(line); });
    }
    // Installs an empty function and does not bring back an earlier one, so captures of the same
    // kind should not be nested.
    ~WarningCapture() { ostrel::set_warning_output_function({}); }
    bool contains(const std::string& text) const {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

// Collects console lines while alive.
struct ConsoleCapture {
    std::vector<std::string> lines;
    ConsoleCapture() {
        // Works as in WarningCapture, on the console output function, so one capture of each kind
        // can be alive together.
        ostrel::set_console_output_function([this](const std::string& line) { lines.push_back(line); });
    }
    ~ConsoleCapture() { ostrel::set_console_output_function({}); }
    bool contains(const std::string& text) const {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

}  // namespace fakes
