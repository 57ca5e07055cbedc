// A secondary window's cost per frame, run under an X server (xvfb-run with a 1920x1080 screen): the milliseconds
// a 960 x 540 secondary window showing a 1920 x 1080 scene adds to each frame of a framework sketch, beside what a
// second window adds to a plain SDL3 program that presents one shared texture into it with one blit and a swap.
// Each program times its frames without and then with the window and prints both; the counters hold the means
// over the iterations and "ratio" the framework's added time over the plain program's. The first argument is the
// framework's antialiasing; with the second set the window's canvas is only cleared, so the figure is the
// presentation's own cost without drawing the scene into the canvas.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

struct Figures {
    double without = -1;
    double with = -1;
    double added() const { return with - without; }
};

Figures run(const std::string& command) {
    Figures figures;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return figures;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr)
        if (std::sscanf(line, "ms per frame %lf %lf", &figures.without, &figures.with) == 2) break;
    pclose(pipe);
    return figures;
}

void BM_SecondaryWindowAddedMsPerFrame(benchmark::State& state) {
    const std::string arguments = std::to_string(state.range(0)) + (state.range(1) != 0 ? " empty" : " image");
    double framework_added = 0;
    double raw_added = 0;
    double framework_base = 0;
    double raw_base = 0;
    int n = 0;
    for (auto _ : state) {
        const Figures framework = run(std::string(KELVANE_FRAMEWORK_SECONDARY) + " " + arguments);
        const Figures raw = run(KELVANE_RAW_SECOND_WINDOW);
        if (framework.with < 0 || raw.with < 0) {
            state.SkipWithError("a program failed (no X display?)");
            return;
        }
        framework_added += framework.added();
        raw_added += raw.added();
        framework_base += framework.without;
        raw_base += raw.without;
        ++n;
    }
    state.counters["framework_added_ms"] = framework_added / n;
    state.counters["raw_added_ms"] = raw_added / n;
    state.counters["framework_base_ms"] = framework_base / n;
    state.counters["raw_base_ms"] = raw_base / n;
    state.counters["ratio"] = raw_added > 0 ? framework_added / raw_added : -1;
}
BENCHMARK(BM_SecondaryWindowAddedMsPerFrame)
    ->Args({4, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace
