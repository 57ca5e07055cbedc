// Frame pacing of the headless loop: 300 frames at the default 60 per second. Reports the mean interval
// between draw() calls, its deviation from 1/60 s and the worst interval; the benchmark's CPU time shows
// whether the loop sleeps between frames instead of spinning.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "framework/console/console.h"
#include "framework/runtime/frame_loop.h"
#include "framework/runtime/settings.h"
#include "framework/runtime/sketch_callbacks.h"
#include "framework/runtime/startup.h"

namespace {

using Clock = std::chrono::steady_clock;
std::vector<Clock::time_point> draw_times;

void BM_HeadlessFramePacing(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    const float fps = static_cast<float>(state.range(1));
    ostrel::print_console_info_during_initialization = false;
    double mean = 0;
    double worst = 0;
    for (auto _ : state) {
        char name[] = "frame_loop_bench";
        char* argv[] = {name};
        if (ostrel::ostrel_init(1, argv) != 0) {
            state.SkipWithError("start-up failed");
            return;
        }
        ostrel::set_frame_rate(fps);
        draw_times.clear();
        draw_times.reserve(static_cast<size_t>(frames) + 1);
        ostrel::set_draw_callback([] { draw_times.push_back(Clock::now()); });
        while (static_cast<int>(draw_times.size()) <= frames && ostrel::ostrel_iterate()) {
        }
        ostrel::ostrel_quit();
        const double span = std::chrono::duration<double>(draw_times.back() - draw_times.front()).count();
        mean = span / frames;
        worst = 0;
        for (size_t i = 1; i < draw_times.size(); ++i) {
            worst = std::max(worst, std::chrono::duration<double>(draw_times[i] - draw_times[i - 1]).count());
        }
    }
    const double target = 1.0 / fps;
    state.counters["mean_interval_ms"] = mean * 1e3;
    state.counters["target_ms"] = target * 1e3;
    state.counters["deviation_pct"] = (mean - target) / target * 100.0;
    state.counters["worst_interval_ms"] = worst * 1e3;
}
BENCHMARK(BM_HeadlessFramePacing)->Args({300, 60})->Args({60, 30})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
