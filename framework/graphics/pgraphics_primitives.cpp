// Primitives and curves: points to quads, rectangles and ellipses (recorded or instanced), arcs, Bezier and
// spline curves, boxes, spheres and images, with the settings that shape them and the cached meshes.
#include "framework/graphics/pgraphics.h"

namespace ostrel {

int winding_order = 1;

void PGraphics::arc(float, float, float, float, float, float, int) {}

void PGraphics::circle(float, float, float) {}

void PGraphics::ellipse(float, float, float, float) {}

void PGraphics::line(float, float, float, float, float, float) {}

void PGraphics::line(float, float, float, float) {}

void PGraphics::point(float, float, float) {}

void PGraphics::quad(float, float, float, float, float, float, float, float, float, float, float, float) {}

void PGraphics::rect(float, float, float, float) {}

void PGraphics::rect(float, float, float, float, bool) {}

void PGraphics::square(float, float, float) {}

void PGraphics::triangle(float, float, float, float, float, float, float, float, float) {}

void PGraphics::triangle(float, float, float, float, float, float) {}

void PGraphics::strokeWeight(float) {}

void PGraphics::strokeJoin(int) {}

void PGraphics::strokeCap(int) {}

void PGraphics::bezier(float, float, float, float, float, float, float, float) {}

void PGraphics::bezier(float, float, float, float, float, float, float, float, float, float, float, float) {}

void PGraphics::bezierDetail(int) {}

void PGraphics::curve(float, float, float, float, float, float, float, float) {}

void PGraphics::curve(float, float, float, float, float, float, float, float, float, float, float, float) {}

void PGraphics::curveDetail(int) {}

void PGraphics::curveTightness(float) {}

void PGraphics::arcDetail(int) {}

void PGraphics::ellipseMode(int) {}

void PGraphics::ellipseDetail(int) {}

void PGraphics::image(PImage*, float, float, float, float) {}

void PGraphics::image(PImage*, float, float) {}

void PGraphics::pointSize(float) {}

void PGraphics::rectMode(int) {}

void PGraphics::imageMode(int) {}

void PGraphics::shapeMode(int) {}

void PGraphics::box(float, float, float) {}

void PGraphics::box(float) {}

void PGraphics::sphere(float, float, float) {}

void PGraphics::sphere(float) {}

void PGraphics::sphereDetail(int, int) {}

void PGraphics::sphereDetail(int) {}

void PGraphics::resize_ellipse_points_LUT() {}

void PGraphics::build_box_meshes() {}

void PGraphics::build_sphere_mesh() {}

}  // namespace ostrel
