// A 320 x 200 main window that opens a secondary window "t" of 640 x 360 in setup and clears its canvas red,
// for the end-to-end tests.
//   --antialiasing=N
//   --unshared         drops the window's own context, so it is presented through the main context
//   --destroy          marks the window closed in the draw() of the "drawn" frame and keeps drawing; while the
//                      window is released it prints "closing" and waits until PATH.shot exists
//   --close-main       asks the main window to close (with quit_on_close off) in the "drawn" frame
//   --probe            makes one invalid GL call in the window's own context, to show its errors are seen
//   --hold=PATH        after 60 frames prints "drawn" with the main window's input state and keeps drawing until
//                      PATH exists
// Prints every input callback of the window with the main window's input state after " | main ", "windows N"
// whenever the number of secondary windows changes, "swap interval N" whenever the main context's interval
// changes, "gl errors N" whenever the count of recorded GL errors changes, and "draw D sees W H" whenever the
// window's size seen by draw() number D changes. After opening the window it prints "reports gl errors 1" when
// the build records GL errors (a debug build whose driver has debug output), else "reports gl errors 0".
#include <SDL3/SDL.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "framework/api/settings_calls.h"
#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_debug_output.h"
#include "framework/graphics/opengl/gl_state_cache.h"
#include "framework/graphics/opengl/pwindow.h"
#include "framework/ostrel.h"
#include "framework/platform/backend.h"
#include "framework/runtime/app_entry.h"
#include "framework/runtime/settings.h"
#include "framework/runtime/subsystem.h"

namespace {

int antialiasing = 0;
bool unshared = false;
bool destroy = false;
bool close_main = false;
bool probe = false;
std::string hold_file;
bool drawn = false;
ostrel::PWindow* window = nullptr;
uint32_t window_sdl_id = 0;
size_t last_count = 99;
int last_interval = -99;
int64_t last_errors = -1;
int draws = 0;
int seen_width = 0;
int seen_height = 0;

std::string value_of(const std::string& arg) { return arg.substr(arg.find('=') + 1); }

SDL_Window* main_window() { return static_cast<SDL_Window*>(ostrel::backend::get_native_window()); }
SDL_GLContext main_context() { return static_cast<SDL_GLContext>(ostrel::subsystem_graphics->get_context()); }

// What the main window's input globals hold.
std::string main_state() {
    char text[128];
    std::snprintf(text, sizeof text, "main %d,%d button %d pressed %d key %d code %d down %d",
                  static_cast<int>(ostrel::mouseX), static_cast<int>(ostrel::mouseY), ostrel::mouseButton,
                  ostrel::isMousePressed ? 1 : 0, ostrel::key, ostrel::keyCode, ostrel::isKeyPressed ? 1 : 0);
    return text;
}

void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::printf(" | %s\n", main_state().c_str());
    std::fflush(stdout);
}

void report() {
    const size_t count = ostrel::getWindows().size();
    if (count != last_count) std::printf("windows %zu\n", count);
    last_count = count;
    const auto errors = static_cast<int64_t>(ostrel::gl_error_count());
    if (errors != last_errors) std::printf("gl errors %lld\n", static_cast<long long>(errors));
    last_errors = errors;
    if (ostrel::g != nullptr) {
        int interval = 0;
        SDL_GL_GetSwapInterval(&interval);
        if (interval != last_interval) std::printf("swap interval %d\n", interval);
        last_interval = interval;
    }
    std::fflush(stdout);
}

