// Fill triangulation and stroke tessellation: the shared libtess2 tessellator, fill shapes into triangle
// lists, stroke shapes into line strips and line strips into outline triangles with joins and caps.
#include "framework/graphics/pgraphics.h"
#include "framework/graphics/triangulator.h"

namespace ostrel {

Triangulator::Triangulator() { allocate(); }

void Triangulator::allocate() {}

void PGraphics::emit_shape_fill_triangles(const UShape&) {}

void PGraphics::emit_shape_stroke_line_strip(const UShape&) {}

void PGraphics::emit_shape_stroke_points(const UShape&, float) {}

void PGraphics::convert_fill_shape_to_triangles(UShape&) const {}

std::vector<Vertex> PGraphics::triangulate_good(const std::vector<Vertex>&) { return {}; }

void PGraphics::convert_stroke_shape_to_line_strip(UShape&, std::vector<UShape>&) {}

void PGraphics::triangulate_line_strip_vertex(const glm::mat4&, const std::vector<Vertex>&, const StrokeState&, bool,
                                              std::vector<Vertex>&) const {}

}  // namespace ostrel
