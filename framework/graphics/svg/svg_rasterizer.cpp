// The rasteriser's passes: a shape's edges placed on the target and clipped to it, scan conversion with fifteen
// subsample lines per row and exact horizontal coverage, painting with a colour or a gradient, and the final turn
// to straight alpha.
#include "framework/graphics/svg/svg_rasterizer.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>

namespace ostrel {

namespace {

constexpr double EDGE_UNIT = static_cast<double>(int64_t{1} << SVG_EDGE_SHIFT);
// The steepest slope an active edge keeps, in pixels per subsample line; steeper edges last less than a line.
constexpr double MAX_SLOPE = static_cast<double>(SVG_MAX_RASTER_COLUMNS) * 2.0;

unsigned div255(unsigned v) { return ((v + 1) * 257) >> 16; }

// A colour with its alpha scaled by the opacity factor u (0..256).
uint32_t apply_opacity(uint32_t c, unsigned u) { return (c & 0x00ffffffu) | (((c >> 24) * u >> 8) << 24); }

uint32_t mix(uint32_t c0, uint32_t c1, float u) {
    const unsigned iu = static_cast<unsigned>(std::clamp(u, 0.0f, 1.0f) * 256.0f);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const unsigned a = (c0 >> shift) & 0xff, b = (c1 >> shift) & 0xff;
        out |= ((a * (256 - iu) + b * iu) >> 8) << shift;
    }
    return out;
}

// A stop offset as a table entry; one that is not a number counts as 0.
int table_index(float offset) { return static_cast<int>((offset > 0.0f ? std::fmin(offset, 1.0f) : 0.0f) * 255.0f); }

// The pass's colour, or its gradient's transform and 256 colours from offset 0 to 1.
void cache_paint(SvgCachedPaint* cache, const SvgPaint& paint, float opacity) {
    const unsigned u = static_cast<unsigned>(std::clamp(opacity, 0.0f, 1.0f) * 256.0f);
    cache->kind = paint.kind;
    if (paint.kind == SVG_PAINT_COLOR) {
        cache->colors[0] = apply_opacity(paint.color, u);
        return;
    }
    if (paint.kind != SVG_PAINT_LINEAR_GRADIENT && paint.kind != SVG_PAINT_RADIAL_GRADIENT) return;
    const SvgGradient* g = paint.gradient;
    std::memcpy(cache->transform, g->transform, sizeof(cache->transform));
    uint32_t* colors = cache->colors;
    if (g->stopCount <= 0) {
        std::fill(colors, colors + SVG_GRADIENT_ENTRIES, 0u);
        return;
    }
    if (g->stopCount == 1) {
        std::fill(colors, colors + SVG_GRADIENT_ENTRIES, apply_opacity(g->stops[0].color, u));
        return;
    }
    int ia = table_index(g->stops[0].offset), ib = 0;
    std::fill(colors, colors + ia, apply_opacity(g->stops[0].color, u));
    for (int i = 0; i < g->stopCount - 1; ++i) {
        const uint32_t c0 = apply_opacity(g->stops[i].color, u);
        const uint32_t c1 = apply_opacity(g->stops[i + 1].color, u);
        ia = table_index(g->stops[i].offset);
        ib = table_index(g->stops[i + 1].offset);
        const int count = ib - ia;
        if (count <= 0) continue;
        const float du = 1.0f / static_cast<float>(count);
        float t = 0;
        for (int j = 0; j < count; ++j, t += du) colors[ia + j] = mix(c0, c1, t);
    }
    std::fill(colors + ib, colors + SVG_GRADIENT_ENTRIES, apply_opacity(g->stops[g->stopCount - 1].color, u));
}

// Source-over blending of a colour with coverage k into a premultiplied pixel.
void blend(unsigned char* d, uint32_t c, unsigned k) {
    const unsigned a = div255(k * (c >> 24)), ia = 255 - a;
    d[0] = static_cast<unsigned char>(div255((c & 0xff) * a) + div255(ia * d[0]));
    d[1] = static_cast<unsigned char>(div255(((c >> 8) & 0xff) * a) + div255(ia * d[1]));
    d[2] = static_cast<unsigned char>(div255(((c >> 16) & 0xff) * a) + div255(ia * d[2]));
    d[3] = static_cast<unsigned char>(a + div255(ia * d[3]));
}

// A pixel's summed coverage as 0..255.
unsigned coverage(uint16_t sum) { return (sum + (1u << (SVG_COVERAGE_SHIFT - 1))) >> SVG_COVERAGE_SHIFT; }

// A gradient position as a table entry; positions outside [0, 1] continue the end colours.
int gradient_entry(float position) {
    const float v = position * 255.0f;
    return v > 0.0f ? (v < 255.0f ? static_cast<int>(v) : 255) : 0;
}

// Paints the covered pixels x .. x + count - 1 of row y. Gradients are looked up at each pixel's top-left corner.
void paint_row(SvgRasterizer* r, int x, int y, int count, float tx, float ty, float scale,
               const SvgCachedPaint& cache) {
    unsigned char* d = r->bitmap + static_cast<size_t>(y) * static_cast<size_t>(r->stride) + static_cast<size_t>(x) * 4;
    const uint16_t* cover = r->scanline + x;
    if (cache.kind == SVG_PAINT_COLOR) {
        for (int i = 0; i < count; ++i, d += 4) {
            if (const unsigned k = coverage(cover[i])) blend(d, cache.colors[0], k);
        }
        return;
    }
    if (cache.kind != SVG_PAINT_LINEAR_GRADIENT && cache.kind != SVG_PAINT_RADIAL_GRADIENT) return;
    const float* t = cache.transform;
    const float step = 1.0f / scale;
    float fx = (static_cast<float>(x) - tx) / scale;
    const float fy = (static_cast<float>(y) - ty) / scale;
    for (int i = 0; i < count; ++i, d += 4, fx += step) {
        const unsigned k = coverage(cover[i]);
        if (!k) continue;
        const float gy = fx * t[1] + fy * t[3] + t[5];
        float position = gy;
        if (cache.kind == SVG_PAINT_RADIAL_GRADIENT) {
            const float gx = fx * t[0] + fy * t[2] + t[4];
            position = std::sqrt(gx * gx + gy * gy);
        }
        blend(d, cache.colors[gradient_entry(position)], k);
    }
}

// Adds one span (1/1024 pixel) of a subsample line to the coverage scanline.
void fill_span(uint16_t* scanline, int width, int x0, int x1, int* xmin, int* xmax) {
    constexpr int64_t full = SVG_COVERAGE_PER_SUBSAMPLE;
    int i = x0 >> SVG_FIX_SHIFT;
    int j = x1 >> SVG_FIX_SHIFT;
    *xmin = std::min(*xmin, i);
    *xmax = std::max(*xmax, j);
    if (i >= width || j < 0) return;
    if (i == j) {
        scanline[i] = static_cast<uint16_t>(scanline[i] + ((x1 - x0) * full >> SVG_FIX_SHIFT));
        return;
    }
    if (i >= 0) {
        scanline[i] = static_cast<uint16_t>(scanline[i] + ((SVG_FIX - (x0 & SVG_FIX_MASK)) * full >> SVG_FIX_SHIFT));
    } else {
        i = -1;
    }
    if (j < width) {
        scanline[j] = static_cast<uint16_t>(scanline[j] + ((x1 & SVG_FIX_MASK) * full >> SVG_FIX_SHIFT));
    } else {
        j = width;
    }
    for (++i; i < j; ++i) scanline[i] = static_cast<uint16_t>(scanline[i] + full);
}

int span_x(const SvgActiveEdge& e) {
    const int64_t x = e.x >> (SVG_EDGE_SHIFT - SVG_FIX_SHIFT);
    return static_cast<int>(std::clamp<int64_t>(x, -(int64_t{1} << 30), int64_t{1} << 30));
}

void accumulate_spans(SvgRasterizer* r, uint8_t fillRule, int* xmin, int* xmax) {
    const SvgActiveEdge* active = r->activeEdges;
    const int n = r->activeCount;
    if (fillRule == SVG_FILLRULE_NONZERO) {
        int x0 = 0, winding = 0;
        for (int i = 0; i < n; ++i) {
            if (winding == 0) {
                x0 = span_x(active[i]);
                winding += active[i].dir;
            } else {
                winding += active[i].dir;
                if (winding == 0) fill_span(r->scanline, r->width, x0, span_x(active[i]), xmin, xmax);
            }
        }
    } else if (fillRule == SVG_FILLRULE_EVENODD) {
        for (int i = 0; i + 1 < n; i += 2) {
            fill_span(r->scanline, r->width, span_x(active[i]), span_x(active[i + 1]), xmin, xmax);
        }
    }
}

// The edge's place on subsample line ys, with its slope per line.
SvgActiveEdge activate(const SvgRasterEdge& e, float ys) {
    const double slope = (static_cast<double>(e.x1) - e.x0) / (static_cast<double>(e.y1) - e.y0);
    return {std::llround((e.x0 + slope * (static_cast<double>(ys) - e.y0)) * EDGE_UNIT),
            std::llround(std::clamp(slope, -MAX_SLOPE, MAX_SLOPE) * EDGE_UNIT), e.y1, e.dir};
}

// Merges a[0, na) and b[0, nb), both sorted by x, into out; at equal x the edges of `a` come first.
void merge_edges(const SvgActiveEdge* a, int na, const SvgActiveEdge* b, int nb, SvgActiveEdge* out) {
    int i = 0, j = 0;
    while (i < na && j < nb) *out++ = b[j].x < a[i].x ? b[j++] : a[i++];
    while (i < na) *out++ = a[i++];
    while (j < nb) *out++ = b[j++];
}

// Sorts by x, keeping the order of equal x. Edges move past those they crossed since the last line, so a nearly
// sorted list costs little; when more moves than n log n would be needed the rest is merged in n log n.
// `scratch` holds n edges.
void sort_edges(SvgActiveEdge* edges, int n, SvgActiveEdge* scratch) {
    int64_t budget = static_cast<int64_t>(n) * std::bit_width(static_cast<unsigned>(n));
    for (int i = 1; i < n && budget >= 0; ++i) {
        const SvgActiveEdge e = edges[i];
        int j = i;
        for (; j > 0 && edges[j - 1].x > e.x && --budget >= 0; --j) edges[j] = edges[j - 1];
        edges[j] = e;
    }
    if (budget >= 0) return;
    SvgActiveEdge *from = edges, *to = scratch;
    for (int width = 1; width < n; width *= 2) {
        for (int lo = 0; lo < n; lo += 2 * width) {
            const int mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            merge_edges(from + lo, mid - lo, from + mid, hi - mid, to + lo);
        }
        std::swap(from, to);
    }
    if (from != edges) std::memcpy(static_cast<void*>(edges), from, sizeof(SvgActiveEdge) * static_cast<size_t>(n));
}

// Room for `needed` active edges and as many in the scratch array.
bool reserve_active_edges(SvgRasterizer* r, int needed) {
    return svg_raster_reserve(r->activeEdges, r->activeCapacity, r->activeCount, needed) &&
           svg_raster_reserve(r->activeScratch, r->activeScratchCapacity, 0, needed);
}

// Drops the edges that ended before ys and moves the others on by one line.
void step_active_edges(SvgRasterizer* r, float ys) {
    int kept = 0;
    for (int i = 0; i < r->activeCount; ++i) {
        SvgActiveEdge e = r->activeEdges[i];
        if (e.ey <= ys) continue;
        e.x += e.dx;
        r->activeEdges[kept++] = e;
    }
    r->activeCount = kept;
}

// Adds the edges that start by ys, each ahead of those with the same x and the later ones first; stops where
// memory runs short.
void activate_edges(SvgRasterizer* r, const SvgRasterEdge* edges, int n, int* next, float ys) {
    const int before = r->activeCount;
    for (; *next < n && edges[*next].y0 <= ys; ++*next) {
        if (edges[*next].y1 <= ys) continue;
        if (!reserve_active_edges(r, r->activeCount + 1)) break;
        r->activeEdges[r->activeCount++] = activate(edges[*next], ys);
    }
    const int added = r->activeCount - before;
    if (added == 0) return;
    SvgActiveEdge* fresh = r->activeEdges + before;
    std::reverse(fresh, fresh + added);
    sort_edges(fresh, added, r->activeScratch);
    merge_edges(fresh, added, r->activeEdges, before, r->activeScratch);
    std::swap(r->activeEdges, r->activeScratch);
    std::swap(r->activeCapacity, r->activeScratchCapacity);
}

// Rows that subsample lines can tell apart in floats: the ones below stay transparent.
int scan_rows(const SvgRasterizer* r) { return std::min(r->height, SVG_MAX_RASTER_ROWS); }

void scan_edges(SvgRasterizer* r, float tx, float ty, float scale, const SvgCachedPaint& cache, uint8_t fillRule) {
    const SvgRasterEdge* edges = r->edges;
    const int n = r->edgeCount;
    r->activeCount = 0;
    if (n == 0) return;
    int next = 0;
    const int first = std::max(0, static_cast<int>(edges[0].y0) / SVG_SUBSAMPLES);
    for (int y = first; y < scan_rows(r) && (r->activeCount > 0 || next < n); ++y) {
        int xmin = r->width, xmax = 0;
        for (int s = 0; s < SVG_SUBSAMPLES; ++s) {
            const float ys = static_cast<float>(y * SVG_SUBSAMPLES + s) + 0.5f;
            step_active_edges(r, ys);
            sort_edges(r->activeEdges, r->activeCount, r->activeScratch);
            activate_edges(r, edges, n, &next, ys);
            accumulate_spans(r, fillRule, &xmin, &xmax);
        }
        xmin = std::max(xmin, 0);
        xmax = std::min(xmax, r->width - 1);
        if (xmin <= xmax) {
            paint_row(r, xmin, y, xmax - xmin + 1, tx, ty, scale, cache);
            std::memset(r->scanline + xmin, 0, sizeof(uint16_t) * static_cast<size_t>(xmax - xmin + 1));
        }
    }
}

// Replaces infinities by the largest float, so that clipping can interpolate.
double finite(double v) { return std::clamp(v, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)); }

