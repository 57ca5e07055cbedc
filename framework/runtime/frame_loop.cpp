/*
 * Runs the sketch frame by frame. The first step does setup; each later foreground step updates
 * the records, replays queued events, draws if a frame is due and sleeps for part of the time
 * left. The update callback runs inside the frame or on its own thread, woken through a mutex and
 * condition variable. Loop control functions only set flags that a step reads, so their effect
 * comes later. Shutdown stops the threads before it touches the records, then puts the state back
 * to its starting values.
 */
#include "framework/runtime/frame_loop.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "framework/audio/movie.h"
#include "framework/graphics/capture.h"
#include "framework/graphics/pgraphics.h"
#include "framework/platform/backend.h"
#include "framework/platform/file_dialogs.h"
#include "framework/runtime/settings.h"
#include "framework/runtime/sketch_callbacks.h"
#include "framework/runtime/startup.h"
#include "framework/runtime/subsystem.h"

namespace ostrel {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> loop_suspended{false};
std::atomic<bool> redraw_requested{false};
// A flag and not a count: requests made while an update is still running merge into one.
std::atomic<bool> update_requested{false};
std::atomic<bool> update_thread_running{true};
std::atomic<int> requested_exit_status{0};
std::atomic<int> requested_exit_signal{0};
std::thread update_thread;
std::mutex update_mutex;
std::condition_variable update_condition;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool threaded_update() { return config.threaded_update.value_or(false); }

void sleep_seconds(double s) {
    if (s > 0.0) std::this_thread::sleep_for(std::chrono::nanoseconds(static_cast<int64_t>(s * 1e9)));
}

void replay_queued_events() {
    FrameLoopState& state = frame_loop_state();
    // Records may queue new events while they handle these; those wait for the next step.
    std::vector<QueuedEvent> events;
    events.swap(state.queued_events);
    // Records are the outer loop, so one record gets the whole batch in order before the next sees
    // any of it. The size is read again on each round because a handler may change the registry.
    for (size_t i = 0; i < subsystems.size(); ++i) {
        Subsystem* s = subsystems[i];
        if (s == nullptr || s->event_in_update_loop == nullptr) continue;
        for (QueuedEvent& e : events) {
            s->event_in_update_loop(e.for_replay());
            if (i >= subsystems.size() || subsystems[i] != s) break;  // the record left the registry
        }
    }
}

void update_thread_main() {
    while (true) {
        std::unique_lock<std::mutex> lock(update_mutex);
        update_condition.wait(lock, [] {
            return !update_thread_running.load(std::memory_order_acquire) ||
                   update_requested.load(std::memory_order_acquire);
        });
        // Tested before the request, so an update still pending at shutdown is dropped.
        if (!update_thread_running.load(std::memory_order_acquire)) return;
        // Cleared before the callback runs, so a request made during it is kept for the next
        // round. The lock is released first as well, or run_update would block the frame until the
        // callback ended.
        update_requested.store(false, std::memory_order_release);
        lock.unlock();
        run_update_callback();
    }
}

void stop_update_thread() {
    {
        // The flag must change under the mutex: otherwise it could fall between the thread's check
        // and its sleep, the notification would be lost and the join below would wait forever.
        std::lock_guard<std::mutex> lock(update_mutex);
        update_thread_running.store(false, std::memory_order_release);
    }
    update_condition.notify_all();
    // Not joinable when the thread was never started or has already been joined, so a repeated
    // call does no harm.
    if (update_thread.joinable()) update_thread.join();
}

// With the update thread this returns at once, so the update callback may overlap with the drawing
// of the same frame.
void run_update() {
    if (threaded_update()) {
        {
            std::lock_guard<std::mutex> lock(update_mutex);
            update_requested.store(true, std::memory_order_release);
        }
        update_condition.notify_one();
    } else {
        run_update_callback();
    }
}

void draw_frame(Clock::time_point now, Clock::time_point ref, double elapsed, double T, bool paced) {
    FrameLoopState& state = frame_loop_state();
    run_update();
    for_each_subsystem(&Subsystem::draw_pre);
    Movie::dispatch_pending_events();
    Capture::update_all();
    const bool graphics_enabled = config.enable_graphics.value_or(false);
    // With graphics enabled, draw is skipped while there is no `g`, for example after the window
    // was closed; without graphics it runs regardless.
    if (g != nullptr || !graphics_enabled) run_draw_callback();
    for_each_subsystem(&Subsystem::draw_post);
    run_post_callback();
    const double dt = seconds(now - state.last_frame_time);
    frameRate = dt > 0.0 ? static_cast<float>(1.0 / dt) : 1.0f;
    state.last_frame_time = now;
    ++frameCount;
    // Normally the reference moves by exactly T, so lateness is not added up: with T = 0.016 and a
    // frame drawn at 0.018, the next is due at 0.032, not 0.034. At two periods or more it
    // restarts from now, so no burst of frames follows to catch up.
    if (paced || elapsed >= 2.0 * T) {
        state.frame_reference = now;
    } else {
        state.frame_reference = ref + std::chrono::nanoseconds(static_cast<int64_t>(T * 1e9));
    }
    redraw_requested.store(false, std::memory_order_release);
}

}  // namespace

