// Frames of the SDL 2D back end: 100, 1,000 and 5,000 filled rectangles, filled ellipses or five-point polylines
// drawn through an SDL 2D graphics (clear, shapes, flush, SDL's own flush), on SDL's software renderer over a
// 1024 x 768 surface and on SDL's "opengl" renderer in an X window (ending in glFinish); beside them a raw loop
// of SDL calls drawing the same triangles and lines (one SDL_RenderGeometry per rectangle or ellipse, one
// SDL_RenderLines per polyline, all computed beforehand) on the same renderer, and the same sketch on the
// framework's OpenGL 3.3 back end (single-sampled, into the window, ending in glFinish). Then the texture cache
// with 300 distinct images a frame (more than it holds, so it evicts and uploads every frame) beside 200 (which
// stay), and the OBJ exporter writing 1,000,000 triangles with the shortest round-trip numbers beside the text
// stream's default formatting of the same file.
//
// KELVANE_BENCH_PICTURE=path writes one frame of 1,000 ellipses from the SDL 2D graphics on the software renderer
// as a PPM, to look at what is drawn. With KELVANE_CALLGRIND_WORKLOAD=rects|ellipses|polylines (or opengl_ and one
// of them) the program instead draws ten frames of 1,000 shapes with callgrind collecting only those, for
// instruction counts that repeat (run it with LP_NUM_THREADS=0 under `valgrind --tool=callgrind
// --collect-atstart=no`).
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/gl_bench_window.h"
#include "framework/console/console.h"
#include "framework/graphics/obj/pgraphics_obj.h"
#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/pgraphics_opengl_3.h"
#include "framework/graphics/pimage.h"
#include "framework/graphics/sdl2d/pgraphics_sdl2d.h"
#include "framework/runtime/settings.h"

namespace {

using namespace ostrel;

constexpr int WIDTH = 1024;
constexpr int HEIGHT = 768;
constexpr int MOST_SHAPES = 5000;

enum class Workload { RECTS, ELLIPSES, POLYLINES };

// The same pseudo-random placements for every run and every renderer: a corner and four more points per shape.
const std::vector<float>& placements() {
    static const std::vector<float> at = [] {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<float> v(static_cast<size_t>(MOST_SHAPES) * 10);
        for (size_t i = 0; i < v.size(); i += 2) {
            v[i] = std::floor(unit(random) * (WIDTH - 24));
            v[i + 1] = std::floor(unit(random) * (HEIGHT - 24));
        }
        return v;
    }();
    return at;
}

// One frame of the sketch: a cleared frame and n shapes of one kind.
void draw_sketch(PGraphics& g, Workload w, int n) {
    const std::vector<float>& at = placements();
    g.beginDraw();
    g.background(0.0f);
    if (w == Workload::POLYLINES) {
        g.noFill();
        g.stroke(255.0f);
    } else {
        g.noStroke();
        g.fill(255.0f, 128.0f, 0.0f);
    }
    for (int i = 0; i < n; ++i) {
        const float* p = &at[static_cast<size_t>(i) * 10];
        if (w == Workload::RECTS) {
            g.rect(p[0], p[1], 12.0f, 8.0f);
        } else if (w == Workload::ELLIPSES) {
            g.ellipse(p[0] + 8.0f, p[1] + 6.0f, 16.0f, 12.0f);
        } else {
            g.beginShape(LINE_STRIP);
            for (int k = 0; k < 5; ++k) g.vertex(p[0] + p[2 * k] * 0.02f, p[1] + p[2 * k + 1] * 0.02f);
            g.endShape(false);
        }
    }
    g.endDraw();
}

// The same frame as SDL vertices and points, computed once: what a hand-written SDL program would hand over.
struct RawFrame {
    std::vector<SDL_Vertex> vertices;  // per shape: 6 (rectangle) or 102 (ellipse: a fan of 36 points)
    std::vector<SDL_FPoint> points;    // per polyline: 5
    int vertices_per_shape = 0;

