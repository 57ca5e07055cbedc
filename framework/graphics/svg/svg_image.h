// The parsed SVG document: a flat list of shapes made of cubic Bezier subpaths with resolved paints, and the
// parser's entry points. The shape loaders and the rasteriser read this model; nothing here draws.
#pragma once

#include <cstdint>

namespace ostrel {

// Colours are 0xAABBGGRR: red in the low byte, alpha (opacity × 255, truncated) in the high byte.
// Transforms are six floats [a, b, c, d, e, f]: (x, y) → (a·x + c·y + e, b·x + d·y + f).

enum SvgPaintKind : int8_t {
    SVG_PAINT_UNRESOLVED = -1,  // only while a document is read: a paint that names a gradient
    SVG_PAINT_NONE = 0,
    SVG_PAINT_COLOR = 1,
    SVG_PAINT_LINEAR_GRADIENT = 2,
    SVG_PAINT_RADIAL_GRADIENT = 3,
};

enum SvgSpread : uint8_t { SVG_SPREAD_PAD = 0, SVG_SPREAD_REFLECT = 1, SVG_SPREAD_REPEAT = 2 };
enum SvgLineJoin : uint8_t { SVG_JOIN_MITER = 0, SVG_JOIN_ROUND = 1, SVG_JOIN_BEVEL = 2 };
enum SvgLineCap : uint8_t { SVG_CAP_BUTT = 0, SVG_CAP_ROUND = 1, SVG_CAP_SQUARE = 2 };
enum SvgFillRule : uint8_t { SVG_FILLRULE_NONZERO = 0, SVG_FILLRULE_EVENODD = 1 };
// Paint-order fields: three 2-bit codes, the first painted in the lowest bits.
enum SvgPaintOrderField : uint8_t { SVG_PAINT_FILL = 0, SVG_PAINT_MARKERS = 1, SVG_PAINT_STROKE = 2 };
enum SvgShapeFlags : uint8_t { SVG_FLAGS_VISIBLE = 0x01 };

struct SvgGradientStop {
    uint32_t color;  // alpha is the stop's opacity
    float offset;    // as written (a fraction; percentages divided by 100), not clamped
};

// Positions: a linear gradient runs from (0, 0) to (0, 1) in gradient space (the position is y); a radial one is
// centred at the origin with radius 1 (the position is the distance from it).
struct SvgGradient {
    float transform[6];      // output coordinates → gradient space
    uint8_t spread;          // SvgSpread
    int32_t stopCount;       // at least 1
    SvgGradientStop* stops;  // stopCount stops sorted by offset, stored in the same allocation behind the header
};

struct SvgPaint {
    int8_t kind;  // SvgPaintKind
    union {
        uint32_t color;         // SVG_PAINT_COLOR, with the paint's opacity in its alpha
        SvgGradient* gradient;  // the gradient kinds, whose stops carry the paint's opacity; owned by the paint
        float opacity;          // SVG_PAINT_UNRESOLVED: the paint's opacity, until its gradient is made
    };
};

struct SvgPath {
    float* curvePoints;       // 2·curvePointCount floats: start point, then 3 points per cubic segment
    int32_t curvePointCount;  // 1 + 3·segments, at least 4
    uint8_t closed;           // the last segment ends at the first point
    float bounds[4];          // min x, min y, max x, max y of the segments
    SvgPath* next;
};

struct SvgShape {
    char id[64];  // the element's id or its nearest enclosing group's; empty when none
    SvgPaint fill;
    SvgPaint stroke;
    float opacity;  // the element's opacity times its groups'
    float strokeWidth;
    float strokeDashOffset;
    float strokeDashArray[8];
    int8_t strokeDashCount;  // 0: solid
    uint8_t strokeLineJoin;  // SvgLineJoin
    uint8_t strokeLineCap;   // SvgLineCap
    float miterLimit;
    uint8_t fillRule;    // SvgFillRule
    uint8_t paintOrder;  // SvgPaintOrderField codes, default 0x18 (fill, stroke, markers)
    uint8_t flags;       // SvgShapeFlags; invisible shapes stay in the list
    float bounds[4];     // union of the paths' bounds
    char fillGradient[64];
    char strokeGradient[64];
    float transform[6];  // element user space → document user space, as it was when the shape was made
    SvgPath* paths;      // the element's subpaths, the last one first
    SvgShape* next;
};

struct SvgImage {
    float width;   // output units
    float height;  // output units
    SvgShape* shapes;
    float viewTransform[6];  // document user space → output units: the view box and the unit
};

// Documents with more elements (start tags) than this are refused, as rsvg-convert refuses them: the parsed model
// takes some 500 bytes an element, so a million elements already come near half a gigabyte.
inline constexpr int SVG_MAX_ELEMENTS = 1000000;
// So are documents with a path whose data ("d", or the "points" of a polyline or polygon) is longer than this, in
// bytes: such a path costs some ten times its size in memory, and rsvg-convert (libxml2) refuses a tag of 10 MB.
inline constexpr int SVG_MAX_PATH_DATA = 10000000;

// Why a document was refused.
enum SvgRefusal : uint8_t { SVG_REFUSED_NONE = 0, SVG_REFUSED_ELEMENTS = 1, SVG_REFUSED_PATH_DATA = 2 };

// Parses a writable NUL-terminated document in place (terminators are written into it). `units` is the output
// unit ("px", "pt", "pc", "mm", "cm", "in", "%", "em", "ex"; anything else counts as pixels). Null when memory
// for the parser or the image cannot be had, or when the document passes one of the limits above (then `refusal`,
// if given, says which); malformed markup gives what was recognised.
SvgImage* nsvgParse(char* input, const char* units, float dpi, SvgRefusal* refusal = nullptr);

// Reads a whole file and parses it; null when the file cannot be opened, sized, allocated or read whole, or is
// refused (see nsvgParse).
SvgImage* nsvgParseFromFile(const char* path, const char* units, float dpi, SvgRefusal* refusal = nullptr);

// Frees an image with its shapes, paths and gradients; null does nothing.
void nsvgDelete(SvgImage* image);

// A copy of one path with its own points and an empty `next`; null for null or when memory runs out.
SvgPath* nsvgDuplicatePath(const SvgPath* path);

}  // namespace ostrel