// Stores the part of an edge between x limits xl and xr as up to three edges: what lies left or right of them
// becomes a vertical edge on the limit, which covers the target the same way.
int clip_edge_x(SvgRasterEdge* out, double x0, double y0, double x1, double y1, int32_t dir, double xl, double xr) {
    double cuts[4] = {0.0, 0.0, 0.0, 1.0};
    int count = 1;
    for (const double limit : {xl, xr}) {
        const double t = (limit - x0) / (x1 - x0);
        if (t > 0.0 && t < 1.0) cuts[count++] = t;
    }
    cuts[count] = 1.0;
    if (count == 3 && cuts[2] < cuts[1]) std::swap(cuts[1], cuts[2]);
    int pieces = 0;
    for (int i = 0; i < count; ++i) {
        const double ta = cuts[i], tb = cuts[i + 1];
        const float ya = static_cast<float>(y0 + (y1 - y0) * ta);
        const float yb = static_cast<float>(tb == 1.0 ? y1 : y0 + (y1 - y0) * tb);
        if (!(ya < yb)) continue;
        const double xa = ta == 0.0 ? x0 : x0 + (x1 - x0) * ta;
        const double xb = tb == 1.0 ? x1 : x0 + (x1 - x0) * tb;
        out[pieces++] = {static_cast<float>(std::clamp(xa, xl, xr)), ya, static_cast<float>(std::clamp(xb, xl, xr)), yb,
                         dir};
    }
    return pieces;
}

