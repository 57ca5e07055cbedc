/*
 * Runs the secondary windows: opens their canvases in `draw_pre`, finishes and presents them in
 * `draw_post`, routes input to their callbacks and frees them. The windows live in one shared list
 * that the hooks walk. Presenting takes one of two paths: a window with its own GL context waits
 * on a fence and blits the canvas texture, one without borrows the main context. An event only
 * marks a window for closing; the end of `draw_post` releases it. When `g` is gone, the draw hooks
 * drop all windows.
 */
#include <SDL3/SDL.h>

#include <algorithm>

#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_state_cache.h"
#include "framework/graphics/opengl/pgraphics_opengl.h"
#include "framework/graphics/opengl/pgraphics_opengl_3.h"
#include "framework/graphics/opengl/secondary_windows.h"
#include "framework/platform/backend.h"
#include "framework/platform/events.h"
#include "framework/platform/sdl_calls.h"
#include "framework/runtime/settings.h"
#include "framework/runtime/subsystem.h"

namespace ostrel {

namespace {

// Null when no graphics subsystem is set or it offers no context; `draw_post` then skips
// presenting.
SDL_GLContext main_context() {
    const Subsystem* record = subsystem_graphics;
    if (record == nullptr || record->get_context == nullptr) return nullptr;
    return static_cast<SDL_GLContext>(record->get_context());
}

SDL_Window* main_window() { return static_cast<SDL_Window*>(backend::get_native_window()); }

// The main graphics is gone: every window goes without a GL call and new ones are refused.
void tear_down() {
    SecondaryWindows& state = secondary_windows();
    for (PWindow* w : state.windows) release_window(w, false);
    state.windows.clear();
    state.main_window_gone = true;
}

// The framebuffer holding the canvas's finished picture, single-sampled: a scaling blit from a multisampled
// framebuffer is invalid.
uint32_t canvas_read_framebuffer(PGraphics* canvas) {
    auto* gl3 = dynamic_cast<PGraphicsOpenGL_3*>(canvas);
    if (gl3 == nullptr) return canvas->framebuffer.id;
    return gl3->render_target.resolve(canvas->framebuffer);
}

// A canvas of 800 by 600 on a window of 800 by 600 pixels is copied exactly; on 1600 by 1200 it is
// stretched with linear filtering.
GLenum blit_filter(int cw, int ch, int pw, int ph) { return cw == pw && ch == ph ? GL_NEAREST : GL_LINEAR; }

void present_shared(PWindow& w, GLsync fence) {
    OGL_make_current(w.sdl_window, w.gl_context);
    // Makes the GPU, not this thread, wait until the main context's drawing has finished;
    // otherwise the blit could read a half-drawn texture.
    if (fence != nullptr) glWaitSync(fence, 0, GL_TIMEOUT_IGNORED);
    const int cw = w.canvas->framebuffer.width;
    const int ch = w.canvas->framebuffer.height;
    const auto texture = static_cast<GLuint>(w.canvas->texture_id > 0 ? w.canvas->texture_id : 0);
    int pw = 0;
    int ph = 0;
    backend::sdl_calls().GetWindowSizeInPixels(w.sdl_window, &pw, &ph);
    if (cw < 1 || ch < 1 || texture < 1 || pw < 1 || ph < 1) return;
    // Framebuffer objects are not shared between contexts, so the canvas's own one is unusable
    // here. The window keeps one made in its context and attaches the canvas's texture at each
    // present.
    if (w.present_fbo == 0) glGenFramebuffers(1, &w.present_fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, w.present_fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, cw, ch, 0, 0, pw, ph, GL_COLOR_BUFFER_BIT, blit_filter(cw, ch, pw, ph));
}

// The main context's swap interval, read before the first window presented through it.
struct MainSwapInterval {
    int value = 0;
    bool read = false;
    bool changed = false;

