// An SDL window with an OpenGL 3.3 core context for a whole benchmark run, made as the graphics subsystem makes
// the sketch's; `context` stays null without an X server or GL.
#pragma once

#include <SDL3/SDL.h>

#include "framework/graphics/opengl/opengl_window.h"
#include "framework/runtime/settings.h"

namespace ostrel::bench {

struct GlBenchWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GlBenchWindow(int width, int height) {
        print_console_info_during_initialization = false;
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "x11");
        if (!SDL_Init(SDL_INIT_VIDEO)) return;
        OpenGLGraphicsInfo info;
        info.width = width;
        info.height = height;
        if (!SUBSYSTEM_GRAPHICS_OPENGL::init(&window, &context, info)) context = nullptr;
        SDL_GL_SetSwapInterval(0);
    }
};

}  // namespace ostrel::bench
