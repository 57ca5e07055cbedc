// Fuzz entry for the SVG rasteriser: any bytes parse into a document that is drawn into a small target at a scale
// and offset chosen by the input's hash, twice by one rasteriser that lives across inputs; both drawings must be
// the same, so nothing of an earlier pass or input leaks into the next.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "framework/graphics/svg/svg_rasterizer.h"

namespace {

// FNV-1a: the drawing's parameters follow from the input without taking bytes from the document.
uint32_t hash(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ostrel::SvgRasterizer* rasterizer = ostrel::nsvgCreateRasterizer();
    static const float scales[] = {1.0f, 0.5f, 3.7f, 0.01f, 40.0f, 1e-30f, 1e30f, -2.0f};
    static const float offsets[] = {0.0f,
                                    -13.5f,
                                    7.25f,
                                    1e9f,
                                    -1e20f,
                                    std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::infinity(),
                                    63.5f};
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    ostrel::SvgImage* image = ostrel::nsvgParse(text.data(), "px", 96.0f);
    if (!image) std::abort();
    const uint32_t h = hash(data, size);
    const int w = 1 + static_cast<int>(h % 64), height = 1 + static_cast<int>((h >> 6) % 64);
    const float scale = scales[(h >> 12) % 8], tx = offsets[(h >> 15) % 8], ty = offsets[(h >> 18) % 8];
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(height) * 4;
    std::vector<unsigned char> first(bytes, 0xab), second(bytes, 0xcd);
    ostrel::nsvgRasterize(rasterizer, image, tx, ty, scale, first.data(), w, height, w * 4);
    ostrel::nsvgRasterize(rasterizer, image, tx, ty, scale, second.data(), w, height, w * 4);
    if (std::memcmp(first.data(), second.data(), bytes) != 0) std::abort();
    ostrel::nsvgDelete(image);
    return 0;
}
