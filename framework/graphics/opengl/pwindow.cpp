/*
 * Creates extra windows beside the main one, each with its own canvas, and keeps their sizes in
 * step with the system. The canvas is made in the main GL context, while the window gets a context
 * sharing objects with it, or none if the driver refuses one. Records are kept in the list held by
 * `secondary_windows()`, and closing only sets a flag on the record. `createWindow` switches
 * contexts along the way and makes the main one current again before creating the canvas.
 */
#include "framework/graphics/opengl/pwindow.h"

#include <SDL3/SDL.h>

#include "framework/api/settings_calls.h"
#include "framework/console/console.h"
#include "framework/graphics/opengl/gl_debug_output.h"
#include "framework/graphics/opengl/gl_state_cache.h"
#include "framework/graphics/opengl/secondary_windows.h"
#include "framework/graphics/pgraphics.h"
#include "framework/platform/backend.h"
#include "framework/platform/sdl_calls.h"
#include "framework/runtime/settings.h"
#include "framework/runtime/subsystem.h"

namespace ostrel {

namespace {

// A missing graphics record or getter counts as not OpenGL, so callers can ask before the graphics
// subsystem is in place.
bool opengl_renderer() {
    const Subsystem* record = subsystem_graphics;
    if (record == nullptr || record->get_renderer == nullptr) return false;
    const int id = record->get_renderer();
    return id == RENDERER_OPENGL_3_3 || id == RENDERER_OPENGL_ES_3_0;
}

SDL_GLContext main_context() {
    const Subsystem* record = subsystem_graphics;
    if (record == nullptr || record->get_context == nullptr) return nullptr;
    return static_cast<SDL_GLContext>(record->get_context());
}

SDL_Window* main_window() { return static_cast<SDL_Window*>(backend::get_native_window()); }

// The next context gets the main context's pixel format and version.
void copy_context_attributes() {
    static constexpr SDL_GLAttr copied[] = {
        SDL_GL_CONTEXT_PROFILE_MASK,
        SDL_GL_CONTEXT_MAJOR_VERSION,
        SDL_GL_CONTEXT_MINOR_VERSION,
        SDL_GL_CONTEXT_FLAGS,
        SDL_GL_RED_SIZE,
        SDL_GL_GREEN_SIZE,
        SDL_GL_BLUE_SIZE,
        SDL_GL_ALPHA_SIZE,
        SDL_GL_DEPTH_SIZE,
        SDL_GL_STENCIL_SIZE,
        SDL_GL_MULTISAMPLEBUFFERS,
        SDL_GL_MULTISAMPLESAMPLES,
    };
    // These settings stay in SDL until the next window and context are created, so they must be
    // set before SDL_CreateWindow picks a pixel format. An attribute that cannot be read keeps its
    // present setting.
    for (const SDL_GLAttr attribute : copied) {
        int value = 0;
        if (SDL_GL_GetAttribute(attribute, &value)) SDL_GL_SetAttribute(attribute, value);
    }
    // Set outright instead of copied, so the new window has a back buffer to swap whatever the
    // main one uses.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

// A context for `window` sharing objects with the main one; null when the driver refuses. On success it is
// current and never waits for vertical blank.
SDL_GLContext create_shared_context(SDL_Window* window, SDL_Window* main, SDL_GLContext main_gl) {
    // SDL shares objects with the context that is current at creation, so the main one must be
    // current here.
    OGL_make_current(main, main_gl);
    int share = 0;
    SDL_GL_GetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, &share);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    // The previous value is put back whether or not creation worked, so contexts made elsewhere
    // later do not start sharing by accident.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, share);
    if (context != nullptr) {
        // SDL made it current without the cache knowing.
        gl_state_cache.bypass = true;
        // The interval belongs to the current context, so it is set while the new one is still
        // current. Waiting for vertical blank in each window would add up and slow the main loop.
        SDL_GL_SetSwapInterval(0);
        // Debug output is per context: the window's blits report their errors like the main context's calls.
        OGL_install_debug_output();
    }
    return context;
}

// The first failing precondition's warning, or null when a window can be made.
const char* refusal() {
    if (secondary_windows().main_window_gone)
        return "createWindow: the main window is gone :: secondary windows cannot outlive it";
    if (!opengl_renderer())
        return "createWindow: secondary windows require an OpenGL renderer ( OpenGL 3.3 core or OpenGL ES 3.0 ). "
               "running with the main window only.";
    // `subsystem_graphics` can be dereferenced without a test because `opengl_renderer` has just
    // returned true, which it does only for a non-null record.
    if (subsystem_graphics->get_context == nullptr || main_window() == nullptr || main_context() == nullptr ||
        g == nullptr)
        return "createWindow: no main window yet :: call this from setup() onward, not settings()";
    return nullptr;
}

PWindow* make_record(SDL_Window* window, SDL_GLContext context, PGraphics* canvas) {
    SecondaryWindows& state = secondary_windows();
    // The record is allocated on its own and the list holds its pointer, so the pointer given to
    // the caller stays the same when the list grows.
    auto* w = new PWindow();
    w->id = state.next_window_id++;
    w->sdl_window = window;
    w->canvas = canvas;
    w->sdl_window_id = backend::sdl_calls().GetWindowID(window);
    w->gl_context = context;
    state.windows.push_back(w);
    return w;
}

}  // namespace

bool multi_window_supported() {
    if (!opengl_renderer()) return false;
    return main_window() != nullptr && main_context() != nullptr;
}

// Returns null after a warning for a bad size, a failed precondition, or a window or canvas that
// cannot be made. A refused shared context is not fatal: the window is kept with a null context.
// On success the canvas is already between beginDraw and endDraw, as `drawing` records.
PWindow* createWindow(int width, int height, const std::string& title) {
    if (width < 1 || height < 1) {
        warning("createWindow: invalid size ", width, " x ", height);
        return nullptr;
    }
    if (const char* why = refusal(); why != nullptr) {
        warning(why);
        return nullptr;
    }
    SDL_Window* main = main_window();
    SDL_GLContext main_gl = main_context();
    copy_context_attributes();
    // Created hidden, so nothing appears before the context attempt is over.
    const SDL_WindowFlags flags =
        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY;
    SDL_Window* window = SDL_CreateWindow(title.empty() ? "ostrel" : title.c_str(), width, height, flags);
    if (window == nullptr) {
        warning("createWindow: could not create window: ", SDL_GetError());
        return nullptr;
    }
    SDL_GLContext context = create_shared_context(window, main, main_gl);
    // Copied at once, since the SDL calls that follow may replace the error text before the
    // warning below prints it.
    const std::string context_error = context == nullptr ? SDL_GetError() : "";
    SDL_ShowWindow(window);
    // Waits for the pending show request to settle, so the pixel size read next belongs to the
    // window as it really appears.
    SDL_SyncWindow(window);
    int pw = 0;
    int ph = 0;
    backend::sdl_calls().GetWindowSizeInPixels(window, &pw, &ph);
    // Falls back to the requested size, so the canvas is not created with a zero dimension.
    if (pw < 1 || ph < 1) {
        pw = width;
        ph = height;
    }
    if (context == nullptr)
        warning("createWindow: could not create a shared GL context ( ", context_error,
                " ). presenting through the main context instead, which is slower.");
    // The attempt above may have left the new context current; the canvas has to be created in the
    // main one.
    OGL_make_current(main, main_gl);
    PGraphics* canvas = createGraphics(pw, ph, RENDERER_DEFAULT);
    if (canvas == nullptr) {
        warning("createWindow: could not create the window's canvas");
        // The context goes before the window it was created for, and nothing has been added to the
        // window list yet, so no record needs removing.
        if (context != nullptr) SDL_GL_DestroyContext(context);
        SDL_DestroyWindow(window);
        return nullptr;
    }
    PWindow* record = make_record(window, context, canvas);
    sync_window_size(*record);
    canvas->beginDraw();
    canvas->set_default_graphics_state();
    record->drawing = true;
    SecondaryWindows& state = secondary_windows();
    // The listener serves all the windows, so it is registered with the first one and not again.
    if (!state.listener_registered) {
        register_library(&multi_window_listener());
        state.listener_registered = true;
    }
    return record;
}

// Only raises the flag; the record, its canvas and the pointer stay usable after this call
// returns.
void destroyWindow(PWindow* window) {
    if (window != nullptr) window->close_requested = true;
}

// Returns a copy of the list, so a caller can loop over it while windows are created. The pointers
// in it still refer to the live records.
std::vector<PWindow*> getWindows() { return secondary_windows().windows; }

// Reads the logical and pixel sizes, resizes the canvas when the pixels changed, and reports the
// change through `onResize`. An unchanged size returns early, so it can be called often at little
// cost.
void sync_window_size(PWindow& window) {
    int w = 0;
    int h = 0;
    int pw = 0;
    int ph = 0;
    backend::sdl_calls().GetWindowSize(window.sdl_window, &w, &h);
    backend::sdl_calls().GetWindowSizeInPixels(window.sdl_window, &pw, &ph);
    if (w < 1 || h < 1) {
        w = pw;
        h = ph;
    }
    // Without a pixel size nothing is updated, and the canvas keeps its last one. Past this line
    // `w` and `h` are at least 1 as well, so the division below cannot be by zero.
    if (pw < 1 || ph < 1) return;
    if (pw == window.pixel_width && ph == window.pixel_height && w == window.width && h == window.height) return;
    // Integer division keeps whole factors only: 3840 pixels over 1920 units gives 2, while 2880
    // over 1920 gives 1.
    const int density = pw / w >= 2 ? pw / w : 1;
    if (window.canvas != nullptr) {
        if (pw != window.pixel_width || ph != window.pixel_height) {
            window.canvas->resize(pw, ph, nullptr);
            window.canvas->pixelDensity(density);
        }
        // Written after the resize, which was given pixels, so that the canvas ends up measured in
        // logical units. It also covers a change of logical size with the pixels unchanged.
        window.canvas->width = static_cast<float>(w);
        window.canvas->height = static_cast<float>(h);
    }
    // Read before the fields are overwritten; it keeps the first sync from being reported as a
    // resize.
    const bool first = window.pixel_width == 0;
    window.pixel_width = pw;
    window.pixel_height = ph;
    window.density = density;
    window.width = w;
    window.height = h;
    // Called last, so the callback finds the record and canvas already at the new size.
    if (!first && window.onResize) window.onResize(window, w, h);
}

void PWindow::close() { close_requested = true; }

void PWindow::setCloseOnRequest(bool close) { close_on_request = close; }

void PWindow::setTitle(const std::string& title) {
    // Like the other setters here, this does nothing once the record has no SDL window.
    if (sdl_window != nullptr) SDL_SetWindowTitle(sdl_window, title.c_str());
}

void PWindow::setPosition(int x, int y) {
    if (sdl_window != nullptr) SDL_SetWindowPosition(sdl_window, x, y);
}

void PWindow::setDisplay(int index) {
    if (sdl_window == nullptr) return;
    int count = 0;
    SDL_DisplayID* displays = backend::sdl_calls().GetDisplays(&count);
    // A failed query gives a null list, and SDL_free accepts null, so one branch serves both the
    // failure and a bad index. With 2 displays, the indices 0 and 1 are accepted.
    if (displays == nullptr || index < 0 || index >= count) {
        warning("setDisplay: display index ", index, " out of range ( ", count, " available )");
        SDL_free(displays);
        return;
    }
    // The id is copied out before the array is freed, because the caller owns the array SDL
    // returns.
    const SDL_DisplayID display = displays[index];
    SDL_free(displays);
    // SDL encodes the display in a special position value that means centred on it, so the same
    // number serves for x and y.
    const int centred = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    SDL_SetWindowPosition(sdl_window, centred, centred);
}

void PWindow::setFullscreen(bool fullscreen) {
    if (sdl_window != nullptr) SDL_SetWindowFullscreen(sdl_window, fullscreen);
}

void PWindow::setResizable(bool resizable) {
    if (sdl_window != nullptr) SDL_SetWindowResizable(sdl_window, resizable);
}

void PWindow::setBorderless(bool borderless) {
    // SDL asks whether the window has a border, so the flag is inverted.
    if (sdl_window != nullptr) SDL_SetWindowBordered(sdl_window, !borderless);
}

}  // namespace ostrel
