/*
 * Carries a benchmark run through the frame loop: a frame is stamped at its start and end, handed
 * to the recorder and turned into a verdict on whether the run goes on. That verdict goes to the
 * function that writes the report and asks for the exit. The shutdown function comes last and
 * weighs the run_over flag set there, the signal and the exit status to tell a finished run from
 * one cut short.
 */
#include "app/shell/benchmark_frames.h"

#include "app/scene/scene_hold.h"
#include "app/shell/benchmark.h"
#include "app/shell/command_line.h"
#include "app/shell/second_window.h"
#include "framework/api/settings_calls.h"
#include "framework/console/console.h"
#include "framework/graphics/opengl/pwindow.h"
#include "framework/graphics/pgraphics.h"
#include "framework/platform/sdl_calls.h"
#include "framework/platform/signal_end.h"
#include "framework/runtime/frame_loop.h"
#include "framework/runtime/settings.h"

namespace {

constexpr unsigned gl_renderer_name = 0x1F01;  // GL_RENDERER

}  // namespace

std::string kelvane_gl_renderer() {
    using GetString = const unsigned char* (*)(unsigned);
    const SDL_FunctionPointer found = ostrel::backend::sdl_calls().GL_GetProcAddress("glGetString");
    if (found == nullptr) return {};
    const unsigned char* text = reinterpret_cast<GetString>(found)(gl_renderer_name);
    // Building a std::string from a null pointer is undefined, so a null answer becomes an empty
    // string.
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

void benchmark_frame_started(KelvaneBenchmark& run, KelvaneFrameTimes& times, int frame_count) {
    times.frame_start = kelvane_now_ns();
    if (frame_count > 1) return;
    run.phase.store(1, std::memory_order_relaxed);
    // Without a graphics object the density counts as 1, and without a second window its size is
    // given as 0 x 0.
    const int density = ostrel::g != nullptr ? ostrel::g->displayDensity() : 1;
    const int second_width = second_window != nullptr ? second_window->width : 0;
    const int second_height = second_window != nullptr ? second_window->height : 0;
    run.set_video_config(static_cast<int>(ostrel::width), static_cast<int>(ostrel::height), density, second_width,
                         second_height, start_app_in_fullscreen, kelvane_gl_renderer());
}

KelvaneBenchmarkEnd benchmark_frame_ended(KelvaneBenchmark& run, KelvaneFrameTimes& times, uint64_t now_ns) {
    times.frame_end = now_ns;
    // Filled in before run.frame, which gets the whole struct.
    times.longest_lock_hold = kelvane_take_longest_scene_hold();
    run.frame(times);
    run.phase.store(2, std::memory_order_relaxed);
    // Tested before is_done, so a run whose audio start timed out ends with that verdict even if
    // it also counts as done.
    if (run.audio_start_timed_out(now_ns)) return KelvaneBenchmarkEnd::audio_timed_out;
    if (!run.is_done()) return KelvaneBenchmarkEnd::running;
    return run.frame_draw.count.load(std::memory_order_acquire) > 0 ? KelvaneBenchmarkEnd::measured
                                                                    : KelvaneBenchmarkEnd::no_frames;
}

void finish_benchmark_run(KelvaneBenchmarkEnd end) {
    // Set before any exit below: a measured run leaves the status at 0, and without this flag the
    // shutdown would take it for one that was quit early.
    if (end != KelvaneBenchmarkEnd::running) benchmark.run_over = true;
    switch (end) {
        case KelvaneBenchmarkEnd::running:
            return;
        case KelvaneBenchmarkEnd::measured:
            if (benchmark.write_report()) {
                ostrel::exit();
            } else {
                // A signal that ended the wait on the report says so itself at shutdown.
                if (ostrel::interrupting_signal() == 0) ostrel::error(KelvaneBenchmark::report_failed_message);
                ostrel::exit(1);
            }
            return;
        case KelvaneBenchmarkEnd::no_frames:
            benchmark.write_report();  // the audio side was measured; the status says the run failed
            ostrel::error(KelvaneBenchmark::no_frames_message);
            ostrel::exit(1);
            return;
        case KelvaneBenchmarkEnd::audio_timed_out:
            ostrel::error(KelvaneBenchmark::audio_start_timeout_message);
            ostrel::exit(1);
            return;
    }
}

void end_benchmark_at_shutdown() {
    const int number = ostrel::interrupting_signal();
    // A failure that set the status has said why already.
    const bool quit_early = number == 0 && !benchmark.run_over && ostrel::exit_status() == 0;
    // With a signal, report_saved decides: before the save the message is printed and the earlier
    // report removed, after it both are skipped and the report stays.
    if ((number != 0 && !benchmark.report_saved) || quit_early) {
        if (number != 0) {
            ostrel::error("'benchmark' :: the run was interrupted by ", ostrel::backend::signal_name(number),
                          ". no report is written.");
        } else {
            ostrel::error("'benchmark' :: the program was quit before the run ended. no report is written.");
        }
        if (KelvaneBenchmark::remove_earlier_report(benchmark.report_file())) {
            ostrel::error("removed the earlier report '", benchmark.report_path,
                          "': no figures of another run are left there.");
        }
    }
    // Comes after the messages and the removal, since ending by the signal leaves no room for
    // them.
    if (number != 0) {
        ostrel::exit_by_signal(number);
    } else if (quit_early) {
        ostrel::exit(1);
    }
}
