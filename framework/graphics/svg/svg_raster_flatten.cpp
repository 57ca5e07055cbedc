// Shapes into edges for the rasteriser: curves flattened into points, fills closed into polygons, strokes expanded
// into outlines with joins, caps and dashes. Coordinates are output pixels relative to the document origin.
#include <cmath>

#include "framework/graphics/svg/svg_rasterizer.h"

namespace ostrel {

namespace {

constexpr float PI = 3.14159265358979f;

bool same_point(float x1, float y1, float x2, float y2, float tolerance) {
    const float dx = x2 - x1, dy = y2 - y1;
    return dx * dx + dy * dy < tolerance * tolerance;
}

// Makes (x, y) unit length unless it is too short; returns the length it had.
float normalize(float* x, float* y) {
    const float d = std::sqrt(*x * *x + *y * *y);
    if (d > SVG_EPSILON) {
        *x /= d;
        *y /= d;
    }
    return d;
}

// Points of a circular arc of radius r and `arc` radians that keep within the tolerance: 2 or more.
int curve_divisions(float r, float arc, float tolerance) {
    const float divisions = std::ceil(arc / (std::acos(r / (r + tolerance)) * 2.0f));
    if (!(divisions >= 2.0f)) return 2;
    return divisions > SVG_MAX_CAP_POINTS ? SVG_MAX_CAP_POINTS : static_cast<int>(divisions);
}

// The two boundaries of a stroke outline being built, each ending at its current point. Left edges run from the
// new point back, right edges forward, so the outline winds one way.
struct Outline {
    SvgRasterizer* r;
    float lx = 0, ly = 0, rx = 0, ry = 0;

