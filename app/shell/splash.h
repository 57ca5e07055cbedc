// The splash screen: the product name cut out of a disc in the scene colours, drawn once at start-up
// into an offscreen canvas that the frame road shows, blurs and fades out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/shell/scene_canvas_math.h"

namespace ostrel {
class PGraphics;
class PShader;
}  // namespace ostrel

// The blur the frame road applies; null when there is no splash.
extern ostrel::PShader* splash_blur;
// The drawn splash and a canvas of the same size for the blur passes; both null when there is no splash.
extern std::array<ostrel::PGraphics*, 2> splash_canvas;
// The canvases' logical width and height.
extern std::array<float, 2> splash_size;
extern float splash_blur_radius;
// When the frame road first showed the splash (milliseconds); -1 until then.
extern int64_t splash_start;

// Where the splash's parts go for a main window of width × height logical pixels.
struct KelvaneSplashLayout {
    float disc = 0;       // diameter of the disc
    float font_size = 0;  // the size at which "VANE" spans 0.56 of the disc
    int side = 0;         // the square canvas's side in logical pixels
    int density = 1;      // the canvas's pixel density
    float blur_radius = 0;
};

// The layout, given w96 (the width of "VANE" at 96 pixels) and the display density. Nothing, with the
// reason in `why`, when the measurement is unusable, the window is empty or a canvas of side × density
// pixels would not fit the graphics limits.
std::optional<KelvaneSplashLayout> splash_layout(float width, float height, float w96, int display_density,
                                                 const KelvaneCanvasLimits& limits, std::string& why);

// The width of "VANE" in the font file at 96 pixels; 0 when the font cannot be loaded.
float splash_measure_w96(const std::string& font_file);

// Draws the splash into the canvas (logical side layout.side): a disc in the foreground colour with
// "KEL" (italic) over "VANE" cut out of it in the background colour, both starting at one x so that
// "VANE" is centred.
void draw_splash(ostrel::PGraphics& canvas, const KelvaneSplashLayout& layout);

// Start-up: the blur shader, the layout and both canvases, then the drawing. Anything missing (the
// shader, the measuring font, a canvas) skips the splash with a warning and leaves all of it null.
void build_splash();
