/*
 * Prepares the splash at start-up and leaves the result in shared variables for the code that
 * shows it. build_splash loads the blur shader, measures the word, has splash_layout turn that
 * width and the window size into dimensions, makes two equal canvases and draws into the first. A
 * failure after the shader has loaded goes through drop_splash, so the shader and canvases are
 * present together or not at all.
 */
#include "app/shell/splash.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/entities/entity_drawing.h"
#include "app/shell/canvas_limits.h"
#include "app/shell/interface_fonts.h"
#include "framework/api/loading.h"
#include "framework/api/settings_calls.h"
#include "framework/console/console.h"
#include "framework/graphics/opengl/pshader.h"
#include "framework/graphics/opengl/shader_sources.h"
#include "framework/graphics/pfont.h"
#include "framework/graphics/pgraphics.h"
#include "framework/runtime/settings.h"

ostrel::PShader* splash_blur = nullptr;
std::array<ostrel::PGraphics*, 2> splash_canvas{};
std::array<float, 2> splash_size{};
float splash_blur_radius = 0;
int64_t splash_start = -1;

namespace {

// "VANE" spans this share of the disc's diameter.
constexpr float name_share = 0.56f;
// The disc's diameter as a share of the window's shorter side.
constexpr float disc_share = 0.75f;
// Baselines of the two words apart, and the raise of the block, in font sizes.
constexpr float line_step = 0.87f;
constexpr float block_raise = 0.12f;

ostrel::PShader* load_blur_shader() {
    // The shader is made through the main graphics object, so without one there is no splash.
    if (ostrel::g == nullptr) return nullptr;
    const ostrel::ShaderSource& blur = ostrel::shader_source_blur;
    return ostrel::g->loadShader(blur.get_vertex_source(), blur.get_fragment_source());
}

// A canvas of side × density pixels drawn in logical pixels; null when none can be made.
ostrel::PGraphics* make_canvas(const KelvaneSplashLayout& layout) {
    // The canvas is created in real pixels, then told its logical size: side 735 at density 2
    // makes 1470 x 1470 pixels, while drawing code still sees 735 x 735.
    const int pixels = layout.side * layout.density;
    ostrel::PGraphics* canvas = ostrel::createGraphics(pixels, pixels, ostrel::RENDERER_DEFAULT);
    if (canvas == nullptr) return nullptr;
    canvas->pixelDensity(layout.density);
    canvas->width = static_cast<float>(layout.side);
    canvas->height = static_cast<float>(layout.side);
    return canvas;
}

// Works from a partly built state, since deleting null does nothing. The pointers are reset so
// that readers see no splash instead of freed objects.
void drop_splash() {
    for (ostrel::PGraphics*& canvas : splash_canvas) {
        delete canvas;
        canvas = nullptr;
    }
    delete splash_blur;
    splash_blur = nullptr;
    splash_size = {0, 0};
    splash_blur_radius = 0;
}

}  // namespace

void draw_splash(ostrel::PGraphics& canvas, const KelvaneSplashLayout& layout) {
    // "KELVAN" holds the distinct letters of both words, so no other glyphs are requested.
    const std::unique_ptr<ostrel::PFont> regular(
        ostrel::loadFont(kelvane_font_regular_file, layout.font_size, "KELVAN"));
    const std::unique_ptr<ostrel::PFont> italic(ostrel::loadFont(kelvane_font_italic_file, layout.font_size, "KELVAN"));
    const float c = static_cast<float>(layout.side);
    canvas.beginDraw();
    // The mask clears the alpha byte and keeps the colour. Pixels outside the disc are transparent
    // but share its colour, so blurring the rim mixes in no foreign tint.
    canvas.clear(foreground_color_scene & 0x00FFFFFFu);
    canvas.noStroke();
    canvas.fill_color(foreground_color_scene);
    canvas.ellipseDetail(128);
    canvas.circle(c / 2, c / 2, layout.disc);
    // If either font is missing, the disc is still drawn, without words.
    if (regular && italic) {
        canvas.fill_color(background_color_scene);
        canvas.textFont(regular.get());
        canvas.textAlign(ostrel::LEFT, ostrel::BASELINE);
        const float x = (c - regular->textWidth("VANE")) / 2;
        // y1 is the upper baseline and y2 the lower. With side 735 and font size 134.4, y1 is
        // about 359.4 and y2 about 476.4.
        const float y1 = (c - block_raise * layout.font_size) / 2;
        const float y2 = y1 + line_step * layout.font_size;
        canvas.text("VANE", x, y2);
        canvas.textFont(italic.get());
        canvas.textAlign(ostrel::LEFT, ostrel::BASELINE);
        canvas.text("KEL", x, y1);
        // Both fonts are freed when this function returns, so the canvas must not keep pointing at
        // one.
        canvas.textFont(nullptr);
    }
    canvas.endDraw();
}