FrameLoopState& frame_loop_state() {
    static FrameLoopState state;
    return state;
}

bool update_thread_started() { return update_thread.joinable(); }

void handle_setup_draw_and_post() {
    FrameLoopState& state = frame_loop_state();
    for_each_subsystem(&Subsystem::draw_pre);
    replay_queued_events();
    if (g != nullptr) g->set_default_graphics_state();
    run_setup_callback();
    for_each_subsystem(&Subsystem::draw_post);
    run_post_callback();
    for_each_subsystem(&Subsystem::setup_post);
    // Timing starts after setup, so a slow setup does not count as a late first frame.
    state.frame_reference = Clock::now();
    state.last_frame_time = state.frame_reference;
    // Started only now, so the update callback cannot run before or during setup.
    if (threaded_update() && !update_thread.joinable()) {
        update_thread_running.store(true, std::memory_order_release);
        update_thread = std::thread(update_thread_main);
    }
}

bool ostrel_iterate() {
    FrameLoopState& state = frame_loop_state();
    if (state.in_background) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        return ostrel_is_running();
    }
    // Limits the flag's life: only a quit that arrives before the next foreground step is
    // swallowed.
    state.ignore_next_quit = false;
    if (!state.setup_done) {
        state.setup_done = true;
        handle_setup_draw_and_post();
        return ostrel_is_running();
    }
    const Clock::time_point now = Clock::now();
    const Clock::time_point ref = state.frame_reference;
    for_each_subsystem(&Subsystem::update_loop);
    replay_queued_events();
    const double elapsed = seconds(now - ref);
    file_dialogs::drain();

    // A suspended loop still draws while frameCount is 0, so noLoop() in setup gives one frame;
    // after that redraw() is needed for each.
    const bool allowed = !(loop_suspended.load(std::memory_order_acquire) && frameCount != 0) ||
                         redraw_requested.load(std::memory_order_acquire);
    const double S = config.max_sleep.value_or(settings_default::max_sleep);
    const double T = frame_duration();
    bool paced = false;
    if (subsystem_graphics != nullptr && subsystem_graphics->frame_pacing != nullptr) {
        // A period of 2 * S or longer is passed as rate 0: with S = 0.1, T = 0.02 gives 50, but T
        // = 0.5 gives 0.
        paced = subsystem_graphics->frame_pacing(T < 2.0 * S ? static_cast<float>(1.0 / T) : 0.0f);
    }
    // When paced, a step may come a little before its period is over and still draw: for T = 0.016
    // from 0.012 on.
    const double threshold = paced ? 0.75 * T : T;
    if (allowed && elapsed >= threshold) draw_frame(now, ref, elapsed, T, paced);

    if (allowed) {
        // Reads the clock and the reference again, because draw_frame took time and moved the
        // reference. With 0.010 left and a larger S the sleep is 0.0095, which leaves a margin for
        // waking late; S caps it so that events are not kept waiting through a long period.
        const double left = threshold - seconds(Clock::now() - state.frame_reference);
        if (left >= 0.0) sleep_seconds(0.95 * std::min(S, left));
    } else if (S > 0.0) {
        sleep_seconds(0.95 * S);
    }

    // Done at the end of the step, because closing sets `g` to null and may delete its record,
    // which a draw callback calling close_window() could still be using.
    if (state.close_window_requested) {
        state.close_window_requested = false;
        if (subsystem_graphics != nullptr) {
            state.ignore_next_quit = true;
            run_windowClosed_callback();
            close_main_window();
        }
    }
    if (request_shutdown) set_running(false);
    return ostrel_is_running();
}

