// The OpenGL 3.3 core graphics subsystem (renderer 180), the framework's default graphics back end: the main
// window and its context, frame pacing, and the window's presentation each frame.
#pragma once

#include <SDL3/SDL_video.h>

#include "framework/runtime/subsystem.h"

// A new graphics record of this subsystem, owned by the caller.
ostrel::Subsystem* ostrel_create_subsystem_graphics_openglv33();

namespace ostrel {

// The main window and its context; null before a successful `init` and after `shutdown`.
SDL_Window* opengl_main_window();
SDL_GLContext opengl_main_context();

// Reports the graphics sizes, sizes the main graphics `g` to the window's framebuffer and creates its colour
// buffer; nothing without a window or `g`.
void print_graphics_info(SDL_Window* window);

}  // namespace ostrel
