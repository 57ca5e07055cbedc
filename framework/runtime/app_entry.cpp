/*
 * Connects the program to SDL's callback loop: start-up, one frame step per iterate call, events,
 * then shutdown. An SDL event goes to the sketch's raw callback first, then to camera handling,
 * and is translated last for the framework's dispatch. Handlers stop the program by clearing the
 * running flag, which the callbacks turn into SDL's continue, success or failure. The exit status
 * and a recorded signal are read only after SDL has returned, when shutdown is over.
 */
#define SDL_MAIN_HANDLED
#include "framework/runtime/app_entry.h"

#include <SDL3/SDL.h>
#include <SDL3/SDL_main.h>

#include "framework/graphics/capture.h"
#include "framework/platform/backend.h"
#include "framework/platform/signal_end.h"
#include "framework/runtime/frame_loop.h"
#include "framework/runtime/settings.h"
#include "framework/runtime/sketch_callbacks.h"
#include "framework/runtime/startup.h"
#include "framework/runtime/subsystem.h"

namespace ostrel {

namespace {

// SDL's camera device events come in the order of `Capture::DeviceEventType`.
static_assert(SDL_EVENT_CAMERA_DEVICE_REMOVED - SDL_EVENT_CAMERA_DEVICE_ADDED == Capture::DEVICE_REMOVED);
static_assert(SDL_EVENT_CAMERA_DEVICE_APPROVED - SDL_EVENT_CAMERA_DEVICE_ADDED == Capture::DEVICE_APPROVED);
static_assert(SDL_EVENT_CAMERA_DEVICE_DENIED - SDL_EVENT_CAMERA_DEVICE_ADDED == Capture::DEVICE_DENIED);

int sdl_main(int argc, char* argv[]) {
    return SDL_EnterAppMainCallbacks(argc, argv, SDL_AppInit, SDL_AppIterate, SDL_AppEvent, SDL_AppQuit);
}

// A stopped loop ends in failure when exit() was given a status other than 0.
SDL_AppResult result_when_stopped() { return exit_status() == 0 ? SDL_APP_SUCCESS : SDL_APP_FAILURE; }

SDL_AppResult result_of_running() { return ostrel_is_running() ? SDL_APP_CONTINUE : result_when_stopped(); }

// A close request belongs to the main window only while one is alive and the ids match: once it is gone, a
// secondary window's close must not end the program.
bool is_main_window_close(const OstrelEvent& e) {
    const uint32_t main_id = backend::get_main_window_id();
    if (main_id == 0) return false;
    // Window id 0 names no window, so such a request counts as the main window's.
    return e.window_id == 0 || e.window_id == main_id;
}

}  // namespace

int run_app(int argc, char* argv[]) {
    // Status and signal outlive a run, since shutdown leaves them for the lines below; without
    // this, a second run would report the first one's result.
    reset_exit_status();
    const int result = SDL_RunApp(argc, argv, sdl_main, nullptr);
    // A recorded signal wins over the exit status. The call does not return, so it has to come
    // after SDL_RunApp, when the shutdown callback has already run.
    if (const int number = exit_signal()) backend::end_by_signal(number);
    // SDL knows only success and failure; the status given to exit() is the process's own.
    return exit_status() != 0 ? exit_status() : result;
}

SDL_AppResult SDL_AppInit(void**, int argc, char* argv[]) {
    // After a failure here SDL still calls SDL_AppQuit, so shutdown must cope with a start-up that
    // got only part of the way.
    return ostrel_init(argc, argv) == 0 ? SDL_APP_CONTINUE : SDL_APP_FAILURE;
}

SDL_AppResult SDL_AppIterate(void*) {
    // SIGINT, SIGTERM and a hangup end the loop as a quit event does, so shutdown still runs in order.
    if (backend::interrupting_signal() != 0) {
        set_running(false);
        return result_when_stopped();
    }
    return ostrel_iterate() ? SDL_APP_CONTINUE : result_when_stopped();
}

SDL_AppResult SDL_AppEvent(void*, SDL_Event* event) {
    if (event == nullptr) return result_of_running();
    run_sdl_event_callback(*event);
    if (event->type >= SDL_EVENT_CAMERA_DEVICE_ADDED && event->type <= SDL_EVENT_CAMERA_DEVICE_DENIED) {
        // The offset from the first camera event is the enum value, which the static asserts above
        // guarantee: an approved device is offset 2.
        const auto kind = static_cast<Capture::DeviceEventType>(event->type - SDL_EVENT_CAMERA_DEVICE_ADDED);
        Capture::handle_device_event(kind, event->cdevice.which);
    }
    ostrel_dispatch_event(backend::translate_event(event));
    return result_of_running();
}

void SDL_AppQuit(void*, SDL_AppResult) { ostrel_quit(); }

void ostrel_dispatch_event(const OstrelEvent& e) {
    FrameLoopState& state = frame_loop_state();
    state.queued_events.push_back(QueuedEvent::from(e));
    for_each_subsystem(&Subsystem::event, &e);
    switch (e.type) {
        case EVENT_QUIT:
            // Set when the main window closes while the program goes on, so that a quit event
            // following from that close does not end it. One quit uses the flag up, and the next
            // foreground step clears it anyway.
            if (state.ignore_next_quit) {
                state.ignore_next_quit = false;
            } else {
                set_running(false);
            }
            break;
        case EVENT_WINDOW_RESIZED:
            if (g != nullptr && config.enable_graphics.value_or(false)) {
                // The size is asked of the back end, not taken from the event; if the query leaves
                // the -1 values in place, the callback is not run.
                int w = -1;
                int h = -1;
                backend::get_window_size(w, h);
                if (w >= 1 && h >= 1) run_windowResized_callback(w, h);
            }
            break;
        case EVENT_WINDOW_CLOSE_REQUESTED:
            if (!is_main_window_close(e)) break;
            if (!config.quit_on_close.value_or(settings_default::quit_on_close)) {
                // The flag is set before the window goes, and the sketch's callback runs while `g`
                // and the graphics record still exist.
                state.ignore_next_quit = true;
                run_windowClosed_callback();
                close_main_window();
            } else {
                set_running(false);
            }
            break;
        case EVENT_KEY_DOWN:
            if (use_esc_key_to_quit) {
                key = static_cast<int>(e.keyboard.keycode);
                // Compares the scancode, so the key's position counts and not what the layout maps
                // it to.
                if (e.keyboard.scancode == SDL_SCANCODE_ESCAPE) set_running(false);
            }
            break;
        case EVENT_WILL_ENTER_BACKGROUND:
            // From here on ostrel_iterate only sleeps; events that still arrive stay queued until
            // the first step in the foreground.
            state.in_background = true;
            break;
        case EVENT_DID_ENTER_FOREGROUND:
            state.in_background = false;
            break;
        default:
            break;
    }
}

void setTitle(const std::string& title) { backend::set_window_title(title); }

std::string getTitle() {
    std::string title = backend::get_window_title();
    return title.empty() ? std::string(application_title) : title;
}

void setLocation(int x, int y) { backend::set_window_position(x, y); }
void getLocation(int& x, int& y) { backend::get_window_position(x, y); }
void setWindowSize(int width_, int height_) { backend::set_window_size(width_, height_); }
void getWindowSize(int& width_, int& height_) { backend::get_window_size(width_, height_); }

}  // namespace ostrel