// Each record is shut down, taken out of the registry and only then deleted, and only if the
// framework created it. The pointers end up null, so a second call does nothing.
void close_main_window() {
    SubsystemOwnership& owned = framework_created_subsystems();
    if (subsystem_graphics != nullptr) {
        Subsystem* record = subsystem_graphics;
        if (record->shutdown != nullptr) record->shutdown();
        remove_subsystem(record);
        // The window is gone; a close request can no longer be the main window's.
        backend::set_native_window(nullptr);
        release_pixel_mirror();
        if (owned.graphics) delete record;
        owned.graphics = false;
        subsystem_graphics = nullptr;
        g = nullptr;
    }
    if (subsystem_hid_events != nullptr) {
        Subsystem* record = subsystem_hid_events;
        if (record->shutdown != nullptr) record->shutdown();
        remove_subsystem(record);
        if (owned.hid_events) delete record;
        owned.hid_events = false;
        subsystem_hid_events = nullptr;
    }
}

void ostrel_quit() {
    FrameLoopState& state = frame_loop_state();
    // Sketch threads end once the program no longer runs; a failed start-up never cleared the flag.
    set_running(false);
    // Both kinds of threads are joined before any record shuts down, since their code may still
    // use the records.
    stop_update_thread();
    join_threads();
    for_each_subsystem_reverse(&Subsystem::shutdown);
    audio_device = nullptr;
    release_subsystems();
    framework_created_subsystems() = SubsystemOwnership{};
    release_pixel_mirror();
    // The graphics record's shutdown deleted `g`; keep no dangling pointer.
    g = nullptr;
    backend::set_native_window(nullptr);
    run_shutdown_callback();
    file_dialogs::shutdown();
    backend::platform_quit();

    // The state goes back to its starting values so that the program can run again in the same
    // process. The exit status and signal are left alone, because run_app reads them after this.
    set_initialized(false);
    state.ignore_next_quit = false;
    state.setup_done = false;
    state.close_window_requested = false;
    state.queued_events.clear();
    loop_suspended.store(false, std::memory_order_release);
    redraw_requested.store(false, std::memory_order_release);
    update_requested.store(false, std::memory_order_release);
    update_thread_running.store(true, std::memory_order_release);
    request_shutdown = false;
    set_running(true);
    frameCount = 0;
    state.frame_reference = Clock::time_point{};
    state.last_frame_time = Clock::time_point{};
}

void noLoop() { loop_suspended.store(true, std::memory_order_release); }
void loop() { loop_suspended.store(false, std::memory_order_release); }
void redraw() { redraw_requested.store(true, std::memory_order_release); }
// Returns to the caller, and the loop ends when the flag is next checked. A status of 0 does not
// erase an earlier failure status.
void exit(int status) {
    if (status != 0) requested_exit_status.store(status, std::memory_order_relaxed);
    set_running(false);
}
int exit_status() { return requested_exit_status.load(std::memory_order_relaxed); }
void reset_exit_status() {
    requested_exit_status.store(0, std::memory_order_relaxed);
    requested_exit_signal.store(0, std::memory_order_relaxed);
}
int interrupting_signal() { return backend::interrupting_signal(); }
// Only records the number and does not stop the loop; run_app raises the signal once shutdown is
// done.
void exit_by_signal(int number) { requested_exit_signal.store(number, std::memory_order_relaxed); }
int exit_signal() { return requested_exit_signal.load(std::memory_order_relaxed); }
void close_window() { frame_loop_state().close_window_requested = true; }

}  // namespace ostrel
