// Conversions between packed-colour pixel arrays and SDL surfaces. SDL_PIXELFORMAT_ABGR8888 is the packed
// colour's own layout (red in the low byte), so rows copy unchanged; only the row pitch differs.
#include <SDL3/SDL.h>

#include <cstring>

#include "framework/platform/backend.h"

namespace ostrel::sdl3 {

// The passed surface stays the caller's; only the converted copy is destroyed here. The outputs
// are written after the last failure check, so a false return leaves them as they were.
bool surface_to_pixels(SDL_Surface* surface, std::vector<uint32_t>& pixels, int& width, int& height) {
    if (surface == nullptr) return false;
    SDL_Surface* converted = SDL_ConvertSurface(surface, SDL_PIXELFORMAT_ABGR8888);
    if (converted == nullptr) return false;
    const int w = converted->w;
    const int h = converted->h;
    std::vector<uint32_t> copy(static_cast<size_t>(w) * static_cast<size_t>(h));
    const auto* rows = static_cast<const unsigned char*>(converted->pixels);
    for (int y = 0; y < h && rows != nullptr; ++y) {
        // The vector has no gaps between rows, the surface may have: with w = 3 and a pitch of 16,
        // row 2 is read from byte 32, stored from pixel 6 on, and is 12 bytes long.
        std::memcpy(copy.data() + static_cast<size_t>(y) * w, rows + static_cast<size_t>(y) * converted->pitch,
                    static_cast<size_t>(w) * 4);
    }
    SDL_DestroySurface(converted);
    pixels = std::move(copy);
    width = w;
    height = h;
    return true;
}

// The surface has its own memory, so the array may go away afterwards; the caller destroys the
// surface.
SDL_Surface* copy_pixels_to_surface(const uint32_t* pixels, int width, int height) {
    if (pixels == nullptr || width <= 0 || height <= 0) return nullptr;
    SDL_Surface* surface = SDL_CreateSurface(width, height, SDL_PIXELFORMAT_ABGR8888);
    if (surface == nullptr) return nullptr;
    auto* rows = static_cast<unsigned char*>(surface->pixels);
    for (int y = 0; y < height; ++y) {
        std::memcpy(rows + static_cast<size_t>(y) * surface->pitch, pixels + static_cast<size_t>(y) * width,
                    static_cast<size_t>(width) * 4);
    }
    return surface;
}

// Wraps the array without copying: it must outlive the surface, and drawing into the surface
// changes it.
SDL_Surface* pixels_to_surface(uint32_t* pixels, int width, int height) {
    if (pixels == nullptr || width <= 0 || height <= 0) return nullptr;
    return SDL_CreateSurfaceFrom(width, height, SDL_PIXELFORMAT_ABGR8888, pixels, width * 4);
}

}  // namespace ostrel::sdl3
