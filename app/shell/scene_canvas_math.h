// The arithmetic of the scene canvas: its pixel density and the limits the graphics card puts on
// it, the grid's step and extent for the view, where the second window shows the canvas, and the
// splash's fade.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/graphics/pvector.h"

// The second window as the density choice sees it (logical size and pixel density).
struct KelvaneSecondScreen {
    float width = 0;
    float height = 0;
    float density = 1;
};

// The density the scene canvas needs: `forced` when it is 1 or more; else the display density,
// raised so that the canvas scaled into the second window (if any) still has a pixel per
// pixel there; never below 1. The main window's size is logical.
int scene_canvas_density(int forced, int display_density, float width, float height, const KelvaneSecondScreen* second);

// Most bytes one canvas may take on the graphics card. An 8K canvas (7680 x 4320) with 4 samples, the sharpest
// a 4K second window at density 2 asks for, takes 1.2 GB; a density-8 canvas for a 1920 x 1080 window takes
// 4.8 GB, which leaves a software renderer no memory and no time to draw a frame in.
inline constexpr int64_t kelvane_canvas_budget_bytes = int64_t{1536} << 20;

// The graphics card's limits on one canvas, in pixels. max_pixels keeps the RGBA bytes of a
// canvas within the int range that pixel transfers count in; samples is what a multisampled
// canvas takes per pixel (0 when not multisampled), and max_bytes the budget its storage keeps to.
struct KelvaneCanvasLimits {
    int max_texture_size = 0;
    int max_renderbuffer_size = 0;
    int64_t max_pixels = INT32_MAX / 4;
    int samples = 0;
    int64_t max_bytes = kelvane_canvas_budget_bytes;
};

// Bytes of one canvas pixel: RGBA8 colour and packed depth-stencil for each sample, and the single-sample
// copy a multisampled canvas is resolved into.
int64_t canvas_bytes_per_pixel(int samples);

// What held a canvas below the density asked for.
enum class KelvaneCanvasBound { none, pixel_density, graphics_limits, memory_budget };

struct KelvaneDensityFit {
    int density = 0;
    KelvaneCanvasBound bound = KelvaneCanvasBound::none;
};

// The largest density up to `density` and up to the largest pixel density whose canvas (width x density by
// height x density, sizes logical) fits the limits and the budget, and the first limit that held it lower;
// density 0 when not even density 1 fits or the size is not positive, so that the scene is drawn straight into
// the window instead of into a canvas that cannot be complete.
KelvaneDensityFit fit_scene_density(int density, int width, int height, const KelvaneCanvasLimits& limits);
// Its density alone.
int fitting_scene_density(int density, int width, int height, const KelvaneCanvasLimits& limits);

// fitting_scene_density that warns the first time it has to lower the density.
class KelvaneSceneDensityLimiter {
public:
    int limit(int density, int width, int height, const KelvaneCanvasLimits& limits);

private:
    bool warned_ = false;
};

// The grid points of the view: the visible scene rectangle, the step (the grid spacing doubled
// until at most 100 steps span either extent) and the first point at or before the top left.
// step is 0, and there are no points, for a spacing or a view that gives no finite grid.
struct KelvaneGridLayout {
    float left = 0;
    float right = 0;
    float top = 0;
    float bottom = 0;
    float step = 0;
    float first_x = 0;
    float first_y = 0;
};

// Most steps the grid shows across either extent of the window.
inline constexpr float kelvane_grid_max_steps = 100;

KelvaneGridLayout scene_grid_layout(float width, float height, const ostrel::PVector& pan, float scale, float grid);
// Replaces out with the layout's points, row by row.
void scene_grid_points(const KelvaneGridLayout& layout, std::vector<ostrel::PVector>& out);

// Where the canvas goes in the second window: scaled to fit, centred, bars of background around.
struct KelvaneLetterbox {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};
KelvaneLetterbox second_window_letterbox(float width, float height, float second_width, float second_height);

// How long the splash takes to fade out.
inline constexpr int64_t kelvane_splash_ms = 1500;
// The splash's progress from 0 (first frame) to 1 (gone), not clamped.
float splash_progress(int64_t now_ms, int64_t start_ms);
// The splash picture's turn about the window centre for a progress t: -pi/64 to +pi/64.
float splash_rotation(float t);
