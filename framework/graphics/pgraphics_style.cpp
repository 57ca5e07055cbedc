// Colour and style state: colour mode and conversions, fill, stroke, tint and background, the style and
// shader stacks, the blend mode and the round-join settings.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "framework/api/color.h"
#include "framework/console/console.h"
#include "framework/graphics/pgraphics.h"

namespace ostrel {

namespace {

// Hue, saturation and brightness in colour-mode units to RGB in [0, 1].
glm::vec3 hsb_units_to_rgb(const glm::vec4& range, float c1, float c2, float c3) {
    glm::vec3 rgb;
    // Hue is scaled to degrees and the other two to fractions: with ranges of 255, a c1 of 127.5
    // becomes 180 degrees and a c2 of 51 becomes 0.2.
    hsb_to_rgb_f(c1 / range.x * 360.0f, c2 / range.y, c3 / range.z, rgb.r, rgb.g, rgb.b);
    return rgb;
}

// The conversion of `color` and `background`: HSB for every mode above 1, otherwise each value over its range.
glm::vec3 convert_any_mode(ColorMode mode, const glm::vec4& range, float c1, float c2, float c3) {
    if (mode > 1) return hsb_units_to_rgb(range, c1, c2, c3);
    // Nothing is clamped here, so a value above its range comes out above 1: 510 in a range of 255
    // gives 2.
    return glm::vec3(c1 / range.x, c2 / range.y, c3 / range.z);
}

// First call of each `_f` setter in the process: warn when a value lies outside [0, 1] (NaN passes).
bool first_call_out_of_range(bool& checked, std::initializer_list<float> values) {
    if (checked) return false;
    // The flag is set whatever the values are, so one good first call ends the checking for that
    // setter.
    checked = true;
    return std::any_of(values.begin(), values.end(), [](float v) { return v > 1.0f || v < 0.0f; });
}

// isfinite turns away NaN and both infinities, which leaves zero and negative values to the
// comparison. The ranges are used as divisors, hence the strict bound.
bool valid_range(float range) { return std::isfinite(range) && range > 0.0f; }

// Gate of the three colorMode overloads. They call it before writing a field, so a rejected call
// leaves the old mode and the old ranges working together.
bool check_color_mode(ColorMode mode, std::initializer_list<float> ranges) {
    // Any other mode would leave fill and stroke unchanged but make `color` read HSB.
    if (mode != 0 && mode != 1 && mode != HSB) {
        OSTREL_ONCE(warning("'colorMode' :: unknown color mode ", static_cast<int>(mode),
                            " ( RGB 0 or HSB 2 ). nothing changes."));
        return false;
    }
    // A range of 0, below 0 or not a number turns every later colour into infinities or NaN.
    if (!std::all_of(ranges.begin(), ranges.end(), valid_range)) {
        OSTREL_ONCE(warning("'colorMode' :: color ranges must be finite and above 0. nothing changes."));
        return false;
    }
    return true;
}

// These flags belong to the process, not to a PGraphics, so the first call on one instance uses up
// the check for the others too. The gray forms of fill_f and background_f forward to the
// four-value form and share its flag, while those of stroke_f and tint_f have their own.
bool fill_f_checked = false;
bool stroke_f_checked = false;
bool stroke_f_gray_checked = false;
bool tint_f_checked = false;
bool tint_f_gray_checked = false;
bool background_f_checked = false;

}  // namespace

// --- colour mode ---

void PGraphics::colorMode(ColorMode mode, float range) {
    if (!check_color_mode(mode, {range})) return;
    color_mode = mode;
    // One range serves all four components, alpha included.
    color_range = glm::vec4(range);
}

void PGraphics::colorMode(ColorMode mode, float range1, float range2, float range3) {
    if (!check_color_mode(mode, {range1, range2, range3})) return;
    color_mode = mode;
    // The alpha range stays as the last call left it: after a single range of 100, a call with
    // 360, 100, 100 still reads alpha out of 100.
    color_range = glm::vec4(range1, range2, range3, color_range.w);
}

void PGraphics::colorMode(ColorMode mode, float range1, float range2, float range3, float range_alpha) {
    if (!check_color_mode(mode, {range1, range2, range3, range_alpha})) return;
    color_mode = mode;
    color_range = glm::vec4(range1, range2, range3, range_alpha);
}

// Shared by fill, stroke and tint. It writes `out` only for the modes listed, and the results may
// lie outside [0, 1] because nothing is clamped. With ranges of 255, an alpha of 51 is stored as
// 0.2.
void PGraphics::interpret_color_mode(glm::vec4& out, float c1, float c2, float c3, float alpha) const {
    if (color_mode == 0 || color_mode == 1) {
        out = glm::vec4(c1 / color_range.x, c2 / color_range.y, c3 / color_range.z, alpha / color_range.w);
    } else if (color_mode == HSB) {
        // The mode affects the colour components only; alpha is divided by its own range in both
        // branches.
        out = glm::vec4(hsb_units_to_rgb(color_range, c1, c2, c3), alpha / color_range.w);
    }
}

// --- conversions and queries ---

uint32_t PGraphics::color(float gray) const { return color(gray, gray, gray, color_range.w); }

uint32_t PGraphics::color(float gray, float alpha) const { return color(gray, gray, gray, alpha); }

// Passing the alpha range itself as alpha makes the division in the four-value form yield 1, which
// is opaque.
uint32_t PGraphics::color(float c1, float c2, float c3) const { return color(c1, c2, c3, color_range.w); }

// The ranges are divided out before packing, so a packed colour keeps its meaning when colorMode
// is called later.
uint32_t PGraphics::color(float c1, float c2, float c3, float alpha) const {
    glm::vec3 rgb = convert_any_mode(color_mode, color_range, c1, c2, c3);
    return color_pack_f(rgb.r, rgb.g, rgb.b, alpha / color_range.w);
}

// Neither the colour mode nor the ranges are read by the `color_f` forms, so their arguments are
// plain fractions.
uint32_t PGraphics::color_f(float r, float g, float b, float a) { return color_pack_f(r, g, b, a); }

uint32_t PGraphics::color_f(float gray, float alpha) { return color_pack_f(gray, gray, gray, alpha); }

uint32_t PGraphics::color_f(float r, float g, float b) { return color_pack_f(r, g, b, 1.0f); }

// The component is multiplied by the range that `color` divided by, so in mode 0 a red of 51 out
// of 255 is packed as 0.2 and reads back as about 51.
float PGraphics::red(uint32_t c) const { return red_f(c) * color_range.x; }

float PGraphics::green(uint32_t c) const { return green_f(c) * color_range.y; }

float PGraphics::blue(uint32_t c) const { return blue_f(c) * color_range.z; }

float PGraphics::alpha(uint32_t c) const { return alpha_f(c) * color_range.w; }

float PGraphics::hue(uint32_t c) const {
    float h, s, b;
    rgb_to_hsb_f(red_f(c), green_f(c), blue_f(c), h, s, b);
    // This reverses hsb_units_to_rgb: hue arrives in degrees, so 180 with a range of 255 reads as
    // 127.5.
    return h / 360.0f * color_range.x;
}

float PGraphics::saturation(uint32_t c) const {
    float h, s, b;
    rgb_to_hsb_f(red_f(c), green_f(c), blue_f(c), h, s, b);
    return s * color_range.y;
}

float PGraphics::brightness(uint32_t c) const {
    float h, s, b;
    rgb_to_hsb_f(red_f(c), green_f(c), blue_f(c), h, s, b);
    return b * color_range.z;
}

uint32_t PGraphics::lerpColor(uint32_t from, uint32_t to, float amount) {
    // Amounts outside the range give one of the end colours instead of extrapolating past it.
    amount = std::clamp(amount, 0.0f, 1.0f);
    glm::vec4 a, b;
    color_unpack_f(from, a.r, a.g, a.b, a.a);
    color_unpack_f(to, b.r, b.g, b.b, b.a);
    glm::vec4 mixed;
    for (int i = 0; i < 4; ++i) {
        // Each channel, alpha included, is mixed as an RGB fraction whatever the colour mode. From
        // 0.2 to 0.6 at 0.25 the sum is 0.15 + 0.15 = 0.3. The weights are exactly 1 and 0 at the
        // ends, so amount 0 keeps `from` and amount 1 keeps `to`.
        mixed[i] = std::fma(b[i], amount, a[i] * (1.0f - amount));
    }
    return color_pack_f(mixed.r, mixed.g, mixed.b, mixed.a);
}

// --- fill, stroke and tint in colour-mode units ---

// An invalid mode keeps the colour but still switches it on.
void PGraphics::fill(float gray) { fill(gray, gray, gray, color_range.w); }

void PGraphics::fill(float gray, float alpha) { fill(gray, gray, gray, alpha); }

void PGraphics::fill(float c1, float c2, float c3) { fill(c1, c2, c3, color_range.w); }

void PGraphics::fill(float c1, float c2, float c3, float alpha) {
    interpret_color_mode(color_fill, c1, c2, c3, alpha);
    // Setting a colour undoes an earlier noFill; the other fill and stroke setters switch their
    // part on in the same way.
    fill_enabled = true;
}

void PGraphics::stroke(float gray) { stroke(gray, gray, gray, color_range.w); }

void PGraphics::stroke(float gray, float alpha) { stroke(gray, gray, gray, alpha); }

void PGraphics::stroke(float c1, float c2, float c3) { stroke(c1, c2, c3, color_range.w); }

void PGraphics::stroke(float c1, float c2, float c3, float alpha) {
    interpret_color_mode(color_stroke, c1, c2, c3, alpha);
    stroke_enabled = true;
}

void PGraphics::tint(float gray) { tint(gray, gray, gray, color_range.w); }

// An int converts equally well to float and to the uint32_t of the packed form, so without this
// overload `tint(255)` would be ambiguous. The double overload does the same for `tint(0.5)`.
void PGraphics::tint(int gray) { tint(static_cast<float>(gray)); }

void PGraphics::tint(double gray) { tint(static_cast<float>(gray)); }

void PGraphics::tint(float gray, float alpha) { tint(gray, gray, gray, alpha); }

void PGraphics::tint(float c1, float c2, float c3) { tint(c1, c2, c3, color_range.w); }

void PGraphics::tint(float c1, float c2, float c3, float alpha) {
    interpret_color_mode(color_tint, c1, c2, c3, alpha);
    tint_enabled = true;
}

// --- float and packed forms ---

void PGraphics::fill_f(float r, float g, float b, float a) {
    if (first_call_out_of_range(fill_f_checked, {r, g, b, a})) {
        warning("'fill_f' :: values should be in range [0, 1].");
    }
    // The warning does not stop the call: values out of range are stored as given.
    color_fill = glm::vec4(r, g, b, a);
    fill_enabled = true;
}

void PGraphics::fill_f(float gray, float alpha) { fill_f(gray, gray, gray, alpha); }

// The packed colour is unpacked straight to fractions, so the colour mode plays no part.
void PGraphics::fill_color(uint32_t c) {
    color_unpack_f(c, color_fill.r, color_fill.g, color_fill.b, color_fill.a);
    fill_enabled = true;
}

void PGraphics::stroke_f(float r, float g, float b, float a) {
    if (first_call_out_of_range(stroke_f_checked, {r, g, b, a})) {
        warning("'stroke_f' :: values should be in range [0, 1].");
    }
    color_stroke = glm::vec4(r, g, b, a);
    stroke_enabled = true;
}

void PGraphics::stroke_f(float gray, float alpha) {
    // This form stores the colour itself instead of forwarding, so its first call is checked even
    // when the four-value form has already been used.
    if (first_call_out_of_range(stroke_f_gray_checked, {gray, alpha})) {
        warning("'stroke_f' :: values should be in range [0, 1].");
    }
    color_stroke = glm::vec4(gray, gray, gray, alpha);
    stroke_enabled = true;
}

void PGraphics::stroke_color(uint32_t c) {
    color_unpack_f(c, color_stroke.r, color_stroke.g, color_stroke.b, color_stroke.a);
    stroke_enabled = true;
}

// Chosen for unsigned arguments; a plain integer literal goes to the int overload and is read as a
// gray.
void PGraphics::tint(uint32_t c) {
    color_unpack_f(c, color_tint.r, color_tint.g, color_tint.b, color_tint.a);
    tint_enabled = true;
}

void PGraphics::tint_f(float r, float g, float b, float a) {
    if (first_call_out_of_range(tint_f_checked, {r, g, b, a})) {
        warning("'tint_f' :: values should be in range [0, 1].");
    }
    color_tint = glm::vec4(r, g, b, a);
    tint_enabled = true;
}

void PGraphics::tint_f(float gray, float alpha) {
    if (first_call_out_of_range(tint_f_gray_checked, {gray, alpha})) {
        warning("'tint_f' :: values should be in range [0, 1].");
    }
    color_tint = glm::vec4(gray, gray, gray, alpha);
    tint_enabled = true;
}

// Only the switch changes. The colour is kept, and the next call of a fill setter turns filling on
// again.
void PGraphics::noFill() { fill_enabled = false; }

void PGraphics::noStroke() { stroke_enabled = false; }

void PGraphics::noTint() { tint_enabled = false; }

// --- background and clear ---

void PGraphics::background_f(float r, float g, float b, float a) {
    if (first_call_out_of_range(background_f_checked, {r, g, b, a})) {
        warning("`background_f()` values should be in range [0, 1].");
    }
}

void PGraphics::background_f(float gray) { background_f(gray, gray, gray, 1.0f); }

void PGraphics::background_color(uint32_t c) {
    float r, g, b, a;
    color_unpack_f(c, r, g, b, a);
    background_f(r, g, b, a);
}

void PGraphics::background(float gray) { background(gray, gray, gray, color_range.w); }

void PGraphics::background(float gray, float alpha) { background(gray, gray, gray, alpha); }

void PGraphics::background(float c1, float c2, float c3) { background(c1, c2, c3, color_range.w); }

void PGraphics::background(float c1, float c2, float c3, float alpha) {
    glm::vec3 rgb = convert_any_mode(color_mode, color_range, c1, c2, c3);
    // The division comes first, so the range check in background_f sees fractions: 51 out of 255
    // arrives as 0.2, and a value above its range arrives as more than 1.
    background_f(rgb.r, rgb.g, rgb.b, alpha / color_range.w);
}

void PGraphics::background(PImage* img) {
    if (img == nullptr) return;
    clear();
    // The caller's fill colour and switch are saved before fill_f overwrites both, and are put
    // back after the image is drawn.
    fill_save_stack.push_back({color_fill, fill_enabled});
    // Opaque white with filling on is in force during the draw, even when the caller had used
    // noFill.
    fill_f(1.0f, 1.0f);
    // The size passed is that of the framebuffer, not the image's own, so the proportions of the
    // picture are not kept.
    image(img, 0.0f, 0.0f, static_cast<float>(framebuffer.width), static_cast<float>(framebuffer.height));
    if (!fill_save_stack.empty()) {
        color_fill = fill_save_stack.back().color;
        fill_enabled = fill_save_stack.back().enabled;
        fill_save_stack.pop_back();
    }
}

void PGraphics::clear() { background_color(0); }

void PGraphics::clear(uint32_t c) { background_color(c); }

// --- style and shader stacks ---

void PGraphics::pushStyle() {
    // Reaching this depth only warns; the style is still pushed, so the matching popStyle stays
    // correct.
    if (style_stack.size() == STACK_DEPTH_WARNING) {
        OSTREL_ONCE(warning("'pushStyle' :: ", STACK_DEPTH_WARNING, " styles pushed and not popped."));
    }
    // The order must match the fields of StyleRecord. Tint, colour mode, blend mode and the join
    // settings are not in the record, so popStyle leaves them as they are at that moment.
    style_stack.push_back({color_stroke, stroke_enabled, color_fill, fill_enabled, stroke_state.stroke_weight});
}

void PGraphics::popStyle() {
    // A pop without a matching push leaves the current style alone.
    if (style_stack.empty()) return;
    const StyleRecord& style = style_stack.back();
    color_stroke = style.color_stroke;
    stroke_enabled = style.stroke_enabled;
    color_fill = style.color_fill;
    fill_enabled = style.fill_enabled;
    stroke_state.stroke_weight = style.stroke_weight;
    // `style` refers to the top record inside the stack, so the record may be removed only after
    // its last field is read.
    style_stack.pop_back();
}

void PGraphics::pushShader() {
    if (shader_stack.size() == STACK_DEPTH_WARNING) {
        OSTREL_ONCE(warning("'pushShader' :: ", STACK_DEPTH_WARNING, " shaders pushed and not popped."));
    }
    // Only the pointer is saved, so the shader must live until popShader. A null one is saved too
    // and brings back the state without a shader.
    shader_stack.push_back(current_shader);
}

void PGraphics::popShader() {
    if (shader_stack.empty()) return;
    current_shader = shader_stack.back();
    shader_stack.pop_back();
}

void PGraphics::shader(PShader* s) {
    current_shader = s;
    if (s == nullptr) resetShader();
}

PShader* PGraphics::loadShader(const std::string&, const std::string&, const std::string&) { return nullptr; }

void PGraphics::resetShader() { current_shader = nullptr; }

void PGraphics::blendMode(BlendMode mode) { blend_mode = mode; }

BlendMode PGraphics::get_blend_mode() { return blend_mode; }

void PGraphics::stroke_properties(float join_resolution, float cap_resolution, float miter_limit) {
    const float default_resolution = 0.349066f;  // 20 degrees
    // `!(x > 0)` also catches NaN.
    if (!(join_resolution > 0.0f) || !(cap_resolution > 0.0f)) {
        warning("'stroke_properties' :: round join/cap resolution must be > 0; clamping non-positive value(s).");
    }
    // Each resolution is replaced on its own: a join of 0 with a cap of 0.1 stores 0.349066 and
    // 0.1. The miter limit is stored as given.
    stroke_state.join_resolution = join_resolution > 0.0f ? join_resolution : default_resolution;
    stroke_state.cap_resolution = cap_resolution > 0.0f ? cap_resolution : default_resolution;
    stroke_state.miter_limit = miter_limit;
}

}  // namespace ostrel
