/*
 * Free functions for a sketch's pixels and colours, working on the global graphics object `g`. Two
 * arrays are involved: `g->pixels` at full density and the sketch's own `pixels` at logical size,
 * which `get` and `set` use from density 2 up. `loadPixels` fills an array from the framebuffer,
 * `get` and `set` touch memory only, and `updatePixels` sends the result back, so a `set` needs a
 * later `updatePixels` to show. Copy, blend, filter and mask are passed on to `g`; the colour
 * functions have fallbacks for when it is null.
 */
#include "framework/graphics/pixel_functions.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/api/color.h"
#include "framework/console/console.h"
#include "framework/graphics/pgraphics.h"
#include "framework/runtime/settings.h"

namespace ostrel {

namespace {

// Shared by the channel readers at the end, so a sketch that calls them in a loop gets a single
// warning.
bool channel_warning_printed = false;

float channel_without_graphics() {
    if (!channel_warning_printed) {
        channel_warning_printed = true;
        warning("graphics functions called before graphics system was initialized.");
    }
    return 0.0f;
}

// The graphics, or null after logging that the named operation has none.
PGraphics* graphics_for(const char* name) {
    if (g == nullptr) error("'", name, "' :: graphics is null.");
    return g;
}

// The element of (x, y) in the buffer the sketch sees at the current density, or null outside it.
uint32_t* pixel_at(unsigned int x, unsigned int y, const char* name) {
    // Callers check `g` first. Below density 2 the graphics' own array has one element per logical
    // pixel and is addressed directly.
    if (g->displayDensity() < 2) {
        const auto w = static_cast<unsigned int>(g->width);
        const auto h = static_cast<unsigned int>(g->height);
        // The coordinates are unsigned, so a negative one passed in has wrapped to a huge value
        // and fails this same test.
        if (g->pixels == nullptr || x >= w || y >= h) return nullptr;
        return g->pixels + x + static_cast<size_t>(y) * w;
    }
    if (ostrel::pixels == nullptr) {
        error("'", name, "' :: pixels is null, cannot ", name, " pixel.");
        return nullptr;
    }
    if (static_cast<float>(x) >= ostrel::width || static_cast<float>(y) >= ostrel::height) return nullptr;
    return ostrel::pixels + x + static_cast<size_t>(y) * static_cast<unsigned int>(ostrel::width);
}

// Both buffers exist and the sketch buffer matches the logical size.
bool pixel_buffers_usable() {
    if (g->pixels == nullptr || ostrel::pixels == nullptr) {
        error("pixels is null, cannot access pixel buffer.");
        return false;
    }
    // Counted in 64 bits and compared with the recorded length, because the transfers that follow
    // cover the whole surface and would run past an array of another size.
    const int64_t n = static_cast<int64_t>(static_cast<int>(ostrel::width)) * static_cast<int>(ostrel::height);
    if (n == 0 || static_cast<uint64_t>(n) != static_cast<uint64_t>(pixels_length)) {
        error("pixel buffer size (", std::to_string(pixels_length), ") does not match the surface size (",
              std::to_string(n), "). skipping.");
        return false;
    }
    return true;
}

// Each logical pixel of the sketch buffer into its D x D block of the graphics' array.
void replicate_into_graphics(int density) {
    const int w = static_cast<int>(ostrel::width);
    const int h = static_cast<int>(ostrel::height);
    // The row length of the full-density array. At density 2 and width 3 it is 6, and logical
    // pixel (1, 0) fills columns 2 and 3 of rows 0 and 1.
    const auto row = static_cast<size_t>(static_cast<int>(ostrel::width * static_cast<float>(density)));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t c = ostrel::pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
            for (int j = 0; j < density; ++j) {
                uint32_t* out =
                    g->pixels + static_cast<size_t>(density * y + j) * row + static_cast<size_t>(density * x);
                for (int i = 0; i < density; ++i) out[i] = c;
            }
        }
    }
}

}  // namespace

// Returns 0 outside the surface or without graphics, which cannot be told from a transparent black
// pixel. The framebuffer is not read here, so the value is as fresh as the array.
unsigned int get(unsigned int x, unsigned int y) {
    if (g == nullptr) return 0;
    const uint32_t* at = pixel_at(x, y, "get");
    return at != nullptr ? *at : 0;
}

void set(unsigned int x, unsigned int y, unsigned int color) {
    if (g == nullptr) return;
    uint32_t* at = pixel_at(x, y, "set");
    if (at == nullptr) return;
    *at = color;
    // The array no longer holds what the last read left there.
    g->forget_pixel_read();
}

void loadPixels(bool to_logical_size, bool blocking) {
    if (g == nullptr || !pixel_buffers_usable()) return;
    // Flushing first lets drawing that is still queued take part in the read.
    if (auto_flush_before_loadPixels) g->flush();
    // From density 2 up, this branch fills the sketch buffer that `get` and `set` work on; the
    // other one fills the graphics' array at full density.
    if (g->displayDensity() > 1 && to_logical_size) {
        g->download_colorbuffer(ostrel::pixels, static_cast<int>(ostrel::width), static_cast<int>(ostrel::height),
                                blocking);
    } else {
        g->download_colorbuffer(g->pixels, blocking);
    }
}

