/*
 * Runs the main window on an SDL renderer by filling a subsystem record with the functions below.
 * They share the window, the renderer and the pixel density as file-level state: `init` creates
 * the first two, `setup_pre` measures the density and sizes the main graphics, and the draw pair
 * brackets each frame and presents it. A resize updates the sizes and applies the presentation
 * again with the density already measured. `shutdown` tears down in reverse, graphics first, then
 * renderer, then window, and returns the state to its starting values.
 */
#include "framework/graphics/sdl2d/subsystem_graphics_sdl2d.h"

#include <SDL3/SDL.h>

#include "framework/console/console.h"
#include "framework/graphics/main_window.h"
#include "framework/graphics/sdl2d/pgraphics_sdl2d.h"
#include "framework/platform/backend.h"
#include "framework/platform/events.h"
#include "framework/platform/sdl_calls.h"
#include "framework/runtime/settings.h"
#include "framework/runtime/startup.h"

namespace ostrel {

namespace {

SDL_Window* sdl_window = nullptr;
SDL_Renderer* sdl_renderer = nullptr;
// Measured in `setup_pre` and reused by later resizes; 1 until then and again after shutdown.
float window_pixel_density = 1.0f;

SubsystemCapabilities get_flags() { return {.video = true}; }

// Applies the presentation rule for a w × h sketch; only start-up reports a refusal.
void present_at(int w, int h, bool report_failure) {
    const SDL2DPresentation p = choose_presentation(
        config.high_pixel_density.value_or(settings_default::high_pixel_density), window_pixel_density);
    backend::SdlCalls& sdl = backend::sdl_calls();
    if (!p.logical) {
        sdl.SetRenderScale(sdl_renderer, p.scale, p.scale);
    } else if (!sdl.SetRenderLogicalPresentation(sdl_renderer, w, h, SDL_LOGICAL_PRESENTATION_STRETCH) &&
               report_failure) {
        warning("failed to set render logical presentation: ", SDL_GetError());
    }
}

bool init() {
    // The window is never an OpenGL one: SDL picks the render driver.
    const SDL_WindowFlags flags = main_window_flags(build_window_config());
    if (!backend::sdl_calls().CreateWindowAndRenderer(application_title, static_cast<int>(width),
                                                      static_cast<int>(height), flags, &sdl_window, &sdl_renderer)) {
        // Both are null after a failure, which is what the other functions test before touching
        // SDL.
        sdl_window = nullptr;
        sdl_renderer = nullptr;
        return false;
    }
    backend::set_native_window(sdl_window);
    console(fl("renderer name"), SDL_GetRendererName(sdl_renderer));
    console(fl("renderer property"), SDL_GetRendererProperties(sdl_renderer));
    const int position = window_position_for_display(config.display_index.value_or(-1));
    SDL_SetWindowPosition(sdl_window, position, position);
    // Shown after it is placed, so a window created hidden first appears in its final position.
    SDL_ShowWindow(sdl_window);
    return true;
}

void setup_pre() {
    if (sdl_window == nullptr || g == nullptr) return;
    backend::SdlCalls& sdl = backend::sdl_calls();
    int framebuffer_w = 0;
    int framebuffer_h = 0;
    // This size is only logged; the graphics is sized from the render output below.
    if (!sdl.GetWindowSizeInPixels(sdl_window, &framebuffer_w, &framebuffer_h)) {
        warning("Failed to get window size in pixels.");
        framebuffer_w = framebuffer_h = 0;
    }
    int output_w = 0;
    int output_h = 0;
    if (!sdl.GetRenderOutputSize(sdl_renderer, &output_w, &output_h)) output_w = output_h = 0;
    console(fl("render output size"), output_w, " x ", output_h, " px");
    window_pixel_density = sdl.GetWindowPixelDensity(sdl_window);
    // Written as a negation so that NaN is caught along with zero, which SDL returns on failure,
    // and negative values.
    if (!(window_pixel_density > 0.0f)) {
        warning("failed to get valid pixel density: ", window_pixel_density, " defaulting to 1.0");
        window_pixel_density = 1.0f;
    }
    console(fl("renderer"), g->renderer_name());
    console(fl("render to offscreen"), g->render_to_offscreen ? "true" : "false");
    console(fl("framebuffer size"), framebuffer_w, " x ", framebuffer_h, " px");
    console(fl("graphics size"), width, " x ", height, " px");
    console(fl("pixel_density"), window_pixel_density);
    present_at(static_cast<int>(width), static_cast<int>(height), true);
    // The cast drops the fraction: at a density of 1.5 the graphics is told 1, while `present_at`
    // works with 1.5.
    g->pixelDensity(static_cast<int>(window_pixel_density));
    g->init(nullptr, output_w, output_h, false);
    // These must follow `init`, which sizes the graphics in output pixels. A 400 x 300 window at
    // density 2 passes 800 x 600 to `init`, then goes back to 400 x 300, the coordinates the shape
    // renderer maps to; the presentation stretches them over the output.
    g->width = width;
    g->height = height;
    g->set_main_graphics(true);
}

void draw_pre() {
    if (g != nullptr) g->beginDraw();
}

void draw_post() {
    if (g != nullptr) g->endDraw();
    // Presenting comes last, since SDL shows what was drawn before this call; whatever `endDraw`
    // draws has to be issued by then.
    if (sdl_renderer != nullptr) SDL_RenderPresent(sdl_renderer);
}

void shutdown() {
    // The main graphics releases its textures while the renderer that made them still exists; offscreen
    // graphics the sketch still holds release theirs now and touch nothing of SDL's afterwards.
    if (g != nullptr) {
        delete g;
        // Cleared so that a later resize or draw call finds no graphics instead of a deleted one.
        g = nullptr;
    }
    if (sdl_renderer != nullptr) {
        // Has to precede `SDL_DestroyRenderer`, because the graphics destroy their textures
        // through a renderer that still exists.
        PGraphicsSDL2D::release_renderer_everywhere(sdl_renderer);
        SDL_DestroyRenderer(sdl_renderer);
    }
    sdl_renderer = nullptr;
    if (sdl_window != nullptr) {
        // Withdrawn before the window is destroyed, so that the backend is not left with a
        // dangling pointer.
        backend::set_native_window(nullptr);
        SDL_DestroyWindow(sdl_window);
    }
    sdl_window = nullptr;
    window_pixel_density = 1.0f;
}

// Both event slots: a resize arrives twice (at once and in the next step's replay) and ends the same both times.
void resized(const OstrelEvent* e) {
    if (e == nullptr || e->type != EVENT_WINDOW_RESIZED) return;
    // The sizes are assigned from the event, not adjusted by a difference, which is why handling
    // the same resize twice does no harm.
    width = static_cast<float>(e->window_size.width);
    height = static_cast<float>(e->window_size.height);
    if (g != nullptr) {
        g->width = width;
        g->height = height;
    }
    if (sdl_renderer != nullptr) present_at(e->window_size.width, e->window_size.height, false);
    reallocate_pixel_buffers();
}

const char* name() { return "SDL 2D"; }

// The caller owns the graphics, but the renderer is only lent. It is null before `init` succeeds,
// and a graphics made then could not draw shapes.
PGraphics* create_native_graphics(bool render_to_offscreen) {
    return new PGraphicsSDL2D(sdl_renderer, render_to_offscreen);
}

void* get_context() { return sdl_renderer; }

int get_renderer() { return 184; }

}  // namespace

// With high density refused and a density of 2, the scale is 2 and the point (100, 50) lands on
// output pixel (200, 100). At a density of exactly 1 the setting makes no difference: the scale is
// 1.
SDL2DPresentation choose_presentation(bool high_pixel_density, float density) {
    if (high_pixel_density && density > 1.0f) return {.logical = true, .scale = 1.0f};
    return {.logical = false, .scale = density};
}

}  // namespace ostrel

// The functions work on file-level state, not on the record, so two records would drive the same
// window.
ostrel::Subsystem* ostrel_create_subsystem_graphics_sdl2d() {
    auto* s = new ostrel::Subsystem;
    s->get_flags = ostrel::get_flags;
    s->init = ostrel::init;
    s->setup_pre = ostrel::setup_pre;
    s->draw_pre = ostrel::draw_pre;
    s->draw_post = ostrel::draw_post;
    s->shutdown = ostrel::shutdown;
    s->event = ostrel::resized;
    s->event_in_update_loop = ostrel::resized;
    s->name = ostrel::name;
    s->create_native_graphics = ostrel::create_native_graphics;
    s->get_context = ostrel::get_context;
    s->get_renderer = ostrel::get_renderer;
    return s;
}
