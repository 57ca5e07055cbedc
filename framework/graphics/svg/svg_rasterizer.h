// The software rasteriser of parsed SVG documents: shapes flattened to polygons, strokes expanded into polygons
// with joins, caps and dashes, polygons scan-converted with fifteen subsample lines per pixel row and exact
// horizontal coverage, painted with a colour or a gradient and blended over the target. Also the internal steps,
// shared by the rasteriser's files and its tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "framework/graphics/svg/svg_image.h"

namespace ostrel {

// Subsample lines per pixel row. Fifteen, not five: with five a horizontal edge on half a pixel (a 1-pixel line on
// whole coordinates) covers its rows 3/5 and 2/5, 25/255 off, and no choice of five lines does much better.
inline constexpr int SVG_SUBSAMPLES = 15;
// Coverage is summed in 1/256 of the 0..255 scale: a fully covered line adds 255 · 256 / 15, so partly covered
// pixels lose no more than a rounding to the final byte.
inline constexpr int SVG_COVERAGE_SHIFT = 8;
inline constexpr int SVG_COVERAGE_PER_SUBSAMPLE = (255 << SVG_COVERAGE_SHIFT) / SVG_SUBSAMPLES;
inline constexpr int SVG_FIX_SHIFT = 10;  // spans: 1/1024 pixel
inline constexpr int SVG_FIX = 1 << SVG_FIX_SHIFT;
inline constexpr int SVG_FIX_MASK = SVG_FIX - 1;
// Active edges step in finer units than the spans: a slope rounded to 1/1024 pixel per line drifts by up to
// half a unit per line, pixels by the bottom of a tall image.
inline constexpr int SVG_EDGE_SHIFT = SVG_FIX_SHIFT + 16;
inline constexpr int SVG_INITIAL_CAPACITY = 64;
// Curve flatness: (d2 + d3)² below this times the chord's length squared, d2 and d3 the control points' distances
// from the chord times its length. 0.1 rather than 0.25: coarser chords are off by up to a fifth of a pixel.
inline constexpr float SVG_TESSELLATION_TOLERANCE = 0.1f;
// Dashed strokes flatten ten times finer: a dash pattern measured along a coarse polyline drifts along a curve.
inline constexpr float SVG_DASH_TOLERANCE_FACTOR = 0.1f;
inline constexpr float SVG_DISTANCE_TOLERANCE = 0.01f;
inline constexpr float SVG_STROKE_THRESHOLD = 0.01f;
inline constexpr float SVG_EXTRUSION_CLAMP = 600.0f;
inline constexpr float SVG_EPSILON = 0.000001f;
// A curve sample whose extrusion is longer than this squared (the curve turns by more than about 50 degrees there)
// joins round.
inline constexpr float SVG_SHARP_CURVE_TURN = 1.25f;
inline constexpr int SVG_SUBDIVISION_DEPTH = 10;
inline constexpr int SVG_GRADIENT_ENTRIES = 256;
// More dash pieces than this on one path are drawn as a solid stroke: the pattern is finer than the work is worth.
inline constexpr int SVG_MAX_DASH_PIECES = 32768;
// Points of a half circle in round joins and caps, whatever the stroke width (off by a tenth of a pixel from
// widths of about 10,000 pixels on).
inline constexpr int SVG_MAX_CAP_POINTS = 256;
// Spans are 32-bit in 1/1024 pixel: columns past this one are never covered. Subsample lines are floats, whole
// numbers plus a half: rows past this one are never covered either. (Images that large hold at most 256 rows or
// 480 columns.)
inline constexpr int SVG_MAX_RASTER_COLUMNS = 1 << 20;
inline constexpr int SVG_MAX_RASTER_ROWS = (1 << 23) / SVG_SUBSAMPLES;

enum SvgRasterPointFlags : uint8_t { SVG_POINT_CORNER = 1, SVG_POINT_BEVEL = 2, SVG_POINT_LEFT = 4 };

struct SvgRasterPoint {
    float x, y;    // output pixels
    float dx, dy;  // unit direction to the next point
    float len;     // distance to the next point
    float dmx, dmy;
    uint8_t flags;  // SvgRasterPointFlags
};

struct SvgRasterEdge {
    float x0, y0, x1, y1;  // y0 < y1 once stored
    int32_t dir;           // +1 given top-down, -1 bottom-up
};

// An edge crossing the current subsample line; x and dx in 1/2^SVG_EDGE_SHIFT pixel.
struct SvgActiveEdge {
    int64_t x;
    int64_t dx;
    float ey;  // end, in subsample lines
    int32_t dir;
};

struct SvgCachedPaint {
    int8_t kind;  // SvgPaintKind
    float transform[6];
    uint32_t colors[SVG_GRADIENT_ENTRIES];
};

struct SvgRasterizer {
    float tessellationTolerance;
    float distanceTolerance;
    // The pass's target in flattening coordinates (min x, min y, max x, max y), widened by the reach of a stroke:
    // a curve piece wholly on the far side of one of them cannot reach the target and stays its chord.
    float cullBounds[4];
    SvgRasterEdge* edges;
    int32_t edgeCount, edgeCapacity;
    SvgRasterPoint* points;
    int32_t pointCount, pointCapacity;
    SvgRasterPoint* secondPoints;  // a flattened path while it is cut into dashes
    int32_t secondPointCount, secondPointCapacity;
    // The edges crossing the current subsample line in x order, and room to sort and merge them.
    SvgActiveEdge* activeEdges;
    int32_t activeCount, activeCapacity;
    SvgActiveEdge* activeScratch;
    int32_t activeScratchCapacity;
    uint16_t* scanline;  // coverage of one row in 1/256 units; all zero between rows
    int32_t scanlineCapacity;
    unsigned char* bitmap;
    int32_t width, height, stride;
};

// A new rasteriser, or null when memory is short.
SvgRasterizer* nsvgCreateRasterizer();

// Draws the image so that a document point (x, y) lands on output pixel (x·scale + tx, y·scale + ty). `dst` holds
// h rows of w RGBA pixels, `stride` bytes apart; they are cleared first and hold straight alpha afterwards.
void nsvgRasterize(SvgRasterizer* r, const SvgImage* image, float tx, float ty, float scale, unsigned char* dst, int w,
                   int h, int stride);

// Frees the rasteriser and everything it grew; null is ignored.
void nsvgDeleteRasterizer(SvgRasterizer* r);

// Makes room for `needed` items, keeping the first `count`: the capacity starts at SVG_INITIAL_CAPACITY and
// doubles. False, with the array as it was, when memory is short.
template <typename T>
bool svg_raster_reserve(T*& data, int32_t& capacity, int32_t count, int32_t needed) {
    if (needed <= capacity) return true;
    int32_t grown = capacity > 0 ? capacity : SVG_INITIAL_CAPACITY;
    while (grown < needed) {
        if (grown > INT32_MAX / 2) return false;
        grown *= 2;
    }
    T* bigger = new (std::nothrow) T[static_cast<size_t>(grown)];
    if (!bigger) return false;
    if (count > 0) std::memcpy(static_cast<void*>(bigger), data, sizeof(T) * static_cast<size_t>(count));
    delete[] data;
    data = bigger;
    capacity = grown;
    return true;
}

// Flattening into points and edges (svg_raster_flatten.cpp), in output pixels relative to the document origin.
void svg_raster_add_point(SvgRasterizer* r, float x, float y, uint8_t flags);
void svg_raster_add_edge(SvgRasterizer* r, float x0, float y0, float x1, float y1);
// Adds the curve's points after p1, down to pieces flat within `tolerance`; `flags` go to its end point. With
// `cull` (min x, min y, max x, max y), pieces wholly beyond one of those lines stay chords.
void svg_raster_flatten_cubic(SvgRasterizer* r, const float* p, float tolerance, const float* cull, int depth,
                              uint8_t flags);
void svg_raster_flatten_fill(SvgRasterizer* r, const SvgShape* shape, float scale);
void svg_raster_flatten_stroke(SvgRasterizer* r, const SvgShape* shape, float scale);

}  // namespace ostrel
