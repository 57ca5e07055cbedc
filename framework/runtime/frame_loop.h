// The frame loop: the first step that runs `setup()`, paced frame steps, the optional update thread,
// closing the main window while the program keeps running, and shutdown.
#pragma once

#include <chrono>
#include <vector>

#include "framework/platform/events.h"

namespace ostrel {

// State of the loop that the event dispatch shares; main thread only.
struct FrameLoopState {
    std::chrono::steady_clock::time_point frame_reference{};
    std::chrono::steady_clock::time_point last_frame_time{};
    bool setup_done = false;
    bool in_background = false;
    // Set when the framework closes the main window itself, so SDL's following quit event is swallowed.
    bool ignore_next_quit = false;
    bool close_window_requested = false;
    // Events dispatched since the last step, replayed to `event_in_update_loop` at the next one.
    std::vector<QueuedEvent> queued_events;
};
FrameLoopState& frame_loop_state();

// One frame step; returns whether the program keeps running.
bool ostrel_iterate();
// The first step: `setup()` framed by the subsystems' draw operations; draws no frame.
void handle_setup_draw_and_post();
// Shutdown: stops the update thread, shuts the subsystems down in reverse order and releases them.
void ostrel_quit();

// Suspend, resume and request one frame of drawing.
void noLoop();
void loop();
void redraw();
// Ends the program after the current callback; the process then returns `status`. A failure
// status is kept: a later plain exit() does not turn a failed run into a successful one.
void exit(int status = 0);
// The status the process returns once the loop ends (0 unless exit() was given another).
int exit_status();
// Forgets the status of an earlier run, and a signal asked for by exit_by_signal.
void reset_exit_status();
// The first of SIGINT, SIGTERM and SIGHUP that came while the program ran (the loop then ends, in order); 0 while
// none did.
int interrupting_signal();
// Once the program has shut down, the process ends as killed by the signal `number` instead of returning a
// status: for a run a signal cut short, so that whoever started it sees so after it cleaned up.
void exit_by_signal(int number);
// The signal exit_by_signal asked for; 0 when none.
int exit_signal();
// Closes the main window at the end of the next step; the program keeps running.
void close_window();
// Closes the main window now: the graphics and HID-events records go, audio and client libraries stay.
void close_main_window();

// Whether the update thread is running (started by the first step under `threaded_update`).
bool update_thread_started();

}  // namespace ostrel
