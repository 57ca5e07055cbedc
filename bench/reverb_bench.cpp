// Cost of the master reverb per stereo sample frame, alone and in 64-frame chunks as the audio
// pass runs it; the targets move so the glides run too.
#include <benchmark/benchmark.h>

#include <array>

#include "app/scene/reverb.h"

namespace {

void BM_ReverbFrame(benchmark::State& state) {
    Reverb reverb;
    reverb.room_target = 0.9f;
    reverb.damp_target = 0.2f;
    float phase = 0;
    for (auto _ : state) {
        float io[2] = {phase, -phase};
        phase = phase > 0.5f ? -0.5f : phase + 0.001f;
        reverb.process(io);
        benchmark::DoNotOptimize(io);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReverbFrame);

void BM_ReverbChunk64(benchmark::State& state) {
    Reverb reverb;
    std::array<float, 128> chunk{};
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<float>(i % 17) / 17.0f - 0.5f;
    bool flip = false;
    for (auto _ : state) {
        // Retargeting once per chunk is more often than the audio callback does (once per buffer).
        reverb.wet_target = flip ? 0.2f : 0.6f;
        reverb.room_target = flip ? 0.3f : 0.8f;
        flip = !flip;
        for (size_t f = 0; f < 64; ++f) {
            float io[2] = {chunk[2 * f], chunk[2 * f + 1]};
            reverb.process(io);
            benchmark::DoNotOptimize(io);
        }
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_ReverbChunk64);

}  // namespace
