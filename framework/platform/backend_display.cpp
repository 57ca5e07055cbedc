// Display queries and the start-up report of SDL's drivers.
#include <SDL3/SDL.h>

#include "framework/console/console.h"
#include "framework/platform/backend.h"
#include "framework/platform/sdl_calls.h"

namespace ostrel::backend {

// Both outputs are zeroed first, so a failed query leaves 0×0 instead of the caller's old values
// and adds a warning. The size is that of the display's current mode, not the part left over by
// task bars.
void get_display_size(int& width, int& height) {
    width = 0;
    height = 0;
    const SDL_DisplayID display = sdl_calls().GetPrimaryDisplay();
    if (display == 0) {
        warning("get_display_size: failed to get primary display: ", SDL_GetError());
        return;
    }
    const SDL_DisplayMode* mode = sdl_calls().GetCurrentDisplayMode(display);
    if (mode == nullptr) {
        warning("get_display_size: failed to get display mode: ", SDL_GetError());
        return;
    }
    width = mode->w;
    height = mode->h;
}

// SDL returns an array of display ids and writes its length through the pointer. Only the length
// is kept, so the array is freed at once.
void get_display_count(int& count) {
    count = 0;
    SDL_DisplayID* displays = sdl_calls().GetDisplays(&count);
    if (displays == nullptr) count = 0;
    SDL_free(displays);
}

// Gives the area a window's content can fill: the display's usable bounds less the window's
// borders. The window's own display is used, or the primary one when there is no window or the
// lookup fails. For bounds 1920×1040 at (0, 0) with borders of 30 at the top and 1 elsewhere, the
// result is (1, 30) and 1918×1009.
bool get_usable_window_area(int& x, int& y, int& width, int& height) {
    auto* window = static_cast<SDL_Window*>(get_native_window());
    SDL_DisplayID display = window != nullptr ? sdl_calls().GetDisplayForWindow(window) : 0;
    if (display == 0) display = sdl_calls().GetPrimaryDisplay();
    SDL_Rect area{};
    if (display == 0 || !SDL_GetDisplayUsableBounds(display, &area)) return false;
    // Unknown decorations (no window manager, or none yet) count as none.
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (window == nullptr || !SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right)) {
        top = left = bottom = right = 0;
    }
    // Tested before the outputs are written, so on false the caller's values are untouched.
    if (area.w - left - right < 1 || area.h - top - bottom < 1) return false;
    x = area.x + left;
    y = area.y + top;
    width = area.w - left - right;
    height = area.h - top - bottom;
    return true;
}

namespace {

// One report line listing driver names: "a, b, c".
void print_driver_list(const char* label, int count, const char* (*driver)(int)) {
    console_no_newline(fl(label));
    for (int i = 0; i < count; ++i) {
        const char* name = driver(i);
        if (name == nullptr) continue;
        console_continue(name, i + 1 < count ? ", " : "");
    }
    console_continue("\n");
}

}  // namespace

void print_video_diagnostics() {
    print_driver_list("available video drivers", SDL_GetNumVideoDrivers(), SDL_GetVideoDriver);
    // Null when no video driver is initialised; the driver lists describe what is built into SDL
    // and do not depend on that.
    const char* current = SDL_GetCurrentVideoDriver();
    if (current != nullptr) {
        console(fl("video driver"), current);
    } else {
        console(fl("video driver"), "SDL: \"", SDL_GetError(), "\" or is not used");
    }
    print_driver_list("available render drivers", SDL_GetNumRenderDrivers(), SDL_GetRenderDriver);
}

}  // namespace ostrel::backend
