/*
 * Runs one frame: the state is updated under the scene lock, then the scene is drawn into an
 * offscreen canvas and copied to the main window, where the on-screen display and the fading
 * splash go on top. The same canvas then feeds the second window. If no canvas can be made, the
 * scene is drawn straight into the main window and the second window gets no picture. The canvas
 * and the density limiter persist between frames, so a new canvas size is set up just when the
 * window or density changes. Benchmark and profiling times are taken along the way if switched on.
 */
#include "app/shell/frame_road.h"

#include <algorithm>
#include <cstdint>

#include "app/entities/entity_drawing.h"
#include "app/shell/benchmark.h"
#include "app/shell/benchmark_frames.h"
#include "app/shell/canvas_limits.h"
#include "app/shell/command_line.h"
#include "app/shell/frame_profile.h"
#include "app/shell/frame_update.h"
#include "app/shell/osd_drawing.h"
#include "app/shell/scene_canvas_math.h"
#include "app/shell/scene_drawing.h"
#include "app/shell/second_window.h"
#include "app/shell/splash.h"
#include "framework/api/color.h"
#include "framework/api/settings_calls.h"
#include "framework/api/time.h"
#include "framework/console/console.h"
#include "framework/graphics/opengl/pshader.h"
#include "framework/graphics/opengl/pwindow.h"
#include "framework/graphics/pgraphics.h"
#include "framework/runtime/frame_loop.h"
#include "framework/runtime/settings.h"
#include "framework/runtime/sketch_callbacks.h"

namespace {

ostrel::PGraphics* scene_canvas = nullptr;
KelvaneSceneDensityLimiter density_limiter;

// Without a times record the clock isn't read at all.
uint64_t stamp(KelvaneFrameTimes* times) { return times != nullptr ? kelvane_now_ns() : 0; }

// The colour with its alpha replaced.
uint32_t with_alpha(uint32_t color, float alpha) {
    float r = 0, g = 0, b = 0, a = 0;
    ostrel::color_unpack_f(color, r, g, b, a);
    return ostrel::color_pack_f(r, g, b, alpha);
}

// Makes or resizes the canvas for density d; null when none can be made (the scene then goes
// straight into the window).
ostrel::PGraphics* prepare_scene_canvas() {
    const int display_density = ostrel::g != nullptr ? ostrel::g->displayDensity() : 1;
    // Filled in and passed on just when a second window exists; otherwise the density is chosen
    // from a null pointer, not from a screen of size zero.
    KelvaneSecondScreen second;
    if (second_window != nullptr) {
        second = {static_cast<float>(second_window->width), static_cast<float>(second_window->height),
                  static_cast<float>(second_window->density)};
    }
    const int wanted = scene_canvas_density(scene_density, display_density, ostrel::width, ostrel::height,
                                            second_window != nullptr ? &second : nullptr);
    const int w = static_cast<int>(ostrel::width);
    const int h = static_cast<int>(ostrel::height);
    // The wanted density still has to pass the graphics' limits; a result below 1 means that not
    // even a canvas at window size is to be had.
    const int d = density_limiter.limit(wanted, w, h, kelvane_canvas_limits());
    if (d < 1) return nullptr;
    // The canvas is reused while both its density and its size in window units match. Its pixel
    // size follows from these two: 1920x1080 at density 2 is 3840x2160.
    if (scene_canvas != nullptr && scene_canvas->displayDensity() == d && scene_canvas->width == ostrel::width &&
        scene_canvas->height == ostrel::height) {
        return scene_canvas;
    }
    if (scene_canvas != nullptr) {
        scene_canvas->resize(w * d, h * d, nullptr);
    } else {
        scene_canvas = ostrel::createGraphics(w * d, h * d, -1);
        if (scene_canvas == nullptr) return nullptr;
        // Set once at creation; a later resize keeps the same object and does not repeat these
        // calls.
        scene_canvas->strokeJoin(53);
        scene_canvas->ellipseDetail(72);
    }
    // The canvas was allocated in pixels with the density already multiplied in. Setting width and
    // height back to window units lets the scene draw in the same coordinates as the window, and
    // without it the reuse test above would fail on the next frame at any density above 1.
    scene_canvas->pixelDensity(d);
    scene_canvas->width = ostrel::width;
    scene_canvas->height = ostrel::height;
    ostrel::console("scene canvas: ", ostrel::width, "x", ostrel::height, " @ density ", d);
    return scene_canvas;
}

// One blur step from entry 0 into entry 1, then the two swap: the picture blurs frame by frame.
void blur_splash_step() {
    // One canvas is read while the other is written, as a picture can't be safely sampled while it
    // is being drawn into. After the swap entry 0 holds the newest result, which is the one the
    // overlay shows.
    ostrel::PGraphics* a = splash_canvas[0];
    ostrel::PGraphics* b = splash_canvas[1];
    b->beginDraw();
    b->background_color(with_alpha(foreground_color_scene, 0));
    if (splash_blur != nullptr) {
        b->shader(splash_blur);
        const float density = static_cast<float>(a->displayDensity());
        // The shader gets its resolution in pixels, so the size in window units is multiplied by
        // the density.
        splash_blur->set_uniform("resolution", splash_size[0] * density, splash_size[1] * density);
        splash_blur->set_uniform("blur_radius", splash_blur_radius);
    }
    b->image(a, 0, 0, a->width, a->height);
    // Takes the blur off again, so that it applies to this one image.
    if (splash_blur != nullptr) b->shader(nullptr);
    b->endDraw();
    std::swap(splash_canvas[0], splash_canvas[1]);
}

void draw_splash_overlay() {
    if (splash_canvas[0] == nullptr || splash_canvas[1] == nullptr || ostrel::g == nullptr) return;
    const int64_t now = ostrel::millis();
    // A negative start means the splash has not been shown yet; its clock begins with the first
    // frame that draws it, so loading time before that does not shorten it.
    if (splash_start < 0) splash_start = now;
    const float t = splash_progress(now, splash_start);
    if (t >= 1) return;
    blur_splash_step();
    ostrel::PGraphics* g = ostrel::g;
    g->noStroke();
    // The cover and the picture fade together: at t = 0.25 both are drawn with an alpha of 0.75,
    // and the scene shows through more and more.
    g->fill_color(with_alpha(background_color_scene, 1 - t));
    g->rect(0, 0, ostrel::width, ostrel::height);
    g->tint(with_alpha(0xFFFFFFFFu, 1 - t));
    g->pushMatrix();
    // With the origin moved to the window's centre and the image drawn from minus half its size,
    // the rotation turns the picture about its own middle.
    g->translate(ostrel::width / 2, ostrel::height / 2, 0);
    g->rotate(splash_rotation(t));
    const float w = splash_size[0];
    const float h = splash_size[1];
    g->image(splash_canvas[0], -w / 2, -h / 2, w, h);
    g->popMatrix();
    // The matrix and the tint are reset, so that what is drawn next is neither turned nor faded.
    g->noTint();
}

// The finished canvas scaled to fit the second window and centred, with background-coloured bars; the
// window's canvas is already being drawn and the framework presents it.
void draw_second_window(ostrel::PGraphics* canvas) {
    if (second_window == nullptr || second_window->canvas == nullptr || canvas == nullptr) return;
    ostrel::PGraphics* target = second_window->canvas;
    const KelvaneLetterbox box =
        second_window_letterbox(ostrel::width, ostrel::height, static_cast<float>(second_window->width),
                                static_cast<float>(second_window->height));
    target->background_color(background_color_scene);
    target->image(canvas, box.x, box.y, box.width, box.height);
}

}  // namespace

