// The shape renderer's streaming ring on the X server's Mesa (run under xvfb-run): frames of one large flush
// whose size wanders by a few percent from frame to frame, written in full, committed and fenced as the renderer
// does, then finished. 47,000 vertices is the demo's scene; 1,300,000 the 1,000-oscillator scene's.
// Counters per frame: store specifications (each one a driver allocation, on llvmpipe a clear of the whole
// store), bytes specified and bytes mapped.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/stream_buffer.h"
#include "gl_bench_window.h"

namespace {

using namespace ostrel;

bool have_context(benchmark::State& state) {
    static bench::GlBenchWindow window(64, 64);
    if (window.context == nullptr) state.SkipWithError("no OpenGL context (run under xvfb-run)");
    return window.context != nullptr;
}

void BM_StreamFrames(benchmark::State& state) {
    if (!have_context(state)) return;
    const auto base = static_cast<uint32_t>(state.range(0));
    StreamBuffer stream(GL_ARRAY_BUFFER, 64, 268435456);
    stream.generate();
    stream.allocate(0);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> wander(0.96f, 1.04f);
    auto frame = [&] {
        const auto count = static_cast<uint32_t>(static_cast<float>(base) * wander(random));
        uint32_t first = 0;
        std::memset(stream.map(count, first), 1, static_cast<size_t>(count) * 64);
        stream.commit();
        stream.fence();
        glFinish();
    };
    for (int i = 0; i < 4; ++i) frame();  // warm: the store is made
    const StreamBuffer::Counters warm = stream.counters;
    for (auto _ : state) frame();
    const double frames = static_cast<double>(state.iterations());
    state.counters["specifications"] =
        static_cast<double>(stream.counters.specifications - warm.specifications) / frames;
    state.counters["specified_MB"] =
        static_cast<double>(stream.counters.specified_bytes - warm.specified_bytes) / frames / 1e6;
    state.counters["mapped_MB"] = static_cast<double>(stream.counters.mapped_bytes - warm.mapped_bytes) / frames / 1e6;
    state.counters["store_MB"] = static_cast<double>(stream.byte_size) / 1e6;
}
BENCHMARK(BM_StreamFrames)->Arg(47000)->Arg(1300000)->Unit(benchmark::kMillisecond);

}  // namespace
