// Cost of the frame's stack work over scenes of 100, 1,000 and 5,000 oscillators (fixed seed),
// spread out (few stacks) and stacked (groups of four): the stack step and the ring step together
// with the cursor on the first oscillator, and the two ways of finding stacks alone (grid and every
// pair).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "app/editing/editing_state.h"
#include "app/editing/stacks.h"
#include "app/entities/entity_drawing.h"
#include "app/entities/generator_oscillator.h"
#include "app/shell/frame_state.h"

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

BENCHMARK(frame_stack_work)->Apply(sizes);
BENCHMARK(finding<find_clusters>)->Name("find_clusters_grid")->Apply(sizes);
BENCHMARK(finding<find_clusters_by_pairs>)->Name("find_clusters_pairs")->Apply(sizes);

}  // namespace
