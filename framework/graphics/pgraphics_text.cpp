// Text drawing: the current font, its size, leading and alignment, measuring, text at a point, text in a
// box, and debug text with the built-in font.
#include "framework/graphics/pgraphics.h"

namespace ostrel {

void PGraphics::textFont(PFont*) {}

void PGraphics::textSize(float) {}

void PGraphics::text(const char*, float, float, float) {}

void PGraphics::text(const char*, float, float, float, float, float) {}

float PGraphics::textWidth(const std::string&) { return 0.0f; }

void PGraphics::textAlign(int, int) {}

float PGraphics::textAscent() { return 0.0f; }

float PGraphics::textDescent() { return 0.0f; }

float PGraphics::text_cap_height() { return 0.0f; }

void PGraphics::textLeading(float) {}

void PGraphics::text_str(const std::string&, float, float, float) {}

void PGraphics::debug_text(const std::string&, float, float) {}

}  // namespace ostrel