    void left(float x, float y) {
        svg_raster_add_edge(r, x, y, lx, ly);
        lx = x;
        ly = y;
    }
    void right(float x, float y) {
        svg_raster_add_edge(r, rx, ry, x, y);
        rx = x;
        ry = y;
    }
};

// A cap at p facing away from direction d: a start cap opens the boundaries, an end cap joins them.
void cap(Outline& o, uint8_t kind, float px, float py, float dx, float dy, float w, int ncap, bool end) {
    const float nx = dy, ny = -dx;
    if (kind == SVG_CAP_SQUARE) {
        px -= dx * w;
        py -= dy * w;
    }
    // The point of the half circle at angle a: A at 0, B at π.
    const auto around = [&](float a, float* x, float* y) {
        const float c = std::cos(a) * w, s = std::sin(a) * w;
        *x = px - nx * c - dx * s;
        *y = py - ny * c - dy * s;
    };
    float ax = px - nx * w, ay = py - ny * w, bx = px + nx * w, by = py + ny * w;
    if (kind == SVG_CAP_ROUND) {
        around(0.0f, &ax, &ay);
        bx = ax;
        by = ay;
        for (int i = 1; i < ncap; ++i) {
            float x, y;
            around(static_cast<float>(i) / static_cast<float>(ncap - 1) * PI, &x, &y);
            svg_raster_add_edge(o.r, bx, by, x, y);
            bx = x;
            by = y;
        }
    } else {
        svg_raster_add_edge(o.r, ax, ay, bx, by);
    }
    if (end) {
        svg_raster_add_edge(o.r, o.rx, o.ry, ax, ay);
        svg_raster_add_edge(o.r, bx, by, o.lx, o.ly);
    } else {
        o.lx = ax;
        o.ly = ay;
        o.rx = bx;
        o.ry = by;
    }
}

void round_join(Outline& o, const SvgRasterPoint& p0, const SvgRasterPoint& p1, float w, int ncap) {
    const float a0 = std::atan2(-p0.dx, p0.dy);
    const float a1 = std::atan2(-p1.dx, p1.dy);
    float da = a1 - a0;
    if (da < PI) da += PI * 2;
    if (da > PI) da -= PI * 2;
    int n = static_cast<int>(std::ceil(std::fabs(da) / PI * static_cast<float>(ncap)));
    n = n < 2 ? 2 : (n > ncap ? ncap : n);
    for (int i = 0; i < n; ++i) {
        const float a = a0 + da * static_cast<float>(i) / static_cast<float>(n - 1);
        const float vx = std::cos(a) * w, vy = std::sin(a) * w;
        o.left(p1.x - vx, p1.y - vy);
        o.right(p1.x + vx, p1.y + vy);
    }
}

// Joins at p1, coming from p0: curve samples join straight, or round where the curve turns sharply (a cusp, where
// a straight join would be a spike up to 24 widths long); corners by the join kind and the bevel flag.
void join(Outline& o, const SvgRasterPoint& p0, const SvgRasterPoint& p1, uint8_t kind, float w, int ncap) {
    const float inx = p0.dy, iny = -p0.dx, outx = p1.dy, outy = -p1.dx;
    const bool sharp = p1.dmx * p1.dmx + p1.dmy * p1.dmy > SVG_SHARP_CURVE_TURN;
    if (!(p1.flags & SVG_POINT_CORNER) && !sharp) {
        o.left(p1.x - p1.dmx * w, p1.y - p1.dmy * w);
        o.right(p1.x + p1.dmx * w, p1.y + p1.dmy * w);
    } else if (kind == SVG_JOIN_ROUND || !(p1.flags & SVG_POINT_CORNER)) {
        round_join(o, p0, p1, w, ncap);
    } else if (kind == SVG_JOIN_BEVEL || (p1.flags & SVG_POINT_BEVEL)) {
        o.left(p1.x - inx * w, p1.y - iny * w);
        o.left(p1.x - outx * w, p1.y - outy * w);
        o.right(p1.x + inx * w, p1.y + iny * w);
        o.right(p1.x + outx * w, p1.y + outy * w);
    } else if (p1.flags & SVG_POINT_LEFT) {
        o.left(p1.x - p1.dmx * w, p1.y - p1.dmy * w);
        o.right(p1.x + inx * w, p1.y + iny * w);
        o.right(p1.x + outx * w, p1.y + outy * w);
    } else {
        o.left(p1.x - inx * w, p1.y - iny * w);
        o.left(p1.x - outx * w, p1.y - outy * w);
        o.right(p1.x + p1.dmx * w, p1.y + p1.dmy * w);
    }
}

// Directions, extrusions and join flags of the point list, taken cyclically.
void prepare_stroke(SvgRasterizer* r, float miterLimit, uint8_t lineJoin) {
    SvgRasterPoint* pts = r->points;
    const int n = r->pointCount;
    for (int i = 0; i < n; ++i) {
        SvgRasterPoint& p0 = pts[(i + n - 1) % n];
        const SvgRasterPoint& p1 = pts[i];
        p0.dx = p1.x - p0.x;
        p0.dy = p1.y - p0.y;
        p0.len = normalize(&p0.dx, &p0.dy);
    }
    for (int i = 0; i < n; ++i) {
        const SvgRasterPoint& p0 = pts[(i + n - 1) % n];
        SvgRasterPoint& p1 = pts[i];
        p1.dmx = (p0.dy + p1.dy) * 0.5f;
        p1.dmy = (-p0.dx - p1.dx) * 0.5f;
        const float s = p1.dmx * p1.dmx + p1.dmy * p1.dmy;
        if (s > SVG_EPSILON) {
            float scale = 1.0f / s;
            if (scale > SVG_EXTRUSION_CLAMP) scale = SVG_EXTRUSION_CLAMP;
            p1.dmx *= scale;
            p1.dmy *= scale;
        }
        p1.flags = (p1.flags & SVG_POINT_CORNER) ? SVG_POINT_CORNER : 0;
        if (p1.dx * p0.dy - p0.dx * p1.dy > 0.0f) p1.flags |= SVG_POINT_LEFT;
        if ((p1.flags & SVG_POINT_CORNER) &&
            (s * miterLimit * miterLimit < 1.0f || lineJoin == SVG_JOIN_BEVEL || lineJoin == SVG_JOIN_ROUND)) {
            p1.flags |= SVG_POINT_BEVEL;
        }
    }
}

// The outline of the prepared point list, as a loop or with caps at both ends.
void expand_stroke(SvgRasterizer* r, bool closed, const SvgShape* shape, float lineWidth) {
    const SvgRasterPoint* pts = r->points;
    const int n = r->pointCount;
    const float w = lineWidth * 0.5f;
    const int ncap = curve_divisions(w, PI, r->tessellationTolerance);
    Outline o{r};
    if (closed) {
        const SvgRasterPoint& last = pts[n - 1];
        const float mx = (last.x + pts[0].x) * 0.5f, my = (last.y + pts[0].y) * 0.5f;
        o.lx = mx - last.dy * w;
        o.ly = my + last.dx * w;
        o.rx = mx + last.dy * w;
        o.ry = my - last.dx * w;
        const float firstLx = o.lx, firstLy = o.ly, firstRx = o.rx, firstRy = o.ry;
        for (int i = 0; i < n; ++i) join(o, pts[(i + n - 1) % n], pts[i], shape->strokeLineJoin, w, ncap);
        svg_raster_add_edge(r, firstLx, firstLy, o.lx, o.ly);
        svg_raster_add_edge(r, o.rx, o.ry, firstRx, firstRy);
        return;
    }
    float dx = pts[1].x - pts[0].x, dy = pts[1].y - pts[0].y;
    normalize(&dx, &dy);
    cap(o, shape->strokeLineCap, pts[0].x, pts[0].y, dx, dy, w, ncap, false);
    for (int i = 1; i < n - 1; ++i) join(o, pts[i - 1], pts[i], shape->strokeLineJoin, w, ncap);
    dx = pts[n - 1].x - pts[n - 2].x;
    dy = pts[n - 1].y - pts[n - 2].y;
    normalize(&dx, &dy);
    cap(o, shape->strokeLineCap, pts[n - 1].x, pts[n - 1].y, -dx, -dy, w, ncap, true);
}

void stroke_points(SvgRasterizer* r, bool closed, const SvgShape* shape, float lineWidth) {
    prepare_stroke(r, shape->miterLimit, shape->strokeLineJoin);
    expand_stroke(r, closed, shape, lineWidth);
}

// The flattened path as one list of points, every segment end a corner.
void flatten_path(SvgRasterizer* r, const SvgPath* path, float scale, uint8_t flags, float tolerance,
                  const float* cull) {
    r->pointCount = 0;
    const float* p = path->curvePoints;
    svg_raster_add_point(r, p[0] * scale, p[1] * scale, flags);
    for (int i = 0; i + 3 < path->curvePointCount; i += 3) {
        float cubic[8];
        for (int k = 0; k < 8; ++k) cubic[k] = p[i * 2 + k] * scale;
        svg_raster_flatten_cubic(r, cubic, tolerance, cull, 0, flags);
    }
}

// The dash pattern's total length in output pixels, twice the lengths when their count is odd; 0 when unusable.
float pattern_length(const SvgShape* shape, float scale) {
    float length = 0;
    for (int i = 0; i < shape->strokeDashCount; ++i) length += shape->strokeDashArray[i];
    if (shape->strokeDashCount & 1) length *= 2;
    return length * scale > 0.0f && std::isfinite(length * scale) ? length : 0.0f;
}

// Pieces a pattern cuts a path of this length into, as a float so that no pattern can overflow it.
float dash_pieces(float length, float patternLength, float scale, int dashCount) {
    const float cutsPerPattern = static_cast<float>(dashCount & 1 ? dashCount * 2 : dashCount);
    return length / (patternLength * scale) * cutsPerPattern;
}

// The length of the flattened point list, the closing segment included for a closed path.
float flattened_length(const SvgRasterizer* r, bool closed) {
    float length = 0;
    const int n = r->pointCount;
    for (int i = 1; i < n + (closed ? 1 : 0); ++i) {
        const SvgRasterPoint& a = r->points[i - 1];
        const SvgRasterPoint& b = r->points[i % n];
        length += std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    }
    return length;
}

// The segments' chords: no flattening of the path is shorter.
float chord_length(const SvgPath* path, float scale) {
    float length = 0;
    const float* p = path->curvePoints;
    for (int i = 0; i + 3 < path->curvePointCount; i += 3) {
        length += std::hypot(p[i * 2 + 6] - p[i * 2], p[i * 2 + 7] - p[i * 2 + 1]);
    }
    return length * std::fabs(scale);
}

// Appends a point as it is; taken by value, as it may come from the array that grows.
void append_point(SvgRasterizer* r, SvgRasterPoint p) {
    if (svg_raster_reserve(r->points, r->pointCapacity, r->pointCount, r->pointCount + 1))
        r->points[r->pointCount++] = p;
}

// Cuts the point list into dashes and strokes those drawn with the pen down. On a closed path a dash that runs
// through the start is one dash: its two parts are stroked together, joined at the start.
void stroke_dashes(SvgRasterizer* r, bool closed, const SvgShape* shape, float scale, float patternLength,
                   float lineWidth) {
    if (closed) append_point(r, r->points[0]);
    if (!svg_raster_reserve(r->secondPoints, r->secondPointCapacity, 0, r->pointCount)) return;
    std::memcpy(r->secondPoints, r->points, sizeof(SvgRasterPoint) * static_cast<size_t>(r->pointCount));
    r->secondPointCount = r->pointCount;
    const SvgRasterPoint* walk = r->secondPoints;
    const int count = shape->strokeDashCount;
    const float* dashes = shape->strokeDashArray;

    float phase = std::fmod(shape->strokeDashOffset, patternLength);
    if (phase < 0.0f) phase += patternLength;
    // The pen is down in the pattern's even entries: an offset that ends in a gap starts with the pen up.
    int dash = 0, steps = 0;
    for (; phase > dashes[dash] && steps < count * 4; ++steps) {
        phase -= dashes[dash];
        dash = (dash + 1) % count;
    }
    float remaining = std::fmax((dashes[dash] - phase) * scale, 0.0f);
    bool penDown = steps % 2 == 0;
    const bool joinAtStart = closed && penDown;
    int firstCut = -1;  // the point after the first cut, and the cut itself
    SvgRasterPoint firstCutPoint{};
    float walked = 0, cx = walk[0].x, cy = walk[0].y;
    r->pointCount = 0;
    svg_raster_add_point(r, cx, cy, walk[0].flags);
    for (int j = 1, pieces = 0; j < r->secondPointCount && pieces <= SVG_MAX_DASH_PIECES * 2; ++j) {
        const float dx = walk[j].x - cx, dy = walk[j].y - cy;
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (walked + distance <= remaining) {
            walked += distance;
            cx = walk[j].x;
            cy = walk[j].y;
            append_point(r, walk[j]);
            continue;
        }
        const float d = (remaining - walked) / distance;
        cx += dx * d;
        cy += dy * d;
        svg_raster_add_point(r, cx, cy, SVG_POINT_CORNER);
        if (firstCut < 0) {
            firstCut = j;
            firstCutPoint = r->points[r->pointCount - 1];
        } else if (r->pointCount > 1 && penDown) {
            stroke_points(r, false, shape, lineWidth);
        }
        penDown = !penDown;
        dash = (dash + 1) % count;
        remaining = dashes[dash] * scale;
        walked = 0;
        r->pointCount = 0;
        svg_raster_add_point(r, cx, cy, SVG_POINT_CORNER);
        ++pieces;
        --j;  // the rest of this segment comes next
    }
    if (firstCut < 0) {
        // One dash covers the whole path.
        if (joinAtStart) --r->pointCount;
        if (penDown && r->pointCount > 1) stroke_points(r, joinAtStart, shape, lineWidth);
        return;
    }
    if (joinAtStart && penDown) {
        for (int j = 1; j < firstCut; ++j) append_point(r, walk[j]);
        svg_raster_add_point(r, firstCutPoint.x, firstCutPoint.y, SVG_POINT_CORNER);
    } else {
        if (r->pointCount > 1 && penDown) stroke_points(r, false, shape, lineWidth);
        if (steps % 2 != 0) return;
        r->pointCount = 0;
        for (int j = 0; j < firstCut; ++j) append_point(r, walk[j]);
        svg_raster_add_point(r, firstCutPoint.x, firstCutPoint.y, SVG_POINT_CORNER);
    }
    if (r->pointCount > 1) stroke_points(r, false, shape, lineWidth);
}

}  // namespace

void svg_raster_add_point(SvgRasterizer* r, float x, float y, uint8_t flags) {
    if (r->pointCount > 0) {
        SvgRasterPoint& last = r->points[r->pointCount - 1];
        if (same_point(last.x, last.y, x, y, r->distanceTolerance)) {
            last.flags |= flags;
            return;
        }
    }
    if (!svg_raster_reserve(r->points, r->pointCapacity, r->pointCount, r->pointCount + 1)) return;
    SvgRasterPoint& p = r->points[r->pointCount++];
    p = SvgRasterPoint{};
    p.x = x;
    p.y = y;
    p.flags = flags;
}

void svg_raster_add_edge(SvgRasterizer* r, float x0, float y0, float x1, float y1) {
    if (y0 == y1) return;
    if (!svg_raster_reserve(r->edges, r->edgeCapacity, r->edgeCount, r->edgeCount + 1)) return;
    SvgRasterEdge& e = r->edges[r->edgeCount++];
    if (y0 < y1) {
        e = {x0, y0, x1, y1, 1};
    } else {
        e = {x1, y1, x0, y0, -1};
    }
}

void svg_raster_flatten_cubic(SvgRasterizer* r, const float* p, float tolerance, const float* cull, int depth,
                              uint8_t flags) {
    const float x1 = p[0], y1 = p[1], x2 = p[2], y2 = p[3], x3 = p[4], y3 = p[5], x4 = p[6], y4 = p[7];
    // Past the depth limit, and for points that are not numbers, the end point still closes the piece. A piece
    // wholly beyond the target on one side draws there the same as its chord: the same rows, the same winding
    // for every pixel on the near side.
    if (depth > SVG_SUBDIVISION_DEPTH || !std::isfinite(x1 + y1 + x2 + y2 + x3 + y3 + x4 + y4)) {
        svg_raster_add_point(r, x4, y4, flags);
        return;
    }
    if (cull && ((x1 < cull[0] && x2 < cull[0] && x3 < cull[0] && x4 < cull[0]) ||
                 (y1 < cull[1] && y2 < cull[1] && y3 < cull[1] && y4 < cull[1]) ||
                 (x1 > cull[2] && x2 > cull[2] && x3 > cull[2] && x4 > cull[2]) ||
                 (y1 > cull[3] && y2 > cull[3] && y3 > cull[3] && y4 > cull[3]))) {
        svg_raster_add_point(r, x4, y4, flags);
        return;
    }
    const float dx = x4 - x1, dy = y4 - y1;
    const float d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
    const float d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
    const float near = r->distanceTolerance;
    const bool collapsed =
        same_point(x1, y1, x4, y4, near) && same_point(x1, y1, x2, y2, near) && same_point(x1, y1, x3, y3, near);
    if ((d2 + d3) * (d2 + d3) < tolerance * (dx * dx + dy * dy) || collapsed) {
        svg_raster_add_point(r, x4, y4, flags);
        return;
    }
    const float x12 = (x1 + x2) * 0.5f, y12 = (y1 + y2) * 0.5f;
    const float x23 = (x2 + x3) * 0.5f, y23 = (y2 + y3) * 0.5f;
    const float x34 = (x3 + x4) * 0.5f, y34 = (y3 + y4) * 0.5f;
    const float x123 = (x12 + x23) * 0.5f, y123 = (y12 + y23) * 0.5f;
    const float x234 = (x23 + x34) * 0.5f, y234 = (y23 + y34) * 0.5f;
    const float x1234 = (x123 + x234) * 0.5f, y1234 = (y123 + y234) * 0.5f;
    const float first[8] = {x1, y1, x12, y12, x123, y123, x1234, y1234};
    const float second[8] = {x1234, y1234, x234, y234, x34, y34, x4, y4};
    svg_raster_flatten_cubic(r, first, tolerance, cull, depth + 1, 0);
    svg_raster_flatten_cubic(r, second, tolerance, cull, depth + 1, flags);
}

void svg_raster_flatten_fill(SvgRasterizer* r, const SvgShape* shape, float scale) {
    for (const SvgPath* path = shape->paths; path; path = path->next) {
        flatten_path(r, path, scale, 0, r->tessellationTolerance, r->cullBounds);
        svg_raster_add_point(r, path->curvePoints[0] * scale, path->curvePoints[1] * scale, 0);
        const SvgRasterPoint* pts = r->points;
        for (int i = 0, j = r->pointCount - 1; i < r->pointCount; j = i++) {
            svg_raster_add_edge(r, pts[j].x, pts[j].y, pts[i].x, pts[i].y);
        }
    }
}

void svg_raster_flatten_stroke(SvgRasterizer* r, const SvgShape* shape, float scale) {
    const float lineWidth = shape->strokeWidth * scale;
    const float patternLength = shape->strokeDashCount > 0 ? pattern_length(shape, scale) : 0.0f;
    const int dashCount = shape->strokeDashCount;
    for (const SvgPath* path = shape->paths; path; path = path->next) {
        // Dashes are measured along the path, so a dashed path is flattened finely and whole; one whose pattern
        // is too fine anyway is a solid stroke from the start.
        const bool dashed = patternLength > 0.0f && dash_pieces(chord_length(path, scale), patternLength, scale,
                                                                dashCount) <= SVG_MAX_DASH_PIECES;
        flatten_path(r, path, scale, SVG_POINT_CORNER,
                     dashed ? r->tessellationTolerance * SVG_DASH_TOLERANCE_FACTOR : r->tessellationTolerance,
                     dashed ? nullptr : r->cullBounds);
        if (r->pointCount < 2) continue;
        bool closed = path->closed != 0;
        const SvgRasterPoint& first = r->points[0];
        const SvgRasterPoint& last = r->points[r->pointCount - 1];
        if (same_point(first.x, first.y, last.x, last.y, r->distanceTolerance)) {
            --r->pointCount;
            closed = true;
        }
        if (dashed &&
            dash_pieces(flattened_length(r, closed), patternLength, scale, dashCount) <= SVG_MAX_DASH_PIECES) {
            stroke_dashes(r, closed, shape, scale, patternLength, lineWidth);
        } else {
            stroke_points(r, closed, shape, lineWidth);
        }
    }
}

}  // namespace ostrel