void updatePixels(bool from_logical_size) {
    if (g == nullptr || !pixel_buffers_usable()) return;
    const int density = g->displayDensity();
    // The upload below takes `g->pixels`, so edits in the logical buffer have to be spread into it
    // first. Without `from_logical_size`, the full-density array is sent as it stands.
    if (from_logical_size && density >= 2 && ostrel::width > 0.0f && ostrel::height > 0.0f) {
        replicate_into_graphics(density);
    }
    g->upload_colorbuffer(g->pixels);
}

void copy(int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
    // A null source means the graphics object copies within itself.
    if (PGraphics* graphics = graphics_for("copy")) graphics->copy(nullptr, sx, sy, sw, sh, dx, dy, dw, dh);
}

void copy(const PImage* src, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
    if (PGraphics* graphics = graphics_for("copy")) graphics->copy(src, sx, sy, sw, sh, dx, dy, dw, dh);
}

void blend(int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh, BlendMode mode) {
    if (PGraphics* graphics = graphics_for("blend")) graphics->blend(nullptr, sx, sy, sw, sh, dx, dy, dw, dh, mode);
}

void blend(const PImage* src, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh, BlendMode mode) {
    if (PGraphics* graphics = graphics_for("blend")) graphics->blend(src, sx, sy, sw, sh, dx, dy, dw, dh, mode);
}

void filter(FilterMode mode) {
    if (PGraphics* graphics = graphics_for("filter")) graphics->filter(mode);
}

void filter(FilterMode mode, float param) {
    if (PGraphics* graphics = graphics_for("filter")) graphics->filter(mode, param);
}

PImage* get(int x, int y, int w, int h) {
    PGraphics* graphics = graphics_for("get");
    // Null without graphics; otherwise a new image that the caller must delete.
    return graphics != nullptr ? graphics->get(x, y, w, h) : nullptr;
}

void set(int x, int y, const PImage* img) {
    if (PGraphics* graphics = graphics_for("set")) graphics->set(x, y, img);
}

void mask(const PImage* mask) {
    if (PGraphics* graphics = graphics_for("mask")) graphics->mask(mask);
}

void mask(const std::vector<unsigned int>& mask) {
    if (PGraphics* graphics = graphics_for("mask")) graphics->mask(mask);
}

// Without graphics the value is read on a scale of 0 to 255, so 51 becomes 0.2 in all three
// channels, with full alpha.
unsigned int color(float gray) {
    return g != nullptr ? g->color(gray) : color_pack_f(gray / 255.0f, gray / 255.0f, gray / 255.0f, 1.0f);
}

unsigned int color(float gray, float alpha) {
    return g != nullptr ? g->color(gray, alpha)
                        : color_pack_f(gray / 255.0f, gray / 255.0f, gray / 255.0f, alpha / 255.0f);
}

// The neutral names fit because `g` interprets the values; without it they are red, green and blue
// from 0 to 255.
unsigned int color(float first, float second, float third) {
    return g != nullptr ? g->color(first, second, third)
                        : color_pack_f(first / 255.0f, second / 255.0f, third / 255.0f, 1.0f);
}

unsigned int color(float first, float second, float third, float alpha) {
    return g != nullptr ? g->color(first, second, third, alpha)
                        : color_pack_f(first / 255.0f, second / 255.0f, third / 255.0f, alpha / 255.0f);
}

// The components are passed on without the division by 255 that `color` does. The call is static,
// and the underscore in `g_` keeps the parameter from hiding the global `g`.
unsigned int color_f(float r, float g_, float b, float a) {
    return g != nullptr ? PGraphics::color_f(r, g_, b, a) : color_pack_f(r, g_, b, a);
}

unsigned int color_f(float gray, float alpha) {
    return g != nullptr ? PGraphics::color_f(gray, alpha) : color_pack_f(gray, gray, gray, alpha);
}

// A static function, so it works before any graphics object exists.
unsigned int lerpColor(unsigned int c1, unsigned int c2, float t) { return PGraphics::lerpColor(c1, c2, t); }

// This reader and those below ask `g` for the value; without it they return 0 after the shared
// warning.
float red(unsigned int color) { return g != nullptr ? g->red(color) : channel_without_graphics(); }
float green(unsigned int color) { return g != nullptr ? g->green(color) : channel_without_graphics(); }
float blue(unsigned int color) { return g != nullptr ? g->blue(color) : channel_without_graphics(); }
float alpha(unsigned int color) { return g != nullptr ? g->alpha(color) : channel_without_graphics(); }
float hue(unsigned int color) { return g != nullptr ? g->hue(color) : channel_without_graphics(); }
float saturation(unsigned int color) { return g != nullptr ? g->saturation(color) : channel_without_graphics(); }
float brightness(unsigned int color) { return g != nullptr ? g->brightness(color) : channel_without_graphics(); }

}  // namespace ostrel
