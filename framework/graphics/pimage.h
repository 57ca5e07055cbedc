// The framework's raster image: packed colours in main memory plus the id of the GPU texture that mirrors
// them once a graphics object has uploaded it. An image never talks to the GPU itself; it asks a graphics
// object (the one passed in, or `g`) to upload, read back or delete its texture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/graphics/graphics_constants.h"

namespace ostrel {

class PGraphics;

// The most pixels one array may hold (1 GiB of packed colours); larger requests are refused.
inline constexpr int64_t MAX_IMAGE_PIXELS = int64_t{1} << 28;

// Pixels of a w × h array counted in 64 bits: 0 when a side is below 1, and 0 with an error past
// MAX_IMAGE_PIXELS, so a caller never allocates a wrapped-around or huge count.
size_t checked_pixel_count(int64_t width, int64_t height);

// A pair of rectangles clipped to a source and a destination pixel array.
struct CopyRegion {
    int src_x = 0;
    int src_y = 0;
    int src_width = 0;
    int src_height = 0;
    int dst_x = 0;
    int dst_y = 0;
    int dst_width = 0;
    int dst_height = 0;
};

// Clips the source rectangle (sx, sy, sw, sh) of a W_s × H_s array and the destination rectangle of a
// W_d × H_d array together, keeping the mapping between them. False when nothing is left.
bool clip_copy_region(int src_w, int src_h, int dst_w, int dst_h, double sx, double sy, double sw, double sh, double dx,
                      double dy, double dw, double dh, CopyRegion& region);
// Moves the pixels of a clipped region: row copies at equal sizes, otherwise a resample with the filter
// (stb_image_resize2 numbering, 1-6; anything else is Mitchell). Strides are in pixels.
void blit_copy_region(const uint32_t* src, int src_stride, const CopyRegion& region, uint32_t* dst, int dst_stride,
                      int filter);

class PImage {
public:
    float width = 0.0f;  // constructors store whole numbers; loops use the value truncated
    float height = 0.0f;
    uint32_t* pixels = nullptr;  // (int)width × (int)height packed colours, top row first
    bool flip_y = false;         // the texture holds the picture bottom-up (every graphics object)
    int32_t texture_id = -1;     // -1 none; written by the back end
    bool generate_mipmaps = false;
    bool owns_pixels = false;     // the array came from new[] and is freed with the image
    bool release_texture = true;  // the destructor queues the texture for deletion
    TextureWrap texture_wrap_mode = CLAMP_TO_EDGE;
    bool texture_wrap_dirty = true;               // not yet applied to the texture
    std::array<float, 4> texture_border_color{};  // RGBA of CLAMP_TO_BORDER, kept until the wrap is applied
    TextureFilter texture_filter_mode = LINEAR;
    bool texture_filter_dirty = true;
    int32_t resize_filter = 5;  // stb_image_resize2 filter of `resize` and scaled copies; 5 Mitchell

    PImage();
    // Blank (transparent black) pixels; no array when width × height is below 1.
    PImage(int width, int height);
    // Raw 8-bit bytes with 1 (grey), 2 (grey, alpha), 3 (RGB) or 4 (RGBA) channels, copied.
    PImage(const unsigned char* bytes, int width, int height, unsigned char channels);
    // An encoded image (PNG, JPEG, BMP, TGA, ...) held in memory.
    PImage(const unsigned char* data, unsigned int size);
    // An image file.
    explicit PImage(const std::string& path);
    PImage(const PImage& other);
    // A copy of *other, or a default image for null.
    explicit PImage(const PImage* other);
    PImage(PImage&& other) noexcept;
    PImage& operator=(const PImage& other);
    PImage& operator=(PImage&& other) noexcept;

    // Frees an owned array and hands a live texture to `g` for deletion.
    virtual ~PImage();
    // A new deep copy owned by the caller.
    virtual PImage* copy() const;
    // Pixel operations; a null source means this image. Rectangles are in the image's own pixels.
    virtual void copy(int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh);
    virtual void copy(const PImage* src, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh);
    // A new image of the region, owned by the caller.
    virtual PImage* get(int x, int y, int w, int h) const;
    virtual void set(int x, int y, const PImage* img);
    virtual void blend(int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh, BlendMode mode);
    virtual void blend(const PImage* src, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh,
                       BlendMode mode);
    // Runs the filter with its default parameter.
    virtual void filter(FilterMode mode);
    virtual void filter(FilterMode mode, float param);
    // Alpha from the blue channel of another image, or of a list of packed colours, of the same size.
    virtual void mask(const PImage* mask);
    virtual void mask(const std::vector<uint32_t>& mask);
    // Texture to pixels.
    virtual void loadPixels(PGraphics* graphics);
    virtual void loadPixels();
    // Adopts a pixel array (freeing an owned, different one); with owns_pixels it must come from new[].
    virtual void init(uint32_t* pixels, int width, int height, bool owns_pixels);
    // Rescales the pixels; a size of 0 or less keeps the aspect ratio from the other one.
    virtual void resize(int width, int height, PGraphics* graphics);
    // Fills with a colour, uploading through the graphics object when there is one.
    virtual void clear(PGraphics* graphics, uint32_t color);
    virtual void clear(uint32_t color);
    virtual void clear();
    // Pixels to texture on `g`.
    virtual void updatePixels();
    // Hooks through which a graphics object takes part in the pixel operations.
    virtual int get_pixel_density();
    // Makes the pixel array readable (a graphics object reads its framebuffer back); false without one.
    virtual bool sync_pixels_for_read();
    // Tells that a rectangle of the array was written (a graphics object uploads it).
    virtual void sync_pixels_after_write(int x, int y, int w, int h);

    // A new array of width × height packed colours from raw bytes; the caller owns it (delete[]).
    static uint32_t* convert_bytes_to_pixels(int width, int height, int channels, const unsigned char* bytes);

    void updatePixels(PGraphics* graphics);
    void update_full_internal(PGraphics* graphics);
    // Uploads the rectangle when it lies inside the image; otherwise nothing.
    void updatePixels(PGraphics* graphics, int x, int y, int w, int h);
    // Copies data (width × height, or a w × h block at x, y) into the pixels and uploads them.
    void update(PGraphics* graphics, const uint32_t* data);
    void update(PGraphics* graphics, const uint32_t* data, int w, int h, int x, int y);
    // The same from RGBA floats in [0, 1].
    void update_f(PGraphics* graphics, const float* data, int w, int h, int x, int y);

private:
    // Frees an owned array and queues the texture, as the destructor does.
    void release();
};

}  // namespace ostrel
