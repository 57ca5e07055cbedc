// Writing pictures to PNG, JPEG, BMP or TGA files (by the file name's ending), the pixel side of saving
// images and frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/graphics/ushape_renderer.h"

namespace ostrel {

class PImage;

enum class ImageFileFormat { png, jpg, bmp, tga, unsupported };

// The format of a file name by its ending, tested case-sensitively for ".png", ".jpg", ".bmp", ".tga".
ImageFileFormat image_file_format(const std::string& filename);

// Encodes a picture of packed colours (red in the lowest byte, top row first) into `full`, a resolved path.
// PNG is written at `png_compression_level`, JPEG at `jpg_quality` of the settings. False, with a warning,
// when the file cannot be opened or written or encoding fails; an unsupported ending only returns false.
bool write_image_file(const std::string& full, const uint8_t* rgba, int width, int height);

// The saving path of an image's pixels: checks the picture, resolves `filename` below the sketch folder
// (creating folders) and writes it. What `saveImage` does with a `PImage`'s pixels.
bool save_pixels(const uint32_t* pixels, int width, int height, const std::string& filename);

// The saving path of a frame read back bottom row first: flips the rows into a width x height picture and
// writes it. Only rows the read-back really holds are copied; the rest stays zero. What `saveFrame` does after
// reading `g`'s framebuffer.
bool save_frame_pixels(const std::string& filename, const std::vector<uint8_t>& read_back, int width, int height);

// Writes the image's pixels to a PNG, JPEG, BMP or TGA file below the sketch folder, by the name's ending.
// False, with a warning, for an image without pixels, an unsupported ending or a file that cannot be written.
bool saveImage(const PImage* image, const std::string& filename);

// Reads back what `g` has drawn (flushing first while `auto_flush_before_loadPixels` is set) and writes it top
// row first to a PNG, JPEG, BMP or TGA file below the sketch folder. With `logical_size` the picture has the
// sketch's size (`width` x `height`), else the framebuffer's size in device pixels. Nothing without `g`.
void saveFrame(const std::string& filename, bool logical_size);
void saveFrame(const std::string& filename);
void saveFrame(const char* filename);
void saveFrame(const char* filename, bool logical_size);
// To `screenshot_filename()`.
void saveFrame(bool logical_size);
void saveFrame();

// The drawing statistics of `g`'s last frame; zeros without a current graphics.
FrameStatistics get_frame_statistics();

// The name `saveFrame()` uses: the sketch folder + "screenshot-" + the frame count in at least four digits.
std::string screenshot_filename();

}  // namespace ostrel