// Called by SDL inside SDL_DestroyWindow, before the window leaves the screen: the closing frame is still shown.
bool hold_while_closing(void*, SDL_Event* event) {
    if (event->type != SDL_EVENT_WINDOW_DESTROYED || event->window.windowID != window_sdl_id) return true;
    std::printf("closing\n");
    std::fflush(stdout);
    const std::string shot = hold_file + ".shot";
    for (int i = 0; i < 600 && !std::filesystem::exists(shot); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return true;
}

void set_callbacks(ostrel::PWindow& w) {
    w.onMousePressed = [](ostrel::PWindow& r) { say("pressed %d,%d button %d", r.mouseX, r.mouseY, r.mouseButton); };
    w.onMouseReleased = [](ostrel::PWindow& r) {
        say("released %d,%d prev %d,%d button %d", r.mouseX, r.mouseY, r.pmouseX, r.pmouseY, r.mouseButton);
    };
    w.onMouseDragged = [](ostrel::PWindow& r) {
        say("dragged %d,%d prev %d,%d", r.mouseX, r.mouseY, r.pmouseX, r.pmouseY);
    };
    w.onMouseMoved = [](ostrel::PWindow& r) { say("moved %d,%d", r.mouseX, r.mouseY); };
    w.onMouseWheel = [](ostrel::PWindow&, float x, float y) { say("wheel %g %g", x, y); };
    w.onKeyPressed = [](ostrel::PWindow& r) { say("key down %d", r.key); };
    w.onKeyReleased = [](ostrel::PWindow& r) { say("key up %d", r.key); };
    w.onResize = [](ostrel::PWindow& r, int width, int height) {
        say("resize %d %d pixels %d %d canvas %d %d after draw %d", width, height, r.pixel_width, r.pixel_height,
            r.canvas->framebuffer.width, r.canvas->framebuffer.height, draws);
    };
}

// One invalid call in the window's own context; its debug callback must count it.
void make_an_error_in_the_window_context() {
    if (window == nullptr || window->gl_context == nullptr) return;
    ostrel::OGL_make_current(window->sdl_window, window->gl_context);
    glEnable(0xFFFF);
    ostrel::OGL_make_current(main_window(), main_context());
}

void ask_the_main_window_to_close() {
    SDL_Event event{};
    event.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
    event.window.windowID = ostrel::backend::get_main_window_id();
    SDL_PushEvent(&event);
}

void stop_when_asked() {
    if ((drawn && std::filesystem::exists(hold_file)) || ostrel::frameCount > 3000) ostrel::request_shutdown = true;
}

}  // namespace

void arguments(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg.rfind("--antialiasing=", 0) == 0) antialiasing = ostrel::get_int_from_argument(arg);
        if (arg == "--unshared") unshared = true;
        if (arg == "--destroy") destroy = true;
        if (arg == "--close-main") close_main = true;
        if (arg == "--probe") probe = true;
        if (arg.rfind("--hold=", 0) == 0) hold_file = value_of(arg);
    }
}

void settings() {
    ostrel::size(320, 200);
    if (antialiasing > 0) ostrel::config.antialiasing(antialiasing);
    if (close_main) ostrel::config.quit_on_close(false);
    // As in the application: the quit-on-Escape check of the core stores every window's key into `key`.
    ostrel::use_esc_key_to_quit = false;
}

void setup() {
    window = ostrel::createWindow(640, 360, "t");
    if (window == nullptr) return;
    window_sdl_id = window->sdl_window_id;
    std::printf("reports gl errors %d\n", ostrel::gl_debug_output_installed() ? 1 : 0);
    set_callbacks(*window);
    if (destroy) SDL_AddEventWatch(hold_while_closing, nullptr);
    if (unshared && window->gl_context != nullptr) {
        SDL_GL_DestroyContext(window->gl_context);
        window->gl_context = nullptr;
        ostrel::OGL_make_current(main_window(), main_context());
    }
}

void draw() {
    ++draws;
    report();
    // A closed window's record is freed at the end of the frame it was closed in.
    if (ostrel::getWindows().empty()) window = nullptr;
    if (window != nullptr && (window->width != seen_width || window->height != seen_height)) {
        seen_width = window->width;
        seen_height = window->height;
        std::printf("draw %d sees %d %d\n", draws, seen_width, seen_height);
    }
    if (ostrel::g != nullptr) ostrel::g->background(0.0f, 0.0f, 255.0f);
    if (window != nullptr && !window->close_requested) window->canvas->background(255.0f, 0.0f, 0.0f);
    if (probe && ostrel::frameCount == 30) make_an_error_in_the_window_context();
    if (!drawn && ostrel::frameCount + 1 >= 60) {
        drawn = true;
        if (destroy) ostrel::destroyWindow(window);
        if (close_main) ask_the_main_window_to_close();
        std::printf("drawn | %s\n", main_state().c_str());
    }
    std::fflush(stdout);
    stop_when_asked();
}

// Once the main window is gone draw() is no longer called; the program runs on.
void update() {
    if (ostrel::g != nullptr) return;
    report();
    stop_when_asked();
}

OSTREL_MAIN
