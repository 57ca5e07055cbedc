// The frame loop, the event dispatch and shutdown, driven step by step with fake records. The loop, the registry and
// the settings lock are process-wide: every case runs in a fresh process of its own, however the program is run.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "framework/api/settings_calls.h"
#include "framework/platform/backend.h"
#include "framework/runtime/app_entry.h"
#include "framework/runtime/frame_loop.h"
#include "tests/framework/runtime/startup/fake_records.h"
#include "tests/support/fresh_process.h"

namespace {

using namespace ostrel;
using fakes::entries_with;
using fakes::journal;
using fakes::Log;
using kelvane_test::in_a_fresh_process;
using Clock = std::chrono::steady_clock;

// Holds a copy of the path seen during replay, so a test can compare it after the event itself is
// gone.
std::string& replayed_drop_path() {
    static std::string path;
    return path;
}

// Each test passes its whole body to in_a_fresh_process and calls start() inside it, so settings
// and loop state never carry over from one case to the next.
class Loop : public ::testing::Test {
protected:
    void SetUp() override {
        fakes::use_headless_drivers();
        journal().clear();
    }
    void TearDown() override {
        // Some cases never start the framework or have already quit it, so the shutdown depends on
        // the current state.
        if (is_initialized()) ostrel_quit();
        fakes::on_settings = nullptr;
    }

    // Start-up with a fake graphics record (SDL video on, for a real window where a test needs one) and a fake
    // audio record; then the journaling sketch callbacks.
    void start(void (*extra_settings)() = nullptr) {
        // The settings hook below captures nothing and cannot see the parameter, so the function
        // pointer is passed to it through this static.
        static void (*extra)() = nullptr;
        extra = extra_settings;
        // The factories and the settings hook must be in place before fakes::start(), which is
        // where they are used.
        create_subsystem_graphics = [] {
            Subsystem* s = fakes::new_graphics_record({.video = true});
            s->event_in_update_loop = [](const OstrelEvent* e) {
                fakes::note("gfx.event_in_update_loop");
                // Copies the text; the pointer in the event belongs to whoever delivers it.
                if (e->type == EVENT_DROP_FILE && e->drop.path != nullptr) replayed_drop_path() = e->drop.path;
            };
            return s;
        };
        create_subsystem_audio = [] { return fakes::new_audio_record(); };
        fakes::on_settings = [] {
            size(320, 200);
            audio(0, 2, 48000, 512, -1, -1, true);
            // Runs last, so a test's own settings can override the defaults above.
            if (extra != nullptr) extra();
        };
        ASSERT_EQ(fakes::start(), 0);
        fakes::install_journaling_sketch();
        // Drops the start-up entries, so journals compared later begin with the first step.
        journal().clear();
    }

    // Steps until `frames` more frames were drawn (or a generous time limit passed).
    static void step_until_frames(int frames) {
        // Counted from the current frame, so the helper can be called repeatedly in one test.
        const int target = frameCount + frames;
        // Keeps a loop that draws nothing from hanging the test. The helper reports nothing
        // itself; the caller sees the timeout as a missing frame.
        const auto limit = Clock::now() + std::chrono::seconds(5);
        while (frameCount < target && Clock::now() < limit) ostrel_iterate();
    }
    // Steps for a while and returns how many frames were drawn.
    static int frames_during(std::chrono::milliseconds span) {
        // The difference counts drawn frames and not steps, as a step with no frame due leaves
        // frameCount alone.
        const int before = frameCount;
        const auto end = Clock::now() + span;
        while (Clock::now() < end) ostrel_iterate();
        return frameCount - before;
    }

