// One frame of entity drawing on the CPU: a generated 500-entity scene of every kind (fixed seed)
// drawn into the recording graphics, then the OpenGL renderer's shape processing of what was
// submitted (fills into triangles, strokes into outlines). Reports milliseconds per frame and the
// allocations and page faults of a frame, split into drawing and shape processing, beside the shapes submitted (each
// carries its own vertex list), the vertices shape processing wrote (64 bytes each) and the room their lists
// hold. With recycled:1 the lists of processed shapes serve the next frame's submissions, as the OpenGL
// renderer hands them back.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "app/entities/comment_box.h"
#include "app/entities/entity_drawing.h"
#include "app/entities/generator_oscillator.h"
#include "app/entities/generator_room.h"
#include "app/entities/generator_sam.h"
#include "app/entities/generator_sampler.h"
#include "app/entities/listener_stereo.h"
#include "app/entities/manipulator_trigger.h"
#include "app/entities/transporter_ab.h"
#include "app/entities/transporter_circle.h"
#include "app/entities/transporter_path.h"
#include "app/scene/room.h"
#include "app/shell/entity_icons.h"
#include "framework/api/loading.h"
#include "framework/api/random.h"
#include "framework/graphics/opengl/opengl_window.h"
#include "framework/graphics/opengl/pgraphics_opengl_3.h"
#include "framework/graphics/pfont.h"
#include "framework/graphics/shape_processor.h"
#include "framework/platform/backend.h"
#include "framework/runtime/settings.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/recording_graphics.h"

namespace {

constexpr int scene_size = 500;
constexpr float rate = 48000;

struct Scene {
    KelvaneRoom room;
    std::array<std::unique_ptr<ostrel::PImage>, 16> icon_images;
    std::unique_ptr<ostrel::PFont> font;
    std::vector<KelvaneEntity*> entities;  // top level, in drawing order
    std::vector<KelvaneEntity*> all;       // with handles, for the display copies

    Scene() {
        for (size_t i = 0; i < icons.size(); ++i) {
            icon_images[i] = std::make_unique<ostrel::PImage>(64, 64);
            icons[i] = icon_images[i].get();
        }
        const std::string thin = "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Thin.ttf";
        if (std::filesystem::exists(thin)) font.reset(ostrel::loadFont(thin, 24.0f));
        KelvaneGeneratorRoom::font = font.get();
        KelvaneCommentBox::font = font.get();
        ostrel::randomSeed(7);
        std::mt19937 random(42);
        std::uniform_real_distribution<float> x(0, 1920), y(0, 1080);
        auto at = [&] { return ostrel::PVector(x(random), y(random), 0); };
        for (int i = 0; i < scene_size; ++i) {
            KelvaneEntity* e = nullptr;
            switch (i % 16) {
                case 0:
                case 1:
                case 2:
                    e = new KelvaneGeneratorOscillator(rate);
                    break;
                case 3:
                    e = new KelvaneGeneratorSampler(nullptr, "none", rate);
                    break;
                case 4:
                    if (i % 64 == 4) {
                        e = new KelvaneGeneratorSAM(rate);
                    } else {
                        e = new KelvaneGeneratorRoom(rate);
                    }
                    break;
                case 5:
                    e = new KelvaneListener;
                    break;
                case 6:
                    e = new KelvaneListenerStereo;
                    break;
                case 7:
                    e = new KelvaneTransporterCircle(rate);
                    break;
                case 8: {
                    auto* ab = new KelvaneTransporterAB(rate);
                    ab->handle_a.set_position(at());
                    e = ab;
                    break;
                }
                case 9: {
                    auto* path = new KelvaneTransporterPath(rate);
                    for (int k = 0; k < 4; ++k) path->add_point(at());
                    e = path;
                    break;
                }
                case 10: {
                    auto* box = new KelvaneCommentBox;
                    box->text = i % 32 == 10 ? "a comment long enough to need a second line of text" : "";
                    e = box;
                    break;
                }
                case 11:
                    e = new KelvaneManipulatorPitch;
                    break;
                case 12:
                    e = new KelvaneManipulatorCutoff;
                    break;
                case 13:
                    e = new KelvaneManipulatorVolume;
                    break;
                case 14:
                    e = new KelvaneManipulatorQ;
                    break;
                default:
                    e = new KelvaneManipulatorTrigger;
                    break;
            }
            if (!dynamic_cast<KelvaneTransporterPath*>(e)) e->set_position(at());
            if (auto* g = dynamic_cast<KelvaneGenerator*>(e)) {
                room.generators.push_back(e);
                g->set_radius(120);
            } else if (dynamic_cast<KelvaneListener*>(e)) {
                room.listeners.push_back(e);
            } else if (dynamic_cast<KelvaneTransporter*>(e)) {
                room.transporters.push_back(e);
            } else if (dynamic_cast<KelvaneManipulator*>(e)) {
                room.manipulators.push_back(e);
            } else {
                room.comments.push_back(e);
            }
        }
        room.update_capacity();
        // A few hundred audio frames so listeners hear and manipulators reach their generators.
        room.begin_chunk();
        for (int f = 0; f < 256; ++f) {
            float l = 0, r = 0, m = 0;
            room.process(true, l, r, m, nullptr);
        }
        room.end_chunk();
        room.collect_entities(entities);
        for (KelvaneEntity* e : entities) {
            all.push_back(e);
            e->collect_handles(all);
        }
    }

