// A 320 x 200 main window that opens a secondary window "t" of 640 x 360 in setup and clears its canvas red,
// for the end-to-end tests.
//   --antialiasing=N
//   --unshared         drops the window's own context, so it is presented through the main context
//   --destroy          marks the window closed in the draw() of the "drawn" frame and keeps drawing
//   --hold=PATH        after 60 frames prints "drawn" with the main pointer and keeps drawing until PATH exists
// Prints what the window's mouse-press and key-press callbacks see, "windows N" whenever the number of secondary
// windows changes and "swap interval N" whenever the main context's interval changes.
#include <SDL3/SDL.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "framework/api/settings_calls.h"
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
std::string hold_file;
bool drawn = false;
ostrel::PWindow* window = nullptr;
size_t last_count = 99;
int last_interval = -99;

std::string value_of(const std::string& arg) { return arg.substr(arg.find('=') + 1); }

void report() {
    const size_t count = ostrel::getWindows().size();
    if (count != last_count) std::printf("windows %zu\n", count);
    last_count = count;
    int interval = 0;
    SDL_GL_GetSwapInterval(&interval);
    if (interval != last_interval) std::printf("swap interval %d\n", interval);
    last_interval = interval;
    std::fflush(stdout);
}

}  // namespace

void arguments(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg.rfind("--antialiasing=", 0) == 0) antialiasing = ostrel::get_int_from_argument(arg);
        if (arg == "--unshared") unshared = true;
        if (arg == "--destroy") destroy = true;
        if (arg.rfind("--hold=", 0) == 0) hold_file = value_of(arg);
    }
}

void settings() {
    ostrel::size(320, 200);
    if (antialiasing > 0) ostrel::config.antialiasing(antialiasing);
    // As in the application: the quit-on-Escape check of the core stores every window's key into `key`.
    ostrel::use_esc_key_to_quit = false;
}

void setup() {
    window = ostrel::createWindow(640, 360, "t");
    if (window == nullptr) return;
    // Input of the window, with the main window's pointer and key beside it.
    window->onMousePressed = [](ostrel::PWindow& w) {
        std::printf("pressed %d,%d button %d main %d,%d\n", w.mouseX, w.mouseY, w.mouseButton,
                    static_cast<int>(ostrel::mouseX), static_cast<int>(ostrel::mouseY));
        std::fflush(stdout);
    };
    window->onKeyPressed = [](ostrel::PWindow& w) {
        std::printf("key %d main %d\n", w.key, ostrel::key);
        std::fflush(stdout);
    };
    if (unshared && window->gl_context != nullptr) {
        SDL_GL_DestroyContext(window->gl_context);
        window->gl_context = nullptr;
        ostrel::OGL_make_current(static_cast<SDL_Window*>(ostrel::backend::get_native_window()),
                                 static_cast<SDL_GLContext>(ostrel::subsystem_graphics->get_context()));
    }
}

void draw() {
    report();
    // A closed window's record is freed at the end of the frame it was closed in.
    if (ostrel::getWindows().empty()) window = nullptr;
    ostrel::g->background(0.0f, 0.0f, 255.0f);
    if (window != nullptr && !window->close_requested) window->canvas->background(255.0f, 0.0f, 0.0f);
    if (!drawn && ostrel::frameCount + 1 >= 60) {
        drawn = true;
        if (destroy) ostrel::destroyWindow(window);
        std::printf("drawn main %d,%d\n", static_cast<int>(ostrel::mouseX), static_cast<int>(ostrel::mouseY));
        std::fflush(stdout);
    }
    if ((drawn && std::filesystem::exists(hold_file)) || ostrel::frameCount > 3000) ostrel::request_shutdown = true;
}

OSTREL_MAIN