    // All other fields are zero; window id 0 stands for an event that names no window.
    static OstrelEvent event(uint16_t type, uint32_t window_id = 0) {
        OstrelEvent e{};
        e.type = type;
        e.window_id = window_id;
        return e;
    }
};

// Gives the position of the first match, or journal().size() when there is none. In a test of the
// form index_of(a) < index_of(b), a missing `a` therefore fails but a missing `b` passes, so `b`
// needs a check of its own.
size_t index_of(const std::string& entry) {
    const auto& j = journal();
    return static_cast<size_t>(std::find(j.begin(), j.end(), entry) - j.begin());
}

TEST_F(Loop, FirstStepRunsSetupFramedByTheDrawOperationsAndDrawsNoFrame) {
    in_a_fresh_process([&] {
        start();
        ostrel_iterate();
        // setup() may draw, so it runs between the same draw operations as a frame; the setup_post
        // calls follow once it is complete.
        EXPECT_EQ(journal(), (std::vector<std::string>{"gfx.draw_pre", "g.set_default_graphics_state", "setup",
                                                       "gfx.draw_post", "post", "gfx.setup_post", "audio.setup_post"}));
        // The setup step does not count as a frame, so the first draw() happens in a later step.
        EXPECT_EQ(frameCount, 0);

        journal().clear();
        // This can take several steps, because a frame is drawn only when its time has come.
        // Stepping stops right after it, so the journal ends with that frame's entries.
        step_until_frames(1);
        ASSERT_EQ(frameCount, 1);
        // A frame: per-step work first, then update, the draw operations around draw(), post.
        const std::vector<std::string> frame = {"update", "gfx.draw_pre", "draw", "gfx.draw_post", "post"};
        const size_t start_of_frame = index_of("update");
        ASSERT_LT(start_of_frame, journal().size());
        EXPECT_EQ(std::vector<std::string>(journal().begin() + static_cast<long>(start_of_frame), journal().end()),
                  frame);
        // Steps without a due frame also leave update_loop entries, so only the position of the
        // first one is compared, not the exact list.
        EXPECT_LT(index_of("gfx.update_loop"), start_of_frame);
        EXPECT_LT(index_of("audio.update_loop"), start_of_frame);
    });
}

TEST_F(Loop, EventsBeforeTheFirstStepAreReplayedBeforeSetupWithTheirOwnPath) {
    in_a_fresh_process([&] {
        start();
        {
            std::string transient = "/tmp/dropped file.wav";
            OstrelEvent drop = event(EVENT_DROP_FILE);
            // The event merely points at `transient`, as an SDL drop event points at text it does
            // not own.
            drop.drop.path = transient.c_str();
            ostrel_dispatch_event(drop);
            transient.assign(transient.size(), 'x');  // SDL's text is gone by the time the step runs
        }
        // The record sees the event at once through its ordinary handler; the replay inside the
        // update step is a second, separate delivery.
        EXPECT_EQ(entries_with("gfx.event"), std::vector<std::string>{"gfx.event"});
        ostrel_iterate();
        EXPECT_LT(index_of("gfx.event_in_update_loop"), index_of("setup"));
        // The original text has survived the overwrite, so the queue must have kept its own copy
        // of the path.
        EXPECT_EQ(replayed_drop_path(), "/tmp/dropped file.wav");
        EXPECT_TRUE(frame_loop_state().queued_events.empty());
    });
}

TEST_F(Loop, NoLoopDrawsTheFirstFrameThenOneFramePerRedraw) {
    in_a_fresh_process([&] {
        // Windows generous enough that a loaded machine still draws the due frame inside them.
        start();
        // Replaces the journaling setup callback, so noLoop() is already in force before the first
        // frame.
        set_setup_callback([] { noLoop(); });
        ostrel_iterate();
        // Exactly one: noLoop() still lets the first frame through, and then the loop waits for
        // redraw().
        EXPECT_EQ(frames_during(std::chrono::milliseconds(500)), 1);
        redraw();
        EXPECT_EQ(frames_during(std::chrono::milliseconds(400)), 1);
        redraw();
        redraw();  // requests coalesce until a frame is drawn
        EXPECT_EQ(frames_during(std::chrono::milliseconds(400)), 1);
        loop();
        // Only a lower bound, since a busy machine may draw far fewer frames than the rate allows.
        EXPECT_GE(frames_during(std::chrono::milliseconds(1000)), 3);
    });
}

TEST_F(Loop, BackgroundStepsOnlySleep) {
    in_a_fresh_process([&] {
        start();
        ostrel_iterate();
        step_until_frames(1);
        ostrel_dispatch_event(event(EVENT_WILL_ENTER_BACKGROUND));
        // Cleared after the dispatch, so the entry from the event's immediate delivery does not
        // disturb the checks below.
        journal().clear();
        EXPECT_EQ(frames_during(std::chrono::milliseconds(100)), 0);
        EXPECT_TRUE(entries_with("gfx.update_loop").empty());
        EXPECT_TRUE(entries_with("gfx.event_in_update_loop").empty());  // the queued event waits
        ostrel_dispatch_event(event(EVENT_DID_ENTER_FOREGROUND));
        EXPECT_GE(frames_during(std::chrono::milliseconds(100)), 1);
        // The event queued on the way into the background is replayed once steps do their work
        // again.
        EXPECT_FALSE(entries_with("gfx.event_in_update_loop").empty());
    });
}

// What a close request, a quit event or ESC does to the running state.
enum class WindowIs { main, other, zero };
struct CloseCase {
    const char* label;
    bool quit_on_close;
    bool main_window_closed_before;
    uint16_t type;
    WindowIs window;
    bool still_running;
    // GoogleTest prints a parameter through this function, so a failure shows the label and not
    // raw bytes.
    friend void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.label; }
};

