// Images: construction, copying, destruction, channel conversion and keeping pixels and texture in step.
#include "framework/graphics/pimage.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "framework/api/color.h"
#include "framework/api/files.h"
#include "framework/console/console.h"
#include "framework/graphics/image_payload.h"
#include "framework/graphics/pgraphics.h"
#include "framework/platform/backend.h"
#include "framework/runtime/settings.h"

// The decoder is compiled in image_decode_impl.cpp.
#include <stb/stb_image.h>

namespace ostrel {

namespace {

// Memory from stb must go back through stbi_image_free. Tying that to the pointer type frees the
// decoded bytes on every way out of the constructors, early returns included.
struct StbFree {
    void operator()(unsigned char* data) const { stbi_image_free(data); }
};
using DecodedBytes = std::unique_ptr<unsigned char, StbFree>;

// Sides are kept as floats and cut toward zero, so 2.9 counts as 2 pixels. A float holds whole
// numbers exactly up to 2^24.
int truncated(float size) { return static_cast<int>(size); }

// Decodes a picture file's bytes; null, with the reason when there is one, when stb cannot or when the bytes
// cannot hold the picture the header claims (stb would make up the missing rest).
DecodedBytes decode_picture(const unsigned char* data, size_t size, int& w, int& h, int& channels,
                            std::string& reason) {
    // stb takes the length as an int, so a larger size would not survive the cast below. An input
    // refused here leaves `reason` empty.
    if (data == nullptr || size == 0 || size > static_cast<size_t>(INT32_MAX)) return nullptr;
    const int length = static_cast<int>(size);
    // Only the header is read at this point, so the claimed size can be checked against the data
    // before the full decode. If the header cannot be read, the decode still runs and supplies the
    // reason for the failure.
    if (stbi_info_from_memory(data, length, &w, &h, &channels) != 0) {
        reason = image_payload_problem(data, size, w, h);
        if (!reason.empty()) return nullptr;
    }
    // The final 0 asks stb to keep the channel count of the picture, so `channels` is also the
    // number of bytes per pixel that convert_bytes_to_pixels steps by.
    DecodedBytes decoded(stbi_load_from_memory(data, length, &w, &h, &channels, 0));
    if (decoded == nullptr && stbi_failure_reason() != nullptr) reason = stbi_failure_reason();
    return decoded;
}

// A new array holding the first `count` values of `source`.
uint32_t* duplicate_pixels(const uint32_t* source, size_t count) {
    // The caller takes over the array and must free it with delete[].
    auto* out = new uint32_t[count];
    std::memcpy(out, source, count * sizeof(uint32_t));
    return out;
}

}  // namespace

// Sizes pixel arrays for this class. 0 means that no array may be made: silently for a side below
// 1, with an error for a product above the limit. Callers must test for it before allocating or
// copying.
size_t checked_pixel_count(int64_t width, int64_t height) {
    if (width < 1 || height < 1) return 0;
    // Each side is at most 2^31, so the product fits in 64 bits.
    const int64_t count = width * height;
    if (count > MAX_IMAGE_PIXELS) {
        error("image too large: ", width, "x", height, " pixels exceeds the limit of ", MAX_IMAGE_PIXELS,
              " pixels. no pixel array made.");
        return 0;
    }
    return static_cast<size_t>(count);
}

PImage::PImage() = default;

PImage::PImage(int width_, int height_) : width(static_cast<float>(width_)), height(static_cast<float>(height_)) {
    const size_t count = checked_pixel_count(width_, height_);
    // A rejected size ends here without an array, while width and height keep the requested
    // values.
    if (count == 0) return;
    pixels = new uint32_t[count];
    // The advice comes before the fill because the fill is what first writes to the pages of the
    // new array.
    backend::advise_huge_pages(pixels, count * sizeof(uint32_t));
    std::fill_n(pixels, count, 0u);
    owns_pixels = true;
}

PImage::PImage(const unsigned char* bytes, int width_, int height_, unsigned char channels)
    : width(static_cast<float>(width_)), height(static_cast<float>(height_)) {
    if (width_ < 1 || height_ < 1) {
        error("failed to create image. dimension is not valid: width=", width_, ", height=", height_,
              ". must be greater than 0");
        return;
    }
    if (bytes == nullptr) {
        error("failed to create image. raw byte data is null");
        return;
    }
    // `bytes` must hold width times height times channels values: a 2 by 2 picture with 3 channels
    // needs 12. They are converted into a new array, so the caller keeps its own buffer.
    uint32_t* converted = convert_bytes_to_pixels(width_, height_, channels, bytes);
    if (converted == nullptr) return;
    // Ownership passes to this image, so release() will delete the converted array.
    PImage::init(converted, width_, height_, true);
}

PImage::PImage(const unsigned char* data, unsigned int size) {
    int w = 0;
    int h = 0;
    int channels = 0;
    std::string reason;
    DecodedBytes decoded = decode_picture(data, size, w, h, channels, reason);
    // A failed decode leaves a default image (no array) with one error, so callers can tell it from an image.
    if (decoded == nullptr || w <= 0 || h <= 0) {
        error("'PImage' :: failed to load image. could not decode ", size, " bytes",
              decoded == nullptr && !reason.empty() ? " ( " + reason + " )" : std::string());
        return;
    }
    pixels = convert_bytes_to_pixels(w, h, channels, decoded.get());
    // A picture above the pixel limit gives null. The sides are set only after this test, so they
    // are never those of a picture without pixels.
    if (pixels == nullptr) return;
    width = static_cast<float>(w);
    height = static_cast<float>(h);
    owns_pixels = true;
}

PImage::PImage(const std::string& path) {
    if (!file_exists(path)) {
        error("file not found: '", path, "'");
        return;
    }
    int w = 0;
    int h = 0;
    int channels = 0;
    std::string reason;
    // An empty result has size 0, which decode_picture refuses, so it ends in the load error
    // below.
    const std::vector<uint8_t> bytes = backend::load_file(path);
    DecodedBytes decoded = decode_picture(bytes.data(), bytes.size(), w, h, channels, reason);
    if (decoded == nullptr || w <= 0 || h <= 0) {
        error("failed to load image: ", path);
        return;
    }
    pixels = convert_bytes_to_pixels(w, h, channels, decoded.get());
    if (pixels == nullptr) return;
    width = static_cast<float>(w);
    height = static_cast<float>(h);
    owns_pixels = true;
}

// texture_id and release_texture are left out of the list and take their class defaults. With a
// copied id, two images would refer to one texture and each could queue its deletion.
PImage::PImage(const PImage& other)
    : width(other.width),
      height(other.height),
      flip_y(other.flip_y),
      generate_mipmaps(other.generate_mipmaps),
      owns_pixels(true),
      texture_wrap_mode(other.texture_wrap_mode),
      texture_wrap_dirty(other.texture_wrap_dirty),
      texture_border_color(other.texture_border_color),
      texture_filter_mode(other.texture_filter_mode),
      texture_filter_dirty(other.texture_filter_dirty) {
    // A source without pixels, or with a size that is not valid, gives a copy without an array.
    // Owning a null pointer is harmless, since delete[] ignores it.
    const size_t count = other.pixels != nullptr ? checked_pixel_count(truncated(width), truncated(height)) : 0;
    if (count > 0) pixels = duplicate_pixels(other.pixels, count);
}

// A null pointer gives a default image instead of being dereferenced.
PImage::PImage(const PImage* other) : PImage(other != nullptr ? PImage(*other) : PImage()) {}

// Pixels and texture id are taken out of `other`, so its destructor neither frees the array nor
// queues the texture for deletion. The plain settings are just copied.
PImage::PImage(PImage&& other) noexcept
    : width(std::exchange(other.width, 0.0f)),
      height(std::exchange(other.height, 0.0f)),
      pixels(std::exchange(other.pixels, nullptr)),
      flip_y(other.flip_y),
      texture_id(std::exchange(other.texture_id, -1)),
      generate_mipmaps(other.generate_mipmaps),
      owns_pixels(std::exchange(other.owns_pixels, false)),
      release_texture(other.release_texture),
      texture_wrap_mode(other.texture_wrap_mode),
      texture_wrap_dirty(other.texture_wrap_dirty),
      texture_border_color(other.texture_border_color),
      texture_filter_mode(other.texture_filter_mode),
      texture_filter_dirty(other.texture_filter_dirty) {}

PImage& PImage::operator=(const PImage& other) {
    // Without this test, assigning an image to itself would drop its texture.
    if (this == &other) return *this;
    // The copy is made before anything is released, so if the allocation throws, this image is
    // unchanged.
    PImage copied(other);
    release();
    width = copied.width;
    height = copied.height;
    pixels = std::exchange(copied.pixels, nullptr);
    // The array now belongs to this image; the temporary must not delete it when it goes out of
    // scope.
    copied.owns_pixels = false;
    owns_pixels = true;
    flip_y = copied.flip_y;
    generate_mipmaps = copied.generate_mipmaps;
    texture_wrap_mode = copied.texture_wrap_mode;
    texture_wrap_dirty = copied.texture_wrap_dirty;
    texture_border_color = copied.texture_border_color;
    texture_filter_mode = copied.texture_filter_mode;
    texture_filter_dirty = copied.texture_filter_dirty;
    texture_id = -1;
    return *this;
}

PImage& PImage::operator=(PImage&& other) noexcept {
    if (this == &other) return *this;
    // The old array and texture must go before the fields are overwritten, since release() reads
    // them along with the old owns_pixels and release_texture.
    release();
    width = std::exchange(other.width, 0.0f);
    height = std::exchange(other.height, 0.0f);
    pixels = std::exchange(other.pixels, nullptr);
    flip_y = other.flip_y;
    texture_id = std::exchange(other.texture_id, -1);
    generate_mipmaps = other.generate_mipmaps;
    owns_pixels = std::exchange(other.owns_pixels, false);
    release_texture = other.release_texture;
    texture_wrap_mode = other.texture_wrap_mode;
    texture_wrap_dirty = other.texture_wrap_dirty;
    texture_border_color = other.texture_border_color;
    texture_filter_mode = other.texture_filter_mode;
    texture_filter_dirty = other.texture_filter_dirty;
    return *this;
}

PImage::~PImage() { release(); }

// Used by the destructor and both assignments. Pixels that are not owned are only forgotten, and
// the fields are reset so that a second call finds nothing to free.
void PImage::release() {
    if (owns_pixels) delete[] pixels;
    pixels = nullptr;
    owns_pixels = false;
    // The deletion is queued on `g` and not carried out here. Without a `g`, or with an id of 0 or
    // below, nothing is queued.
    if (release_texture && texture_id > 0 && g != nullptr) g->queue_texture_delete(texture_id);
    texture_id = -1;
}

// The caller owns the new image and must delete it.
PImage* PImage::copy() const { return new PImage(*this); }

void PImage::loadPixels(PGraphics* graphics) {
    // Without a texture there is nothing to read back, and the pixels stay as they are.
    if (graphics != nullptr && texture_id > 0) graphics->download_texture(this);
}

void PImage::loadPixels() {
    if (g != nullptr) loadPixels(g);
}

void PImage::init(uint32_t* pixels_, int width_, int height_, bool owns_pixels_) {
    if (pixels_ == nullptr)
        warning(format_label("PImage::init()", 39), "pixel buffer is not initialized ( might be intentional )");
    // The old array is freed only when it is owned and differs from the new one; passing the
    // current array again would otherwise leave `pixels` pointing at freed memory.
    if (owns_pixels && pixels != pixels_) delete[] pixels;
    pixels = pixels_;
    width = static_cast<float>(width_);
    height = static_cast<float>(height_);
    // With false the array is only borrowed, and the caller must keep it alive as long as this
    // image uses it.
    owns_pixels = owns_pixels_;
}

void PImage::updatePixels() {
    if (g != nullptr) updatePixels(g);
}

int PImage::get_pixel_density() { return 1; }

bool PImage::sync_pixels_for_read() { return pixels != nullptr; }

void PImage::sync_pixels_after_write(int, int, int, int) {}

// Returns a new array that the caller must own, or null when checked_pixel_count refuses the size.
uint32_t* PImage::convert_bytes_to_pixels(int width_, int height_, int channels, const unsigned char* bytes) {
    const size_t count = checked_pixel_count(width_, height_);
    if (count == 0) return nullptr;
    // The parentheses zero the array, which matters for the unsupported channel counts below,
    // where it is returned unfilled.
    auto* out = new uint32_t[count]();
    if (channels < 1 || channels > 4) {
        error("unsupported image channels: ", channels, ". returning a blank (black) image.");
        return out;
    }
    const auto stride = static_cast<size_t>(channels);
    for (size_t i = 0; i < count; ++i) {
        // Pixel i starts at byte i times the channel count: with 3 channels, pixel 2 starts at
        // byte 6.
        const unsigned char* p = bytes + i * stride;
        switch (channels) {
            case 1:
                out[i] = color_pack_i(p[0], p[0], p[0], 255);
                break;
            case 2:
                // Two channels are gray and alpha; the gray is repeated for red, green and blue.
                out[i] = color_pack_i(p[0], p[0], p[0], p[1]);
                break;
            case 3:
                out[i] = color_pack_i(p[0], p[1], p[2], 255);
                break;
            default:
                out[i] = color_pack_i(p[0], p[1], p[2], p[3]);
                break;
        }
    }
    return out;
}

void PImage::updatePixels(PGraphics* graphics) { update_full_internal(graphics); }

void PImage::update_full_internal(PGraphics* graphics) {
    if (graphics == nullptr) return;
    if (pixels == nullptr) {
        error("pixel array not initialized");
        return;
    }
    graphics->upload_texture(this, pixels, truncated(width), truncated(height), 0, 0);
}

void PImage::updatePixels(PGraphics* graphics, int x, int y, int w, int h) {
    if (pixels == nullptr) {
        error("pixel array not initialized");
        return;
    }
    // The sums are made in 64 bits so that a large x or w cannot overflow. In an image 64 wide, x
    // = 10 with w = 60 reaches 70 and the call returns without a message.
    if (x < 0 || y < 0 || int64_t{x} + w > truncated(width) || int64_t{y} + h > truncated(height)) return;
    graphics->upload_texture(this, pixels, w, h, x, y);
}

void PImage::update(PGraphics* graphics, const uint32_t* data) {
    if (data == nullptr) {
        error("invalid pixel data");
        return;
    }
    if (pixels == nullptr) {
        error("pixel array not initialized");
        return;
    }
    const size_t count = checked_pixel_count(truncated(width), truncated(height));
    // `data` must hold a value for every pixel of the image, because the count comes from the
    // image's own size.
    if (count > 0) std::memcpy(pixels, data, count * sizeof(uint32_t));
    graphics->upload_texture(this, pixels, truncated(width), truncated(height), 0, 0);
}

void PImage::update(PGraphics* graphics, const uint32_t* data, int w, int h, int x, int y) {
    if (data == nullptr) {
        error("invalid pixel data");
        return;
    }
    if (pixels == nullptr) {
        error("pixel array not initialized");
        return;
    }
    const int W = truncated(width);
    if (x < 0 || y < 0 || int64_t{x} + w > W || int64_t{y} + h > truncated(height)) {
        error("subregion is out of bounds");
        return;
    }
    // A width of 0 or below passes the bounds test, and a negative one would turn into a huge byte
    // count in the cast.
    if (w > 0) {
        for (int row = 0; row < h; ++row) {
            // The image advances by its full width per row, while the source rows are packed w
            // apart. With W = 64, x = 3 and y = 2, row 0 goes to index 131 and row 1 to 195.
            std::memcpy(pixels + static_cast<size_t>(y + row) * static_cast<size_t>(W) + static_cast<size_t>(x),
                        data + static_cast<size_t>(row) * static_cast<size_t>(w), static_cast<size_t>(w) * 4);
        }
    }
    graphics->upload_texture(this, pixels, w, h, x, y);
}

void PImage::update_f(PGraphics* graphics, const float* data, int w, int h, int x, int y) {
    OSTREL_ONCE(warning("'update_f' :: ",
                        "PImage::update() might mix up colors due to different color formats ( RGBA <-> ABGR )"));
    // A zero or negative block (or one past the cap) converts nothing.
    const size_t count = data != nullptr ? checked_pixel_count(w, h) : 0;
    if (count == 0) {
        error("invalid pixel data");
        return;
    }
    std::vector<uint32_t> converted(count);
    const auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    for (size_t i = 0; i < count; ++i) {
        // Each pixel takes four floats in the order red, green, blue, alpha, so `data` must hold 4
        // * w * h of them.
        const float* q = data + i * 4;
        converted[i] = color_pack_f(unit(q[0]), unit(q[1]), unit(q[2]), unit(q[3]));
    }
    // The position is checked in update, which also copies the block into `pixels`, so the
    // temporary array may go when this returns.
    update(graphics, converted.data(), w, h, x, y);
}

}  // namespace ostrel
