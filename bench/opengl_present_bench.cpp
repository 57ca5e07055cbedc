// Presentation and read-back of the OpenGL 3.3 graphics at 1920 x 1080, run under an X server (xvfb-run with a
// 1920x1080 screen), each beside plain code doing the same work:
// - a frame of clear, resolve, blit into the window and swap, with 4 samples and without, against the plain
//   SDL3 program bench_raw_sdl_present (a counter "raw_ms_per_frame" holds its figure);
// - a blocking read of the colour buffer with a row flip, against glReadPixels of the same framebuffer plus the
//   same flip;
// - the ring read's cost per frame.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_state_cache.h"
#include "framework/graphics/opengl/opengl_window.h"
#include "framework/graphics/opengl/pgraphics_opengl_3.h"
#include "framework/graphics/opengl/pixel_readback.h"
#include "framework/runtime/settings.h"
#include "gl_bench_window.h"

namespace {

using namespace ostrel;

constexpr int width = 1920;
constexpr int height = 1080;

// One window and context for the whole run.
struct Context : bench::GlBenchWindow {
    Context() : GlBenchWindow(width, height) {}
};

Context& context() {
    static Context c;
    return c;
}

std::unique_ptr<PGraphicsOpenGL_3> main_graphics(int samples) {
    config.antialiasing.value = samples;
    config.antialiasing.is_set = true;
    auto graphics = std::make_unique<PGraphicsOpenGL_3>(true);
    graphics->init(nullptr, width, height, false);
    return graphics;
}

void frame(PGraphicsOpenGL_3& graphics, int k) {
    graphics.beginDraw();
    graphics.background_f(static_cast<float>(k % 2), 0.0f, 0.0f, 1.0f);
    graphics.endDraw();
    graphics.render_framebuffer_to_screen(true);
    SDL_GL_SwapWindow(context().window);
}

// The plain program with the same offscreen samples and a window of as many samples as the framework's has.
double raw_ms_per_frame(int samples) {
    GLint window_samples = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGetIntegerv(GL_SAMPLES, &window_samples);
    gl_state_cache.invalidate();
    const std::string command =
        std::string(KELVANE_RAW_SDL_PRESENT) + " " + std::to_string(samples) + " " + std::to_string(window_samples);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    double ms = -1;
    if (std::fscanf(pipe, "ms per frame %lf", &ms) != 1) ms = -1;
    pclose(pipe);
    return ms;
}

void BM_ClearAndPresent(benchmark::State& state) {
    if (context().context == nullptr) {
        state.SkipWithError("no OpenGL context (run under xvfb-run)");
        return;
    }
    const int samples = static_cast<int>(state.range(0));
    auto graphics = main_graphics(samples);
    int k = 0;
    for (int i = 0; i < 20; ++i) frame(*graphics, k++);
    glFinish();
    for (auto _ : state) frame(*graphics, k++);
    glFinish();
    state.counters["raw_ms_per_frame"] = raw_ms_per_frame(samples);
}
BENCHMARK(BM_ClearAndPresent)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlockingRead(benchmark::State& state) {
    if (context().context == nullptr) {
        state.SkipWithError("no OpenGL context (run under xvfb-run)");
        return;
    }
    auto graphics = main_graphics(4);
    frame(*graphics, 1);
    std::vector<uint8_t> pixels;
    for (auto _ : state) {
        graphics->read_framebuffer(pixels);
        OGL3_flip_rows(reinterpret_cast<unsigned int*>(pixels.data()), width, height);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_BlockingRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawReadPixels(benchmark::State& state) {
    if (context().context == nullptr) {
        state.SkipWithError("no OpenGL context (run under xvfb-run)");
        return;
    }
    auto graphics = main_graphics(4);
    frame(*graphics, 1);
    const GLuint source = graphics->render_target.resolve(graphics->framebuffer);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, source);
    gl_state_cache.invalidate();
    for (auto _ : state) {
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        for (int y = 0; y < height / 2; ++y) {
            uint8_t* top = pixels.data() + static_cast<size_t>(y) * row.size();
            uint8_t* bottom = pixels.data() + static_cast<size_t>(height - 1 - y) * row.size();
            std::copy(top, top + row.size(), row.data());
            std::copy(bottom, bottom + row.size(), top);
            std::copy(row.begin(), row.end(), bottom);
        }
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_RawReadPixels)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ring's own cost per drawn frame: the frame is drawn and finished outside the timing.
void BM_RingReadPerFrame(benchmark::State& state) {
    if (context().context == nullptr) {
        state.SkipWithError("no OpenGL context (run under xvfb-run)");
        return;
    }
    auto graphics = main_graphics(4);
    std::vector<uint8_t> pixels;
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        frame(*graphics, k++);
        glFinish();
        state.ResumeTiming();
        graphics->read_framebuffer_pbo(pixels, false);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["skipped"] = graphics->readback_skipped_frames;
}
BENCHMARK(BM_RingReadPerFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