    // With the main context current.
    void before_window() {
        if (!read) read = SDL_GL_GetSwapInterval(&value);
    }
    void restore() const {
        if (!changed) return;
        const bool vsync = config.vsync.value_or(settings_default::vsync);
        // Falls back to the setting when SDL could not report the interval: vsync on gives 1, off
        // gives 0. It acts on the current context, so the main one must be current.
        backend::sdl_calls().GL_SetSwapInterval(read ? value : (vsync ? 1 : 0));
    }
};

// The main context presents on the window; its swap interval is 0 only while secondary windows swap.
void present_through_main(PWindow& w, SDL_GLContext main_gl, MainSwapInterval& interval) {
    OGL_make_current(w.sdl_window, main_gl);
    interval.before_window();
    if (!interval.changed) {
        // With vsync left on, each swap could wait for its own display refresh, so three windows
        // could hold a frame for three refreshes. `changed` keeps this to one call per pass.
        backend::sdl_calls().GL_SetSwapInterval(0);
        interval.changed = true;
    }
    const int cw = w.canvas->framebuffer.width;
    const int ch = w.canvas->framebuffer.height;
    int pw = 0;
    int ph = 0;
    backend::sdl_calls().GetWindowSizeInPixels(w.sdl_window, &pw, &ph);
    if (cw < 1 || ch < 1 || pw < 1 || ph < 1) return;
    const uint32_t source = canvas_read_framebuffer(w.canvas);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, cw, ch, 0, 0, pw, ph, GL_COLOR_BUFFER_BIT, blit_filter(cw, ch, pw, ph));
    // The binds above went past the cache. Without this, a later cached bind of the framebuffer it
    // remembers would be dropped although another is bound.
    gl_state_cache.invalidate_render_target();
    PGraphicsOpenGL::invalidate_render_target();
}

void present_all(SDL_Window* main, SDL_GLContext main_gl) {
    SecondaryWindows& state = secondary_windows();
    const bool any_shared = std::any_of(state.windows.begin(), state.windows.end(), [](const PWindow* w) {
        return w->sdl_window != nullptr && w->gl_context != nullptr;
    });
    GLsync fence = nullptr;
    if (any_shared) {
        // Marks the end of the canvas drawing for the other contexts. The flush sends the fence to
        // the GPU; left in this context's queue, it might never signal and the wait in
        // `present_shared` could hang.
        fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glFlush();
    }
    MainSwapInterval interval;
    for (PWindow* w : state.windows) {
        if (w->sdl_window == nullptr) continue;
        if (w->canvas == nullptr) {
            // Nothing to show; the window is still swapped.
        } else if (w->gl_context != nullptr) {
            present_shared(*w, fence);
        } else {
            present_through_main(*w, main_gl, interval);
        }
        SDL_GL_SwapWindow(w->sdl_window);
    }
    // Comes before the steps below, because restoring the interval needs the main context to be
    // current.
    OGL_make_current(main, main_gl);
    // Blits in other contexts or onto other windows leave the main context's bindings unknown to the cache.
    gl_state_cache.invalidate_render_target();
    PGraphicsOpenGL::invalidate_render_target();
    interval.restore();
    if (fence != nullptr) glDeleteSync(fence);
}

void close_sweep() {
    std::vector<PWindow*>& windows = secondary_windows().windows;
    std::vector<PWindow*> closing;
    // Windows leave the list before they are released, so it holds no freed window while the sweep
    // runs.
    std::erase_if(windows, [&closing](PWindow* w) {
        if (!w->close_requested) return false;
        closing.push_back(w);
        return true;
    });
    for (PWindow* w : closing) release_window(w, true);
}

PWindow* window_of(uint32_t window_id) {
    for (PWindow* w : secondary_windows().windows)
        if (w->sdl_window_id == window_id) return w;
    return nullptr;
}

void move_pointer(PWindow& w, float x, float y) {
    // The old position is saved before it is overwritten. The casts below drop the fraction: 12.9
    // becomes 12.
    w.pmouseX = w.mouseX;
    w.pmouseY = w.mouseY;
    w.mouseX = static_cast<int32_t>(x);
    w.mouseY = static_cast<int32_t>(y);
}

template <typename Callback, typename... Args>
void call(const Callback& callback, PWindow& w, Args... args) {
    if (callback) callback(w, args...);
}

}  // namespace

SecondaryWindows& secondary_windows() {
    static SecondaryWindows state;
    return state;
}

MultiWindowListener& multi_window_listener() {
    static MultiWindowListener listener;
    return listener;
}

