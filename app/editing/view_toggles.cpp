/*
 * Flips shared switches and echoes most changes on the console. Fullscreen differs: its direction
 * comes from the window's own flag, and app_state only receives the result.
 */
#include "app/editing/view_toggles.h"

#include <SDL3/SDL.h>

#include <utility>

#include "app/project/project_open.h"
#include "app/scene/audio_pass.h"
#include "app/shell/app_globals.h"
#include "app/shell/app_state.h"
#include "app/shell/command_line.h"
#include "framework/console/console.h"
#include "framework/platform/backend.h"
#include "framework/platform/sdl_calls.h"

namespace {

// The window's size before fullscreen was entered; zero until then.
std::pair<int, int> windowed_size;

}  // namespace

void toggle_osd_info() {
    show_osd_info = !show_osd_info;
    ostrel::console(show_osd_info ? "INFO on" : "INFO off");
}

void toggle_osd_ops() {
    show_osd_ops = !show_osd_ops;
    ostrel::console(show_osd_ops ? "OPS on" : "OPS off");
}

void toggle_fullscreen() {
    auto* window = static_cast<SDL_Window*>(ostrel::backend::get_native_window());
    if (!window) return;
    auto& sdl = ostrel::backend::sdl_calls();
    // Asking the window rather than app_state keeps the toggle right even when the two disagree.
    const bool entering = (sdl.GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0;
    if (entering) {
        // Must be read before the switch, while the window still has its windowed size.
        sdl.GetWindowSize(window, &windowed_size.first, &windowed_size.second);
    } else {
        // A window that started in fullscreen has no saved size, so both numbers are still zero
        // and the command line's are used.
        sdl.SetWindowSize(window, windowed_size.first > 0 ? windowed_size.first : window_width,
                          windowed_size.second > 0 ? windowed_size.second : window_height);
        ostrel::backend::set_window_position(SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    // A null mode selects SDL's borderless desktop fullscreen, leaving the display's resolution
    // alone.
    sdl.SetWindowFullscreenMode(window, nullptr);
    sdl.SetWindowFullscreen(window, entering);
    app_state.fullscreen = entering;
    ostrel::console(entering ? "fullscreen on" : "fullscreen off");
}

void toggle_play() {
    playing = !playing;
    ostrel::console(playing ? "PLAY on" : "PLAY off ( transporters hold )");
}

void view_reset() {
    view_pan = {};
    view_scale = 1;
}