    RawFrame(Workload w, int n) {
        const std::vector<float>& at = placements();
        const SDL_FColor orange{1.0f, 128.0f / 255.0f, 0.0f, 1.0f};
        for (int i = 0; i < n; ++i) {
            const float* p = &at[static_cast<size_t>(i) * 10];
            if (w == Workload::RECTS) {
                vertices_per_shape = 6;
                for (const auto& [dx, dy] :
                     {std::pair{0.0f, 0.0f}, {12.0f, 0.0f}, {12.0f, 8.0f}, {12.0f, 8.0f}, {0.0f, 8.0f}, {0.0f, 0.0f}}) {
                    vertices.push_back({{p[0] + dx, p[1] + dy}, orange, {0.0f, 0.0f}});
                }
            } else if (w == Workload::ELLIPSES) {
                vertices_per_shape = 3 * 34;
                const auto corner = [&](int k) {
                    const float a = 2.0f * 3.14159265f * static_cast<float>(k) / 36.0f;
                    return SDL_Vertex{
                        {p[0] + 8.0f + 8.0f * std::cos(a), p[1] + 6.0f + 6.0f * std::sin(a)}, orange, {0.0f, 0.0f}};
                };
                for (int k = 0; k < 34; ++k) {
                    vertices.push_back(corner(0));
                    vertices.push_back(corner(k + 1));
                    vertices.push_back(corner(k + 2));
                }
            } else {
                for (int k = 0; k < 5; ++k) points.push_back({p[0] + p[2 * k] * 0.02f, p[1] + p[2 * k + 1] * 0.02f});
            }
        }
    }

    void draw(SDL_Renderer* r) const {
        // SDL's default for a new renderer, as a program drawing opaque shapes keeps it; the graphics measured
        // before on the same renderer must not leave theirs.
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        for (size_t first = 0; vertices_per_shape > 0 && first < vertices.size(); first += vertices_per_shape) {
            SDL_RenderGeometry(r, nullptr, vertices.data() + first, vertices_per_shape, nullptr, 0);
        }
        for (size_t first = 0; first < points.size(); first += 5) {
            SDL_SetRenderDrawColorFloat(r, 1.0f, 1.0f, 1.0f, 1.0f);
            SDL_RenderLines(r, points.data() + first, 5);
        }
    }
};

// SDL's software renderer over a surface.
struct SoftwareScene {
    SDL_Surface* surface = SDL_CreateSurface(WIDTH, HEIGHT, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    std::unique_ptr<PGraphicsSDL2D> graphics;

    SoftwareScene() {
        graphics = std::make_unique<PGraphicsSDL2D>(renderer, false);
        graphics->init(nullptr, WIDTH, HEIGHT, false);
    }
    void finish() const { SDL_FlushRenderer(renderer); }
};

SoftwareScene& software_scene() {
    static SoftwareScene scene;
    return scene;
}

using FinishProc = void (*)();

// SDL's OpenGL renderer in a window of its own on the X server.
struct SdlOpenGLScene {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<PGraphicsSDL2D> graphics;
    FinishProc gl_finish = nullptr;

    SdlOpenGLScene() {
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "x11");
        if (!SDL_Init(SDL_INIT_VIDEO)) return;
        SDL_GL_ResetAttributes();
        window = SDL_CreateWindow("sdl2d", WIDTH, HEIGHT, 0);
        renderer = window != nullptr ? SDL_CreateRenderer(window, "opengl") : nullptr;
        if (renderer == nullptr) return;
        gl_finish = reinterpret_cast<FinishProc>(SDL_GL_GetProcAddress("glFinish"));
        graphics = std::make_unique<PGraphicsSDL2D>(renderer, false);
        graphics->init(nullptr, WIDTH, HEIGHT, false);
    }
    void finish() const {
        SDL_FlushRenderer(renderer);
        gl_finish();
    }
};

SdlOpenGLScene& sdl_opengl_scene() {
    static SdlOpenGLScene scene;
    return scene;
}

// The framework's OpenGL 3.3 back end drawing into its own window.
struct OpenGLScene {
    bench::GlBenchWindow window{WIDTH, HEIGHT};
    std::unique_ptr<PGraphicsOpenGL_3> graphics;

