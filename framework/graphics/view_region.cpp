#include "framework/graphics/view_region.h"

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>

#include "framework/graphics/pgraphics.h"

namespace ostrel {

namespace {

struct Point {
    double x, y;
};

// a x + b y + c >= 0
struct HalfPlane {
    double a, b, c;
    double at(const Point& p) const { return a * p.x + b * p.y + c; }
};

// Clips the convex polygon `in` (n corners) by one half-plane into `out`; returns the corners kept.
int clip(const Point* in, int n, const HalfPlane& h, Point* out) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const Point& p = in[i];
        const Point& q = in[(i + 1) % n];
        const double dp = h.at(p);
        const double dq = h.at(q);
        if (dp >= 0) out[m++] = p;
        if ((dp >= 0) != (dq >= 0)) {
            const double t = dp / (dp - dq);
            out[m++] = {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t};
        }
    }
    return m;
}

bool finite(const glm::dmat4& m) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (!std::isfinite(m[c][r])) return false;
        }
    }
    return true;
}

}  // namespace

bool visible_part(const PGraphics& g, const ModelRect& rect, ModelRect& visible) {
    visible = rect;
    if (!g.cull_offscreen_text || !g.auto_flush_on_matrix_change_enabled || g.in_camera) return true;
    const glm::dmat4 m = glm::dmat4(g.projection_matrix) * glm::dmat4(g.view_matrix) * glm::dmat4(g.model_matrix);
    if (!finite(m)) return true;
    // A point (x, y) of the plane lands at clip = o + x ex + y ey, and is in view when |X| <= W and |Y| <= W.
    // Near and far are left alone (a depth clamp may keep what they would cut); W is widened a little so
    // that rounding never drops an edge glyph.
    const glm::dvec4 ex = m[0], ey = m[1], o = m[3];
    constexpr double widen = 1.0 + 1e-4;
    HalfPlane planes[4];
    int k = 0;
    for (int axis = 0; axis < 2; ++axis) {
        for (const double sign : {1.0, -1.0}) {
            planes[k++] = {widen * ex.w + sign * ex[axis], widen * ey.w + sign * ey[axis],
                           widen * o.w + sign * o[axis]};
        }
    }
    // Each cut adds at most one corner to the four.
    Point a[8] = {{rect.x0, rect.y0}, {rect.x1, rect.y0}, {rect.x1, rect.y1}, {rect.x0, rect.y1}};
    Point b[8];
    int n = 4;
    Point* in = a;
    Point* out = b;
    for (const HalfPlane& h : planes) {
        n = clip(in, n, h, out);
        if (n == 0) return false;
        std::swap(in, out);
    }
    double x0 = in[0].x, x1 = in[0].x, y0 = in[0].y, y1 = in[0].y;
    for (int i = 1; i < n; ++i) {
        x0 = std::min(x0, in[i].x);
        x1 = std::max(x1, in[i].x);
        y0 = std::min(y0, in[i].y);
        y1 = std::max(y1, in[i].y);
    }
    // Never beyond the rectangle itself: the cut corners are rounded to floats.
    visible.x0 = std::max(rect.x0, static_cast<float>(x0));
    visible.x1 = std::min(rect.x1, static_cast<float>(x1));
    visible.y0 = std::max(rect.y0, static_cast<float>(y0));
    visible.y1 = std::min(rect.y1, static_cast<float>(y1));
    return true;
}

}  // namespace ostrel
