// Shape recording into the recording graphics object (vertices per second, allocations per shape) and the
// model-matrix stack beside the same glm calls.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "tests/support/allocation_counter.h"
#include "tests/support/recording_graphics.h"

namespace {

using kelvane_test::RecordingGraphics;

// A full graphics object (reserved lists) warmed up by the drawing. The renderer drops its shapes, as a flush
// does, after every `state.range(0)` shapes: that cost (freeing the copies) is counted too.
template <typename Draw>
void run_recording(benchmark::State& state, int vertices_per_call, Draw draw) {
    RecordingGraphics g(1920, 1080, RecordingGraphics::Lists::reserved);
    g.renderer.shapes.reserve(8192);
    for (int i = 0; i < 64; ++i) draw(g, i);
    g.renderer.clear();
    int64_t calls = 0;
    int64_t shapes = 0;
    int64_t allocations = 0;
    for (auto _ : state) {
        kelvane_test::AllocationScope scope;
        draw(g, static_cast<int>(calls & 1023));
        allocations += scope.count();
        ++calls;
        if (g.renderer.shapes.size() >= static_cast<size_t>(state.range(0))) {
            shapes += static_cast<int64_t>(g.renderer.shapes.size());
            g.renderer.clear();
        }
    }
    shapes += static_cast<int64_t>(g.renderer.shapes.size());
    state.SetItemsProcessed(calls * vertices_per_call);
    state.counters["vertices/s"] =
        benchmark::Counter(static_cast<double>(calls * vertices_per_call), benchmark::Counter::kIsRate);
    state.counters["allocs/shape"] = shapes > 0 ? static_cast<double>(allocations) / static_cast<double>(shapes) : 0;
}

// Filled and stroked: 4 fill and 4 stroke vertices.
void BM_RecordRect(benchmark::State& state) {
    run_recording(state, 8, [](RecordingGraphics& g, int i) { g.rect(i, i * 0.5f, 20, 10); });
}
BENCHMARK(BM_RecordRect)->Arg(2)->Arg(512);

// Filled and stroked at detail 36: a fan and an outline of 36 vertices each.
void BM_RecordEllipse36(benchmark::State& state) {
    run_recording(state, 72, [](RecordingGraphics& g, int i) { g.ellipse(i, i * 0.5f, 20, 10); });
}
BENCHMARK(BM_RecordEllipse36)->Arg(2)->Arg(512);

// 100 vertices given, each recorded for the fill and the stroke.
void BM_RecordPolygon100(benchmark::State& state) {
    run_recording(state, 100, [](RecordingGraphics& g, int i) {
        g.beginShape();
        for (int k = 0; k < 100; ++k) g.vertex(i + k, k * 0.5f);
        g.endShape(true);
    });
}
BENCHMARK(BM_RecordPolygon100)->Arg(2)->Arg(512);

// 1,000 vertices given; a line strip records only its stroke.
void BM_RecordLineStrip1000(benchmark::State& state) {
    run_recording(state, 1000, [](RecordingGraphics& g, int i) {
        g.beginShape(ostrel::LINE_STRIP);
        for (int k = 0; k < 1000; ++k) g.vertex(i + k, k * 0.5f);
        g.endShape();
    });
}
BENCHMARK(BM_RecordLineStrip1000)->Arg(2)->Arg(512);

void BM_MatrixSequence(benchmark::State& state) {
    RecordingGraphics g(1920, 1080);
    float a = 0.0f;
    for (auto _ : state) {
        g.pushMatrix();
        g.translate(10.0f, 20.0f, 0.0f);
        g.rotate(a);
        benchmark::DoNotOptimize(g.model_matrix);
        g.popMatrix();
        a += 0.001f;
    }
}
BENCHMARK(BM_MatrixSequence);

void BM_MatrixSequenceBareGlm(benchmark::State& state) {
    glm::mat4 model(1.0f);
    std::vector<glm::mat4> stack;
    float a = 0.0f;
    for (auto _ : state) {
        stack.push_back(model);
        model = glm::translate(model, glm::vec3(10.0f, 20.0f, 0.0f));
        model = glm::rotate(model, a, glm::vec3(0.0f, 0.0f, 1.0f));
        benchmark::DoNotOptimize(model);
        model = stack.back();
        stack.pop_back();
        a += 0.001f;
    }
}
BENCHMARK(BM_MatrixSequenceBareGlm);

}  // namespace
