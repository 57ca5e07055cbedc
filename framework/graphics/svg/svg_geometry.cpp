// The point buffer of the subpath being built, committing subpaths and shapes, segment bounds and the basic
// shapes (rect, circle, ellipse, line, polyline, polygon).
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/graphics/svg/svg_parser.h"

namespace ostrel {

namespace {

// Appends a point; when the buffer cannot grow the point is dropped and the buffer emptied.
void add_point(SvgParser* p, float x, float y) {
    // Capacity counts points while the allocation counts floats, two per point: the first block is
    // 8 points in 16 floats, and the ninth point doubles it to 16.
    if (p->pointCount + 1 > p->pointCapacity) {
        const int capacity = p->pointCapacity == 0 ? 8 : p->pointCapacity * 2;
        // Doubling only below INT_MAX / 4 keeps both the new capacity and the index pointCount * 2
        // + 1 within int. Past that, growth is handled like an allocation that returned null.
        void* grown = p->pointCapacity < INT_MAX / 4
                          ? std::realloc(p->points, static_cast<size_t>(capacity) * 2 * sizeof(float))
                          : nullptr;
        // A failed realloc leaves the old block allocated, so it is freed here. Pointer, count and
        // capacity are cleared together so that the next call starts a new buffer; the points that
        // follow can then make a count that is not 1 + 3·segments, which svg_add_path tests for.
        if (!grown) {
            std::free(p->points);
            p->points = nullptr;
            p->pointCount = 0;
            p->pointCapacity = 0;
            return;
        }
        p->points = static_cast<float*>(grown);
        p->pointCapacity = capacity;
    }
    p->points[p->pointCount * 2] = x;
    p->points[p->pointCount * 2 + 1] = y;
    ++p->pointCount;
}

// Both arrays are min x, min y, max x, max y. fmin and fmax return the other operand when one is
// NaN, so a NaN side does not replace a number already there.
void expand_bounds(float* bounds, const float* b) {
    bounds[0] = std::fmin(bounds[0], b[0]);
    bounds[1] = std::fmin(bounds[1], b[1]);
    bounds[2] = std::fmax(bounds[2], b[2]);
    bounds[3] = std::fmax(bounds[3], b[3]);
}

// The curve's coordinate at t for one axis.
double eval_cubic(double t, double p0, double p1, double p2, double p3) {
    // The weights add up to 1. At t = 0.5 they are 1/8, 3/8, 3/8 and 1/8, so the coordinates 0,
    // 40, 40, 0 give 30.
    const double it = 1.0 - t;
    return it * it * it * p0 + 3.0 * it * it * t * p1 + 3.0 * it * t * t * p2 + t * t * t * p3;
}

// Both limits are inclusive, so a control lying exactly on the edge of the end points' box still
// counts as inside.
bool inside(double v, double lo, double hi) { return v >= lo && v <= hi; }

}  // namespace

// Only the count drops; the allocation stays for the next subpath. The shape readers call this
// before their first svg_move_to, which would otherwise overwrite the last point left over from
// the previous shape.
void svg_reset_points(SvgParser* p) { p->pointCount = 0; }

// A move replaces the last point if there is one, so several moves in a row leave a single start
// point. It does not begin a new subpath by itself: the buffer has to be committed and reset
// first.
void svg_move_to(SvgParser* p, float x, float y) {
    if (p->pointCount > 0) {
        p->points[(p->pointCount - 1) * 2] = x;
        p->points[(p->pointCount - 1) * 2 + 1] = y;
    } else {
        add_point(p, x, y);
    }
}

// A straight segment stored as a cubic with its controls at the thirds.
void svg_line_to(SvgParser* p, float x, float y) {
    // Without a start point there is nothing to draw from, and adding three points anyway would
    // break the count of 1 + 3·segments.
    if (p->pointCount <= 0) return;
    const float px = p->points[(p->pointCount - 1) * 2];
    const float py = p->points[(p->pointCount - 1) * 2 + 1];
    const float dx = x - px, dy = y - py;
    // From (0, 0) to (9, 3) the controls are (3, 1) and (6, 2). The previous point was copied into
    // px and py beforehand because add_point may move the buffer.
    add_point(p, px + dx / 3.0f, py + dy / 3.0f);
    add_point(p, x - dx / 3.0f, y - dy / 3.0f);
    add_point(p, x, y);
}

// The last point in the buffer serves as the curve's start, so only three points are added, and
// nothing when the buffer is empty.
void svg_cubic_to(SvgParser* p, float c1x, float c1y, float c2x, float c2y, float x, float y) {
    if (p->pointCount <= 0) return;
    add_point(p, c1x, c1y);
    add_point(p, c2x, c2y);
    add_point(p, x, y);
}

// Tight bounds of one cubic segment: its end points, widened by the extremes inside the segment.
void svg_curve_bounds(float* bounds, const float* curve) {
    const double v0[2] = {curve[0], curve[1]}, v1[2] = {curve[2], curve[3]};
    const double v2[2] = {curve[4], curve[5]}, v3[2] = {curve[6], curve[7]};
    double lo[2] = {std::fmin(v0[0], v3[0]), std::fmin(v0[1], v3[1])};
    double hi[2] = {std::fmax(v0[0], v3[0]), std::fmax(v0[1], v3[1])};
    // A cubic stays within the convex hull of its four points. When both controls lie in the box
    // of the end points, that box is already exact and the root search can be skipped, as it is
    // for straight segments.
    const bool controls_inside = inside(v1[0], lo[0], hi[0]) && inside(v1[1], lo[1], hi[1]) &&
                                 inside(v2[0], lo[0], hi[0]) && inside(v2[1], lo[1], hi[1]);
    if (!controls_inside) {
        for (int i = 0; i < 2; ++i) {
            // Coefficients of the derivative a·t² + b·t + c for this axis; its roots are where the
            // curve turns. For the coordinates 0, 40, 40, 0 they are a = 0, b = -240 and c = 120.
            const double a = -3.0 * v0[i] + 9.0 * v1[i] - 9.0 * v2[i] + 3.0 * v3[i];
            const double b = 6.0 * v0[i] - 12.0 * v1[i] + 6.0 * v2[i];
            const double c = 3.0 * v1[i] - 3.0 * v0[i];
            double roots[2];
            int count = 0;
            // With a near zero the derivative is linear and the quadratic formula would divide by
            // almost nothing. In the example the root is -120 / -240 = 0.5, where the curve
            // reaches 30, so the bounds become 0 to 30. With b near zero as well there is no turn
            // to find.
            if (std::fabs(a) < 1e-12) {
                if (std::fabs(b) > 1e-12) roots[count++] = -c / b;
            } else {
                const double disc = b * b - 4.0 * c * a;
                // A discriminant of about zero means the derivative touches zero without changing
                // sign, so the curve has no extreme there.
                if (disc > 1e-12) {
                    const double root = std::sqrt(disc);
                    roots[count++] = (-b + root) / (2.0 * a);
                    roots[count++] = (-b - root) / (2.0 * a);
                }
            }
            for (int j = 0; j < count; ++j) {
                // Roots at or beyond the ends are left out: the end points are already in the box,
                // and outside 0 to 1 the formula describes a part of the curve that is not drawn.
                if (roots[j] > 1e-12 && roots[j] < 1.0 - 1e-12) {
                    const double v = eval_cubic(roots[j], v0[i], v1[i], v2[i], v3[i]);
                    lo[i] = std::fmin(lo[i], v);
                    hi[i] = std::fmax(hi[i], v);
                }
            }
        }
    }
    bounds[0] = static_cast<float>(lo[0]);
    bounds[1] = static_cast<float>(lo[1]);
    bounds[2] = static_cast<float>(hi[0]);
    bounds[3] = static_cast<float>(hi[1]);
}

// Commits the buffer as a subpath in document user space, ahead of the element's earlier subpaths.
void svg_add_path(SvgParser* p, bool closed) {
    // The smallest subpath is one segment, that is 4 points. A lone start point, as from a
    // polyline with a single pair, is dropped here.
    if (p->pointCount < 4) return;
    // Closing adds a straight segment back to the start, even of zero length when the subpath
    // already ends there. The start's coordinates are passed by value, so the buffer may move
    // while the segment is added.
    if (closed) svg_line_to(p, p->points[0], p->points[1]);
    // Tested again because the closing segment can run out of memory and empty the buffer, and
    // because an earlier failure can leave a count that does not split into whole segments.
    if (p->pointCount < 4 || (p->pointCount - 1) % 3 != 0) return;
    auto* path = static_cast<SvgPath*>(std::calloc(1, sizeof(SvgPath)));
    if (!path) return;
    path->curvePoints = static_cast<float*>(std::malloc(static_cast<size_t>(p->pointCount) * 2 * sizeof(float)));
    if (!path->curvePoints) {
        std::free(path);
        return;
    }
    path->curvePointCount = p->pointCount;
    path->closed = closed ? 1 : 0;
    // The transform is applied at commit time, so the element's own "transform" has to be read
    // before this call. The readers below ensure that by going through the whole attribute list
    // first.
    const float* t = svg_current_style(p)->transform;
    for (int i = 0; i < p->pointCount; ++i) {
        svg_transform_point(&path->curvePoints[i * 2], &path->curvePoints[i * 2 + 1], p->points[i * 2],
                            p->points[i * 2 + 1], t);
    }
    // Neighbouring segments share a point, hence the step of 3: 7 points give segments starting at
    // 0 and 3. Bounds are taken from the transformed points, which fits tighter than transforming
    // a box.
    for (int i = 0; i + 3 < p->pointCount; i += 3) {
        float b[4];
        svg_curve_bounds(b, &path->curvePoints[i * 2]);
        if (i == 0) {
            std::memcpy(path->bounds, b, sizeof(b));
        } else {
            expand_bounds(path->bounds, b);
        }
    }
    path->next = p->pendingPaths;
    p->pendingPaths = path;
}

// Makes a shape of the pending subpaths with the current level's paints and stroke.
void svg_add_shape(SvgParser* p) {
    // An element whose subpaths were all rejected leaves nothing pending and makes no shape.
    if (!p->pendingPaths) return;
    const SvgStyleLevel* L = svg_current_style(p);
    auto* shape = static_cast<SvgShape*>(std::calloc(1, sizeof(SvgShape)));
    if (!shape) return;
    std::memcpy(shape->id, L->id, sizeof(shape->id));
    std::memcpy(shape->fillGradient, L->fillGradient, sizeof(shape->fillGradient));
    std::memcpy(shape->strokeGradient, L->strokeGradient, sizeof(shape->strokeGradient));
    std::memcpy(shape->transform, L->transform, sizeof(shape->transform));
    const float* t = L->transform;
    // Stroke lengths need a single factor, so the lengths of (a, c) and (b, d) are averaged. A
    // transform scaling x by 2 and y by 4 gives 3, and a stroke width of 2 becomes 6; the dash
    // lengths and their offset follow the same factor.
    const float scale = (std::sqrt(t[0] * t[0] + t[2] * t[2]) + std::sqrt(t[1] * t[1] + t[3] * t[3])) / 2.0f;
    shape->strokeWidth = L->strokeWidth * scale;
    shape->strokeDashOffset = L->strokeDashOffset * scale;
    shape->strokeDashCount = static_cast<int8_t>(L->strokeDashCount);
    for (int i = 0; i < L->strokeDashCount; ++i) shape->strokeDashArray[i] = L->strokeDashArray[i] * scale;
    shape->strokeLineJoin = L->strokeLineJoin;
    shape->strokeLineCap = L->strokeLineCap;
    shape->miterLimit = L->miterLimit;
    shape->fillRule = L->fillRule;
    shape->opacity = L->groupOpacity * L->opacity;
    shape->paintOrder = L->paintOrder;
    // Ownership of the list passes to the shape. Clearing pendingPaths keeps the next element from
    // collecting the same subpaths.
    shape->paths = p->pendingPaths;
    p->pendingPaths = nullptr;
    std::memcpy(shape->bounds, shape->paths->bounds, sizeof(shape->bounds));
    for (const SvgPath* path = shape->paths->next; path; path = path->next) expand_bounds(shape->bounds, path->bounds);
    auto paint = [](SvgPaint* paint, int8_t mode, uint32_t color, float opacity) {
        if (mode == SVG_MODE_COLOR) {
            paint->kind = SVG_PAINT_COLOR;
            // The opacity goes into the high byte, truncated: 0.5 gives 127, or 0x7F. The colour
            // is OR-ed in, so its own high byte has to be zero.
            paint->color = color | (static_cast<uint32_t>(opacity * 255.0f) << 24);
        } else if (mode == SVG_MODE_GRADIENT) {
            // Only the opacity is kept for now; the gradient's name was copied into the shape
            // above, so it can be looked up once the definitions are known.
            paint->kind = SVG_PAINT_UNRESOLVED;
            paint->opacity = opacity;
        } else {
            paint->kind = SVG_PAINT_NONE;
        }
    };
    paint(&shape->fill, L->fillMode, L->fillColor, L->fillOpacity);
    paint(&shape->stroke, L->strokeMode, L->strokeColor, L->strokeOpacity);
    shape->flags = L->visible ? SVG_FLAGS_VISIBLE : 0;
    // Appending through lastShape keeps the shapes in document order without walking the list; the
    // first one becomes the image's head.
    if (p->lastShape) {
        p->lastShape->next = shape;
    } else {
        p->image->shapes = shape;
    }
    p->lastShape = shape;
}

namespace {

// Geometry attributes are those the presentation reader does not take.
template <typename Geometry>
void read_attributes(SvgParser* p, const char** attributes, Geometry&& geometry) {
    // Names and values alternate and a null name ends the list. Each pair is offered to
    // svg_parse_attribute first, and the callback sees only what that declines.
    for (int i = 0; attributes[i]; i += 2) {
        if (!svg_parse_attribute(p, attributes[i], attributes[i + 1])) geometry(attributes[i], attributes[i + 1]);
    }
}

bool is(const char* name, const char* expected) { return std::strcmp(name, expected) == 0; }

// The four quarter cubics of an ellipse, starting at (cx + rx, cy), closed.
void add_ellipse(SvgParser* p, float cx, float cy, float rx, float ry) {
    const float k = SVG_KAPPA;
    // The start point and four cubics make 13 points. Closing adds a zero-length segment, so 16
    // points in five segments are committed.
    svg_reset_points(p);
    svg_move_to(p, cx + rx, cy);
    svg_cubic_to(p, cx + rx, cy + ry * k, cx + rx * k, cy + ry, cx, cy + ry);
    svg_cubic_to(p, cx - rx * k, cy + ry, cx - rx, cy + ry * k, cx - rx, cy);
    svg_cubic_to(p, cx - rx, cy - ry * k, cx - rx * k, cy - ry, cx, cy - ry);
    svg_cubic_to(p, cx + rx * k, cy - ry, cx + rx, cy - ry * k, cx + rx, cy);
    svg_add_path(p, true);
    svg_add_shape(p);
}

}  // namespace

void svg_parse_rect(SvgParser* p, const char** attributes) {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f, rx = -1.0f, ry = -1.0f;  // negative radii: unset
    read_attributes(p, attributes, [&](const char* name, const char* value) {
        if (is(name, "x")) x = svg_parse_coordinate(p, value, p->viewBoxX, svg_view_width(p));
        if (is(name, "y")) y = svg_parse_coordinate(p, value, p->viewBoxY, svg_view_height(p));
        if (is(name, "width")) w = svg_parse_coordinate(p, value, 0.0f, svg_view_width(p));
        if (is(name, "height")) h = svg_parse_coordinate(p, value, 0.0f, svg_view_height(p));
        if (is(name, "rx")) rx = std::fabs(svg_parse_coordinate(p, value, 0.0f, svg_view_width(p)));
        if (is(name, "ry")) ry = std::fabs(svg_parse_coordinate(p, value, 0.0f, svg_view_height(p)));
    });
    // A radius given alone serves for both axes, and this has to happen before the clamping. For a
    // 100 by 20 rect with only rx = 30, ry becomes 30 too; then rx stays 30, below 50, while ry is
    // cut to 10.
    if (rx < 0.0f && ry > 0.0f) rx = ry;
    if (ry < 0.0f && rx > 0.0f) ry = rx;
    if (rx < 0.0f) rx = 0.0f;
    if (ry < 0.0f) ry = 0.0f;
    if (rx > w / 2.0f) rx = w / 2.0f;
    if (ry > h / 2.0f) ry = h / 2.0f;
    // A negative or zero size draws nothing.
    if (!(w > 0.0f && h > 0.0f)) return;
    svg_reset_points(p);
    // A corner needs both radii, so one of about zero makes all four corners square.
    if (rx < 0.00001f || ry < 0.0001f) {
        svg_move_to(p, x, y);
        svg_line_to(p, x + w, y);
        svg_line_to(p, x + w, y + h);
        svg_line_to(p, x, y + h);
    } else {
        // k measures the control's distance from the corner instead of from the arc's start. With
        // x = 0, w = 100 and rx = 10 the top edge ends at 90 and the first control lies at 100 -
        // 10·k, which is 90 + 10·SVG_KAPPA.
        const float k = 1.0f - SVG_KAPPA;
        svg_move_to(p, x + rx, y);
        svg_line_to(p, x + w - rx, y);
        svg_cubic_to(p, x + w - rx * k, y, x + w, y + ry * k, x + w, y + ry);
        svg_line_to(p, x + w, y + h - ry);
        svg_cubic_to(p, x + w, y + h - ry * k, x + w - rx * k, y + h, x + w - rx, y + h);
        svg_line_to(p, x + rx, y + h);
        svg_cubic_to(p, x + rx * k, y + h, x, y + h - ry * k, x, y + h - ry);
        svg_line_to(p, x, y + ry);
        svg_cubic_to(p, x, y + ry * k, x + rx * k, y, x + rx, y);
    }
    svg_add_path(p, true);
    svg_add_shape(p);
}

void svg_parse_circle(SvgParser* p, const char** attributes) {
    float cx = 0.0f, cy = 0.0f, r = 0.0f;
    read_attributes(p, attributes, [&](const char* name, const char* value) {
        if (is(name, "cx")) cx = svg_parse_coordinate(p, value, p->viewBoxX, svg_view_width(p));
        if (is(name, "cy")) cy = svg_parse_coordinate(p, value, p->viewBoxY, svg_view_height(p));
        if (is(name, "r")) r = svg_parse_coordinate(p, value, 0.0f, svg_view_diagonal(p));
    });
    if (r > 0.0f) add_ellipse(p, cx, cy, r, r);  // a negative radius draws nothing
}

// Unlike in a rect, a missing radius is not taken from the other one: it stays 0 and the ellipse
// is not drawn.
void svg_parse_ellipse(SvgParser* p, const char** attributes) {
    float cx = 0.0f, cy = 0.0f, rx = 0.0f, ry = 0.0f;
    read_attributes(p, attributes, [&](const char* name, const char* value) {
        if (is(name, "cx")) cx = svg_parse_coordinate(p, value, p->viewBoxX, svg_view_width(p));
        if (is(name, "cy")) cy = svg_parse_coordinate(p, value, p->viewBoxY, svg_view_height(p));
        if (is(name, "rx")) rx = svg_parse_coordinate(p, value, 0.0f, svg_view_width(p));
        if (is(name, "ry")) ry = svg_parse_coordinate(p, value, 0.0f, svg_view_height(p));
    });
    // Negative radii draw nothing.
    if (rx > 0.0f && ry > 0.0f) add_ellipse(p, cx, cy, rx, ry);
}

// Always one open segment, even of zero length.
void svg_parse_line(SvgParser* p, const char** attributes) {
    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
    read_attributes(p, attributes, [&](const char* name, const char* value) {
        if (is(name, "x1")) x1 = svg_parse_coordinate(p, value, p->viewBoxX, svg_view_width(p));
        if (is(name, "y1")) y1 = svg_parse_coordinate(p, value, p->viewBoxY, svg_view_height(p));
        if (is(name, "x2")) x2 = svg_parse_coordinate(p, value, p->viewBoxX, svg_view_width(p));
        if (is(name, "y2")) y2 = svg_parse_coordinate(p, value, p->viewBoxY, svg_view_height(p));
    });
    svg_reset_points(p);
    svg_move_to(p, x1, y1);
    svg_line_to(p, x2, y2);
    svg_add_path(p, false);
    svg_add_shape(p);
}

// The "points" list: plain numbers (no units) in pairs, an odd last one dropped.
void svg_parse_poly(SvgParser* p, const char** attributes, bool closed) {
    // The reset comes before the attributes are read because the points are added during reading;
    // the transform is still applied only in svg_add_path, so it may stand behind "points".
    svg_reset_points(p);
    read_attributes(p, attributes, [&](const char* name, const char* value) {
        if (!is(name, "points")) return;
        const char* s = value;
        char item[64];
        int count = 0;
        float x = 0.0f;
        while (*s) {
            while (*s && (svg_isspace(*s) || *s == ',')) ++s;
            if (!*s) break;
            if (svg_isnumstart(*s)) {
                s = svg_parse_number(s, item, sizeof(item));
            } else {
                // A character that cannot start a number is taken as an item of its own, so the
                // loop advances on each pass.
                item[0] = *s++;
                item[1] = '\0';
            }
            const float v = static_cast<float>(svg_atof(item));
            // Even items are x and wait for their y. In "0,0 10,0 10,10 5" item 1 makes the move,
            // items 3 and 5 make lines, and the final 5 is stored in x but never used.
            if (count % 2 == 0) {
                x = v;
            } else if (count == 1) {
                svg_move_to(p, x, v);
            } else {
                svg_line_to(p, x, v);
            }
            ++count;
        }
    });
    // With no "points" or a single pair the buffer is too short, so no path and then no shape is
    // made.
    svg_add_path(p, closed);
    svg_add_shape(p);
}

}  // namespace ostrel
