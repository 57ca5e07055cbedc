// Fuzz entry for font files: any bytes must open or fail cleanly, and a face that opens must build its atlas,
// measure and outline text without reading outside FreeType's bitmaps. A bitmap face is rasterised at its first
// strike's size (the only size it has), an outline face at 13 pixels and at density 2.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/graphics/pfont.h"
#include "framework/graphics/pfont_data.h"
#include "tests/support/quiet_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    QuietLog quiet;
    ostrel::PFont font(data, static_cast<unsigned long>(size), 13.0f, " AWgj|\u00e9");
    if (!font.is_loaded()) return 0;
    const FT_Face face = font.font_data->face;
    if (face->num_fixed_sizes > 0 && face->available_sizes != nullptr) {
        font.size = static_cast<float>(face->available_sizes[0].y_ppem >> 6);
    }
    for (int density : {1, 2}) {
        ostrel::PFont::Atlas* atlas = font.atlas_for(density);
        if (atlas == nullptr) continue;
        if (atlas->coverage.size() != static_cast<size_t>(atlas->width) * static_cast<size_t>(atlas->height)) {
            std::abort();
        }
        for (const auto& [index, glyph] : atlas->glyphs) {
            if (glyph.atlas_x + glyph.width > atlas->width || glyph.atlas_y + glyph.rows > atlas->height) std::abort();
        }
        (void)font.textWidth("AW gj|", density);
    }
    std::vector<std::vector<glm::vec2>> contours;
    font.outline("AWg", contours);
    return 0;
}
