// Frames of the OpenGL shape renderer on the X server's Mesa: 10,000 stroked polylines, filled rectangles or
// triangles drawn through a graphics object (submission, flush, glFinish), beside SDL3's own OpenGL renderer
// drawing the same triangles with SDL_RenderGeometry. Rectangles are drawn twice: in depth order, where `rect`
// sends instanced quads, and in the default submission order, where each is a recorded quad. SDL's strokes are
// the outline triangles the framework itself makes of the stroke frame, taken once at set-up.
//
// With KELVANE_CALLGRIND_WORKLOAD=strokes|rects|rects_recorded|triangles (or sdl_strokes|sdl_rects|sdl_triangles)
// the program instead draws ten frames of that workload with callgrind collecting only submission and flush, for
// instruction counts that repeat (run it with LP_NUM_THREADS=0 under `valgrind --tool=callgrind
// --collect-atstart=no`). KELVANE_BENCH_PICTURE=workload:path writes one frame of a workload (the same names) as
// a PPM instead.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/opengl_window.h"
#include "framework/graphics/opengl/pshader.h"
#include "framework/graphics/opengl/shader_sources.h"
#include "framework/graphics/opengl/ushape_renderer_opengl3.h"
#include "framework/graphics/pgraphics.h"
#include "framework/platform/backend.h"
#include "framework/runtime/settings.h"

namespace {

using namespace ostrel;

constexpr int WIDTH = 1024;
constexpr int HEIGHT = 768;
constexpr int SHAPES = 10000;

enum class Workload { STROKES, RECTS, RECTS_RECORDED, TRIANGLES };

// The same pseudo-random placements for every run and for both renderers.
std::vector<float> placements() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(SHAPES) * 10);
    for (size_t i = 0; i < v.size(); i += 2) {
        v[i] = unit(random) * WIDTH;
        v[i + 1] = unit(random) * HEIGHT;
    }
    return v;
}

// The framework's window, a graphics object and its renderer, made once.
struct FrameworkScene {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::unique_ptr<PGraphics> graphics;
    std::unique_ptr<UShapeRendererOpenGL_3> renderer;
    std::vector<float> at = placements();

    FrameworkScene() {
        print_console_info_during_initialization = false;
        config.antialiasing(1);  // single-sampled, as SDL's renderer draws
        backend::platform_init({.video = true});
        OpenGLGraphicsInfo info;
        info.width = WIDTH;
        info.height = HEIGHT;
        if (!SUBSYSTEM_GRAPHICS_OPENGL::init(&window, &context, info)) std::abort();
        graphics = std::make_unique<PGraphics>();
        graphics->width = WIDTH;
        graphics->height = HEIGHT;
        std::vector<PShader*> shaders;
        for (int i = 0; i < builtin_shape_program_count; ++i) {
            shaders.push_back(OGL3_load_shader(*builtin_shape_program_sources()[i]));
        }
        renderer = std::make_unique<UShapeRendererOpenGL_3>();
        renderer->init(graphics.get(), shaders);
        graphics->shape_renderer = renderer.get();
    }

    void draw(Workload w) {
        PGraphics& g = *graphics;
        g.beginDraw();
        g.render_mode = w == Workload::RECTS ? RENDER_MODE_SORTED_BY_Z_ORDER : RENDER_MODE_SORTED_BY_SUBMISSION_ORDER;
        if (w == Workload::STROKES) {
            g.noFill();
            g.stroke_f(1.0f, 1.0f, 1.0f, 1.0f);
            g.strokeWeight(3.0f);
            for (int i = 0; i < SHAPES; ++i) {
                const float* p = &at[static_cast<size_t>(i) * 10];
                g.beginShape(LINE_STRIP);
                for (int k = 0; k < 5; ++k) g.vertex(p[0] + p[2 * k] * 0.02f, p[1] + p[2 * k + 1] * 0.02f);
                g.endShape(false);
            }
        } else {
            g.noStroke();
            g.fill_f(1.0f, 0.5f, 0.0f, 1.0f);
            for (int i = 0; i < SHAPES; ++i) {
                const float* p = &at[static_cast<size_t>(i) * 10];
                if (w != Workload::TRIANGLES) {
                    g.rect(p[0], p[1], 12.0f, 8.0f);
                } else {
                    g.triangle(p[0], p[1], p[0] + 10.0f, p[1] + 2.0f, p[0] + 4.0f, p[1] + 9.0f);
                }
            }
        }
        g.flush();
    }
};

