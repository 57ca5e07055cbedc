// Shape processing by render mode: processed vertices per second for 10,000 stroke segments in each stroke
// mode and 10,000 points in each point mode, with the allocations a flush makes beyond the output shapes'
// vertex lists; mode 80 beside cairo stroking the same paths into an A8 surface; a global drawing function
// beside the member call it forwards to.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <vector>

#include "framework/graphics/drawing_functions.h"
#include "framework/graphics/shape_processor.h"
#include "framework/runtime/settings.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/recording_graphics.h"

namespace {

using namespace ostrel;
using kelvane_test::RecordingGraphics;

constexpr int PATHS = 100;
constexpr int SEGMENTS_PER_PATH = 100;  // 10,000 segments
constexpr int POINT_SHAPES = 100;
constexpr int POINTS_PER_SHAPE = 100;  // 10,000 points
constexpr float STROKE_WEIGHT = 4.0f;

// Zigzag polylines across a 1024 × 768 surface, in pixels.
std::vector<glm::vec2> path_points(int path) {
    std::vector<glm::vec2> points;
    for (int i = 0; i <= SEGMENTS_PER_PATH; i++) {
        points.emplace_back(12.0f + 10.0f * static_cast<float>(i),
                            20.0f + 7.0f * static_cast<float>(path) + 6.0f * static_cast<float>(i % 2));
    }
    return points;
}

std::vector<UShape> stroke_shapes() {
    std::vector<UShape> shapes;
    for (int p = 0; p < PATHS; p++) {
        UShape shape;
        shape.mode = LINE_STRIP;
        shape.stroke.stroke_weight = STROKE_WEIGHT;
        for (const glm::vec2& q : path_points(p)) {
            Vertex v;
            v.position = glm::vec4(q, 0.0f, 1.0f);
            shape.vertices.push_back(v);
        }
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

std::vector<UShape> point_shapes() {
    std::vector<UShape> shapes;
    for (int s = 0; s < POINT_SHAPES; s++) {
        UShape shape;
        shape.mode = POINTS;
        shape.stroke.point_size = 3.0f;
        for (int i = 0; i < POINTS_PER_SHAPE; i++) {
            Vertex v;
            v.position = glm::vec4(10.0f * static_cast<float>(i), 7.0f * static_cast<float>(s), 0.0f, 1.0f);
            shape.vertices.push_back(v);
        }
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

// A 1024 × 768 graphics whose camera maps world units to pixels, as the sketch's 2D drawing does.
struct Scene {
    RecordingGraphics graphics{1024, 768};
    ShapeProcessor processor;
    Scene() {
        graphics.ortho();
        processor.graphics = &graphics;
    }
};

// One flush of copies of `input` per iteration; the copying is not timed.
void run_flushes(benchmark::State& state, const std::vector<UShape>& input, Scene& scene) {
    std::vector<UShape> submitted;
    std::vector<UShape> out;
    int64_t vertices = 0;
    int64_t allocations = 0;
    int64_t output_shapes = 0;
    int64_t flushes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        submitted = input;
        out.clear();
        state.ResumeTiming();
        {
            kelvane_test::AllocationScope scope;
            scene.processor.process_shapes_submission_order(submitted, out);
            if (flushes > 0) allocations += scope.count();  // the first flush warms the lists up
        }
        state.PauseTiming();
        for (const UShape& s : out) vertices += static_cast<int64_t>(s.vertices.size());
        if (flushes > 0) output_shapes += static_cast<int64_t>(out.size());
        ++flushes;
        submitted.clear();
        state.ResumeTiming();
    }
    state.counters["vertices/s"] = benchmark::Counter(static_cast<double>(vertices), benchmark::Counter::kIsRate);
    // Output shapes whose vertex list the conversion replaces allocate one list each; anything beyond is scratch.
    const double per_flush = flushes > 1 ? static_cast<double>(allocations) / static_cast<double>(flushes - 1) : 0;
    state.counters["allocs/flush"] = per_flush;
    state.counters["shapes/flush"] =
        flushes > 1 ? static_cast<double>(output_shapes) / static_cast<double>(flushes - 1) : 0;
}

void BM_StrokeMode(benchmark::State& state) {
    Scene scene;
    scene.graphics.stroke_render_mode = static_cast<int>(state.range(0));
    run_flushes(state, stroke_shapes(), scene);
    state.counters["segments/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * PATHS * SEGMENTS_PER_PATH, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StrokeMode)->DenseRange(80, 85)->Unit(benchmark::kMicrosecond);

void BM_PointMode(benchmark::State& state) {
    Scene scene;
    scene.graphics.point_render_mode = static_cast<int>(state.range(0));
    run_flushes(state, point_shapes(), scene);
}
BENCHMARK(BM_PointMode)->DenseRange(96, 99)->Unit(benchmark::kMicrosecond);

// The same 100 paths stroked by cairo (bevel joins, butt caps, width 4) into an A8 surface.
void BM_CairoStrokeA8(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1024, 768);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_width(cr, STROKE_WEIGHT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    std::vector<std::vector<glm::vec2>> paths;
    for (int p = 0; p < PATHS; p++) paths.push_back(path_points(p));
    for (auto _ : state) {
        for (const std::vector<glm::vec2>& path : paths) {
            cairo_move_to(cr, path[0].x, path[0].y);
            for (size_t i = 1; i < path.size(); i++) cairo_line_to(cr, path[i].x, path[i].y);
            cairo_stroke(cr);
        }
    }
    cairo_surface_flush(surface);
    state.counters["segments/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * PATHS * SEGMENTS_PER_PATH, benchmark::Counter::kIsRate);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoStrokeA8)->Unit(benchmark::kMicrosecond);

// --- a global function beside the member call ---

void BM_StrokeWeightGlobal(benchmark::State& state) {
    RecordingGraphics graphics(64, 64);
    ostrel::g = &graphics;
    float w = 1.0f;
    for (auto _ : state) {
        strokeWeight(w);
        w = w < 8.0f ? w + 0.5f : 1.0f;
    }
    benchmark::DoNotOptimize(graphics.stroke_state.stroke_weight);
    ostrel::g = nullptr;
}
BENCHMARK(BM_StrokeWeightGlobal);

void BM_StrokeWeightMember(benchmark::State& state) {
    RecordingGraphics graphics(64, 64);
    ostrel::g = &graphics;
    float w = 1.0f;
    for (auto _ : state) {
        PGraphics* target = ostrel::g;
        benchmark::DoNotOptimize(target);
        target->strokeWeight(w);
        w = w < 8.0f ? w + 0.5f : 1.0f;
    }
    benchmark::DoNotOptimize(graphics.stroke_state.stroke_weight);
    ostrel::g = nullptr;
}
BENCHMARK(BM_StrokeWeightMember);

void BM_FillGlobal(benchmark::State& state) {
    RecordingGraphics graphics(64, 64);
    ostrel::g = &graphics;
    float c = 0.0f;
    for (auto _ : state) {
        fill(c, 128.0f, 255.0f);
        c = c < 255.0f ? c + 1.0f : 0.0f;
    }
    benchmark::DoNotOptimize(graphics.color_fill);
    ostrel::g = nullptr;
}
BENCHMARK(BM_FillGlobal);

void BM_FillMember(benchmark::State& state) {
    RecordingGraphics graphics(64, 64);
    ostrel::g = &graphics;
    float c = 0.0f;
    for (auto _ : state) {
        PGraphics* target = ostrel::g;
        benchmark::DoNotOptimize(target);
        target->fill(c, 128.0f, 255.0f);
        c = c < 255.0f ? c + 1.0f : 0.0f;
    }
    benchmark::DoNotOptimize(graphics.color_fill);
    ostrel::g = nullptr;
}
BENCHMARK(BM_FillMember);

}  // namespace
