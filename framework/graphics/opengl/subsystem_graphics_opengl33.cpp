/*
 * Connects the framework's subsystem slots to one SDL window and its OpenGL 3.3 context. The
 * functions are gathered into a `Subsystem` record of function pointers, and all of them work on
 * the same file-level window and context. `init` fills these two, `setup_pre` gives the main
 * graphics `g` its sizes, each frame runs between `draw_pre` and `draw_post`, and `shutdown`
 * releases everything. The slots that draw or create graphics return early while the window or
 * context is null.
 */
#include "framework/graphics/opengl/subsystem_graphics_opengl33.h"

#include <SDL3/SDL.h>

#include <chrono>

#include "framework/console/console.h"
#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_diagnostics.h"
#include "framework/graphics/opengl/gl_state_cache.h"
#include "framework/graphics/opengl/opengl_window.h"
#include "framework/graphics/opengl/pgraphics_opengl_3.h"
#include "framework/graphics/opengl/window_sizes.h"
#include "framework/platform/backend.h"
#include "framework/platform/events.h"
#include "framework/runtime/hid_events.h"
#include "framework/runtime/settings.h"
#include "framework/runtime/startup.h"

namespace ostrel {

namespace {

// Both handles are filled by `init` through their addresses and set back to null by `shutdown`.
SDL_Window* main_window = nullptr;
SDL_GLContext main_gl_context = nullptr;

// Every slot that touches GL needs both: after a failed `init` the program runs without graphics.
bool ready() { return main_window != nullptr && main_gl_context != nullptr; }

SubsystemCapabilities get_flags() { return {.video = true}; }

bool init() {
    OpenGLGraphicsInfo info;
    // The sketch's size is kept as float, so the cast drops a fraction: 800.5 asks for a window
    // 800 wide.
    info.width = static_cast<int32_t>(width);
    info.height = static_cast<int32_t>(height);
    info.depth_buffer_depth = depth_buffer_depth;
    info.stencil_buffer_depth = stencil_buffer_depth;
    info.double_buffered = double_buffered;
    return SUBSYSTEM_GRAPHICS_OPENGL::init(&main_window, &main_gl_context, info);
}

void setup_pre() {
    if (!ready()) return;
    OGL_check_error("SUBSYSTEM_GRAPHICS_OPENGL33::setup_pre(begin)");
    // Does more than print: it also initializes `g` at the window's real size, so it has to run
    // before the first `draw_pre`.
    print_graphics_info(main_window);
    OGL_check_error("SUBSYSTEM_GRAPHICS_OPENGL33::setup_pre(end)");
}

void setup_post() {
    if (!ready()) return;
    OGL_check_error("SUBSYSTEM_GRAPHICS_OPENGL33::setup_post(begin)");
    OGL_check_error("SUBSYSTEM_GRAPHICS_OPENGL33::setup_post(end)");
}

void draw_pre() {
    if (!ready()) return;
    OGL_check_error("SUBSYSTEM_GRAPHICS_OPENGL33::draw_pre(begin)");
    if (g != nullptr) g->beginDraw();
    OGL_check_error("SUBSYSTEM_GRAPHICS_OPENGL33::draw_pre(end)");
}

void draw_post() {
    if (!ready()) return;
    OGL_check_error("SUBSYSTEM_GRAPHICS_OPENGL33::draw_post(begin)");
    if (g == nullptr) {
        // Nothing drew into the window: show black rather than whatever the buffer held.
        OGL_bind_framebuffer(GL_FRAMEBUFFER, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        g->endDraw();
        // An offscreen frame is still in its own framebuffer after `endDraw`. It has to be copied
        // to the window before the swap, or the swap would show a buffer without it.
        if (g->render_to_offscreen && g->framebuffer.id != 0) g->render_framebuffer_to_screen(true);
    }
    SDL_GL_SwapWindow(main_window);
    // The time is taken in seconds after the swap call has returned, from a steady clock, so that
    // changes of the system time do not disturb the intervals between frames.
    note_buffer_swap(std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count());
    OGL_check_error("SUBSYSTEM_GRAPHICS_OPENGL33::draw_post(end)");
}

// Window and context are tested separately, so this also cleans up after an `init` that made only
// one of them. The order is graphics, context, window, since each depends on the next.
void shutdown() {
    // The main graphics holds GL names: it goes while its context still exists.
    if (g != nullptr && ready()) {
        delete g;
        g = nullptr;
    }
    if (main_gl_context != nullptr) SDL_GL_DestroyContext(main_gl_context);
    if (main_window != nullptr) {
        // Cleared first, so that the backend does not keep a pointer to a destroyed window.
        backend::set_native_window(nullptr);
        SDL_DestroyWindow(main_window);
    }
    main_gl_context = nullptr;
    main_window = nullptr;
    OGL_unload_functions();
    // The cached bindings described the context just destroyed; a later context starts from
    // default state, and stale entries would no longer match it.
    gl_state_cache = GLStateCache{};
    reset_frame_pacing();
}

void event(const OstrelEvent*) {}

// Window-size changes resize the main graphics' colour buffer to the framebuffer and the sketch's size to the
// graphics size.
void event_in_update_loop(const OstrelEvent* e) {
    // One resize can send both events. The sizes are read from the window, not from the event, so
    // handling the second one just sets the same values again.
    if (e == nullptr || (e->type != EVENT_WINDOW_RESIZED && e->type != EVENT_WINDOW_PIXEL_SIZE_CHANGED)) return;
    if (!ready() || g == nullptr) return;
    const WindowSizes sizes = compute_window_sizes(main_window);
    width = static_cast<float>(sizes.graphics_width);
    height = static_cast<float>(sizes.graphics_height);
    // The colour buffer takes framebuffer pixels, while `width` and `height` keep graphics units.
    // With a framebuffer of 1600 x 1200 and a graphics size of 800 x 600, the sketch still sees
    // 800 x 600.
    g->resize(sizes.framebuffer_width, sizes.framebuffer_height, nullptr);
    g->pixelDensity(sizes.pixel_density);
    g->width = width;
    g->height = height;
    reallocate_pixel_buffers();
    subsystem::hid_set_pointer_scale(sizes.mouse_scale_x, sizes.mouse_scale_y);
}

const char* name() { return "OpenGL 3.3 core"; }

PGraphics* create_native_graphics(bool render_to_offscreen) {
    // Without a context the constructor's blend state would be a GL call into nothing.
    if (!ready()) return nullptr;
    // The caller receives a raw pointer; `g` is not set here.
    return new PGraphicsOpenGL_3(render_to_offscreen);
}

void* get_context() { return main_gl_context; }

int get_renderer() { return 180; }

bool frame_pacing(float target_frame_rate) { return OGL_frame_pacing(main_window, target_frame_rate); }

// Each call allocates a new record, but all records share the one window and context above.
Subsystem* new_record() {
    auto* s = new Subsystem;
    s->get_flags = get_flags;
    s->init = init;
    s->setup_pre = setup_pre;
    s->setup_post = setup_post;
    s->draw_pre = draw_pre;
    s->draw_post = draw_post;
    s->shutdown = shutdown;
    s->event = event;
    s->event_in_update_loop = event_in_update_loop;
    s->name = name;
    s->create_native_graphics = create_native_graphics;
    s->get_context = get_context;
    s->get_renderer = get_renderer;
    s->frame_pacing = frame_pacing;
    return s;
}

}  // namespace

// Also the set-up step of the main graphics: it sets the sketch's size, the pointer scale and the
// density, then initializes `g`. Without a window or `g` it does nothing.
void print_graphics_info(SDL_Window* window) {
    if (window == nullptr || g == nullptr) return;
    const WindowSizes sizes = compute_window_sizes(window);
    console(fl("renderer"), g->renderer_name());
    console(fl("render to offscreen"), g->render_to_offscreen ? "true" : "false");
    console(fl("framebuffer size"), sizes.framebuffer_width, " x ", sizes.framebuffer_height, " px");
    console(fl("graphics size"), sizes.graphics_width, " x ", sizes.graphics_height, " px");
    print_pixel_density(sizes);
    width = static_cast<float>(sizes.graphics_width);
    height = static_cast<float>(sizes.graphics_height);
    g->pixelDensity(sizes.pixel_density);
    subsystem::hid_set_pointer_scale(sizes.mouse_scale_x, sizes.mouse_scale_y);
    g->generate_mipmaps = false;
    // `init` is given the framebuffer size in pixels; the two assignments after it make `g` report
    // the graphics size, as the resize handler does.
    g->init(nullptr, sizes.framebuffer_width, sizes.framebuffer_height, false);
    g->width = width;
    g->height = height;
    g->set_main_graphics(true);
}

SDL_Window* opengl_main_window() { return main_window; }
SDL_GLContext opengl_main_context() { return main_gl_context; }

}  // namespace ostrel

ostrel::Subsystem* ostrel_create_subsystem_graphics_openglv33() { return ostrel::new_record(); }
