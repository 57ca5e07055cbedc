// Colour and style state: colour mode and conversions, fill, stroke, tint and background, the style and
// shader stacks, the blend mode and the round-join settings.
#include "framework/graphics/pgraphics.h"

namespace ostrel {

void PGraphics::background(PImage*) {}

void PGraphics::clear() {}

void PGraphics::clear(uint32_t) {}

void PGraphics::colorMode(ColorMode, float) {}

void PGraphics::colorMode(ColorMode, float, float, float) {}

void PGraphics::colorMode(ColorMode, float, float, float, float) {}

void PGraphics::noFill() {}

void PGraphics::noStroke() {}

void PGraphics::background_f(float, float, float, float) {}

void PGraphics::background_f(float) {}

void PGraphics::background_color(uint32_t) {}

void PGraphics::fill_f(float, float, float, float) {}

void PGraphics::fill_f(float, float) {}

void PGraphics::fill_color(uint32_t) {}

void PGraphics::stroke_f(float, float, float, float) {}

void PGraphics::stroke_f(float, float) {}

void PGraphics::stroke_color(uint32_t) {}

void PGraphics::tint(uint32_t) {}

void PGraphics::tint(float) {}

void PGraphics::tint(int) {}

void PGraphics::tint(double) {}

void PGraphics::tint(float, float) {}

void PGraphics::tint(float, float, float) {}

void PGraphics::tint(float, float, float, float) {}

void PGraphics::tint_f(float, float, float, float) {}

void PGraphics::tint_f(float, float) {}

void PGraphics::noTint() {}

void PGraphics::pushStyle() {}

void PGraphics::popStyle() {}

void PGraphics::pushShader() {}

void PGraphics::popShader() {}

void PGraphics::shader(PShader*) {}

PShader* PGraphics::loadShader(const std::string&, const std::string&, const std::string&) { return nullptr; }

void PGraphics::resetShader() {}

void PGraphics::blendMode(BlendMode) {}

BlendMode PGraphics::get_blend_mode() { return blend_mode; }

void PGraphics::fill(float) {}

void PGraphics::fill(float, float) {}

void PGraphics::fill(float, float, float) {}

void PGraphics::fill(float, float, float, float) {}

void PGraphics::stroke(float) {}

void PGraphics::stroke(float, float) {}

void PGraphics::stroke(float, float, float) {}

void PGraphics::stroke(float, float, float, float) {}

void PGraphics::background(float) {}

void PGraphics::background(float, float) {}

void PGraphics::background(float, float, float) {}

void PGraphics::background(float, float, float, float) {}

uint32_t PGraphics::color(float) const { return 0; }

uint32_t PGraphics::color(float, float) const { return 0; }

uint32_t PGraphics::color(float, float, float) const { return 0; }

uint32_t PGraphics::color(float, float, float, float) const { return 0; }

uint32_t PGraphics::color_f(float, float, float, float) { return 0; }

uint32_t PGraphics::color_f(float, float) { return 0; }

uint32_t PGraphics::color_f(float, float, float) { return 0; }

void PGraphics::interpret_color_mode(glm::vec4&, float, float, float, float) const {}

float PGraphics::red(uint32_t) const { return 0.0f; }

float PGraphics::green(uint32_t) const { return 0.0f; }

float PGraphics::blue(uint32_t) const { return 0.0f; }

float PGraphics::alpha(uint32_t) const { return 0.0f; }

float PGraphics::hue(uint32_t) const { return 0.0f; }

float PGraphics::saturation(uint32_t) const { return 0.0f; }

float PGraphics::brightness(uint32_t) const { return 0.0f; }

uint32_t PGraphics::lerpColor(uint32_t, uint32_t, float) { return 0; }

void PGraphics::stroke_properties(float, float, float) {}

}  // namespace ostrel
