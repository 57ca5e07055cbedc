/*
 * Keeps textures in a map and the framebuffer in a vector, so pixel transfers become plain copies
 * that a test can inspect along with the text journal in `calls`. An image is tied to its map
 * entry by `texture_id`: uploading creates the entry when the id is not positive and updates it
 * otherwise, and deleting sets the id back to -1. Partial uploads take a pointer to the whole
 * source array, not to the rectangle's first pixel.
 */
#include "tests/support/fake_graphics.h"

#include <algorithm>

namespace fakes {

namespace {

// Puts a space before each value, so "create" with {1, 4, 2} is journaled as "create 1 4 2".
std::string numbers(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) out += " " + std::to_string(v);
    return out;
}

}  // namespace

CpuGraphics::CpuGraphics(int width_, int height_, int density) : ostrel::PGraphics(true) {
    // The density must be set before `make_framebuffer`, which multiplies by it: 100 × 50 at
    // density 2 gives 200 × 100 device pixels.
    pixel_density = static_cast<uint8_t>(density);
    width = static_cast<float>(width_);
    height = static_cast<float>(height_);
    make_framebuffer();
}

// Like a real back end it makes its own surface of the size; the pixel mirror comes later, on demand.
void CpuGraphics::init(uint32_t*, int width_, int height_, bool) {
    width = static_cast<float>(width_);
    height = static_cast<float>(height_);
    make_framebuffer();
}

void CpuGraphics::make_framebuffer() {
    const int width_ = static_cast<int>(width);
    const int height_ = static_cast<int>(height);
    framebuffer.width = width_ * pixel_density;
    framebuffer.height = height_ * pixel_density;
    // `assign` overwrites old pixels too, so a resize keeps nothing of the previous picture.
    framebuffer_pixels.assign(static_cast<size_t>(framebuffer.width) * static_cast<size_t>(framebuffer.height), 0u);
}

void CpuGraphics::upload_texture(ostrel::PImage* image, const uint32_t* source, int w, int h, int x, int y) {
    const int W = static_cast<int>(image->width);
    const int H = static_cast<int>(image->height);
    // Ids start at 1 and are not reused, so 0 and -1 both mean that the image has no texture yet.
    if (image->texture_id <= 0) {
        // A new texture takes the whole array.
        const int id = next_texture_id++;
        textures[id] = Texture{W, H, std::vector<uint32_t>(source, source + static_cast<size_t>(W) * H)};
        image->texture_id = id;
        calls.push_back("create" + numbers({id, W, H}));
        return;
    }
    // `at` throws for an id whose texture was already deleted.
    Texture& t = textures.at(image->texture_id);
    for (int row = 0; row < h; ++row) {
        // Source rows are as long as the image is wide now, target rows as long as the texture was
        // at creation. With both 4 wide, x = 1 and y = 2, the first row starts at index 9.
        std::copy_n(source + static_cast<size_t>(y + row) * W + x, w, t.pixels.begin() + (y + row) * t.width + x);
    }
    calls.push_back("upload" + numbers({image->texture_id, x, y, w, h}));
}

void CpuGraphics::download_texture(ostrel::PImage* image) {
    const Texture& t = textures.at(image->texture_id);
    // Copies the whole texture, so `image->pixels` must already have room for it.
    std::copy(t.pixels.begin(), t.pixels.end(), image->pixels);
    calls.push_back("download" + numbers({image->texture_id}));
}

void CpuGraphics::delete_texture(ostrel::PImage* image) {
    // Journaled before the id is reset, and also for an image without a texture, which adds
    // nothing to `deleted_ids`.
    calls.push_back("delete" + numbers({image->texture_id}));
    if (image->texture_id > 0) delete_texture_id(image->texture_id);
    image->texture_id = -1;
}

void CpuGraphics::delete_texture_id(int id) {
    textures.erase(id);
    deleted_ids.push_back(id);
}

void CpuGraphics::upload_colorbuffer(uint32_t* source, int x, int y, int w, int h) {
    for (int row = y; row < y + h; ++row) {
        std::copy_n(source + static_cast<size_t>(row) * framebuffer.width + x, w,
                    framebuffer_pixels.begin() + static_cast<std::ptrdiff_t>(row) * framebuffer.width + x);
    }
    calls.push_back("colorbuffer_up" + numbers({x, y, w, h}));
}

void CpuGraphics::download_colorbuffer(uint32_t* target, bool) {
    std::copy(framebuffer_pixels.begin(), framebuffer_pixels.end(), target);
    calls.push_back("colorbuffer_down");
}

uint32_t CpuGraphics::framebuffer_at(int x, int y) const {
    // The index is not checked: at width 200, (3, 2) reads element 403.
    return framebuffer_pixels[static_cast<size_t>(y) * static_cast<size_t>(framebuffer.width) + static_cast<size_t>(x)];
}

}  // namespace fakes
