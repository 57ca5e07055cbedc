/*
 * Works out the main window's sizes and decides whether buffer swaps or a timer pace the frames.
 * The sizes are computed from SDL on each call and keep no state. Pacing lives in one shared
 * record: OGL_frame_pacing stores a decision there with the inputs it was made from,
 * note_buffer_swap feeds it swap times, and judge_probation may then turn the decision back to the
 * timer. Later calls with the same inputs return the stored answer, so that verdict lasts until an
 * input changes or reset_frame_pacing runs.
 */
#include "framework/graphics/opengl/window_sizes.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "framework/console/console.h"
#include "framework/platform/sdl_calls.h"
#include "framework/runtime/settings.h"

namespace ostrel {

namespace {

// Swap spacings watched before a swap-pacing decision is trusted.
constexpr size_t probation_swaps = 8;
// A swap that waits for the display comes at least this share of the expected spacing after the one before.
constexpr double waiting_share = 0.9;

struct FramePacing {
    SDL_Window* cached_window = nullptr;
    float cached_refresh_rate = -1;
    float cached_target_fps = -1;
    int cached_vsync = -1;
    bool paced = false;
    // Probation of a swap-pacing decision.
    bool on_probation = false;
    double expected_spacing = 0;  // seconds between swaps that wait for the display
    double last_swap = -1;
    std::array<double, probation_swaps> spacings{};
    size_t spacing_count = 0;
};

FramePacing pacing;

// Returns 0 when the display or its mode is unknown; OGL_frame_pacing then finds no usable ratio
// and leaves the frame timer in charge.
float display_refresh_rate(SDL_Window* window) {
    const backend::SdlCalls& sdl = backend::sdl_calls();
    const SDL_DisplayID display = sdl.GetDisplayForWindow(window);
    if (display == 0) return 0;
    const SDL_DisplayMode* mode = sdl.GetCurrentDisplayMode(display);
    return mode != nullptr ? mode->refresh_rate : 0;
}

// Leaves `paced` alone, so it serves both a finished judgement and a new decision that must drop
// half-collected spacings.
void end_probation() {
    pacing.on_probation = false;
    pacing.last_swap = -1;
    pacing.spacing_count = 0;
}

void judge_probation() {
    std::array<double, probation_swaps> sorted = pacing.spacings;
    // The median, here the fifth smallest of eight, ignores a few odd frames. At 120 Hz with
    // interval 2 the expected spacing is 16.7 ms, so swap pacing survives if the median reaches 15
    // ms.
    std::nth_element(sorted.begin(), sorted.begin() + probation_swaps / 2, sorted.end());
    const double median = sorted[probation_swaps / 2];
    if (median < waiting_share * pacing.expected_spacing) {
        pacing.paced = false;
        console(fl("frame pacing"), "frame timer ( swaps came every ", median * 1000.0, " ms instead of ",
                pacing.expected_spacing * 1000.0, " ms :: the driver does not wait for the display )");
    }
    end_probation();
}

}  // namespace

WindowSizes compute_window_sizes(SDL_Window* window) {
    const backend::SdlCalls& sdl = backend::sdl_calls();
    WindowSizes s;
    int w = 0;
    int h = 0;
    if (!sdl.GetWindowSize(window, &w, &h)) w = h = 0;
    if (w < 1 || h < 1) {
        w = static_cast<int>(ostrel::width);
        h = static_cast<int>(ostrel::height);
    }
    int pw = 0;
    int ph = 0;
    if (!sdl.GetWindowSizeInPixels(window, &pw, &ph)) pw = ph = 0;
    s.reported_density = sdl.GetWindowPixelDensity(window);
    if (!(s.reported_density > 0)) s.reported_density = 1;
    s.framebuffer_width = pw;
    s.framebuffer_height = ph;
    if (pw < 1 || ph < 1) {
        s.framebuffer_width = w;
        s.framebuffer_height = h;
    }
    int d = static_cast<int>(std::lround(s.reported_density));
    if (d < 2) d = 1;
    // A reported density of 1.5 rounds to 2, but an 800 x 600 window with 1200 x 900 pixels is not
    // twice its size: the density drops to 1, graphics become 1200 x 900 and the mouse scale 1.5.
    s.density_mismatch = s.framebuffer_width != d * w || s.framebuffer_height != d * h;
    if (s.density_mismatch) d = 1;
    s.pixel_density = d;
    s.graphics_width = s.framebuffer_width / d;
    s.graphics_height = s.framebuffer_height / d;
    if (s.density_mismatch && w >= 1 && h >= 1) {
        s.mouse_scale_x = static_cast<float>(s.graphics_width) / static_cast<float>(w);
        s.mouse_scale_y = static_cast<float>(s.graphics_height) / static_cast<float>(h);
    }
    return s;
}

void print_pixel_density(const WindowSizes& s) {
    if (s.density_mismatch) {
        console(fl("pixel_density"), s.pixel_density, " ( reported density ", s.reported_density,
                " is not an integer :: running at framebuffer size with pixel density 1 )");
    } else {
        console(fl("pixel_density"), s.pixel_density);
    }
}

bool OGL_frame_pacing(SDL_Window* window, float target) {
    if (window == nullptr) return false;
    const float refresh = display_refresh_rate(window);
    const int vsync = config.vsync.value_or(settings_default::vsync) ? 1 : 0;
    if (window == pacing.cached_window && refresh == pacing.cached_refresh_rate && target == pacing.cached_target_fps &&
        vsync == pacing.cached_vsync) {
        return pacing.paced;
    }
    pacing.cached_window = window;
    pacing.cached_refresh_rate = refresh;
    pacing.cached_target_fps = target;
    pacing.cached_vsync = vsync;
    pacing.paced = false;
    end_probation();
    int interval = vsync;
    if (vsync == 1 && refresh > 0 && target > 0) {
        const float ratio = refresh / target;
        // A display slower than the target, such as 59.94 Hz for 60 fps, sets the pace itself with
        // interval 1.
        if (ratio < 1) {
            pacing.paced = true;
        } else {
            const long n = std::lround(ratio);
            // Swaps can only meet a near-whole ratio: 120 / 60 gives interval 2, while 144 / 60 =
            // 2.4 is 17% off and stays with the timer.
            if (std::fabs(ratio - static_cast<float>(n)) / ratio < 0.05f) {
                interval = static_cast<int>(n);
                pacing.paced = true;
            }
        }
    }
    if (!backend::sdl_calls().GL_SetSwapInterval(interval)) {
        warning("frame pacing: could not set swap interval ", interval, ": ", SDL_GetError());
        // The inputs are already cached, so a refused interval is not tried again until one of
        // them changes.
        pacing.paced = false;
    }
    console(format_label("frame pacing", 39), pacing.paced ? "buffer swap" : "frame timer", " ( display ", refresh,
            " Hz, target ", target, " fps, swap interval ", interval, " )");
    if (pacing.paced) {
        pacing.on_probation = true;
        pacing.expected_spacing = static_cast<double>(interval) / static_cast<double>(refresh);
    }
    return pacing.paced;
}

void note_buffer_swap(double seconds) {
    if (!pacing.on_probation) return;
    // The first swap only sets the starting time, so eight spacings take nine swaps; judging at
    // the eighth resets the count before it can pass the array's end.
    if (pacing.last_swap >= 0) pacing.spacings[pacing.spacing_count++] = seconds - pacing.last_swap;
    pacing.last_swap = seconds;
    if (pacing.spacing_count == probation_swaps) judge_probation();
}

void reset_frame_pacing() { pacing = FramePacing{}; }

}  // namespace ostrel
