// Polygon tessellation beside the GLU tessellator on the same contours, and stroke outlining beside cairo
// stroking the same path into an A8 surface (cairo also rasterises: the goal is to take no longer).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <memory>
#include <vector>

#include "framework/graphics/pgraphics.h"
#include "framework/graphics/stroke_outliner.h"
#include "tests/support/glu_tessellator.h"

namespace {

using namespace ostrel;

// A concave star of n vertices.
std::vector<glm::vec2> star_contour(int n) {
    // Even vertices lie at radius 200 and odd ones at 120 around (256, 256), so n = 10 gives five
    // tips and five notches. An even n keeps the alternation across the closing edge; an odd n
    // would put two tips side by side there.
    std::vector<glm::vec2> points;
    for (int i = 0; i < n; i++) {
        const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
        const float r = i % 2 == 0 ? 200.0f : 120.0f;
        points.emplace_back(256.0f + r * std::cos(angle), 256.0f + r * std::sin(angle));
    }
    return points;
}

// The vertices are built once before the loop, so only triangulate_good is timed. One item is one
// whole polygon, not one vertex, here and in the GLU run.
void BM_TessellatePolygon(benchmark::State& state) {
    std::vector<Vertex> polygon;
    for (glm::vec2 p : star_contour(static_cast<int>(state.range(0)))) {
        Vertex v;
        v.position = glm::vec4(p, 0.0f, 1.0f);
        polygon.push_back(v);
    }
    for (auto _ : state) benchmark::DoNotOptimize(PGraphics::triangulate_good(polygon));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TessellatePolygon)->Arg(10)->Arg(100)->Arg(1000);

// Takes its contour from the same star_contour as the run above and is registered with the same
// sizes, so rows of equal argument compare directly. The tessellator object is made once and
// reused, which keeps its construction out of the timing.
void BM_GluTessellatePolygon(benchmark::State& state) {
    const std::vector<glm::vec2> contour = star_contour(static_cast<int>(state.range(0)));
    GluTessellator glu;
    for (auto _ : state) benchmark::DoNotOptimize(glu.tessellate(contour).data());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GluTessellatePolygon)->Arg(10)->Arg(100)->Arg(1000);

// A wavy open polyline of n points across a 512 × 512 surface.
std::vector<glm::vec2> wave(int n) {
    // t runs from 0 to 1 inclusive, so n must be at least 2 or the division is by zero. x goes
    // from 16 to 496 and y stays within 76 to 436, about four periods of the sine. More points cut
    // the same curve into shorter segments; they do not lengthen it.
    std::vector<glm::vec2> points;
    for (int i = 0; i < n; i++) {
        const float t = static_cast<float>(i) / static_cast<float>(n - 1);
        points.emplace_back(16.0f + 480.0f * t, 256.0f + 180.0f * std::sin(t * 25.0f));
    }
    return points;
}

StrokeState stroke_of(int join, int cap) {
    StrokeState stroke;
    // Must equal the line width set in cairo_bench, or the two sides would stroke different
    // shapes.
    stroke.stroke_weight = 6.0f;
    stroke.stroke_join = join;
    stroke.stroke_cap = cap;
    return stroke;
}

void outline_bench(benchmark::State& state, int join, int cap) {
    const std::vector<glm::vec2> points = wave(static_cast<int>(state.range(0)));
    const StrokeState stroke = stroke_of(join, cap);
    std::vector<glm::vec2> triangles;
    for (auto _ : state) {
        // clear keeps the vector's capacity, so once the first pass has grown it, later passes
        // write into the same storage.
        triangles.clear();
        outline_polyline(points, false, stroke, triangles);
        benchmark::DoNotOptimize(triangles.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// The surface, context and stroke settings are made once outside the loop; each iteration builds
// the path and strokes it.
void cairo_bench(benchmark::State& state, cairo_line_join_t join, cairo_line_cap_t cap) {
    const std::vector<glm::vec2> points = wave(static_cast<int>(state.range(0)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 512, 512);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_width(cr, 6.0);
    cairo_set_line_join(cr, join);
    cairo_set_line_cap(cr, cap);
    for (auto _ : state) {
        // cairo_stroke empties the current path, so it has to be built again in every iteration,
        // and that time is counted too.
        cairo_move_to(cr, points[0].x, points[0].y);
        for (size_t i = 1; i < points.size(); i++) cairo_line_to(cr, points[i].x, points[i].y);
        cairo_stroke(cr);
    }
    // Cairo asks for a flush before the pixels are read directly. It comes after the loop and is
    // not timed.
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    // The context holds its own reference to the surface, so both have to be released.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.SetItemsProcessed(state.iterations());
}

// The FLAT cap is paired with cairo's BUTT and ROUND with its ROUND. Each of the fast joins is
// measured against the same cairo run as its plain counterpart.
void BM_OutlineBevelFast(benchmark::State& s) { outline_bench(s, BEVEL_FAST, FLAT); }
void BM_OutlineBevel(benchmark::State& s) { outline_bench(s, BEVEL, FLAT); }
void BM_OutlineMiter(benchmark::State& s) { outline_bench(s, MITER, FLAT); }
void BM_OutlineMiterFast(benchmark::State& s) { outline_bench(s, MITER_FAST, FLAT); }
void BM_OutlineRoundJoinRoundCap(benchmark::State& s) { outline_bench(s, ROUND, ROUND); }
void BM_CairoStrokeBevel(benchmark::State& s) { cairo_bench(s, CAIRO_LINE_JOIN_BEVEL, CAIRO_LINE_CAP_BUTT); }
void BM_CairoStrokeMiter(benchmark::State& s) { cairo_bench(s, CAIRO_LINE_JOIN_MITER, CAIRO_LINE_CAP_BUTT); }
void BM_CairoStrokeRound(benchmark::State& s) { cairo_bench(s, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_CAP_ROUND); }
// Registration order is the order of the report: each cairo row follows the outliner rows it is
// compared with.
BENCHMARK(BM_OutlineBevelFast)->Arg(100)->Arg(1000);
BENCHMARK(BM_OutlineBevel)->Arg(100)->Arg(1000);
BENCHMARK(BM_CairoStrokeBevel)->Arg(100)->Arg(1000);
BENCHMARK(BM_OutlineMiter)->Arg(100)->Arg(1000);
BENCHMARK(BM_OutlineMiterFast)->Arg(100)->Arg(1000);
BENCHMARK(BM_CairoStrokeMiter)->Arg(100)->Arg(1000);
BENCHMARK(BM_OutlineRoundJoinRoundCap)->Arg(100)->Arg(1000);
BENCHMARK(BM_CairoStrokeRound)->Arg(100)->Arg(1000);

}  // namespace
