// The window's resident memory as the scene grows, run under an X server (xvfb-run -s "-screen 0 1920x1080x24"):
// the application plays a project in its 1920 x 1080 window with `--benchmark` for a few seconds, and the
// kernel's peak resident size of the process (ru_maxrss) is reported beside the frame figures of its report, for
// the demo and for 100, 1,000 and 20,000 oscillators (make_oscillator_project.py). What the window draws with is
// meant to be nearly flat in the number of entities: `beyond_demo_mib`, the peak less the demo's, is the figure to
// watch (1,000 oscillators within 128 MiB of the demo). KELVANE_BENCH_SECONDS sets the seconds of a run (10).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
    double peak_mib = -1;  // -1: the program could not be started
    int status = -1;
    std::string report;
};

// Runs the application's benchmark mode on `project`, its output silenced, and takes its peak resident size.
Run run_window(const std::string& project, int seconds, const fs::path& folder) {
    Run run;
    const std::string report = (folder / "report.json").string();
    fs::remove(report);
    const std::vector<std::string> args = {KELVANE_APP, "--benchmark",           project,
                                           "--seconds", std::to_string(seconds), "--report",
                                           report,      "--resource-path",       (folder / "resources").string()};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The dummy audio driver: no sound card is needed, and none is played to.
    std::vector<std::string> added = {"SDL_AUDIO_DRIVER=dummy"};
    std::vector<char*> envp;
    for (std::string& e : added) envp.push_back(e.data());
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB
    std::ifstream in(report);
    std::ostringstream text;
    text << in.rdbuf();
    run.report = text.str();
    return run;
}

// A number of the report's "frames" section: `series` ("interval", "draw", ...) and `figure` ("p50", "count").
double frame_figure(const std::string& report, const std::string& series, const std::string& figure) {
    const size_t at = report.find("\"" + series + "\": {");
    if (at == std::string::npos) return 0;
    const size_t value = report.find("\"" + figure + "\": ", at);
    if (value == std::string::npos) return 0;
    return std::strtod(report.c_str() + value + figure.size() + 4, nullptr);
}

int run_seconds() {
    const char* text = std::getenv("KELVANE_BENCH_SECONDS");
    const int seconds = text != nullptr ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 10;
}

double demo_peak_mib = -1;

// Arg: the number of oscillators, 0 for the demo.
void BM_WindowResidentMemory(benchmark::State& state) {
    const auto oscillators = static_cast<int>(state.range(0));
    const fs::path folder = fs::temp_directory_path() / ("kelvane_window_memory_" + std::to_string(getpid()));
    fs::create_directories(folder / "resources");
    std::string project = std::string(KELVANE_SOURCE_DIR) + "/examples/demo.kelvane";
    if (oscillators > 0) {
        project = (folder / ("oscillators_" + std::to_string(oscillators))).string();
        // The folder is a single-quoted word: the temporary folder may hold spaces.
        const std::string command = std::string("python3 '") + KELVANE_SOURCE_DIR +
                                    "/bench/make_oscillator_project.py' '" + project + "' --count " +
                                    std::to_string(oscillators) + " > /dev/null";
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("make_oscillator_project.py failed");
            return;
        }
    }
    Run run;
    for (auto _ : state) run = run_window(project, run_seconds(), folder);
    fs::remove_all(folder);
    if (run.peak_mib < 0) {
        state.SkipWithError("the application could not be started");
        return;
    }
    if (oscillators == 0) demo_peak_mib = run.peak_mib;
    state.counters["peak_rss_mib"] = run.peak_mib;
    if (oscillators > 0 && demo_peak_mib > 0) state.counters["beyond_demo_mib"] = run.peak_mib - demo_peak_mib;
    // Status 1 with no frame measured (a loaded machine); the memory figure stands all the same.
    state.counters["status"] = run.status;
    state.counters["frames"] = frame_figure(run.report, "interval", "count");
    state.counters["interval_p50_ms"] = frame_figure(run.report, "interval", "p50");
    state.counters["draw_p50_ms"] = frame_figure(run.report, "draw", "p50");
}
BENCHMARK(BM_WindowResidentMemory)->Arg(0)->Arg(100)->Arg(1000)->Arg(20000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
