// The main window and its OpenGL 3.3 core, forward-compatible context: created from the framework settings,
// with the entry points loaded and the window part of the start-up report printed.
#pragma once

#include <SDL3/SDL_video.h>

#include <cstdint>

#include "framework/graphics/main_window.h"
#include "framework/runtime/settings.h"

namespace ostrel {

// What the OpenGL subsystem asks for.
struct OpenGLGraphicsInfo {
    int32_t major_version = 3;
    int32_t minor_version = 3;
    int32_t profile = SDL_GL_CONTEXT_PROFILE_CORE;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth_buffer_depth = 24;
    int32_t stencil_buffer_depth = 8;
    bool double_buffered = true;
};

// SDL window flags of a window configuration: the main window's, SDL_WINDOW_OPENGL, and Metal and Vulkan when
// asked for.
SDL_WindowFlags opengl_window_flags(const WindowConfig& config);

namespace SUBSYSTEM_GRAPHICS_OPENGL {

// Creates the window (title "Kelvane"), makes the context current, shows the window and loads the GL entry
// points. True when all of that worked; false after one error line, with both handles null and nothing left
// allocated. A window that cannot have the requested samples is opened once more without multisampling.
bool init(SDL_Window** window, SDL_GLContext* context, const OpenGLGraphicsInfo& info);

}  // namespace SUBSYSTEM_GRAPHICS_OPENGL
}  // namespace ostrel
