// Cost of the frame's stack work over scenes of 100, 1,000 and 5,000 oscillators (fixed seed),
// spread out (few stacks) and stacked (groups of four): the stack step and the ring step together
// with the cursor on the first oscillator, and the two ways of finding stacks alone (grid and every
// pair). Then, per frame over the same scenes, what the frame does around it: the whole locked
// update, the scene drawing and the on-screen display (both into a recording graphics), each with
// the median and 99th percentile of its frames in milliseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/editing/editing_state.h"
#include "app/editing/stacks.h"
#include "app/entities/entity_drawing.h"
#include "app/entities/generator_oscillator.h"
#include "app/scene/audio_pass.h"
#include "app/scene/room.h"
#include "app/shell/frame_state.h"
#include "app/shell/frame_update.h"
#include "app/shell/interface_fonts.h"
#include "app/shell/key_interactions.h"
#include "app/shell/osd_drawing.h"
#include "app/shell/scene_drawing.h"
#include "framework/api/loading.h"
#include "framework/graphics/pfont.h"
#include "tests/support/recording_graphics.h"

namespace {

struct Scene {
    std::vector<std::unique_ptr<KelvaneEntity>> owned;
    std::vector<KelvaneEntity*> entities;
};

// Mean spacing of about 150 units (three stack distances) either between single oscillators or
// between groups of four that lie within 20 units of their group's centre.
Scene make_scene(int n, bool stacked) {
    Scene scene;
    std::mt19937 random(20261214);
    const int groups = stacked ? std::max(1, n / 4) : n;
    const float side = 150.0f * std::sqrt(static_cast<float>(groups));
    std::uniform_real_distribution<float> anywhere(0, side);
    std::uniform_real_distribution<float> near(-20, 20);
    float cx = 0;
    float cy = 0;
    for (int i = 0; i < n; ++i) {
        if (!stacked || i % 4 == 0) {
            cx = anywhere(random);
            cy = anywhere(random);
        }
        auto g = std::make_unique<KelvaneGeneratorOscillator>(48000.0f);
        g->set_position(stacked ? ostrel::PVector(cx + near(random), cy + near(random)) : ostrel::PVector(cx, cy));
        scene.entities.push_back(g.get());
        scene.owned.push_back(std::move(g));
    }
    return scene;
}

void frame_stack_work(benchmark::State& state) {
    view_scale = 1;
    Scene scene = make_scene(static_cast<int>(state.range(0)), state.range(1) != 0);
    mouse_position_pan = scene.entities.front()->position();
    // Nothing moves, so the display copy of the draw lists (not timed here) is made once.
    for (KelvaneEntity* e : scene.entities) e->update_display_state();
    for (auto _ : state) {
        update_stacks(scene.entities, false);
        update_cluster_rings(scene.entities);
        benchmark::DoNotOptimize(render_cluster_rings.data());
    }
    state.counters["rings"] = static_cast<double>(render_cluster_rings.size());
    state.counters["open"] = static_cast<double>(open_cluster.size());
    open_cluster.clear();
}

template <std::vector<EntityCluster> (*find)(const std::vector<KelvaneEntity*>&, ClusterPositions)>
void finding(benchmark::State& state) {
    view_scale = 1;
    Scene scene = make_scene(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        auto stacks = find(scene.entities, ClusterPositions::scene);
        benchmark::DoNotOptimize(stacks.data());
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"generators", "stacked"});
    for (int stacked : {0, 1}) {
        for (int n : {100, 1000, 5000}) b->Args({n, stacked});
    }
    b->Unit(benchmark::kMicrosecond);
}

// The scene's oscillators moved into a room that the frame reads as current_room.
struct CurrentRoom {
    KelvaneRoom room;
    explicit CurrentRoom(Scene& scene) {
        for (auto& owned : scene.owned) room.generators.push_back(owned.release());
        scene.entities.clear();
        current_room = &room;
    }
    ~CurrentRoom() { current_room = &root_room; }
};

// The frame's parts, each timed alone.
enum class FramePart { lock_held, draw, osd };

// Median and 99th percentile of the frames, in milliseconds, under the prefix.
void report_percentiles(benchmark::State& state, const std::string& prefix, std::vector<double>& ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[static_cast<size_t>(q * static_cast<double>(ms.size() - 1))]; };
    state.counters[prefix + "p50_ms"] = at(0.50);
    state.counters[prefix + "p99_ms"] = at(0.99);
}

// This thread's processor time in milliseconds: on a shared machine, the frame's cost without the
// time other processes held the processor.
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

template <FramePart part>
void frame_part(benchmark::State& state) {
    view_scale = 1;
    Scene scene = make_scene(static_cast<int>(state.range(0)), state.range(1) != 0);
    mouse_position_pan = scene.entities.front()->position();
    CurrentRoom room(scene);
    build_key_interactions();
    const std::string fonts = "/usr/share/fonts/truetype/jetbrains-mono/";
    std::unique_ptr<ostrel::PFont> regular, italic;
    if (std::filesystem::exists(fonts + kelvane_font_regular_file)) {
        regular.reset(ostrel::loadFont(fonts + kelvane_font_regular_file, kelvane_interface_font_size));
        italic.reset(ostrel::loadFont(fonts + kelvane_font_italic_file, kelvane_interface_font_size));
    }
    font = regular.get();
    font_italic = italic.get();
    kelvane_test::RecordingGraphics g(1920, 1080);
    std::vector<KelvaneEntity*> frame_entities;
    // One frame first: the recording lists grow to the scene's size outside the timed frames.
    frame_locked_update(frame_entities, nullptr);
    draw_scene(&g, frame_entities);
    draw_osd(&g, 1920);
    std::vector<double> ms, cpu_ms;
    for (auto _ : state) {
        // Each part runs on a prepared frame: the update before it is not timed.
        if (part != FramePart::lock_held) frame_locked_update(frame_entities, nullptr);
        g.renderer.clear();
        const double cpu_start = thread_cpu_ms();
        const auto start = std::chrono::steady_clock::now();
        switch (part) {
            case FramePart::lock_held:
                frame_locked_update(frame_entities, nullptr);
                break;
            case FramePart::draw:
                draw_scene(&g, frame_entities);
                break;
            case FramePart::osd:
                draw_osd(&g, 1920);
                break;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        cpu_ms.push_back(thread_cpu_ms() - cpu_start);
        state.SetIterationTime(took.count());
        ms.push_back(took.count() * 1000);
    }
    report_percentiles(state, "", ms);
    report_percentiles(state, "cpu_", cpu_ms);
    font = nullptr;
    font_italic = nullptr;
    open_cluster.clear();
}

void frame_sizes(benchmark::internal::Benchmark* b) {
    sizes(b);
    b->UseManualTime();
}

BENCHMARK(frame_stack_work)->Apply(sizes);
BENCHMARK(frame_part<FramePart::lock_held>)->Name("frame_lock_held")->Apply(frame_sizes);
BENCHMARK(frame_part<FramePart::draw>)->Name("frame_draw")->Apply(frame_sizes);
BENCHMARK(frame_part<FramePart::osd>)->Name("frame_osd")->Apply(frame_sizes);
BENCHMARK(finding<find_clusters>)->Name("find_clusters_grid")->Apply(sizes);
BENCHMARK(finding<find_clusters_by_pairs>)->Name("find_clusters_pairs")->Apply(sizes);

}  // namespace
