// Fuzz entry for the SVG document parser: any bytes must parse into a model that keeps the promises the loaders and
// the rasteriser rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/graphics/svg/svg_image.h"

namespace {

void check_paint(const ostrel::SvgPaint& paint) {
    if (paint.kind < ostrel::SVG_PAINT_NONE || paint.kind > ostrel::SVG_PAINT_RADIAL_GRADIENT) std::abort();
    if (paint.kind >= ostrel::SVG_PAINT_LINEAR_GRADIENT) {
        const ostrel::SvgGradient* g = paint.gradient;
        if (!g || g->stopCount < 1 || g->spread > ostrel::SVG_SPREAD_REPEAT) std::abort();
        for (int i = 1; i < g->stopCount; ++i) {
            if (g->stops[i].offset < g->stops[i - 1].offset) std::abort();
        }
    }
}

void check(const ostrel::SvgImage* image) {
    if (!image) std::abort();
    for (const ostrel::SvgShape* s = image->shapes; s; s = s->next) {
        check_paint(s->fill);
        check_paint(s->stroke);
        if (!s->paths || s->strokeDashCount < 0 || s->strokeDashCount > 8 || s->id[63] != '\0') std::abort();
        if (s->strokeLineJoin > 2 || s->strokeLineCap > 2 || s->fillRule > 1 || !(s->opacity >= 0 && s->opacity <= 1)) {
            std::abort();
        }
        for (const ostrel::SvgPath* p = s->paths; p; p = p->next) {
            if (p->curvePointCount < 4 || (p->curvePointCount - 1) % 3 != 0) std::abort();
            volatile float sum = 0;  // every point must be readable
            for (int i = 0; i < p->curvePointCount * 2; ++i) sum = sum + p->curvePoints[i];
            ostrel::SvgPath* copy = ostrel::nsvgDuplicatePath(p);
            if (!copy || std::memcmp(copy->curvePoints, p->curvePoints, sizeof(float) * 2 * p->curvePointCount) != 0) {
                std::abort();
            }
            std::free(copy->curvePoints);
            std::free(copy);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    // Odd sizes read in ems, whose size comes from the document and may be 0.
    ostrel::SvgImage* image = ostrel::nsvgParse(text.data(), size % 2 ? "em" : "px", 96.0f);
    check(image);
    ostrel::nsvgDelete(image);
    return 0;
}
