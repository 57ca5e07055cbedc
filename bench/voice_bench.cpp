// Cost of the per-sample voice path: oscillators processed and heard by listeners.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/entities/generator_oscillator.h"
#include "app/entities/listener.h"
#include "app/entities/listener_stereo.h"

namespace {

// One sample frame of `range(0)` oscillators heard by a mono and a stereo listener.
void BM_VoiceFrame(benchmark::State& state) {
    // `generators` holds raw pointers into `owned`, so `owned` must outlive it. The `unique_ptr`s
    // keep each oscillator's address fixed while the vector grows.
    std::vector<std::unique_ptr<KelvaneGeneratorOscillator>> owned;
    std::vector<KelvaneGenerator*> generators;
    for (int i = 0; i < state.range(0); ++i) {
        owned.push_back(std::make_unique<KelvaneGeneratorOscillator>(48000.0f));
        // Fixed, repeatable spread over a 200 x 200 square: i = 16 lands at (112, 8). As 7 and 200
        // share no factor, x doesn't repeat within 64 oscillators.
        owned.back()->set_position({static_cast<float>(i * 7 % 200), static_cast<float>(i * 13 % 200), 0});
        owned.back()->radius_.value = 150;
        generators.push_back(owned.back().get());
    }
    KelvaneListener mono;
    KelvaneListenerStereo stereo;
    // Done before the timed loop, so this set-up stays out of the per-frame figure.
    mono.update_capacity(generators);
    stereo.update_capacity(generators);
    stereo.set_position({100, 100, 0});
    float left = 0, right = 0;
    for (auto _ : state) {
        // Each oscillator advances once per frame, before either listener mixes.
        for (KelvaneGenerator* g : generators) g->process();
        mono.mix(generators, left, right);
        stereo.mix(generators, left, right);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }
    // An item is one oscillator for one frame: 1,000 iterations with 16 oscillators count as
    // 16,000, which makes rates comparable between sizes.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VoiceFrame)->Arg(1)->Arg(16)->Arg(64);

// One oscillator sample alone.
void BM_OscillatorProcess(benchmark::State& state) {
    // Built once outside the loop: iterations continue the same oscillator, and construction isn't
    // timed.
    KelvaneGeneratorOscillator osc(48000.0f);
    for (auto _ : state) {
        osc.process();
        benchmark::DoNotOptimize(osc.output_);
    }
}
BENCHMARK(BM_OscillatorProcess);

}  // namespace