// Moves the edges onto the target (x by tx, y by ty, then in subsample lines) and clips them to it with a margin,
// so fixed point never overflows; edges that are not numbers are dropped.
void place_edges(SvgRasterizer* r, float tx, float ty) {
    const double ylo = 0.0, yhi = static_cast<double>(scan_rows(r)) * SVG_SUBSAMPLES;
    const double xl = -1.0, xr = static_cast<double>(std::min(r->width, SVG_MAX_RASTER_COLUMNS)) + 1.0;
    const int n = r->edgeCount;
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        const SvgRasterEdge e = r->edges[i];
        double x0 = finite(static_cast<double>(e.x0) + tx), x1 = finite(static_cast<double>(e.x1) + tx);
        double y0 = finite((static_cast<double>(e.y0) + ty) * SVG_SUBSAMPLES);
        double y1 = finite((static_cast<double>(e.y1) + ty) * SVG_SUBSAMPLES);
        if (std::isnan(x0) || std::isnan(x1) || std::isnan(y0) || std::isnan(y1) || !(y0 < y1)) continue;
        if (y1 <= ylo || y0 >= yhi) continue;
        const double slope = (x1 - x0) / (y1 - y0);
        if (y0 < ylo) {
            x0 += slope * (ylo - y0);
            y0 = ylo;
        }
        if (y1 > yhi) {
            x1 -= slope * (y1 - yhi);
            y1 = yhi;
        }
        SvgRasterEdge pieces[3];
        const int count = x0 >= xl && x0 <= xr && x1 >= xl && x1 <= xr
                              ? (pieces[0] = {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                                              static_cast<float>(y1), e.dir},
                                 1)
                              : clip_edge_x(pieces, x0, y0, x1, y1, e.dir, xl, xr);
        for (int k = 0; k < count; ++k) {
            if (kept <= i) {
                r->edges[kept++] = pieces[k];
            } else if (svg_raster_reserve(r->edges, r->edgeCapacity, r->edgeCount, r->edgeCount + 1)) {
                r->edges[r->edgeCount++] = pieces[k];  // past the unread edges; moved down below
            }
        }
    }
    const int extra = r->edgeCount - n;
    if (extra > 0) std::memmove(r->edges + kept, r->edges + n, sizeof(SvgRasterEdge) * static_cast<size_t>(extra));
    r->edgeCount = kept + std::max(extra, 0);
}

