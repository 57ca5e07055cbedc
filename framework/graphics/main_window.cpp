/*
 * Translates window settings into values SDL takes: enabled options are ORed into one flag word,
 * and a display index becomes a position code meaning "centred on that display".
 */
#include "framework/graphics/main_window.h"

#include <SDL3/SDL.h>

#include <utility>

#include "framework/console/console.h"
#include "framework/platform/sdl_calls.h"

namespace ostrel {

SDL_WindowFlags main_window_flags(const WindowConfig& c) {
    SDL_WindowFlags flags = 0;
    const std::pair<bool, SDL_WindowFlags> table[] = {
        {c.hidden, SDL_WINDOW_HIDDEN},
        {c.fullscreen, SDL_WINDOW_FULLSCREEN},
        {c.borderless, SDL_WINDOW_BORDERLESS},
        {c.resizable, SDL_WINDOW_RESIZABLE},
        {c.high_pixel_density, SDL_WINDOW_HIGH_PIXEL_DENSITY},
        {c.always_on_top, SDL_WINDOW_ALWAYS_ON_TOP},
        {c.input_focus, SDL_WINDOW_INPUT_FOCUS},
        {c.mouse_focus, SDL_WINDOW_MOUSE_FOCUS},
        {c.transparent, SDL_WINDOW_TRANSPARENT},
    };
    for (const auto& [on, flag] : table) {
        if (on) flags |= flag;
    }
    return flags;
}

int window_position_for_display(int display_index) {
    if (display_index == -1) return SDL_WINDOWPOS_CENTERED;
    int count = 0;
    SDL_DisplayID* displays = backend::sdl_calls().GetDisplays(&count);
    // A failed query counts as zero displays, so the range test rejects every index and the null
    // list is never read.
    if (displays == nullptr) count = 0;
    int position = SDL_WINDOWPOS_CENTERED;
    if (display_index >= 0 && display_index < count) {
        // The index counts entries of SDL's list; the position macro needs the display ID stored
        // there.
        position = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(displays[display_index]));
    } else {
        error("display index '", display_index, "' out of range. ", count, " display", count > 1 ? "s are" : " is",
              " available. using default display.");
    }
    // SDL hands the list over to the caller, and SDL_free accepts null.
    SDL_free(displays);
    return position;
}

}  // namespace ostrel
