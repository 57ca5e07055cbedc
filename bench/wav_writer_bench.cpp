// The WAV writer in the recorder's pattern: a take of 60 s of stereo float at 48 kHz handed over in drains of
// 20 ms (960 frames), and in the offline renderer's larger blocks. Opening and closing (with its fsync) are left
// out of the time: what is timed is the writes, the header's updates while the file grows among them. The file
// lies in TMPDIR (a tmpfs or the page cache: the copying and the system calls, not the disk).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/audio/wav_writer.h"

namespace {

constexpr uint32_t rate = 48000;
constexpr uint64_t take_frames = 60ull * rate;

std::string scratch_file() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/wav_writer_bench_" +
           std::to_string(::getpid()) + ".wav";
}

void BM_Take(benchmark::State& state) {
    const auto drain = static_cast<uint64_t>(state.range(0));
    std::vector<float> frames(drain * 2);
    for (uint64_t i = 0; i < frames.size(); ++i) frames[i] = 0.5f * std::sin(0.01f * static_cast<float>(i));
    const std::string path = scratch_file();
    for (auto _ : state) {
        state.PauseTiming();
        ostrel::WavWriter writer;
        if (!writer.open(path, 2, rate)) {
            state.SkipWithError("cannot open the scratch file");
            break;
        }
        state.ResumeTiming();
        for (uint64_t at = 0; at < take_frames; at += drain) {
            if (!writer.write(frames.data(), drain)) state.SkipWithError("a write failed");
        }
        state.PauseTiming();
        writer.close();
        state.ResumeTiming();
    }
    ::unlink(path.c_str());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * take_frames));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * take_frames * 8));
}
BENCHMARK(BM_Take)->Arg(960)->Arg(4096)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