class CloseRules : public Loop, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseRules, DecideWhetherTheProgramEnds) {
    in_a_fresh_process([&] {
        const CloseCase& c = GetParam();
        // The settings function is a plain function pointer and cannot capture, so the value goes
        // through a static.
        static bool quit_on_close;
        quit_on_close = c.quit_on_close;
        start([] { config.quit_on_close(quit_on_close); });
        SDL_Window* main_window = SDL_CreateWindow("main", 300, 150, SDL_WINDOW_HIDDEN);
        SDL_Window* second = SDL_CreateWindow("second", 100, 100, SDL_WINDOW_HIDDEN);
        ASSERT_NE(main_window, nullptr) << SDL_GetError();
        ASSERT_NE(second, nullptr) << SDL_GetError();
        // The fake graphics record creates no main window, so the test makes one and registers it
        // itself.
        backend::set_native_window(main_window);
        ostrel_iterate();
        if (c.main_window_closed_before) {
            close_main_window();
            SDL_DestroyWindow(main_window);
            // Avoids a second destroy at the end. The cases that close the window beforehand use
            // `other` or `zero`, so the id lookup below never needs it.
            main_window = nullptr;
        }
        // Once the main window is gone its id may read as 0, so the `zero` case checks that an
        // event without a window is not mistaken for a close of the main window.
        const uint32_t id = c.window == WindowIs::main    ? SDL_GetWindowID(main_window)
                            : c.window == WindowIs::other ? SDL_GetWindowID(second)
                                                          : 0;
        OstrelEvent e = event(c.type, id);
        if (c.type == EVENT_KEY_DOWN) e.keyboard.scancode = SDL_SCANCODE_ESCAPE;
        ostrel_dispatch_event(e);
        // Dispatching only changes the running state; no further step is needed to see the
        // decision.
        EXPECT_EQ(ostrel_is_running(), c.still_running);
        SDL_DestroyWindow(second);
        if (main_window != nullptr) SDL_DestroyWindow(main_window);
    });
}