// A limit of zero or less turns the option off. The test is "at least", so a count that has passed
// the limit still ends the run.
bool quit_after_frames_due(int quit_after, int frame_count) { return quit_after >= 1 && frame_count >= quit_after; }

std::string quit_after_frames_message(int quit_after) {
    return "rendered " + std::to_string(quit_after) + " frames, quitting ( `--quit-after-frames` )";
}

void draw_frame_scene(const std::vector<KelvaneEntity*>& entities, KelvaneFrameTimes* times) {
    ostrel::PGraphics* g = ostrel::g;
    if (g == nullptr) return;
    ostrel::PGraphics* canvas = prepare_scene_canvas();
    g->background_color(background_color_scene);
    if (canvas != nullptr) {
        canvas->beginDraw();
        draw_scene(canvas, entities);
        // Drawing into the canvas has to end before it is used as an image in the next step.
        canvas->endDraw();
        if (times) times->scene_done = stamp(times);
        g->image(canvas, 0, 0, ostrel::width, ostrel::height);
    } else {
        draw_scene(g, entities);
        if (times) times->scene_done = stamp(times);
    }
    if (times) times->blit_done = stamp(times);
    draw_osd(g, ostrel::width);
    draw_splash_overlay();
    if (times) times->osd_done = stamp(times);
    // This copies the canvas, not the main window, so the second window shows the scene without
    // the on-screen display and the splash, which were drawn into g.
    draw_second_window(canvas);
    if (times) times->second_window_done = stamp(times);
}

// The sketch callback.
void draw() {
    // Static, so the list keeps its storage from frame to frame. The locked update is handed it
    // first and the drawing step reads it afterwards.
    static std::vector<KelvaneEntity*> frame_entities;
    KelvaneFrameTimes times;
    // A null pointer here switches off the time stamps in the update and the drawing alike.
    KelvaneFrameTimes* stamps = benchmark.enabled ? &times : nullptr;
    if (stamps) benchmark_frame_started(benchmark, times, ostrel::frameCount);
    if (enable_frame_profiling) frame_profiler.frame_started(kelvane_now_ns());
    frame_locked_update(frame_entities, stamps);
    draw_frame_scene(frame_entities, stamps);
    if (enable_frame_profiling) frame_profiler.frame_drawn(kelvane_now_ns());
    if (stamps) finish_benchmark_run(benchmark_frame_ended(benchmark, times, kelvane_now_ns()));
    // Checked after the frame has been drawn and measured, so the last frame counted is a complete
    // one.
    if (quit_after_frames_due(quit_after_frames, ostrel::frameCount)) {
        ostrel::console(quit_after_frames_message(quit_after_frames));
        ostrel::exit();
    }
}
