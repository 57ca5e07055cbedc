// Retained polygons drawn every frame: immediate (tessellated on every draw) and buffered (tessellated once per
// change, then one record pointing at the buffer), static and animated, beside the GLU tessellator on the same
// contours. Counters: tessellator runs per frame. The OpenGL variant draws the same shapes through the OpenGL 3.3
// graphics on an X display (Xvfb's Mesa), buffered shapes in the renderer's real vertex buffers; its CPU time is
// the main thread's (submission, flush and the wait in glFinish), its real time the whole frame.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <random>
#include <vector>

#include "framework/graphics/opengl/opengl_window.h"
#include "framework/graphics/opengl/pgraphics_opengl_3.h"
#include "framework/graphics/pshape.h"
#include "framework/platform/backend.h"
#include "framework/runtime/settings.h"
#include "tests/support/glu_tessellator.h"
#include "tests/support/recording_graphics.h"

namespace {

using namespace ostrel;

// n concave stars of 20 to 200 vertices, the same every run.
std::vector<std::vector<glm::vec2>> contours(int n) {
    std::mt19937 rng(28);
    std::uniform_int_distribution<int> count(10, 100);
    std::vector<std::vector<glm::vec2>> out;
    for (int s = 0; s < n; s++) {
        const int points = 2 * count(rng);
        out.emplace_back();
        for (int i = 0; i < points; i++) {
            const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(points);
            const float r = i % 2 == 0 ? 40.0f : 25.0f;
            out.back().emplace_back(r * std::cos(angle), r * std::sin(angle));
        }
    }
    return out;
}

std::vector<std::unique_ptr<PShape>> shapes(int n, bool buffered) {
    std::vector<std::unique_ptr<PShape>> out;
    for (const auto& contour : contours(n)) {
        auto s = std::make_unique<PShape>();
        s->beginShape(POLYGON);
        for (glm::vec2 p : contour) s->vertex(p.x, p.y);
        s->endShape(true);
        s->set_buffered(buffered);
        out.push_back(std::move(s));
    }
    return out;
}

// What the renderer's buffer would keep on the CPU side: the triangles.
struct CopyBuffer {
    std::vector<Vertex> triangles;
};

VertexBuffer* copy_fill(VertexBuffer* buffer, const std::vector<Vertex>& triangles, bool) {
    auto* b = buffer ? reinterpret_cast<CopyBuffer*>(buffer) : new CopyBuffer();
    b->triangles = triangles;
    return reinterpret_cast<VertexBuffer*>(b);
}

void copy_destroy(VertexBuffer* buffer) { delete reinterpret_cast<CopyBuffer*>(buffer); }

class BufferingGraphics : public kelvane_test::RecordingGraphics {
public:
    BufferingGraphics() : RecordingGraphics(1024, 768) {}
    bool is_opengl() override { return true; }
};

// range(0): shapes; range(1): 1 buffered; range(2): 1 animated (every shape moves every frame).
void BM_RetainedPolygons(benchmark::State& state) {
    shape_buffer_ops = {copy_fill, copy_destroy};
    BufferingGraphics graphics;
    auto list = shapes(static_cast<int>(state.range(0)), state.range(1) != 0);
    const bool animated = state.range(2) != 0;
    for (auto& s : list) s->draw(&graphics);  // the buffered shapes fill their buffers once
    graphics.renderer.clear();
    const uint64_t before = PShape::tessellator_calls;
    for (auto _ : state) {
        for (auto& s : list) {
            if (animated) s->rotate(0.01f);
            s->draw(&graphics);
        }
        graphics.renderer.clear();
    }
    state.counters["tess_per_frame"] = benchmark::Counter(static_cast<double>(PShape::tessellator_calls - before) /
                                                          static_cast<double>(state.iterations()));
    list.clear();
    shape_buffer_ops = {};
}
BENCHMARK(BM_RetainedPolygons)
    ->ArgNames({"shapes", "buffered", "animated"})
    ->ArgsProduct({{1000, 10000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// A 1024 x 768 offscreen OpenGL graphics on the X display, made once; null without a display.
PGraphicsOpenGL_3* opengl_graphics() {
    static PGraphicsOpenGL_3* graphics = []() -> PGraphicsOpenGL_3* {
        print_console_info_during_initialization = false;
        config.antialiasing(1);
        if (!backend::platform_init({.video = true})) return nullptr;
        OpenGLGraphicsInfo info;
        info.width = 1024;
        info.height = 768;
        SDL_Window* window = nullptr;
        SDL_GLContext context = nullptr;
        if (!SUBSYSTEM_GRAPHICS_OPENGL::init(&window, &context, info)) return nullptr;
        auto* g = new PGraphicsOpenGL_3(true);
        g->init(nullptr, 1024, 768, false);
        return g;
    }();
    return graphics;
}

// range(0): shapes; range(1): 1 buffered; range(2): 1 animated. Shapes are spread over the surface.
void BM_RetainedPolygonsOpenGL(benchmark::State& state) {
    PGraphicsOpenGL_3* g = opengl_graphics();
    // Through SDL: the GL headers would clash with GLU's, which the comparison below needs.
    static const auto finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    if (g == nullptr || finish == nullptr) {
        state.SkipWithError("no OpenGL 3.3 graphics on this display");
        return;
    }
    auto list = shapes(static_cast<int>(state.range(0)), state.range(1) != 0);
    const bool animated = state.range(2) != 0;
    std::vector<glm::mat4> places;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> x(0.0f, 1024.0f), y(0.0f, 768.0f);
    for (size_t i = 0; i < list.size(); ++i) places.push_back(glm::translate(glm::mat4(1.0f), {x(rng), y(rng), 0.0f}));
    const auto frame = [&] {
        g->beginDraw();
        g->background(0.0f);
        for (size_t i = 0; i < list.size(); ++i) {
            if (animated) list[i]->rotate(0.01f);
            list[i]->draw(g, g->model_matrix * places[i]);
        }
        g->endDraw();
        finish();
    };
    frame();  // the buffered shapes fill their buffers once
    const uint64_t before = PShape::tessellator_calls;
    for (auto _ : state) frame();
    state.counters["tess_per_frame"] = benchmark::Counter(static_cast<double>(PShape::tessellator_calls - before) /
                                                          static_cast<double>(state.iterations()));
    list.clear();
}
BENCHMARK(BM_RetainedPolygonsOpenGL)
    ->ArgNames({"shapes", "buffered", "animated"})
    ->ArgsProduct({{1000, 10000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_GluSameContours(benchmark::State& state) {
    const auto list = contours(static_cast<int>(state.range(0)));
    GluTessellator glu;
    for (auto _ : state) {
        for (const auto& contour : list) benchmark::DoNotOptimize(glu.tessellate(contour).data());
    }
}
BENCHMARK(BM_GluSameContours)->ArgNames({"shapes"})->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
