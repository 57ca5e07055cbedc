// OpenGL start-up, run under an X server (xvfb-run -s "-screen 0 1920x1080x24"): milliseconds from starting a
// process to its first buffer swap, for the framework's OpenGL subsystem and for plain SDL3 opening the same
// window and context; the application's first frame beside both at 1920 x 1080; and the compile and link time of
// the thirteen built-in programs in one context, with Mesa's shader cache off.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/opengl_window.h"
#include "framework/graphics/opengl/pshader.h"
#include "framework/graphics/opengl/shader_sources.h"
#include "framework/runtime/settings.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Runs `args` (the program first) with `environment` added to this process's, its warnings silenced, and returns
// the milliseconds from just before the spawn to the swap time it prints; -1 when it failed.
double first_swap_ms(const std::vector<std::string>& args, const std::vector<std::string>& environment = {}) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    envp.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        return -1;
    }
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const size_t at = out.find("first swap ");
    if (at == std::string::npos || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    const long long swap_ns = std::atoll(out.c_str() + at + 11);
    const long long start_ns = std::chrono::nanoseconds(start.time_since_epoch()).count();
    return static_cast<double>(swap_ns - start_ns) / 1e6;
}

void run_first_swap(benchmark::State& state, const char* program) {
    std::vector<double> all;
    for (auto _ : state) {
        const double ms = first_swap_ms({program});
        if (ms < 0) {
            state.SkipWithError("the program failed (no X display?)");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        all.push_back(ms);
    }
    double sum = 0;
    for (double v : all) sum += v;
    state.counters["first_swap_ms"] = sum / static_cast<double>(all.size());
}

void BM_FirstSwapRawSdl(benchmark::State& state) { run_first_swap(state, KELVANE_RAW_SDL_WINDOW); }
void BM_FirstSwapFramework(benchmark::State& state) { run_first_swap(state, KELVANE_FRAMEWORK_WINDOW); }
BENCHMARK(BM_FirstSwapRawSdl)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstSwapFramework)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

#ifdef KELVANE_APP
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The application opening the demo project beside the framework's bare window and a plain SDL3 window, all at
// 1920 x 1080: milliseconds from the spawn to the end of the swap that shows the first drawn frame (the
// framework's programs swap once after `setup`, then after their first `draw`; plain SDL swaps once). The three
// run in turn, seven rounds, so that a busy machine weighs on all alike; the counters are the medians. The
// preloaded shim stops each program at that swap. Sound goes to SDL's dummy driver: a machine without a sound
// device would otherwise add its own delay.
void BM_FirstFrameAppBesideBareWindows(benchmark::State& state) {
    const std::string resources = (std::filesystem::temp_directory_path() / "kelvane-startup-bench").string();
    const std::string shim = std::string("LD_PRELOAD=") + KELVANE_FIRST_SWAP_SHIM;
    const std::vector<std::string> framework_env = {shim, "KELVANE_EXIT_AT_SWAP=2", "SDL_AUDIO_DRIVER=dummy"};
    const std::vector<std::string> sdl_env = {shim, "KELVANE_EXIT_AT_SWAP=1", "SDL_AUDIO_DRIVER=dummy"};
    const std::vector<std::string> app = {KELVANE_APP, "--project", KELVANE_DEMO_PROJECT, "--resource-path", resources};
    const std::vector<std::string> bare = {KELVANE_FRAMEWORK_WINDOW, "1920", "1080", "2"};
    const std::vector<std::string> sdl = {KELVANE_RAW_SDL_WINDOW, "1920", "1080"};
    std::vector<double> app_ms, bare_ms, sdl_ms;
    for (auto _ : state) {
        for (int round = 0; round < 7; ++round) {
            app_ms.push_back(first_swap_ms(app, framework_env));
            bare_ms.push_back(first_swap_ms(bare, framework_env));
            sdl_ms.push_back(first_swap_ms(sdl, sdl_env));
            if (app_ms.back() < 0 || bare_ms.back() < 0 || sdl_ms.back() < 0) {
                state.SkipWithError("a program failed (no X display?)");
                return;
            }
            std::fprintf(stderr, "round %d: app %.0f ms, bare window %.0f ms, SDL %.0f ms\n", round, app_ms.back(),
                         bare_ms.back(), sdl_ms.back());
        }
    }
    state.counters["app_ms"] = median(app_ms);
    state.counters["bare_window_ms"] = median(bare_ms);
    state.counters["sdl_ms"] = median(sdl_ms);
    state.counters["app_over_bare"] = median(app_ms) / median(bare_ms);
    state.counters["bare_over_sdl"] = median(bare_ms) / median(sdl_ms);
}
BENCHMARK(BM_FirstFrameAppBesideBareWindows)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

void BM_BuiltinProgramsCompileAndLink(benchmark::State& state) {
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    ostrel::print_console_info_during_initialization = false;
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        state.SkipWithError("no video");
        return;
    }
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    ostrel::OpenGLGraphicsInfo info;
    info.width = 64;
    info.height = 64;
    if (!ostrel::SUBSYSTEM_GRAPHICS_OPENGL::init(&window, &context, info)) {
        state.SkipWithError("no OpenGL context");
        SDL_Quit();
        return;
    }
    const ostrel::ShaderSource* const sources[] = {&ostrel::shader_source_color,
                                                   &ostrel::shader_source_texture,
                                                   &ostrel::shader_source_color_lights,
                                                   &ostrel::shader_source_texture_lights,
                                                   &ostrel::shader_source_point,
                                                   &ostrel::shader_source_line,
                                                   &ostrel::shader_source_line_barycentric,
                                                   &ostrel::shader_source_line_geometry,
                                                   &ostrel::shader_source_point_geometry,
                                                   &ostrel::shader_source_instanced_color,
                                                   &ostrel::shader_source_instanced_texture,
                                                   &ostrel::shader_source_fullscreen,
                                                   &ostrel::shader_source_blur};
    for (auto _ : state) {
        std::vector<ostrel::PShader*> programs;
        for (const ostrel::ShaderSource* s : sources) programs.push_back(ostrel::OGL3_load_shader(*s));
        glFinish();
        state.PauseTiming();
        for (ostrel::PShader* p : programs) delete p;
        state.ResumeTiming();
    }
    SDL_GL_DestroyContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
}
BENCHMARK(BM_BuiltinProgramsCompileAndLink)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
