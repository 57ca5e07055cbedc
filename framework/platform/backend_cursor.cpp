// The mouse cursor: visibility, system cursors and colour cursors from pixels.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>

#include "framework/console/console.h"
#include "framework/platform/backend.h"

namespace ostrel::backend {
namespace {

// The colour cursor set last, owned here until the next one replaces it.
SDL_Cursor* custom_cursor = nullptr;
// One slot per CursorKind, 117 - 112 + 1 = 6, filled on first use and then kept for reuse.
SDL_Cursor* system_cursors[CURSOR_WAIT - CURSOR_ARROW + 1] = {};

// Indexed by kind - CURSOR_ARROW, so the order must follow the enum: CURSOR_HAND is 114 - 112 = 2,
// the pointer.
constexpr SDL_SystemCursor system_cursor_of[] = {SDL_SYSTEM_CURSOR_DEFAULT, SDL_SYSTEM_CURSOR_CROSSHAIR,
                                                 SDL_SYSTEM_CURSOR_POINTER, SDL_SYSTEM_CURSOR_MOVE,
                                                 SDL_SYSTEM_CURSOR_TEXT,    SDL_SYSTEM_CURSOR_WAIT};

// Rounds to the nearest integer, halves away from zero: 33 at density 2 is 16.5 and gives 17.
int scaled(float value, float density) { return static_cast<int>(std::lround(value / density)); }

}  // namespace

void set_cursor_visible(bool visible) {
    if (visible) {
        SDL_ShowCursor();
    } else {
        SDL_HideCursor();
    }
}

// Each failure returns before SDL_SetCursor, so the cursor shown until then stays.
void set_cursor_image(const uint32_t* pixels, int width, int height, int hot_x, int hot_y, float density) {
    if (pixels == nullptr || width <= 0 || height <= 0) {
        warning("set_cursor_image: image is null or has no pixel data");
        return;
    }
    // SDL only reads the pixels while it builds the cursor.
    SDL_Surface* surface =
        SDL_CreateSurfaceFrom(width, height, SDL_PIXELFORMAT_ABGR8888, const_cast<uint32_t*>(pixels), width * 4);
    if (surface == nullptr) {
        warning("set_cursor_image: failed to create SDL_Surface: ", SDL_GetError());
        return;
    }
    // A 64 x 64 image at density 2 becomes a 32 x 32 cursor with the original attached, and a hot
    // spot of 10 moves to 5 to match the smaller size.
    if (density != 1.0f) {
        // Rounding could give 0 for a tiny image, which is no valid surface size.
        const int logical_w = std::max(1, scaled(static_cast<float>(width), density));
        const int logical_h = std::max(1, scaled(static_cast<float>(height), density));
        SDL_Surface* logical = SDL_ScaleSurface(surface, logical_w, logical_h, SDL_SCALEMODE_LINEAR);
        if (logical == nullptr || !SDL_AddSurfaceAlternateImage(logical, surface)) {
            warning("set_cursor_image: failed to create high-density cursor image: ", SDL_GetError());
            // May be null here when scaling failed; SDL_DestroySurface accepts that.
            SDL_DestroySurface(logical);
            SDL_DestroySurface(surface);
            return;
        }
        SDL_DestroySurface(surface);  // the alternate image holds its own reference
        surface = logical;
        hot_x = scaled(static_cast<float>(hot_x), density);
        hot_y = scaled(static_cast<float>(hot_y), density);
        SDL_SetHint("SDL_MOUSE_DPI_SCALE_CURSORS", "1");
    }
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hot_x, hot_y);
    SDL_DestroySurface(surface);
    if (cursor == nullptr) {
        warning("set_cursor_image: failed to create cursor: ", SDL_GetError());
        return;
    }
    SDL_SetCursor(cursor);
    // The old cursor is freed only after the new one is active, so the cursor in use is never the
    // one destroyed.
    if (custom_cursor != nullptr) SDL_DestroyCursor(custom_cursor);
    custom_cursor = cursor;
}

void set_cursor_kind(int kind) {
    if (kind < CURSOR_ARROW || kind > CURSOR_WAIT) {
        warning("set_cursor_kind: unsupported cursor kind (", kind, ")");
        return;
    }
    // A reference to the slot, so the cursor created below is stored in the table. A failed
    // creation leaves it null and the next call tries again.
    SDL_Cursor*& cursor = system_cursors[kind - CURSOR_ARROW];
    if (cursor == nullptr) {
        cursor = SDL_CreateSystemCursor(system_cursor_of[kind - CURSOR_ARROW]);
        if (cursor == nullptr) {
            warning("set_cursor_kind: failed to create system cursor: ", SDL_GetError());
            return;
        }
    }
    SDL_SetCursor(cursor);
}

}  // namespace ostrel::backend
