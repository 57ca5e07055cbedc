// What both graphics back ends ask of the main window they open: the SDL flags of the window settings they share,
// and the window's place on the chosen display.
#pragma once

#include <SDL3/SDL_video.h>

#include "framework/runtime/settings.h"

namespace ostrel {

// SDL window flags of the options every main window maps (hidden, fullscreen, borderless, resizable, high pixel
// density, always on top, input and mouse focus, transparent). A back end adds the flags of its own drawing.
SDL_WindowFlags main_window_flags(const WindowConfig& config);

// Where SDL_SetWindowPosition puts the main window for `display_index` (-1: the primary display): centred on
// that display, or on the primary one after an error line when the index names no display.
int window_position_for_display(int display_index);

}  // namespace ostrel
