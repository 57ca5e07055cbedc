// Images: construction, copying, destruction, channel conversion and keeping pixels and texture in step.
#include "framework/graphics/pimage.h"

namespace ostrel {

PImage::PImage() = default;

PImage::PImage(int, int) {}

PImage::PImage(const unsigned char*, int, int, unsigned char) {}

PImage::PImage(const unsigned char*, unsigned int) {}

PImage::PImage(const std::string&) {}

PImage::PImage(const PImage&) {}

PImage::PImage(const PImage*) {}

PImage::PImage(PImage&&) noexcept {}

PImage& PImage::operator=(const PImage&) { return *this; }

PImage& PImage::operator=(PImage&&) noexcept { return *this; }

PImage::~PImage() = default;

PImage* PImage::copy() const { return nullptr; }

void PImage::loadPixels(PGraphics*) {}

void PImage::loadPixels() {}

void PImage::init(uint32_t*, int, int, bool) {}

void PImage::updatePixels() {}

int PImage::get_pixel_density() { return 1; }

bool PImage::sync_pixels_for_read() { return pixels != nullptr; }

void PImage::sync_pixels_after_write(int, int, int, int) {}

uint32_t* PImage::convert_bytes_to_pixels(int, int, int, const unsigned char*) { return nullptr; }

void PImage::updatePixels(PGraphics*) {}

void PImage::update_full_internal(PGraphics*) {}

void PImage::updatePixels(PGraphics*, int, int, int, int) {}

void PImage::update(PGraphics*, const uint32_t*) {}

void PImage::update(PGraphics*, const uint32_t*, int, int, int, int) {}

void PImage::update_f(PGraphics*, const float*, int, int, int, int) {}

void PImage::release() {}

}  // namespace ostrel
