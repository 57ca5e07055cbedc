/*
 * Opens the main window with its OpenGL context and undoes the finished steps when a later one
 * fails. SDL reads the GL attributes while it creates the window and the context, so init sets
 * them first, then goes on to window, context, making it current, entry points, and last the state
 * cache and debug output. Both handles are written through the caller's pointers, and the window
 * is also registered with the backend, so teardown has to clear it in both places.
 */
#include "framework/graphics/opengl/opengl_window.h"

#include <SDL3/SDL.h>

#include <utility>

#include "framework/console/console.h"
#include "framework/graphics/opengl/gl_debug_output.h"
#include "framework/graphics/opengl/gl_diagnostics.h"
#include "framework/graphics/opengl/gl_functions.h"
#include "framework/graphics/opengl/gl_state_cache.h"
#include "framework/platform/backend.h"
#include "framework/platform/sdl_calls.h"

namespace ostrel {

namespace {

// Arguments are evaluated even when printing is off; only the output is skipped.
template <typename... Args>
void report(Args&&... args) {
    if (print_console_info_during_initialization) console(std::forward<Args>(args)...);
}

// Samples asked of the window; 0 when multisampling is off.
int request_multisampling() {
    // Only an explicit setting below 2 ends here: a set 1 returns 0 and leaves the attributes
    // alone, a set 4 asks for 4 samples, and an unset one falls through to the default.
    if (config.antialiasing.is_set && config.antialiasing.value < 2) {
        report(fl("antialiasing"), "disabled ( set to < 2x )");
        return 0;
    }
    const int samples = config.antialiasing.value_or(settings_default::antialiasing);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
    report(fl("antialiasing"), samples, "x");
    return samples;
}

SDL_Window* create_window(const OpenGLGraphicsInfo& info, int samples) {
    const SDL_WindowFlags flags = opengl_window_flags(build_window_config());
    SDL_Window* window = SDL_CreateWindow("Kelvane", info.width, info.height, flags);
    // With 0 samples the retry would repeat the same request, so a null window goes straight back
    // to init.
    if (window != nullptr || samples == 0) return window;
    // Without a multisampled visual the program would have no graphics at all; the offscreen buffer can still
    // be multisampled.
    warning("antialiasing ", samples, "x is not available for the window ( ", SDL_GetError(),
            " ) :: opening it without multisampling.");
    // SDL keeps attributes until they are changed, so both must be cleared or the second attempt
    // would ask for the same multisampled window.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    return SDL_CreateWindow("Kelvane", info.width, info.height, flags);
}

// Takes either handle as null, so it serves a failed context as well as a failed load. The context
// goes before its window, and the backend forgets the window before it is destroyed, so it is not
// left holding a dead pointer.
void destroy(SDL_Window** window, SDL_GLContext* context) {
    if (*context != nullptr) SDL_GL_DestroyContext(*context);
    *context = nullptr;
    if (*window != nullptr) {
        backend::set_native_window(nullptr);
        SDL_DestroyWindow(*window);
    }
    *window = nullptr;
}

int context_flags() {
    int flags = SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG;
#ifndef NDEBUG
    // GL errors reach the debug callback only in a debug context on some drivers.
    flags |= SDL_GL_CONTEXT_DEBUG_FLAG;
#endif
    return flags;
}

}  // namespace

SDL_WindowFlags opengl_window_flags(const WindowConfig& c) {
    SDL_WindowFlags flags = SDL_WINDOW_OPENGL | main_window_flags(c);
    if (c.metal) flags |= SDL_WINDOW_METAL;
    if (c.vulkan) flags |= SDL_WINDOW_VULKAN;
    return flags;
}

namespace SUBSYSTEM_GRAPHICS_OPENGL {

bool init(SDL_Window** window, SDL_GLContext* context, const OpenGLGraphicsInfo& info) {
    *window = nullptr;
    *context = nullptr;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, context_flags());
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, info.profile);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, info.major_version);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, info.minor_version);

    report(fl("OpenGL version"), info.major_version, ".", info.minor_version);
    report(fl("window size"), info.width, "x", info.height);
    report(fl("depth buffer depth"), info.depth_buffer_depth, "bit");
    report(fl("stencil buffer depth"), info.stencil_buffer_depth, "bit");
    report(fl("double buffered"), info.double_buffered ? "true" : "false");

    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, info.double_buffered ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, info.depth_buffer_depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, info.stencil_buffer_depth);
    const int samples = request_multisampling();
    // Has to come before create_window, since the alpha bits are part of the pixel format picked
    // for the window.
    if (build_window_config().transparent) SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);

    *window = create_window(info, samples);
    if (*window == nullptr) {
        error("Couldn't create window: ", SDL_GetError());
        return false;
    }
    backend::set_native_window(*window);
    const int position = window_position_for_display(config.display_index.value_or(-1));
    SDL_SetWindowPosition(*window, position, position);

    *context = SDL_GL_CreateContext(*window);
    if (*context == nullptr) {
        error("Couldn't create OpenGL context: ", SDL_GetError());
        destroy(window, context);
        return false;
    }
    SDL_GL_MakeCurrent(*window, *context);
    // The swap interval belongs to the current context, hence after SDL_GL_MakeCurrent.
    backend::sdl_calls().GL_SetSwapInterval(config.vsync.value_or(settings_default::vsync) ? 1 : 0);
    SDL_ShowWindow(*window);
    // Window requests may be asynchronous in SDL3; this waits for the position and show requests
    // to take effect, or for SDL's timeout.
    SDL_SyncWindow(*window);

    // Needs the current context from above; a return of 0 means that nothing usable was loaded.
    if (OGL_load_functions(backend::sdl_calls().GL_GetProcAddress) == 0) {
        error("Failed to load OpenGL with GLAD");
        destroy(window, context);
        return false;
    }
    // Replaces whatever was recorded under an earlier context. The context is stored afterwards
    // because this assignment overwrites the whole struct.
    gl_state_cache = GLStateCache{};
    gl_state_cache.context = *context;
    OGL_install_debug_output();
    if (print_console_info_during_initialization) {
        OpenGLCapabilities caps{};
        OGL_query_capabilities(caps);
    }
    OGL_check_error("SUBSYSTEM_GRAPHICS_OPENGL::init(end)");
    return true;
}

}  // namespace SUBSYSTEM_GRAPHICS_OPENGL
}  // namespace ostrel