// The target in flattening coordinates, widened by what a stroke's outline reaches beyond its path: half the
// width times the miter limit, or the half diagonal of a square cap.
void set_cull_bounds(SvgRasterizer* r, const SvgShape* shape, bool stroke, float tx, float ty, float scale) {
    const float reach = 1.0f + (stroke ? shape->strokeWidth * scale * 0.5f * std::fmax(shape->miterLimit, 1.5f) : 0.0f);
    float* b = r->cullBounds;
    b[0] = -tx - reach;
    b[1] = -ty - reach;
    b[2] = static_cast<float>(r->width) - tx + reach;
    b[3] = static_cast<float>(r->height) - ty + reach;
}

// One fill or stroke of a shape: edges, their order, the paint, the scan.
void draw_pass(SvgRasterizer* r, const SvgShape* shape, bool stroke, float tx, float ty, float scale) {
    r->edgeCount = 0;
    set_cull_bounds(r, shape, stroke, tx, ty, scale);
    if (stroke) {
        svg_raster_flatten_stroke(r, shape, scale);
    } else {
        svg_raster_flatten_fill(r, shape, scale);
    }
    place_edges(r, tx, ty);
    std::sort(r->edges, r->edges + r->edgeCount,
              [](const SvgRasterEdge& a, const SvgRasterEdge& b) { return a.y0 < b.y0; });
    SvgCachedPaint cache;
    cache_paint(&cache, stroke ? shape->stroke : shape->fill, shape->opacity);
    scan_edges(r, tx, ty, scale, cache, stroke ? uint8_t{SVG_FILLRULE_NONZERO} : shape->fillRule);
}

