/*
 * Computes the numbers behind the scene view without drawing anything: canvas density, grid
 * points, the canvas's place in the second window and the splash's motion. scene_canvas_density
 * says what density is wanted, and fit_scene_density lowers a wanted density to what the limits
 * allow and names the limit that decided. KelvaneSceneDensityLimiter wraps that with a one-time
 * warning, and its flag is the only state kept between calls. The grid takes two calls in order:
 * scene_grid_layout picks a step and a first point, then scene_grid_points expands them into a
 * list.
 */
#include "app/shell/scene_canvas_math.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <string>

#include "framework/console/console.h"
#include "framework/graphics/pgraphics.h"

int scene_canvas_density(int forced, int display_density, float width, float height,
                         const KelvaneSecondScreen* second) {
    if (forced >= 1) return forced;
    int d = display_density;
    if (second) {
        // The smaller ratio is the scale at which the whole canvas fits the second window. An 800
        // x 600 main window in a 1920 x 1080 second one at density 1 gives min(2.4, 1.8) = 1.8,
        // rounded up to density 2.
        const double f =
            std::min(static_cast<double>(second->width) / width, static_cast<double>(second->height) / height);
        const double needed = std::ceil(f * second->density);
        // A degenerate size gives an infinite or undefined need; the limiter caps any large one.
        if (needed > d) d = needed >= INT_MAX ? INT_MAX : static_cast<int>(needed);
    }
    return d < 1 ? 1 : d;
}

int64_t canvas_bytes_per_pixel(int samples) {
    constexpr int64_t rgba = 4;
    constexpr int64_t depth_stencil = 4;
    // With 4 samples a pixel takes 4 x 8 + 4 = 36 bytes; without multisampling there is no resolve
    // copy and it takes 8.
    return samples > 0 ? samples * (rgba + depth_stencil) + rgba : rgba + depth_stencil;
}

namespace {

// The largest d with area x d x d at most `most`; 0 when not even 1 fits.
int64_t largest_density_within(int64_t most, int64_t area) {
    // Past this test density 1 is known to fit, so the downward loop below may stop at 1.
    if (area <= 0 || most < area) return 0;
    auto d = static_cast<int64_t>(std::sqrt(static_cast<double>(most) / static_cast<double>(area)));
    // The square root is taken in doubles: step to the exact answer.
    while (d > 1 && area * d * d > most) --d;
    while (area * (d + 1) * (d + 1) <= most) ++d;
    return d;
}

// Counted in doubles: the size asked for may be far beyond any integer.
std::string mebibytes(double bytes) { return std::to_string(std::llround(bytes / 1048576.0)) + " MiB"; }

}  // namespace

KelvaneDensityFit fit_scene_density(int density, int width, int height, const KelvaneCanvasLimits& limits) {
    KelvaneDensityFit fit{density, KelvaneCanvasBound::none};
    if (width <= 0 || height <= 0 || density < 1) return {0, KelvaneCanvasBound::graphics_limits};
    const int64_t area = int64_t{width} * height;
    const int64_t side = std::min(limits.max_texture_size, limits.max_renderbuffer_size);
    auto lower_to = [&fit](int64_t most, KelvaneCanvasBound bound) {
        // Strictly less: when two limits allow the same density, the one applied first stays the
        // reported bound.
        if (most < fit.density) fit = {static_cast<int>(std::max<int64_t>(most, 0)), bound};
    };
    // `pixelDensity` refuses more: a canvas made at a larger density would be refused every frame.
    lower_to(ostrel::MAX_PIXEL_DENSITY, KelvaneCanvasBound::pixel_density);
    // The longer side decides and the division rounds down: a limit of 16384 gives 16384 / 1920 =
    // 8 for a 1920 x 1080 canvas.
    lower_to(side / std::max(width, height), KelvaneCanvasBound::graphics_limits);
    lower_to(largest_density_within(limits.max_pixels, area), KelvaneCanvasBound::graphics_limits);
    // With 4 samples the default budget holds 1610612736 / 36 = 44739242 pixels. A 1920 x 1080
    // canvas has 2073600 at density 1, so density 4 fits (16 times that) and 5 does not (25
    // times).
    lower_to(largest_density_within(limits.max_bytes / canvas_bytes_per_pixel(limits.samples), area),
             KelvaneCanvasBound::memory_budget);
    return fit;
}

int fitting_scene_density(int density, int width, int height, const KelvaneCanvasLimits& limits) {
    return fit_scene_density(density, width, height, limits).density;
}