std::optional<KelvaneSplashLayout> splash_layout(float width, float height, float w96, int display_density,
                                                 const KelvaneCanvasLimits& limits, std::string& why) {
    // The negated comparison also refuses an undefined width; zero is what splash_measure_w96
    // gives when the font fails to load.
    if (!(w96 > 0) || !std::isfinite(w96)) {
        why = "the splash font could not be measured";
        return std::nullopt;
    }
    const float m = std::min(width, height);
    if (!(m > 0) || !std::isfinite(m)) {
        why = "the window has no size";
        return std::nullopt;
    }
    KelvaneSplashLayout layout;
    layout.disc = disc_share * m;
    // Text width grows in proportion to font size. A 1280 x 800 window has a disc of 600; if
    // "VANE" measures 240 at 96, the size is 600 x 96 x 0.56 / 240 = 134.4, at which the word
    // spans 336.
    layout.font_size = layout.disc * 96 * name_share / w96;
    layout.blur_radius = 0.01f * layout.font_size;
    layout.density = std::max(display_density, 1);
    // One font size is added to the diameter, leaving half of it free on each side of the disc. In
    // the example above the side is 735.
    const double side = std::ceil(static_cast<double>(layout.disc) + layout.font_size);
    // The side test comes first in the condition below, so the casts to int run only on a value
    // known to fit. A density that would have to be lowered is refused, not reduced.
    const int largest = std::min(limits.max_texture_size, limits.max_renderbuffer_size);
    // Checked before the side becomes an int: a huge window (or a tiny measurement) gives any size.
    if (!(side * layout.density <= largest) ||
        fitting_scene_density(layout.density, static_cast<int>(side), static_cast<int>(side), limits) !=
            layout.density) {
        // The cap at 1e15 keeps the conversion to an integer within range for the message,
        // whatever the size.
        why = "a canvas of " + std::to_string(static_cast<long long>(std::min(side * layout.density, 1e15))) +
              " pixels a side exceeds the graphics limit of " + std::to_string(largest);
        return std::nullopt;
    }
    layout.side = static_cast<int>(side);
    return layout;
}

float splash_measure_w96(const std::string& font_file) {
    const std::unique_ptr<ostrel::PFont> measuring(ostrel::loadFont(font_file, 96));
    return measuring ? measuring->textWidth("VANE") : 0.0f;
}

void build_splash() {
    splash_blur = load_blur_shader();
    if (splash_blur == nullptr) {
        ostrel::warning("cannot load blur shader, skipping splash screen");
        return;
    }
    std::string why;
    const int density = ostrel::g != nullptr ? ostrel::g->displayDensity() : 1;
    const std::optional<KelvaneSplashLayout> layout =
        splash_layout(ostrel::width, ostrel::height, splash_measure_w96(kelvane_font_regular_file), density,
                      kelvane_canvas_limits(), why);
    if (!layout) {
        ostrel::warning("splash screen: ", why, ". skipping splash screen");
        // The blur shader is already loaded here and has to be released as well.
        drop_splash();
        return;
    }
    for (ostrel::PGraphics*& canvas : splash_canvas) canvas = make_canvas(*layout);
    // Both canvases are attempted before the test, so one may exist without the other; drop_splash
    // frees whichever was made.
    if (splash_canvas[0] == nullptr || splash_canvas[1] == nullptr) {
        ostrel::warning("splash screen: no offscreen canvas available. skipping splash screen");
        drop_splash();
        return;
    }
    splash_size = {static_cast<float>(layout->side), static_cast<float>(layout->side)};
    splash_blur_radius = layout->blur_radius;
    // Only the first canvas gets the picture; the second stays undrawn here, ready for the blur
    // passes.
    draw_splash(*splash_canvas[0], *layout);
}