// Premultiplied to straight alpha; then every transparent pixel takes the mean colour of its coloured neighbours,
// so that filtering the image later does not pull in black.
void finish_pixels(SvgRasterizer* r) {
    const int w = r->width, h = r->height;
    for (int y = 0; y < h; ++y) {
        unsigned char* row = r->bitmap + static_cast<size_t>(y) * static_cast<size_t>(r->stride);
        for (int x = 0; x < w; ++x) {
            unsigned char* p = row + x * 4;
            const unsigned a = p[3];
            if (a == 0) continue;
            for (int c = 0; c < 3; ++c) p[c] = static_cast<unsigned char>(std::min(255u, p[c] * 255u / a));
        }
    }
    for (int y = 0; y < h; ++y) {
        unsigned char* row = r->bitmap + static_cast<size_t>(y) * static_cast<size_t>(r->stride);
        for (int x = 0; x < w; ++x) {
            unsigned char* p = row + x * 4;
            if (p[3] != 0) continue;
            unsigned sum[3] = {0, 0, 0}, n = 0;
            auto take = [&](const unsigned char* q) {
                if (q[3] == 0) return;
                for (int c = 0; c < 3; ++c) sum[c] += q[c];
                ++n;
            };
            if (x > 0) take(p - 4);
            if (x < w - 1) take(p + 4);
            if (y > 0) take(p - r->stride);
            if (y < h - 1) take(p + r->stride);
            if (n == 0) continue;
            for (int c = 0; c < 3; ++c) p[c] = static_cast<unsigned char>(sum[c] / n);
        }
    }
}

}  // namespace