FrameworkScene& framework_scene() {
    static FrameworkScene scene;
    return scene;
}

void framework_frames(benchmark::State& state, Workload w) {
    FrameworkScene& s = framework_scene();
    SDL_GL_MakeCurrent(s.window, s.context);
    // An untimed first frame: it compiles the driver's shader variants and grows the streams; timed, it made
    // the first repetition one frame of most of a second.
    s.draw(w);
    glFinish();
    for (auto _ : state) {
        s.draw(w);
        glFinish();
    }
    s.renderer->begin_frame();
    state.counters["draw_calls"] = static_cast<double>(s.renderer->get_frame_info().draw_calls);
}

// The triangles the framework draws for the stroke frame, in window pixels (origin top left), as SDL vertices.
// One frame is drawn with a fill-triangles hook, which receives each stroke's outline as the renderer's own
// conversion makes it.
std::vector<SDL_Vertex> framework_stroke_triangles() {
    static std::vector<SDL_Vertex>* collected = nullptr;
    std::vector<SDL_Vertex> triangles;
    FrameworkScene& f = framework_scene();
    SDL_GL_MakeCurrent(f.window, f.context);
    collected = &triangles;
    f.graphics->fill_triangles_hook = [](const UShape& shape, PGraphics* g) {
        const glm::mat4 m = g->projection_matrix * g->view_matrix * shape.model_matrix;
        for (const Vertex& v : shape.vertices) {
            const glm::vec4 clip = m * v.position;
            const float x = (clip.x / clip.w * 0.5f + 0.5f) * g->width;
            const float y = (0.5f - clip.y / clip.w * 0.5f) * g->height;
            collected->push_back({{x, y}, {v.color.r, v.color.g, v.color.b, v.color.a}, {0.0f, 0.0f}});
        }
    };
    f.draw(Workload::STROKES);
    glFinish();
    f.graphics->fill_triangles_hook = nullptr;
    collected = nullptr;
    return triangles;
}

// SDL3's OpenGL renderer on a window of its own.
struct SdlScene {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::vector<SDL_Vertex> rects;
    std::vector<SDL_Vertex> triangles;
    std::vector<SDL_Vertex> strokes = framework_stroke_triangles();
    void (*finish)() = nullptr;

    SdlScene() {
        // SDL's OpenGL renderer makes its own, compatibility context: the framework's core attributes must go.
        SDL_GL_ResetAttributes();
        window = SDL_CreateWindow("sdl", WIDTH, HEIGHT, SDL_WINDOW_OPENGL);
        renderer = SDL_CreateRenderer(window, "opengl");
        if (renderer == nullptr) {
            std::fprintf(stderr, "%s\n", SDL_GetError());
            std::abort();
        }
        finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
        const std::vector<float> at = placements();
        const SDL_FColor colour{1.0f, 0.5f, 0.0f, 1.0f};
        for (int i = 0; i < SHAPES; ++i) {
            const float x = at[static_cast<size_t>(i) * 10];
            const float y = at[static_cast<size_t>(i) * 10 + 1];
            for (const auto& [dx, dy] : {std::pair{0.0f, 0.0f}, {10.0f, 2.0f}, {4.0f, 9.0f}}) {
                triangles.push_back({{x + dx, y + dy}, colour, {0.0f, 0.0f}});
            }
            for (const auto& [dx, dy] :
                 {std::pair{0.0f, 0.0f}, {12.0f, 0.0f}, {12.0f, 8.0f}, {0.0f, 0.0f}, {12.0f, 8.0f}, {0.0f, 8.0f}}) {
                rects.push_back({{x + dx, y + dy}, colour, {0.0f, 0.0f}});
            }
        }
    }
};

SdlScene& sdl_scene() {
    static SdlScene scene;
    return scene;
}

void sdl_draw(SdlScene& s, Workload w) {
    const std::vector<SDL_Vertex>& v =
        w == Workload::STROKES ? s.strokes : (w == Workload::TRIANGLES ? s.triangles : s.rects);
    SDL_RenderGeometry(s.renderer, nullptr, v.data(), static_cast<int>(v.size()), nullptr, 0);
    SDL_FlushRenderer(s.renderer);
}

void sdl_frames(benchmark::State& state, Workload w) {
    SdlScene& s = sdl_scene();
    sdl_draw(s, w);  // untimed, as the framework's first frame
    s.finish();
    for (auto _ : state) {
        sdl_draw(s, w);
        s.finish();
    }
    if (w == Workload::STROKES) state.counters["triangles"] = static_cast<double>(s.strokes.size() / 3);
}