// The label becomes part of the test name, so it may contain only letters, digits and underscores
// and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Events, CloseRules,
    ::testing::Values(
        CloseCase{"main_window_close_quits", true, false, EVENT_WINDOW_CLOSE_REQUESTED, WindowIs::main, false},
        CloseCase{"other_window_close_keeps_running", true, false, EVENT_WINDOW_CLOSE_REQUESTED, WindowIs::other, true},
        CloseCase{"close_after_main_window_is_gone", true, true, EVENT_WINDOW_CLOSE_REQUESTED, WindowIs::other, true},
        CloseCase{"id_zero_after_main_window_is_gone", true, true, EVENT_WINDOW_CLOSE_REQUESTED, WindowIs::zero, true},
        CloseCase{"main_window_close_without_quit_on_close", false, false, EVENT_WINDOW_CLOSE_REQUESTED, WindowIs::main,
                  true},
        CloseCase{"quit_event", true, false, EVENT_QUIT, WindowIs::zero, false},
        CloseCase{"escape", true, false, EVENT_KEY_DOWN, WindowIs::main, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Loop, EscapeOnlyQuitsWhileTheSwitchIsOn) {
    in_a_fresh_process([&] {
        start();
        // The switch is read when the event arrives, so the same event can be sent again below
        // with the opposite result.
        use_esc_key_to_quit = false;
        OstrelEvent esc = event(EVENT_KEY_DOWN);
        esc.keyboard.scancode = SDL_SCANCODE_ESCAPE;
        ostrel_dispatch_event(esc);
        EXPECT_TRUE(ostrel_is_running());
        use_esc_key_to_quit = true;
        ostrel_dispatch_event(esc);
        EXPECT_FALSE(ostrel_is_running());
    });
}

TEST_F(Loop, ClosingTheMainWindowKeepsAudioAndSwallowsTheNextQuit) {
    in_a_fresh_process([&] {
        start([] { config.quit_on_close(false); });
        SDL_Window* window = SDL_CreateWindow("main", 300, 150, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        backend::set_native_window(window);
        ostrel_iterate();
        // Remembered before the close, to show afterwards that the very same audio record is still
        // in the list.
        Subsystem* audio_record = subsystem_audio;
        ostrel_dispatch_event(event(EVENT_WINDOW_CLOSE_REQUESTED, SDL_GetWindowID(window)));
        SDL_DestroyWindow(window);

        EXPECT_EQ(entries_with("windowClosed").size(), 1u);
        EXPECT_EQ(entries_with("gfx.shutdown").size(), 1u);
        EXPECT_EQ(g, nullptr);
        EXPECT_EQ(pixels, nullptr);
        EXPECT_EQ(subsystem_graphics, nullptr);
        EXPECT_EQ(subsystem_hid_events, nullptr);
        // Graphics and input are taken out, and the remaining records keep their order.
        EXPECT_EQ(subsystems, (std::vector<Subsystem*>{audio_record, subsystem_libraries}));

        ostrel_dispatch_event(event(EVENT_QUIT));  // SDL's quit after its last window went
        EXPECT_TRUE(ostrel_is_running());
        // Frames go on without draw(), with post() and the audio record.
        journal().clear();
        // A step also clears the mark that swallowed the first quit, so the quit sent after it
        // ends the program as usual.
        step_until_frames(1);
        EXPECT_TRUE(entries_with("draw").empty());
        EXPECT_FALSE(entries_with("post").empty());
        EXPECT_FALSE(entries_with("audio.update_loop").empty());
        ostrel_dispatch_event(event(EVENT_QUIT));
        EXPECT_FALSE(ostrel_is_running());
    });
}

TEST_F(Loop, CloseWindowClosesAfterTheNextFrame) {
    in_a_fresh_process([&] {
        start();
        ostrel_iterate();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a frame is due at the next step
        // Only requests the close; the frame that is due is still drawn in full before the window
        // goes.
        close_window();
        ostrel_iterate();
        ASSERT_EQ(frameCount, 1);
        ASSERT_LT(index_of("draw"), journal().size());
        EXPECT_LT(index_of("draw"), index_of("windowClosed"));
        // If windowClosed were missing, the check above would pass by itself, but this one would
        // fail, because the missing entry's index is the journal's size.
        EXPECT_LT(index_of("windowClosed"), index_of("gfx.shutdown"));
        EXPECT_EQ(g, nullptr);
        // The close leaves a mark for the quit that SDL sends after its last window; it lasts
        // until the next step begins.
        EXPECT_TRUE(frame_loop_state().ignore_next_quit);
        ostrel_iterate();  // every step starts by forgetting the swallowed quit
        EXPECT_FALSE(frame_loop_state().ignore_next_quit);
    });
}

TEST_F(Loop, ResizeReportsThePlatformSizeNotThePayload) {
    in_a_fresh_process([&] {
        start();
        SDL_Window* window = SDL_CreateWindow("main", 300, 150, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        backend::set_native_window(window);
        OstrelEvent resized = event(EVENT_WINDOW_RESIZED, SDL_GetWindowID(window));
        // Differs from the real 300 x 150, so the reported numbers show which source was used.
        resized.window_size = {7, 9};
        ostrel_dispatch_event(resized);
        EXPECT_EQ(entries_with("windowResized"), std::vector<std::string>{"windowResized 300x150"});
        // With no registered window the platform layer has no size to report, and the event's own
        // 7 x 9 must not be used instead.
        backend::set_native_window(nullptr);
        ostrel_dispatch_event(resized);  // no window, no valid size: no call
        EXPECT_EQ(entries_with("windowResized").size(), 1u);
        SDL_DestroyWindow(window);
    });
}

TEST_F(Loop, TitleFallsBackToTheApplicationTitle) {
    in_a_fresh_process([&] {
        start();
        // getTitle() must give a usable text even before there is a window, so both this case and
        // an empty window title use the application title.
        EXPECT_EQ(getTitle(), "Kelvane");  // no main window
        SDL_Window* window = SDL_CreateWindow("", 300, 150, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        backend::set_native_window(window);
        EXPECT_EQ(getTitle(), "Kelvane");  // a window without a title
        setTitle("Scene");
        EXPECT_EQ(getTitle(), "Scene");
        backend::set_native_window(nullptr);
        SDL_DestroyWindow(window);
    });
}

TEST_F(Loop, RequestShutdownEndsTheLoop) {
    in_a_fresh_process([&] {
        start();
        ostrel_iterate();
        request_shutdown = true;
        // The program's SDL callback is called directly; success is the value that tells SDL to
        // leave its main loop.
        EXPECT_EQ(SDL_AppIterate(nullptr), SDL_APP_SUCCESS);
    });
}

TEST_F(Loop, QuitEventEndsTheEventCallback) {
    in_a_fresh_process([&] {
        start();
        // A real SDL event this time, so the conversion to the framework's own event type is
        // tested too.
        SDL_Event quit{};
        quit.type = SDL_EVENT_QUIT;
        EXPECT_EQ(SDL_AppEvent(nullptr, &quit), SDL_APP_SUCCESS);
    });
}

TEST_F(Loop, ShutdownRunsInReverseOrderAndLeavesNothingDangling) {
    in_a_fresh_process([&] {
        start();
        ostrel_iterate();
        step_until_frames(1);
        journal().clear();
        ostrel_quit();
        // Audio goes before graphics, the reverse of their start, and the sketch's own shutdown
        // callback comes last.
        EXPECT_EQ(journal(), (std::vector<std::string>{"audio.shutdown", "gfx.shutdown", "sketch.shutdown"}));
        EXPECT_EQ(g, nullptr);
        EXPECT_EQ(audio_device, nullptr);
        EXPECT_EQ(pixels, nullptr);
        EXPECT_TRUE(subsystems.empty());
        EXPECT_EQ(subsystem_graphics, nullptr);
        EXPECT_FALSE(is_initialized());
        // Shutdown puts the loop's state back to its starting values, so "running" is true again
        // and the frame count is 0, although nothing is initialised.
        EXPECT_TRUE(ostrel_is_running());
        EXPECT_EQ(frameCount, 0);
    });
}

// Atomic because the update thread writes both values while the main thread reads them.
std::atomic<int> update_runs{0};
std::atomic<bool> update_on_main_thread{false};
// A plain variable is enough: it is written before the update thread exists and not changed
// afterwards.
std::thread::id main_thread_id;

TEST_F(Loop, ThreadedUpdateRunsBesideDrawAndIsJoinedAtShutdown) {
    in_a_fresh_process([&] {
        main_thread_id = std::this_thread::get_id();
        start([] { config.threaded_update(true); });
        // Installed before the first step, which is where the update thread is started.
        set_update_callback([] {
            if (std::this_thread::get_id() == main_thread_id) update_on_main_thread = true;
            ++update_runs;
        });
        ostrel_iterate();
        EXPECT_TRUE(update_thread_started());
        step_until_frames(5);
        // The frames may be over before the other thread has had its turn, so it gets up to two
        // more seconds to run once.
        const auto limit = Clock::now() + std::chrono::seconds(2);
        while (update_runs.load() == 0 && Clock::now() < limit) std::this_thread::yield();
        // Joins the update thread, so the counts read below are final.
        ostrel_quit();
        EXPECT_FALSE(update_thread_started());
        EXPECT_GE(update_runs.load(), 1);
        // At most one update per drawn frame: five frames allow up to five runs, and fewer when
        // the thread falls behind.
        EXPECT_LE(update_runs.load(), 5);
        EXPECT_FALSE(update_on_main_thread.load());
    });
}

// The back end is asked for buffer-swap pacing only when the frame interval is short against the sleep cap.
struct PacingCase {
    // `fps` is the rate the sketch sets, and `expected_request` is the rate the back end should
    // then be asked for, with 0 for no pacing.
    float fps;
    float expected_request;
};

class PacingRequest : public Loop, public ::testing::WithParamInterface<PacingCase> {};

TEST_P(PacingRequest, DependsOnTheFrameInterval) {
    in_a_fresh_process([&] {
        static float fps;
        fps = GetParam().fps;
        start([] { set_frame_rate(fps); });
        ostrel_iterate();
        // Drops what the setup step asked for, so front() below belongs to an ordinary step.
        fakes::pacing_requests().clear();
        ostrel_iterate();
        // An assertion and not an expectation, because front() on an empty list would be
        // undefined.
        ASSERT_FALSE(fakes::pacing_requests().empty());
        EXPECT_FLOAT_EQ(fakes::pacing_requests().front(), GetParam().expected_request);
    });
}

// At 60 frames per second the interval is about 16.7 ms and the rate is passed on; at 10 it is 100
// ms, too long, so 0 is requested.
INSTANTIATE_TEST_SUITE_P(Rates, PacingRequest, ::testing::Values(PacingCase{60.0f, 60.0f}, PacingCase{10.0f, 0.0f}));

TEST_F(Loop, AfterAStallTheReferenceMovesToTheStepInsteadOfCatchingUp) {
    in_a_fresh_process([&] {
        // 10 frames per second and a short sleep cap, so timing noise of a few milliseconds cannot matter.
        start([] {
            set_frame_rate(10.0f);
            config.max_sleep(0.001);
        });
        ostrel_iterate();
        step_until_frames(1);
        // Two and a half frame intervals of 100 ms pass without a step, so at least two frames are
        // overdue.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        // Catching up would draw the overdue frames back to back. With the reference moved, one is
        // drawn at once and the next is due 100 ms later, well outside the 30 ms window.
        EXPECT_EQ(frames_during(std::chrono::milliseconds(30)), 1);
    });
}

TEST_F(Loop, UnusableFrameRatesKeepTheCurrentRate) {
    in_a_fresh_process([&] {
        Log log;
        // A valid rate first, so each rejected value has something to leave unchanged: 30 frames
        // per second is an interval of 1/30 s.
        set_frame_rate(30.0f);
        for (float bad :
             {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
            set_frame_rate(bad);
            EXPECT_DOUBLE_EQ(frame_duration(), 1.0 / 30.0) << bad;
        }
        // One warning for each of the four bad values and none for the valid rate.
        EXPECT_EQ(log.warnings.size(), 4u);
    });
}

}  // namespace
