// The frame road's benchmark steps without a window: the renderer string, the video configuration
// of the first two frames, the decision that ends a run and the status the program ends it with, and the end
// of a run cut short.
#include "app/shell/benchmark_frames.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/benchmark.h"
#include "framework/console/console.h"
#include "framework/platform/backend.h"
#include "framework/platform/sdl_calls.h"
#include "framework/runtime/frame_loop.h"
#include "framework/runtime/settings.h"
#include "tests/app/shell/bench/bench_test_support.h"

using bench_test::second;

namespace {

// Answers a single name and gives null for others, so a query for the wrong string would fail the
// first case below.
const unsigned char* fake_renderer(unsigned name) {
    return name == 0x1F01 ? reinterpret_cast<const unsigned char*>("fake renderer") : nullptr;
}
const unsigned char* no_renderer(unsigned) { return nullptr; }

// Knows one entry point only. The cast drops the signature, so the code under test has to cast
// back to the same one before calling.
SDL_FunctionPointer finds_renderer(const char* name) {
    return std::string(name) == "glGetString" ? reinterpret_cast<SDL_FunctionPointer>(fake_renderer) : nullptr;
}
// Here the entry point exists but returns null, while finds_nothing has no entry point at all.
// Both must give an empty string, without calling or reading through a null pointer.
SDL_FunctionPointer finds_null_renderer(const char*) { return reinterpret_cast<SDL_FunctionPointer>(no_renderer); }
SDL_FunctionPointer finds_nothing(const char*) { return nullptr; }

TEST(BenchmarkFrames, RendererStringThroughTheEntryPointLookup) {
    const struct {
        SDL_FunctionPointer (*lookup)(const char*);
        const char* expected;
    } cases[] = {{finds_renderer, "fake renderer"}, {finds_null_renderer, ""}, {finds_nothing, ""}};
    for (const auto& c : cases) {
        // The table of calls is shared by the whole process, so the replaced entry stays in force
        // until reset_sdl_calls below.
        ostrel::backend::sdl_calls().GL_GetProcAddress = c.lookup;
        EXPECT_EQ(kelvane_gl_renderer(), c.expected);
    }
    ostrel::backend::reset_sdl_calls();
}

TEST(BenchmarkFrames, OnlyTheFirstTwoFramesGiveTheVideoConfiguration) {
    ostrel::backend::sdl_calls().GL_GetProcAddress = finds_renderer;
    ostrel::width = 640;
    ostrel::height = 360;
    for (int frame_count : {0, 1, 2}) {
        KelvaneBenchmark run;
        // Starts at 2 so that the change to 1 on the first two frames can be seen, and so can its
        // absence on the third.
        run.phase = 2;
        KelvaneFrameTimes times;
        benchmark_frame_started(run, times, frame_count);
        // The start time is stamped on each frame, also on those that no longer set the
        // configuration.
        EXPECT_NE(times.frame_start, 0u);
        const bool first_two = frame_count <= 1;
        EXPECT_EQ(run.phase.load(), first_two ? 1 : 2) << frame_count;
        // On frame 2 the fields keep the zeros and the empty name of a fresh run, although the
        // size and the renderer are available.
        EXPECT_EQ(run.video_width, first_two ? 640 : 0) << frame_count;
        EXPECT_EQ(run.video_height, first_two ? 360 : 0) << frame_count;
        EXPECT_EQ(run.gpu, first_two ? "fake renderer" : "") << frame_count;
    }
    ostrel::backend::reset_sdl_calls();
}

// A run ends when its window and tail are measured, or when its audio never started; never while
// the audio has started and the window still runs, however long start-up took. A window that closed
// without a frame started inside it is no measurement.
TEST(BenchmarkFrames, EndOfARun) {
    // Read once, so that the times in a case are exact distances from the same instant.
    const uint64_t now = kelvane_now_ns();
    const struct {
        const char* name;
        uint64_t prepared_ago;
        uint64_t audio_started_ago;  // 0: not started
        uint64_t earlier_frame_ago;  // 0: none
        KelvaneBenchmarkEnd end;
    } cases[] = {
        {"audio starting", 1 * second, 0, 0, KelvaneBenchmarkEnd::running},
        {"audio never started", 6 * second, 0, 0, KelvaneBenchmarkEnd::audio_timed_out},
        {"measuring", 8 * second, 1 * second, 0, KelvaneBenchmarkEnd::running},
        {"measured", 8 * second, 4 * second, 2 * second, KelvaneBenchmarkEnd::measured},
        {"first frame after the window", 8 * second, 4 * second, 0, KelvaneBenchmarkEnd::no_frames},
        {"only a frame before the window", 8 * second, 4 * second, 4 * second, KelvaneBenchmarkEnd::no_frames},
    };
    // The window is 3 s from the audio start. Audio started 4 s ago puts it between 4 s and 1 s
    // ago: a frame 2 s ago is inside and the run is measured, while the current frame, 10 ms ago,
    // is too late to count. In the last row the earlier frame starts at the same instant as the
    // audio and still gives no_frames.
    for (const auto& c : cases) {
        KelvaneBenchmark run;
        run.seconds = 3;
        run.prepare();
        // Written after prepare, so that the invented times are the ones that stand. Zero in the
        // table means that start_time is left as prepare set it.
        run.prepare_time = now - c.prepared_ago;
        if (c.audio_started_ago != 0) run.start_time = now - c.audio_started_ago;
        if (c.earlier_frame_ago != 0) {
            KelvaneFrameTimes earlier;
            earlier.frame_start = now - c.earlier_frame_ago;
            earlier.frame_end = earlier.frame_start + second / 100;
            // Hands the run a finished frame of 10 ms directly, without going through the start
            // and end steps.
            run.frame(earlier);
        }
        KelvaneFrameTimes times;
        times.frame_start = now - second / 100;
        EXPECT_EQ(benchmark_frame_ended(run, times, now), c.end) << c.name;
        EXPECT_EQ(times.frame_end, now) << c.name;
        // The phase is 2 after the frame whatever the outcome, including runs that go on.
        EXPECT_EQ(run.phase.load(), 2) << c.name;
    }
}

// How the program ends each kind of run: the status it returns and the error line it logs.
TEST(BenchmarkFrames, FinishedRunsEndWithTheirStatus) {
    bench_test::TempFolder dir;
    std::vector<std::string> errors;
    ostrel::set_error_output_function([&](const std::string& l) { errors.push_back(l); });
    ostrel::set_warning_output_function([](const std::string&) {});
    ostrel::set_console_output_function([](const std::string&) {});
    const struct {
        const char* name;
        KelvaneBenchmarkEnd end;
        // The two failing paths break at different points: the folder missing was never created,
        // so the file cannot be opened, while /dev/full opens normally and refuses the data when
        // it is written.
        std::string report;
        int status;
        const char* error;  // null: none
    } cases[] = {
        {"running", KelvaneBenchmarkEnd::running, dir.file("r.json"), 0, nullptr},
        {"measured", KelvaneBenchmarkEnd::measured, dir.file("r.json"), 0, nullptr},
        {"report not written", KelvaneBenchmarkEnd::measured, dir.file("missing/r.json"), 1,
         KelvaneBenchmark::report_failed_message},
        {"full disk", KelvaneBenchmarkEnd::measured, "/dev/full", 1, KelvaneBenchmark::report_failed_message},
        {"no frames", KelvaneBenchmarkEnd::no_frames, dir.file("r.json"), 1, KelvaneBenchmark::no_frames_message},
        {"audio never started", KelvaneBenchmarkEnd::audio_timed_out, dir.file("r.json"), 1,
         KelvaneBenchmark::audio_start_timeout_message},
    };
    // benchmark is a global that finish_benchmark_run reads, so its path is put back after the
    // loop.
    const std::string saved_path = benchmark.report_path;
    for (const auto& c : cases) {
        errors.clear();
        // The status outlives a case, so without this a failed row would pass its 1 on to the
        // next.
        ostrel::reset_exit_status();
        benchmark.report_path = c.report;
        // Keeps what the run prints out of the test's own output. Each capture must be ended
        // before the next one starts.
        testing::internal::CaptureStdout();
        finish_benchmark_run(c.end);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(ostrel::exit_status(), c.status) << c.name;
        if (c.error == nullptr) {
            EXPECT_TRUE(errors.empty()) << c.name;
        } else {
            ASSERT_EQ(errors.size(), 1u) << c.name;
            EXPECT_NE(errors[0].find(c.error), std::string::npos) << c.name;
        }
    }
    benchmark.report_path = saved_path;
    ostrel::reset_exit_status();
    // The handler refers to the local errors vector, so it must be gone before the test returns.
    ostrel::set_error_output_function({});
    ostrel::set_warning_output_function({});
    ostrel::set_console_output_function({});
}

// A run that ends before it is over writes no report and leaves none an earlier run wrote, so that no other run's
// figures pass for its own; a signal's status says what ended it, a quit one's says it failed. A report asked for
// on a stream (`--report /dev/fd/3 3>> b.json`) removes nothing: the file behind it is the stream's.
TEST(BenchmarkFrames, ARunCutShortSaysSoAndLeavesNoEarlierReport) {
    bench_test::TempFolder dir;
    std::vector<std::string> errors;
    ostrel::set_error_output_function([&](const std::string& l) { errors.push_back(l); });
    ostrel::set_warning_output_function([](const std::string&) {});
    const struct {
        const char* name;
        int signal;  // 0: none came
        bool run_over, report_saved;
        int status_before;
        const char* error;  // null: none
        bool earlier_report_stays;
        // A signal is kept apart from the status: an interrupted run ends with status 0 and its
        // signal, and keeps a 1 that was already set. A run that was quit has no signal and gets
        // status 1.
        int status, exit_signal;
        bool on_a_stream = false;
    } cases[] = {
        {"interrupted while it runs", SIGTERM, false, false, 0, "the run was interrupted by SIGTERM.", false, 0,
         SIGTERM},
        {"a hangup after its report", SIGHUP, true, true, 0, nullptr, true, 0, SIGHUP},
        {"interrupted after its report failed", SIGINT, true, false, 1, "the run was interrupted by SIGINT.", false, 1,
         SIGINT},
        {"quit before its end", 0, false, false, 0, "the program was quit before the run ended.", false, 1, 0},
        {"measured", 0, true, true, 0, nullptr, true, 0, 0},
        {"failed as it started", 0, false, false, 1, nullptr, true, 1, 0},
        {"interrupted, its report on a stream", SIGHUP, false, false, 0, "the run was interrupted by SIGHUP.", true, 0,
         SIGHUP, true},
        {"quit, its report on a stream", 0, false, false, 0, "the program was quit before the run ended.", true, 1, 0,
         true},
    };
    const std::string saved_path = benchmark.report_path;
    const bool saved_over = benchmark.run_over, saved_saved = benchmark.report_saved;
    for (const auto& c : cases) {
        errors.clear();
        ostrel::reset_exit_status();
        // Only records the status; the test carries on afterwards.
        if (c.status_before != 0) ostrel::exit(c.status_before);
        // Must come before raise, because the default action of these signals ends the process.
        // raise returns after the handler has run, so the signal is already noted when the
        // shutdown step looks for it.
        ostrel::backend::catch_interrupts();
        if (c.signal != 0) ::raise(c.signal);
        const std::string file = dir.file("b.json");
        benchmark.run_over = c.run_over;
        benchmark.report_saved = c.report_saved;
        bench_test::write_file(file, "{\"mode\": \"benchmark\"}");
        // Opened for appending and without truncation, as the shell's 3>> does, so the earlier
        // text is still there to be checked.
        const int stream = c.on_a_stream ? ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
        benchmark.report_path = c.on_a_stream ? "/dev/fd/" + std::to_string(stream) : file;
        // Called once report_path is set, and again after the old path is restored at the end. The
        // descriptor must stay open until the shutdown step is done, since the path names it by
        // number.
        benchmark.take_streams();
        end_benchmark_at_shutdown();
        if (stream >= 0) ::close(stream);
        EXPECT_EQ(ostrel::exit_status(), c.status) << c.name;
        EXPECT_EQ(ostrel::exit_signal(), c.exit_signal) << c.name;
        EXPECT_EQ(std::filesystem::exists(file), c.earlier_report_stays) << c.name;
        if (c.on_a_stream) {
            // Existence alone would not show a file that had been emptied or appended to.
            EXPECT_EQ(bench_test::read_file(file), "{\"mode\": \"benchmark\"}") << c.name;
        }
        if (c.error == nullptr) {
            EXPECT_TRUE(errors.empty()) << c.name;
        } else {
            // One line says why the run ended, and a second follows only when an earlier report
            // was removed. An interrupted run with a plain file logs two, the same run on a stream
            // logs one.
            ASSERT_EQ(errors.size(), c.earlier_report_stays ? 1u : 2u) << c.name;
            EXPECT_NE(errors[0].find(std::string("'benchmark' :: ") + c.error + " no report is written."),
                      std::string::npos)
                << c.name;
            if (!c.earlier_report_stays) {
                EXPECT_NE(errors[1].find("removed the earlier report '" + file + "'"), std::string::npos) << c.name;
            }
        }
    }
    benchmark.report_path = saved_path;
    benchmark.run_over = saved_over;
    benchmark.report_saved = saved_saved;
    benchmark.take_streams();
    ostrel::backend::catch_interrupts();
    // Follows catch_interrupts, which would otherwise leave its handlers installed. With the
    // default action back, the signals end the test program again.
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) ::signal(number, SIG_DFL);
    ostrel::reset_exit_status();
    ostrel::set_error_output_function({});
    ostrel::set_warning_output_function({});
}

}  // namespace
