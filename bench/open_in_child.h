// Opening a project in a child process of its own, as a start-up with `--project` does: the allocator starts
// fresh and the child's counters (read by wait4) belong to the open alone.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/project/project_open.h"
#include "framework/audio/audio_unit.h"
#include "framework/runtime/settings.h"

namespace kelvane_bench {

// The iteration's time is the open's wall time. Counters: "peak_MiB" the child's peak resident size,
// "growth_MiB" that less what it held before the open, "cpu_s" its user and system time, "sys_s" its system
// time and "minor_faults" its minor page faults (means over the iterations), "opened" 1 when the open succeeded.
// The benchmark is to use manual time.
inline void open_in_child(benchmark::State& state, const std::filesystem::path& folder, int device_rate) {
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    double peak = 0, growth = 0, cpu = 0, sys = 0, faults = 0, opened = 0;
    for (auto _ : state) {
        int report[2];
        if (pipe(report) != 0) std::abort();
        const pid_t child = fork();
        if (child == 0) {
            close(report[0]);
            ostrel::AudioUnitInfo info;
            info.sample_rate = device_rate;
            ostrel::PAudio device(&info);
            ostrel::audio_device = &device;
            rusage before{};
            getrusage(RUSAGE_SELF, &before);
            const auto start = std::chrono::steady_clock::now();
            const bool ok = open_project(folder.string());
            const double values[3] = {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                                      static_cast<double>(before.ru_maxrss), ok ? 1.0 : 0.0};
            if (write(report[1], values, sizeof values) != static_cast<ssize_t>(sizeof values)) _exit(2);
            _exit(0);
        }
        close(report[1]);
        double values[3] = {0, 0, 0};
        const bool read_all = read(report[0], values, sizeof values) == static_cast<ssize_t>(sizeof values);
        close(report[0]);
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        if (!read_all) {
            state.SkipWithError("the child did not report");
            return;
        }
        state.SetIterationTime(values[0]);
        peak = static_cast<double>(usage.ru_maxrss) / 1024.0;
        growth = (static_cast<double>(usage.ru_maxrss) - values[1]) / 1024.0;
        cpu += seconds(usage.ru_utime) + seconds(usage.ru_stime);
        sys += seconds(usage.ru_stime);
        faults += static_cast<double>(usage.ru_minflt);
        opened = values[2];
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["peak_MiB"] = peak;
    state.counters["growth_MiB"] = growth;
    state.counters["cpu_s"] = cpu / n;
    state.counters["sys_s"] = sys / n;
    state.counters["minor_faults"] = faults / n;
    state.counters["opened"] = opened;
}

}  // namespace kelvane_bench