BENCHMARK_CAPTURE(framework_frames, strokes, Workload::STROKES)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(framework_frames, rects, Workload::RECTS)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(framework_frames, rects_recorded, Workload::RECTS_RECORDED)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(framework_frames, triangles, Workload::TRIANGLES)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sdl_frames, strokes, Workload::STROKES)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sdl_frames, rects, Workload::RECTS)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sdl_frames, triangles, Workload::TRIANGLES)->Unit(benchmark::kMillisecond);

// "strokes", "rects", "rects_recorded"; anything else is the triangles.
Workload workload_named(const std::string& name) {
    if (name == "strokes") return Workload::STROKES;
    if (name == "rects") return Workload::RECTS;
    if (name == "rects_recorded") return Workload::RECTS_RECORDED;
    return Workload::TRIANGLES;
}

// Whether a workload name is SDL's ("sdl_" and a framework workload).
bool is_sdl(const std::string& name) { return name.rfind("sdl_", 0) == 0; }

Workload workload_of(const std::string& name) { return workload_named(is_sdl(name) ? name.substr(4) : name); }

// Ten frames of one workload ("strokes", "rects", "rects_recorded", "triangles", or "sdl_" and one of them) with
// callgrind collecting the frames only, after one frame to warm up.
int callgrind_frames(const std::string& name) {
    const bool sdl = is_sdl(name);
    const Workload w = workload_of(name);
    FrameworkScene& f = framework_scene();
    for (int frame = 0; frame < 11; ++frame) {
        if (frame > 0) CALLGRIND_TOGGLE_COLLECT;
        if (sdl) {
            sdl_draw(sdl_scene(), w);
            sdl_scene().finish();
        } else {
            f.draw(w);
            glFinish();
        }
        if (frame > 0) CALLGRIND_TOGGLE_COLLECT;
    }
    return 0;
}

// Writes WIDTH x HEIGHT RGB rows, `pitch` bytes apart, as a binary PPM; the last row first when bottom_up.
int write_ppm(const char* path, const unsigned char* rgb, size_t pitch, bool bottom_up) {
    FILE* out = std::fopen(path, "wb");
    if (out == nullptr) return 1;
    std::fprintf(out, "P6\n%d %d\n255\n", WIDTH, HEIGHT);
    for (int row = 0; row < HEIGHT; ++row) {
        const int y = bottom_up ? HEIGHT - 1 - row : row;
        std::fwrite(rgb + static_cast<size_t>(y) * pitch, 1, WIDTH * 3, out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

// One SDL frame of a workload on black, read back from SDL's renderer.
int sdl_picture(Workload w, const char* path) {
    SdlScene& s = sdl_scene();
    SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
    SDL_RenderClear(s.renderer);
    sdl_draw(s, w);
    SDL_Surface* read = SDL_RenderReadPixels(s.renderer, nullptr);
    SDL_Surface* rgb = read != nullptr ? SDL_ConvertSurface(read, SDL_PIXELFORMAT_RGB24) : nullptr;
    SDL_DestroySurface(read);
    if (rgb == nullptr || rgb->w != WIDTH || rgb->h != HEIGHT) {
        SDL_DestroySurface(rgb);
        return 1;
    }
    const int written =
        write_ppm(path, static_cast<const unsigned char*>(rgb->pixels), static_cast<size_t>(rgb->pitch), false);
    SDL_DestroySurface(rgb);
    return written;
}

// One frame of a workload, the framework's or SDL's, read back into a binary PPM, to look at what the benchmark
// draws.
int picture(const std::string& name, const char* path) {
    const Workload w = workload_of(name);
    if (is_sdl(name)) return sdl_picture(w, path);
    FrameworkScene& f = framework_scene();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    f.draw(w);
    glFinish();
    std::vector<unsigned char> rgb(static_cast<size_t>(WIDTH) * HEIGHT * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return write_ppm(path, rgb.data(), static_cast<size_t>(WIDTH) * 3, true);
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* workload = std::getenv("KELVANE_CALLGRIND_WORKLOAD")) return callgrind_frames(workload);
    // KELVANE_BENCH_PICTURE=workload:path writes one frame of the workload to path.
    if (const char* request = std::getenv("KELVANE_BENCH_PICTURE")) {
        const std::string r = request;
        const size_t colon = r.find(':');
        if (colon == std::string::npos) return 2;
        return picture(r.substr(0, colon), r.c_str() + colon + 1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