    OpenGLScene() {
        if (window.context == nullptr) return;
        config.antialiasing(1);
        graphics = std::make_unique<PGraphicsOpenGL_3>(false);
        graphics->init(nullptr, WIDTH, HEIGHT, false);
    }
};

OpenGLScene& opengl_scene() {
    static OpenGLScene scene;
    return scene;
}

template <typename Scene>
void sdl2d_frames(benchmark::State& state, Scene& scene, Workload w) {
    if (scene.graphics == nullptr) {
        state.SkipWithError("no renderer");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    draw_sketch(*scene.graphics, w, n);  // untimed: buffers grow to the frame
    scene.finish();
    for (auto _ : state) {
        draw_sketch(*scene.graphics, w, n);
        scene.finish();
    }
}

template <typename Scene>
void raw_frames(benchmark::State& state, Scene& scene, Workload w) {
    if (scene.renderer == nullptr) {
        state.SkipWithError("no renderer");
        return;
    }
    const RawFrame frame(w, static_cast<int>(state.range(0)));
    frame.draw(scene.renderer);
    scene.finish();
    for (auto _ : state) {
        frame.draw(scene.renderer);
        scene.finish();
    }
}

void software_frames(benchmark::State& state, Workload w) { sdl2d_frames(state, software_scene(), w); }
void software_raw_frames(benchmark::State& state, Workload w) { raw_frames(state, software_scene(), w); }
void sdl_opengl_frames(benchmark::State& state, Workload w) { sdl2d_frames(state, sdl_opengl_scene(), w); }
void sdl_opengl_raw_frames(benchmark::State& state, Workload w) { raw_frames(state, sdl_opengl_scene(), w); }

void opengl_backend_frames(benchmark::State& state, Workload w) {
    OpenGLScene& s = opengl_scene();
    if (s.graphics == nullptr) {
        state.SkipWithError("no OpenGL 3.3 context");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    SDL_GL_MakeCurrent(s.window.window, s.window.context);
    draw_sketch(*s.graphics, w, n);
    glFinish();
    for (auto _ : state) {
        draw_sketch(*s.graphics, w, n);
        glFinish();
    }
}

#define SHAPE_BENCHMARKS(function)                              \
    BENCHMARK_CAPTURE(function, rects, Workload::RECTS)         \
        ->Arg(100)                                              \
        ->Arg(1000)                                             \
        ->Arg(5000)                                             \
        ->Unit(benchmark::kMicrosecond);                        \
    BENCHMARK_CAPTURE(function, ellipses, Workload::ELLIPSES)   \
        ->Arg(100)                                              \
        ->Arg(1000)                                             \
        ->Arg(5000)                                             \
        ->Unit(benchmark::kMicrosecond);                        \
    BENCHMARK_CAPTURE(function, polylines, Workload::POLYLINES) \
        ->Arg(100)                                              \
        ->Arg(1000)                                             \
        ->Arg(5000)                                             \
        ->Unit(benchmark::kMicrosecond)

SHAPE_BENCHMARKS(software_frames);
SHAPE_BENCHMARKS(software_raw_frames);
SHAPE_BENCHMARKS(sdl_opengl_frames);
SHAPE_BENCHMARKS(sdl_opengl_raw_frames);
SHAPE_BENCHMARKS(opengl_backend_frames);

// Distinct 16 x 16 images drawn each frame on the software renderer: 300 make the cache evict and upload again
// every frame, 200 stay cached.
void texture_cache_frames(benchmark::State& state) {
    SoftwareScene& s = software_scene();
    const int n = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<PImage>> images;
    for (int i = 0; i < n; ++i) {
        images.push_back(std::make_unique<PImage>(16, 16));
        for (int p = 0; p < 256; ++p) images.back()->pixels[p] = 0xFF000000u | static_cast<uint32_t>(i * 97 + p);
    }
    const std::vector<float>& at = placements();
    const auto frame = [&] {
        PGraphics& g = *s.graphics;
        g.beginDraw();
        g.background(0.0f);
        for (int i = 0; i < n; ++i) g.image(images[i].get(), at[static_cast<size_t>(i) * 10], at[i * 10 + 1]);
        g.endDraw();
        s.finish();
    };
    frame();
    for (auto _ : state) frame();
    for (auto& image : images) s.graphics->delete_texture(image.get());
}
BENCHMARK(texture_cache_frames)->Arg(200)->Arg(300)->Unit(benchmark::kMicrosecond);

// 1,000,000 triangles with ordinary coordinates and colours, as the exporter holds them at endDraw.
PGraphicsOBJ& obj_with_triangles(const std::string& path) {
    static std::unique_ptr<PGraphicsOBJ> obj;
    if (obj == nullptr) {
        obj = std::make_unique<PGraphicsOBJ>(path);
        std::mt19937 random(3);
        std::uniform_real_distribution<float> coordinate(-500.0f, 500.0f);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        obj->triangles.resize(1000000);
        for (PGraphicsOBJ::Triangle& t : obj->triangles) {
            for (int k = 0; k < 3; ++k) {
                t.positions[k] = glm::vec3(coordinate(random), coordinate(random), coordinate(random));
                t.normals[k] = glm::normalize(glm::vec3(unit(random), unit(random), 1.0f));
                t.colors[k] = glm::vec4(unit(random), unit(random), unit(random), 1.0f);
            }
        }
    }
    return *obj;
}

std::string obj_path() { return (std::filesystem::temp_directory_path() / "kelvane_obj_bench.obj").string(); }

void report_file(benchmark::State& state, const std::string& path) {
    const double bytes = static_cast<double>(std::filesystem::file_size(path));
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.counters["file_MB"] = bytes / 1e6;
    std::filesystem::remove(path);
}

void obj_write_to_chars(benchmark::State& state) {
    const std::string path = obj_path();
    PGraphicsOBJ& obj = obj_with_triangles(path);
    for (auto _ : state) benchmark::DoNotOptimize(obj.write_obj_file());
    report_file(state, path);
}

// The same file through a text stream with its default formatting (six significant digits).
void obj_write_stream_default(benchmark::State& state) {
    const std::string path = obj_path();
    const PGraphicsOBJ& obj = obj_with_triangles(path);
    for (auto _ : state) {
        std::ofstream out(path);
        out << "# OBJ export from Ostrel\n# faces: " << obj.triangles.size() << " lines: 0\n";
        for (const PGraphicsOBJ::Triangle& t : obj.triangles) {
            for (int k = 0; k < 3; ++k) {
                out << "v " << t.positions[k].x << ' ' << t.positions[k].y << ' ' << t.positions[k].z << ' '
                    << t.colors[k].r << ' ' << t.colors[k].g << ' ' << t.colors[k].b << '\n';
            }
        }
        for (const PGraphicsOBJ::Triangle& t : obj.triangles) {
            for (int k = 0; k < 3; ++k)
                out << "vn " << t.normals[k].x << ' ' << t.normals[k].y << ' ' << t.normals[k].z << '\n';
        }
        for (size_t i = 0; i < obj.triangles.size(); ++i) {
            const size_t a = 3 * i + 1;
            out << "f " << a << "//" << a << ' ' << a + 1 << "//" << a + 1 << ' ' << a + 2 << "//" << a + 2 << '\n';
        }
    }
    report_file(state, path);
}

BENCHMARK(obj_write_to_chars)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(obj_write_stream_default)->Unit(benchmark::kMillisecond)->Iterations(3);

// "rects", "ellipses" or "polylines".
Workload workload_named(const std::string& name) {
    if (name == "rects") return Workload::RECTS;
    if (name == "ellipses") return Workload::ELLIPSES;
    return Workload::POLYLINES;
}

// Ten frames of 1,000 shapes of one workload on the software renderer ("rects", "ellipses", "polylines") or, with
// "opengl_" before it, on the framework's OpenGL back end, with callgrind collecting the frames only, after one
// frame to warm up.
int callgrind_frames(const std::string& name) {
    const bool opengl = name.rfind("opengl_", 0) == 0;
    const Workload w = workload_named(opengl ? name.substr(7) : name);
    for (int frame = 0; frame < 11; ++frame) {
        if (frame > 0) CALLGRIND_TOGGLE_COLLECT;
        if (opengl) {
            OpenGLScene& s = opengl_scene();
            if (s.graphics == nullptr) return 1;
            draw_sketch(*s.graphics, w, 1000);
            glFinish();
        } else {
            SoftwareScene& s = software_scene();
            draw_sketch(*s.graphics, w, 1000);
            s.finish();
        }
        if (frame > 0) CALLGRIND_TOGGLE_COLLECT;
    }
    return 0;
}

// One frame of 1,000 ellipses on the software renderer, as a binary PPM.
int picture(const char* path) {
    SoftwareScene& s = software_scene();
    draw_sketch(*s.graphics, Workload::ELLIPSES, 1000);
    s.finish();
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) return 1;
    std::fprintf(out, "P6\n%d %d\n255\n", WIDTH, HEIGHT);
    for (int y = 0; y < HEIGHT; ++y) {
        const auto* row =
            static_cast<const unsigned char*>(s.surface->pixels) + static_cast<size_t>(y) * s.surface->pitch;
        for (int x = 0; x < WIDTH; ++x) std::fwrite(row + 4 * x, 1, 3, out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    print_console_info_during_initialization = false;
    set_console_output_function([](const std::string&) {});
    if (const char* path = std::getenv("KELVANE_BENCH_PICTURE")) return picture(path);
    if (const char* workload = std::getenv("KELVANE_CALLGRIND_WORKLOAD")) return callgrind_frames(workload);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
