// A 200 x 100 SDL surface with SDL's software renderer over it, and an SDL 2D graphics of the same size drawing
// into it: exact pixels without a display.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "framework/graphics/sdl2d/pgraphics_sdl2d.h"

namespace kelvane_test {

struct SoftwareTarget {
    static constexpr int WIDTH = 200;
    static constexpr int HEIGHT = 100;

    SDL_Surface* surface = SDL_CreateSurface(WIDTH, HEIGHT, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);

    SoftwareTarget() {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
    }
    ~SoftwareTarget() {
        SDL_DestroyRenderer(renderer);
        SDL_DestroySurface(surface);
    }
    SoftwareTarget(const SoftwareTarget&) = delete;
    SoftwareTarget& operator=(const SoftwareTarget&) = delete;

    // The pixel at (x, y) as a packed colour (red in the low byte), after SDL has drawn what it queued.
    uint32_t pixel(int x, int y) {
        SDL_FlushRenderer(renderer);
        const auto* row = static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
        const uint8_t* p = row + static_cast<size_t>(x) * 4;
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    }
};

// Opaque packed colours.
constexpr uint32_t BLACK = 0xFF000000u;
constexpr uint32_t RED = 0xFF0000FFu;
constexpr uint32_t GREEN = 0xFF00FF00u;
constexpr uint32_t BLUE = 0xFFFF0000u;
constexpr uint32_t WHITE = 0xFFFFFFFFu;

// A main (window) graphics of the target's size.
inline void init_graphics(ostrel::PGraphicsSDL2D& g, int w = SoftwareTarget::WIDTH, int h = SoftwareTarget::HEIGHT) {
    g.init(nullptr, w, h, false);
}

// Projection and view that take pixel coordinates to the target exactly (y down), for pixel-exact cases.
inline void pixel_camera(ostrel::PGraphics& g) {
    g.update_projection_matrix(glm::ortho(0.0f, g.width, g.height, 0.0f, -1.0f, 1.0f));
    g.update_view_matrix(glm::mat4(1.0f));
}

}  // namespace kelvane_test
