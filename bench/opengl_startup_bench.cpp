// OpenGL start-up, run under an X server (xvfb-run): milliseconds from starting a process to its first buffer
// swap, for the framework's OpenGL subsystem and for plain SDL3 opening the same window and context; and the
// compile and link time of the thirteen built-in programs in one context, with Mesa's shader cache off.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// Runs `program` and returns the milliseconds from just before the spawn to the swap time it prints; -1 when
// it failed.
double first_swap_ms(const char* program) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    char* argv[] = {const_cast<char*>(program), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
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
        const double ms = first_swap_ms(program);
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
