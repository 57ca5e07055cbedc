// Shape recording: vertices, curves inside shapes, and building and submitting the fill and stroke shapes.
#include "framework/graphics/pgraphics.h"

namespace ostrel {

void PGraphics::beginShape(int) {}

void PGraphics::bezierVertex(float, float, float, float, float, float, float, float, float) {}

void PGraphics::bezierVertex(float, float, float, float, float, float) {}

void PGraphics::curveVertex(float, float, float) {}

void PGraphics::curveVertex(float, float) {}

void PGraphics::endShape(bool) {}

void PGraphics::vertex(float, float, float) {}

void PGraphics::vertex(float, float, float, float, float) {}

void PGraphics::vertex(float, float, float, float) {}

void PGraphics::vertex(const Vertex&) {}

void PGraphics::normal(float, float, float, float) {}

void PGraphics::texture(PImage*) {}

void PGraphics::submit_fill_shape(bool, bool) {}

void PGraphics::submit_stroke_shape(bool, bool) {}

void PGraphics::submit_shape(UShape&) {}

int PGraphics::get_current_texture_id() const { return current_texture != nullptr ? current_texture->texture_id : 0; }

}  // namespace ostrel