int KelvaneSceneDensityLimiter::limit(int density, int width, int height, const KelvaneCanvasLimits& limits) {
    const KelvaneDensityFit fit = fit_scene_density(density, width, height, limits);
    // warned_ silences later messages only; the lowered density is still returned on each call.
    if (fit.density >= density || warned_) return fit.density;
    warned_ = true;
    const std::string what = fit.density > 0 ? "using density " + std::to_string(fit.density) + " instead."
                                             : "drawing the scene straight into the window instead.";
    switch (fit.bound) {
        case KelvaneCanvasBound::pixel_density:
            ostrel::warning("scene canvas: density ", density, " exceeds the largest pixel density ( ",
                            ostrel::MAX_PIXEL_DENSITY, " ). ", what);
            break;
        case KelvaneCanvasBound::memory_budget: {
            // The memory bound is applied after the pixel density limit, so the message starts
            // from the density that was actually measured against the budget.
            const int asked = std::min(density, ostrel::MAX_PIXEL_DENSITY);
            const double bytes = static_cast<double>(width) * asked * height * asked *
                                 static_cast<double>(canvas_bytes_per_pixel(limits.samples));
            ostrel::warning("scene canvas: density ", asked, " for ", width, "x", height, " with ", limits.samples,
                            " samples takes ", mebibytes(bytes), ", beyond the ",
                            mebibytes(static_cast<double>(limits.max_bytes)), " a canvas may take. ", what);
            break;
        }
        default:
            ostrel::warning("scene canvas: density ", density, " for ", width, "x", height,
                            " exceeds the graphics limits ( texture ", limits.max_texture_size, ", renderbuffer ",
                            limits.max_renderbuffer_size, " ). ", what);
    }
    return fit.density;
}

KelvaneGridLayout scene_grid_layout(float width, float height, const ostrel::PVector& pan, float scale, float grid) {
    KelvaneGridLayout layout;
    const float half_w = width / 2 / scale;
    const float half_h = height / 2 / scale;
    layout.left = -half_w - pan.x;
    layout.right = half_w - pan.x;
    layout.top = -half_h - pan.y;
    layout.bottom = half_h - pan.y;
    const float extent_w = layout.right - layout.left;
    const float extent_h = layout.bottom - layout.top;
    // Written as !(grid > 0) so that an undefined spacing is refused too. The layout then keeps
    // step 0 but still carries the view rectangle.
    if (!(grid > 0) || !std::isfinite(grid) || !std::isfinite(extent_w) || !std::isfinite(extent_h) ||
        !std::isfinite(layout.left) || !std::isfinite(layout.top)) {
        return layout;
    }
    float s = grid;
    // An extent of 1920 with a spacing of 10 would need 192 steps, so the spacing doubles once to
    // 20 and needs 96. Doubling keeps the coarser points on positions of the finer grid.
    while (std::isfinite(s) && (extent_w / s > kelvane_grid_max_steps || extent_h / s > kelvane_grid_max_steps)) {
        s *= 2;
    }
    if (!std::isfinite(s)) return layout;
    layout.step = s;
    // floor rounds towards minus infinity, so negative edges also start outside the view: left =
    // -950 with step 20 gives -47.5, then -48, then -960.
    layout.first_x = s * std::floor(layout.left / s);
    layout.first_y = s * std::floor(layout.top / s);
    return layout;
}

void scene_grid_points(const KelvaneGridLayout& layout, std::vector<ostrel::PVector>& out) {
    out.clear();
    if (!(layout.step > 0)) return;
    // Counted steps: far from the origin adding the step to a float may not move it at all.
    constexpr int most = 2 * static_cast<int>(kelvane_grid_max_steps) + 2;
    for (int j = 0; j <= most; ++j) {
        const float y = layout.first_y + static_cast<float>(j) * layout.step;
        if (y > layout.bottom) break;
        for (int i = 0; i <= most; ++i) {
            const float x = layout.first_x + static_cast<float>(i) * layout.step;
            if (x > layout.right) break;
            out.emplace_back(x, y, 0.0f);
        }
    }
}

KelvaneLetterbox second_window_letterbox(float width, float height, float second_width, float second_height) {
    // A 1920 x 1080 canvas in a 1280 x 1024 window gets f = 2/3, so it is 1280 x 720 with bars of
    // 152 above and below.
    const float f = std::min(second_width / width, second_height / height);
    KelvaneLetterbox box;
    box.width = width * f;
    box.height = height * f;
    box.x = (second_width - box.width) / 2;
    box.y = (second_height - box.height) / 2;
    return box;
}

float splash_progress(int64_t now_ms, int64_t start_ms) {
    // Subtracting as integers first keeps the milliseconds exact; a large clock value turned into
    // a float would lose them.
    return static_cast<float>(now_ms - start_ms) / static_cast<float>(kelvane_splash_ms);
}

float splash_rotation(float t) {
    constexpr float pi = std::numbers::pi_v<float>;
    // The turn is linear in t and passes through zero at t = 0.5, when the picture stands upright.
    return t * pi / 32 - pi / 64;
}
