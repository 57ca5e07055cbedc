// Image pixel operations: copy, get, set, blend, filter, mask, resize and clear.
#include "framework/graphics/pimage.h"

namespace ostrel {

bool clip_copy_region(int, int, int, int, double, double, double, double, double, double, double, double, CopyRegion&) {
    return false;
}

void blit_copy_region(const uint32_t*, int, const CopyRegion&, uint32_t*, int, int) {}

void PImage::copy(int, int, int, int, int, int, int, int) {}

void PImage::copy(const PImage*, int, int, int, int, int, int, int, int) {}

PImage* PImage::get(int, int, int, int) const { return nullptr; }

void PImage::set(int, int, const PImage*) {}

void PImage::blend(int, int, int, int, int, int, int, int, BlendMode) {}

void PImage::blend(const PImage*, int, int, int, int, int, int, int, int, BlendMode) {}

void PImage::filter(FilterMode) {}

void PImage::filter(FilterMode, float) {}

void PImage::mask(const PImage*) {}

void PImage::mask(const std::vector<uint32_t>&) {}

void PImage::resize(int, int, PGraphics*) {}

void PImage::clear(PGraphics*, uint32_t) {}

void PImage::clear(uint32_t) {}

void PImage::clear() {}

}  // namespace ostrel