SvgRasterizer* nsvgCreateRasterizer() {
    SvgRasterizer* r = new (std::nothrow) SvgRasterizer();
    if (!r) return nullptr;
    r->tessellationTolerance = SVG_TESSELLATION_TOLERANCE;
    r->distanceTolerance = SVG_DISTANCE_TOLERANCE;
    return r;
}

void nsvgDeleteRasterizer(SvgRasterizer* r) {
    if (!r) return;
    delete[] r->edges;
    delete[] r->activeEdges;
    delete[] r->activeScratch;
    delete[] r->points;
    delete[] r->secondPoints;
    delete[] r->scanline;
    delete r;
}

void nsvgRasterize(SvgRasterizer* r, const SvgImage* image, float tx, float ty, float scale, unsigned char* dst, int w,
                   int h, int stride) {
    if (!r || !image || !dst || w <= 0 || h <= 0) return;
    if (w > r->scanlineCapacity) {
        uint16_t* scanline = new (std::nothrow) uint16_t[static_cast<size_t>(w)]();
        if (!scanline) return;
        delete[] r->scanline;
        r->scanline = scanline;
        r->scanlineCapacity = w;
    }
    r->bitmap = dst;
    r->width = w;
    r->height = h;
    r->stride = stride;
    for (int y = 0; y < h; ++y) std::memset(dst + static_cast<size_t>(y) * static_cast<size_t>(stride), 0, w * 4ul);
    for (const SvgShape* shape = image->shapes; shape; shape = shape->next) {
        if (!(shape->flags & SVG_FLAGS_VISIBLE)) continue;
        for (int field = 0; field < 3; ++field) {
            const int what = (shape->paintOrder >> (field * 2)) & 3;
            if (what == SVG_PAINT_FILL && shape->fill.kind != SVG_PAINT_NONE) {
                draw_pass(r, shape, false, tx, ty, scale);
            } else if (what == SVG_PAINT_STROKE && shape->stroke.kind != SVG_PAINT_NONE &&
                       shape->strokeWidth * scale > SVG_STROKE_THRESHOLD) {
                draw_pass(r, shape, true, tx, ty, scale);
            }
        }
    }
    finish_pixels(r);
    r->bitmap = nullptr;
    r->width = r->height = r->stride = 0;
}

}  // namespace ostrel
