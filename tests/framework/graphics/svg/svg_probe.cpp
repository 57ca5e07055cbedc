// Prints what the SVG parser makes of each file named on the command line, one JSON object per line, for the
// oracle comparison (svg_oracle_check.py). Subpaths are listed in the order their element wrote them.
#include <cmath>
#include <cstdio>
#include <string>

#include "framework/graphics/svg/svg_image.h"

namespace {

// Python's json reads NaN and Infinity.
void print_number(float v) {
    if (std::isnan(v)) {
        std::printf("NaN");
    } else if (std::isinf(v)) {
        std::printf(v > 0 ? "Infinity" : "-Infinity");
    } else {
        std::printf("%.9g", static_cast<double>(v));
    }
}

void print_floats(const float* v, int n) {
    std::printf("[");
    for (int i = 0; i < n; ++i) {
        if (i) std::printf(",");
        print_number(v[i]);
    }
    std::printf("]");
}

void print_paint(const char* name, const ostrel::SvgPaint& paint) {
    std::printf("\"%s\":{\"kind\":%d", name, paint.kind);
    if (paint.kind == ostrel::SVG_PAINT_COLOR) std::printf(",\"color\":%u", paint.color);
    if (paint.kind == ostrel::SVG_PAINT_LINEAR_GRADIENT || paint.kind == ostrel::SVG_PAINT_RADIAL_GRADIENT) {
        std::printf(",\"transform\":");
        print_floats(paint.gradient->transform, 6);
        std::printf(",\"stops\":[");
        for (int i = 0; i < paint.gradient->stopCount; ++i) {
            std::printf(i ? ",[" : "[");
            print_number(paint.gradient->stops[i].offset);
            std::printf(",%u]", paint.gradient->stops[i].color);
        }
        std::printf("]");
    }
    std::printf("}");
}

// Ids are printed only when they are plain: the comparison needs no others.
std::string plain(const char* id) {
    std::string s;
    for (const char* c = id; *c; ++c) {
        if (*c == '"' || *c == '\\' || static_cast<unsigned char>(*c) < 0x20 || static_cast<unsigned char>(*c) > 0x7e)
            return "";
        s += *c;
    }
    return s;
}

void print_shape(const ostrel::SvgShape* s) {
    std::printf("{\"id\":\"%s\",\"visible\":%d,", plain(s->id).c_str(), s->flags & ostrel::SVG_FLAGS_VISIBLE);
    print_paint("fill", s->fill);
    std::printf(",");
    print_paint("stroke", s->stroke);
    std::printf(",\"opacity\":");
    print_number(s->opacity);
    std::printf(",\"strokeWidth\":");
    print_number(s->strokeWidth);
    std::printf(",\"transform\":");
    print_floats(s->transform, 6);
    std::printf(",\"bounds\":");
    print_floats(s->bounds, 4);
    std::printf(",\"paths\":[");
    int count = 0;
    for (const ostrel::SvgPath* p = s->paths; p; p = p->next) ++count;
    // The model keeps the last subpath first: print from the end of the list.
    for (int i = count - 1; i >= 0; --i) {
        const ostrel::SvgPath* p = s->paths;
        for (int j = 0; j < i; ++j) p = p->next;
        std::printf(i == count - 1 ? "{\"closed\":%d,\"points\":" : ",{\"closed\":%d,\"points\":", p->closed);
        print_floats(p->curvePoints, p->curvePointCount * 2);
        std::printf("}");
    }
    std::printf("]}");
}

}  // namespace

int main(int argc, char** argv) {
    for (int a = 1; a < argc; ++a) {
        ostrel::SvgImage* image = ostrel::nsvgParseFromFile(argv[a], "px", 96.0f);
        if (!image) {
            std::printf("{\"file\":\"%s\",\"error\":1}\n", argv[a]);
            continue;
        }
        std::printf("{\"file\":\"%s\",\"width\":", argv[a]);
        print_number(image->width);
        std::printf(",\"height\":");
        print_number(image->height);
        std::printf(",\"shapes\":[");
        for (const ostrel::SvgShape* s = image->shapes; s; s = s->next) {
            if (s != image->shapes) std::printf(",");
            print_shape(s);
        }
        std::printf("]}\n");
        ostrel::nsvgDelete(image);
    }
    return 0;
}
