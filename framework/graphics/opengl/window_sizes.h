// The main window's sizes as the framework uses them, and frame pacing by buffer swaps.
#pragma once

#include <SDL3/SDL_video.h>

#include <cstdint>

namespace ostrel {

struct WindowSizes {
    int32_t graphics_width = 0;  // framebuffer_width / pixel_density
    int32_t graphics_height = 0;
    int32_t framebuffer_width = 0;  // window size in pixels
    int32_t framebuffer_height = 0;
    int32_t pixel_density = 1;  // integer density in use, 1 or more
    float reported_density = 1;
    bool density_mismatch = false;  // the framebuffer is not the window size times the integer density
    float mouse_scale_x = 1;        // framebuffer pixels per window point when mismatched, else 1
    float mouse_scale_y = 1;
};

// From SDL's window size, size in pixels and pixel density; no side effects.
WindowSizes compute_window_sizes(SDL_Window* window);

// The report line of the pixel density.
void print_pixel_density(const WindowSizes& sizes);

// Whether buffer swaps pace the frame loop at `target_frame_rate` (0: no pacing wanted) on `window`'s display;
// sets the swap interval and reports a new decision only when the window, the display's refresh rate, the
// target or the `vsync` setting changed. A decision for swap pacing is put on probation: should the first
// swaps after it come faster than the chosen interval of refresh periods (a driver that accepts an interval
// without waiting), pacing falls back to the frame timer.
bool OGL_frame_pacing(SDL_Window* window, float target_frame_rate);

// Tells the pacing that a buffer swap of the main window finished at `seconds` (a steady clock).
void note_buffer_swap(double seconds);

// Forgets every decision (the window is gone).
void reset_frame_pacing();

}  // namespace ostrel