    // The drawing road's frame: display copies, then every entity draws, with a level on every
    // generator as the audio thread would leave it.
    void draw(ostrel::PGraphics& g) {
        for (KelvaneEntity* e : room.generators) static_cast<KelvaneGenerator*>(e)->peak.store(0.5f);
        for (KelvaneEntity* e : all) e->update_display_state();
        for (KelvaneEntity* e : entities) e->draw(&g);
    }
};

// Kept out of line so that a profiler can collect one frame's drawing or shape processing by name.
[[gnu::noinline]] void draw_frame(Scene& scene, ostrel::PGraphics& g) { scene.draw(g); }

[[gnu::noinline]] void process_frame(ostrel::ShapeProcessor& processor, kelvane_test::RecordingGraphics& g,
                                     std::vector<ostrel::UShape>& points, std::vector<ostrel::UShape>& lines,
                                     std::vector<ostrel::UShape>& triangles) {
    for (std::vector<ostrel::UShape>* list : {&points, &lines, &triangles}) g.renderer.recycle(*list);
    if (g.render_mode == ostrel::RENDER_MODE_SORTED_BY_Z_ORDER) {
        processor.process_shapes_z_order(g.renderer.shapes, points, lines, triangles);
    } else {
        processor.process_shapes_submission_order(g.renderer.shapes, triangles);
    }
}

// With KELVANE_DUMP_FRAME set, the last warm-up frame's processed shapes go to that file (kind, flags, vertex count,
// then the vertices' bytes) so that two builds can be compared byte for byte.
void dump_frame(const std::vector<ostrel::UShape>* const (&lists)[3]) {
    const char* path = std::getenv("KELVANE_DUMP_FRAME");
    if (path == nullptr) return;
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return;
    for (const std::vector<ostrel::UShape>* list : lists) {
        for (const ostrel::UShape& shape : *list) {
            const int64_t head[4] = {shape.mode, shape.filled, shape.transparent,
                                     static_cast<int64_t>(shape.vertices.size())};
            std::fwrite(head, sizeof head, 1, file);
            std::fwrite(shape.vertices.data(), sizeof(ostrel::Vertex), shape.vertices.size(), file);
        }
    }
    std::fclose(file);
}

void BM_DrawEntityScene(benchmark::State& state) {
    Scene scene;
    kelvane_test::RecordingGraphics g(1920, 1080, kelvane_test::RecordingGraphics::Lists::reserved);
    g.renderer.shapes.reserve(16384);
    // Arg 1: drawn lists serve the next frame's submissions, as in the OpenGL renderer.
    g.renderer.recycling = state.range(0) != 0;
    // What the OpenGL renderer runs on a frame's shapes at its flush, in the graphics' render mode.
    ostrel::ShapeProcessor processor;
    processor.graphics = &g;
    std::vector<ostrel::UShape> points, lines, triangles;
    for (std::vector<ostrel::UShape>* list : {&points, &lines, &triangles}) list->reserve(16384);
    const auto process = [&] { process_frame(processor, g, points, lines, triangles); };
    for (int warm = 0; warm < 3; ++warm) {
        draw_frame(scene, g);
        process();
        if (warm == 2) {
            const std::vector<ostrel::UShape>* const lists[3] = {&points, &lines, &triangles};
            dump_frame(lists);
        }
        g.renderer.clear();
    }
    int64_t capacity = 0, frames = 0, draw_allocations = 0, process_allocations = 0, shapes = 0, written = 0;
    double draw_seconds = 0, process_seconds = 0;
    // Page faults of the timed frames (the bookkeeping between them touches only memory already in use).
    const auto minor_faults = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return static_cast<int64_t>(usage.ru_minflt);
    };
    const int64_t faults_before = minor_faults();
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const clock::time_point t0 = clock::now();
        {
            kelvane_test::AllocationScope scope;
            draw_frame(scene, g);
            draw_allocations += scope.count();
        }
        const clock::time_point t1 = clock::now();
        shapes += static_cast<int64_t>(g.shapes().size());
        {
            kelvane_test::AllocationScope scope;
            process();
            process_allocations += scope.count();
        }
        draw_seconds += std::chrono::duration<double>(t1 - t0).count();
        process_seconds += std::chrono::duration<double>(clock::now() - t1).count();
        state.PauseTiming();
        for (const std::vector<ostrel::UShape>* list : {&points, &lines, &triangles}) {
            for (const ostrel::UShape& shape : *list) {
                written += static_cast<int64_t>(shape.vertices.size());
                capacity += static_cast<int64_t>(shape.vertices.capacity());
            }
        }
        g.renderer.clear();
        state.ResumeTiming();
        ++frames;
    }
    const int64_t faults = minor_faults() - faults_before;
    const double n = static_cast<double>(frames);
    state.counters["faults/frame"] = static_cast<double>(faults) / n;
    state.counters["draw_ms"] = draw_seconds * 1000 / n;
    state.counters["process_ms"] = process_seconds * 1000 / n;
    state.counters["shapes/frame"] = static_cast<double>(shapes) / n;
    state.counters["vertices/frame"] = static_cast<double>(written) / n;
    state.counters["capacity/frame"] = static_cast<double>(capacity) / n;
    state.counters["draw_allocs/frame"] = static_cast<double>(draw_allocations) / n;
    state.counters["process_allocs/frame"] = static_cast<double>(process_allocations) / n;
}
BENCHMARK(BM_DrawEntityScene)->ArgName("recycled")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole frame through the OpenGL 3.3 graphics on the X display (Xvfb's Mesa): drawing, the flush and
// glFinish, in a 1920 × 1080 offscreen graphics. CPU time is the main thread's; real time the frame's.
void BM_DrawEntitySceneOpenGL(benchmark::State& state) {
    ostrel::print_console_info_during_initialization = false;
    ostrel::config.antialiasing(1);
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    ostrel::OpenGLGraphicsInfo info;
    info.width = 1920;
    info.height = 1080;
    if (!ostrel::backend::platform_init({.video = true}) ||
        !ostrel::SUBSYSTEM_GRAPHICS_OPENGL::init(&window, &context, info)) {
        state.SkipWithError("no OpenGL 3.3 graphics on this display");
        return;
    }
    const auto finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    {
        Scene scene;
        ostrel::PGraphicsOpenGL_3 g(true);
        g.init(nullptr, 1920, 1080, false);
        ostrel::g = &g;
        const auto frame = [&] {
            g.beginDraw();
            g.background(0.2f * 255.0f);
            scene.draw(g);
            g.endDraw();
            finish();
        };
        for (int warm = 0; warm < 3; ++warm) frame();
        for (auto _ : state) frame();
        ostrel::g = nullptr;
    }
    SDL_GL_DestroyContext(context);
    SDL_DestroyWindow(window);
    ostrel::backend::platform_quit();
}
BENCHMARK(BM_DrawEntitySceneOpenGL)->Unit(benchmark::kMillisecond);

}  // namespace