// Consumes the window: the pointer is dead afterwards, and a caller that keeps a list must drop
// it. While GL lives, the framebuffer goes first in the window's own context, then the main
// context takes over for deleting the canvas. When GL is gone but its function table is still
// loaded, the canvas is not deleted, only its pointer cleared.
void release_window(PWindow* window, bool gl_alive) {
    if (window == nullptr) return;
    SDL_GLContext main_gl = main_context();
    if (window->gl_context != nullptr) {
        if (gl_alive) {
            if (window->present_fbo != 0 && window->sdl_window != nullptr) {
                OGL_make_current(window->sdl_window, window->gl_context);
                glDeleteFramebuffers(1, &window->present_fbo);
            }
            window->present_fbo = 0;
            OGL_make_current(main_window(), main_gl);
            SDL_GL_DestroyContext(window->gl_context);
        } else {
            window->present_fbo = 0;
            SDL_GL_DestroyContext(window->gl_context);
        }
        window->gl_context = nullptr;
    }
    // Without a context the canvas frees only its CPU side: its destructor skips GL once the table is unloaded.
    if (gl_alive || !OGL_functions_loaded()) delete window->canvas;
    window->canvas = nullptr;
    if (window->sdl_window != nullptr) SDL_DestroyWindow(window->sdl_window);
    delete window;
}

void MultiWindowListener::draw_pre() {
    SecondaryWindows& state = secondary_windows();
    if (state.windows.empty()) return;
    if (g == nullptr) {
        tear_down();
        return;
    }
    // A callback may create windows (they join the list after this walk) or close them (only marked).
    const std::vector<PWindow*> walk = state.windows;
    for (PWindow* w : walk) {
        sync_window_size(*w);
        // `drawing` pairs `beginDraw` with `endDraw`. A window added after this walk has it unset,
        // so `draw_post` skips its `endDraw` but still presents it.
        if (!w->drawing && w->canvas != nullptr) {
            w->canvas->beginDraw();
            w->drawing = true;
        }
    }
}

void MultiWindowListener::draw_post() {
    SecondaryWindows& state = secondary_windows();
    if (state.windows.empty()) return;
    if (g == nullptr) {
        tear_down();
        return;
    }
    for (PWindow* w : state.windows) {
        if (!w->drawing) continue;
        if (w->canvas != nullptr) w->canvas->endDraw();
        w->drawing = false;
    }
    SDL_Window* main = main_window();
    SDL_GLContext main_gl = main_context();
    if (main != nullptr && main_gl != nullptr) present_all(main, main_gl);
    close_sweep();
}

void MultiWindowListener::event_in_update_loop(const OstrelEvent* e) {
    if (e == nullptr || secondary_windows().main_window_gone || e->window_id == 0) return;
    PWindow* found = window_of(e->window_id);
    if (found == nullptr) return;
    PWindow& w = *found;
    switch (e->type) {
        case EVENT_WINDOW_CLOSE_REQUESTED:
            // The callback comes first, so it can still change `close_on_request` and decide
            // whether the window goes.
            call(w.onClose, w);
            if (w.close_on_request) w.close_requested = true;
            break;
        case EVENT_KEY_DOWN:
        case EVENT_KEY_UP:
            w.key = static_cast<int32_t>(e->keyboard.keycode);
            w.keyCode = static_cast<int32_t>(e->keyboard.scancode);
            w.isKeyPressed = e->type == EVENT_KEY_DOWN;
            call(w.isKeyPressed ? w.onKeyPressed : w.onKeyReleased, w);
            break;
        case EVENT_MOUSE_BUTTON_DOWN:
        case EVENT_MOUSE_BUTTON_UP: {
            const bool down = e->type == EVENT_MOUSE_BUTTON_DOWN;
            // Set to -1 before the release callback runs, so that callback sees -1 and not the
            // button let go.
            w.mouseButton = down ? static_cast<int32_t>(e->mouse_button.button) : -1;
            w.isMousePressed = down;
            move_pointer(w, e->mouse_button.x, e->mouse_button.y);
            call(down ? w.onMousePressed : w.onMouseReleased, w);
            break;
        }
        case EVENT_MOUSE_MOTION:
            move_pointer(w, e->mouse_motion.x, e->mouse_motion.y);
            call(w.isMousePressed ? w.onMouseDragged : w.onMouseMoved, w);
            break;
        case EVENT_MOUSE_WHEEL:
            call(w.onMouseWheel, w, e->mouse_wheel.x, e->mouse_wheel.y);
            break;
        default:
            break;
    }
}

void MultiWindowListener::shutdown() {
    SecondaryWindows& state = secondary_windows();
    const bool gl_alive = g != nullptr && !state.main_window_gone;
    for (PWindow* w : state.windows) release_window(w, gl_alive);
    // The next first window registers the listener again; leaving during the walk is safe.
    if (state.listener_registered) unregister_library(this);
    // Resets the shared state as a whole, so the list keeps none of the pointers freed above.
    state = SecondaryWindows{};
}

}  // namespace ostrel
