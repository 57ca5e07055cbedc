// Pixel transfer of the OpenGL 3.3 graphics at 1920 x 1080, run under an X server (xvfb-run with a 1920x1080
// screen), each beside plain GL doing the same work. Every timed step ends in glFinish, so the GPU's share is
// counted on both sides.
// - the colour-buffer upload on its three roads (multisampled target, single-sample target through a pixel
//   buffer, window) against one glTexSubImage2D of the same pixels, and the two roads that draw against the
//   least plain GL that draws the same picture;
// - a blocking read of the whole colour buffer against glReadPixels plus a row flip, and the read the memo skips
//   because nothing was drawn since;
// - a GPU copy between two graphics against one glBlitFramebuffer between their framebuffers.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_state_cache.h"
#include "framework/graphics/opengl/opengl_window.h"
#include "framework/graphics/opengl/pgraphics_opengl_3.h"
#include "framework/runtime/settings.h"
#include "gl_bench_window.h"

namespace {

using namespace ostrel;

constexpr int width = 1920;
constexpr int height = 1080;
constexpr size_t pixel_count = static_cast<size_t>(width) * height;

// One window and context for the whole run.
struct Context : bench::GlBenchWindow {
    Context() : GlBenchWindow(width, height) {}
};

bool have_context(benchmark::State& state) {
    static Context c;
    if (c.context == nullptr) state.SkipWithError("no OpenGL context (run under xvfb-run)");
    return c.context != nullptr;
}

std::unique_ptr<PGraphicsOpenGL_3> graphics(int samples, bool offscreen = true) {
    config.antialiasing.value = samples;
    config.antialiasing.is_set = true;
    auto made = std::make_unique<PGraphicsOpenGL_3>(offscreen);
    made->init(nullptr, width, height, false);
    return made;
}

std::vector<uint32_t> noise() {
    std::vector<uint32_t> out(pixel_count);
    uint32_t state = 1u;
    for (uint32_t& p : out) {
        state = state * 1664525u + 1013904223u;
        p = 0xFF000000u | (state >> 8);
    }
    return out;
}

// Upload roads: 0 multisampled offscreen, 1 single-sample offscreen (pixel buffer), 2 the window.
void BM_UploadColorBuffer(benchmark::State& state) {
    if (!have_context(state)) return;
    const int road = static_cast<int>(state.range(0));
    auto target = graphics(road == 0 ? 4 : 1, road != 2);
    std::vector<uint32_t> pixels = noise();
    target->upload_colorbuffer(pixels.data());
    glFinish();
    for (auto _ : state) {
        target->upload_colorbuffer(pixels.data());
        glFinish();
    }
    state.SetLabel(road == 0 ? "multisampled" : road == 1 ? "single-sample" : "window");
}
BENCHMARK(BM_UploadColorBuffer)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawTexSubImage(benchmark::State& state) {
    if (!have_context(state)) return;
    std::vector<uint32_t> pixels = noise();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (auto _ : state) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glFinish();
    }
    glDeleteTextures(1, &texture);
    gl_state_cache.invalidate();
}
BENCHMARK(BM_RawTexSubImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The least GL a road that draws must do: the same upload into a texture, one textured fullscreen triangle with
// rows flipped, and for the multisampled target the resolve blit. Arg 0: into a 4-sample target, 2: the window.
GLuint fullscreen_program() {
    const char* vertex = R"(#version 330 core
out vec2 uv;
void main() {
    vec2 p = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0))[gl_VertexID];
    uv = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);
    gl_Position = vec4(p, 0.0, 1.0);
})";
    const char* fragment = R"(#version 330 core
uniform sampler2D picture;
in vec2 uv;
out vec4 colour;
void main() { colour = texture(picture, uv); })";
    const GLuint program = glCreateProgram();
    for (const auto& [kind, source] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
        const GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    return program;
}

void BM_RawUploadAndDraw(benchmark::State& state) {
    if (!have_context(state)) return;
    const bool multisampled = state.range(0) == 0;
    auto target = graphics(multisampled ? 4 : 1, multisampled);
    std::vector<uint32_t> pixels = noise();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const GLuint program = fullscreen_program();
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glUseProgram(program);
    glBindVertexArray(vao);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, width, height);
    const GLuint draw = multisampled ? target->framebuffer.id : target->window_framebuffer;
    const GLuint resolved = multisampled ? target->render_target.resolve_target.fbo : 0;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (auto _ : state) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, draw);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        if (multisampled) {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved);
            glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        glFinish();
    }
    state.SetLabel(multisampled ? "multisampled" : "window");
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    glDeleteTextures(1, &texture);
    gl_state_cache.invalidate();
}
BENCHMARK(BM_RawUploadAndDraw)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A blocking read that really reads: the memo is cleared before each one.
void BM_BlockingLoad(benchmark::State& state) {
    if (!have_context(state)) return;
    auto source = graphics(1);
    std::vector<uint32_t> pixels = noise();
    source->upload_colorbuffer(pixels.data());
    for (auto _ : state) {
        source->forget_pixel_read();
        source->download_colorbuffer(pixels.data(), true);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_BlockingLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same read the memo answers: nothing was drawn since the last one into the same buffer.
void BM_SkippedLoad(benchmark::State& state) {
    if (!have_context(state)) return;
    auto source = graphics(1);
    std::vector<uint32_t> pixels = noise();
    source->upload_colorbuffer(pixels.data());
    source->download_colorbuffer(pixels.data(), true);
    for (auto _ : state) {
        source->download_colorbuffer(pixels.data(), true);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_SkippedLoad)->Unit(benchmark::kNanosecond)->UseRealTime();

void BM_RawReadPixelsAndFlip(benchmark::State& state) {
    if (!have_context(state)) return;
    auto source = graphics(1);
    std::vector<uint32_t> pixels = noise();
    source->upload_colorbuffer(pixels.data());
    std::vector<uint32_t> row(width);
    glBindFramebuffer(GL_FRAMEBUFFER, source->framebuffer.id);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (auto _ : state) {
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        for (int y = 0; y < height / 2; ++y) {
            uint32_t* top = pixels.data() + static_cast<size_t>(y) * width;
            uint32_t* bottom = pixels.data() + static_cast<size_t>(height - 1 - y) * width;
            std::copy(top, top + width, row.data());
            std::copy(bottom, bottom + width, top);
            std::copy(row.begin(), row.end(), bottom);
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    gl_state_cache.invalidate();
}
BENCHMARK(BM_RawReadPixelsAndFlip)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole picture of one single-sample graphics into another, on the GPU.
void BM_GpuCopy(benchmark::State& state) {
    if (!have_context(state)) return;
    auto source = graphics(1);
    auto target = graphics(1);
    std::vector<uint32_t> pixels = noise();
    source->upload_colorbuffer(pixels.data());
    target->hint(ENABLE_GPU_COPY);
    for (auto _ : state) {
        target->copy(source.get(), 0, 0, width, height, 0, 0, width, height);
        glFinish();
    }
}
BENCHMARK(BM_GpuCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawBlitFramebuffer(benchmark::State& state) {
    if (!have_context(state)) return;
    auto source = graphics(1);
    auto target = graphics(1);
    std::vector<uint32_t> pixels = noise();
    source->upload_colorbuffer(pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source->framebuffer.id);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target->framebuffer.id);
    for (auto _ : state) {
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glFinish();
    }
    gl_state_cache.invalidate();
}
BENCHMARK(BM_RawBlitFramebuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
