// The sketch's functions for retained shapes and shader programs: creating and loading shapes, drawing them on
// `g`, and loading programs through the graphics object.
#pragma once

#include <string>
#include <vector>

#include "framework/graphics/curve_samplers.h"
#include "framework/graphics/obj_loader.h"
#include "framework/graphics/pshape.h"

namespace ostrel {

class PShader;
struct ShaderSource;

// New shapes, owned by the caller.
PShape* createShape();
PShape* createShape(int family);
PShape* create_primitive_shape(int kind, const std::vector<float>& params);

// Draws `s` on `g`: as it is, moved to (x, y), or fitted into (x, y, w, h) by the graphics' shape mode
// (CENTER, CORNER or CORNERS). A null shape or graphics draws nothing.
void shape(PShape* s);
void shape(PShape* s, float x, float y);
void shape(PShape* s, float x, float y, float w, float h);

// A new shape from an ".obj" or ".svg" file (any letter case), or null with a warning.
PShape* loadShape(const std::string& path);

// Reads an SVG file into a shape tree. Until the SVG reader is wired this warns and returns null.
PShape* load_svg_shape(const std::string& path);

// A program compiled by the graphics object, owned by the caller; null (with an error) before `g` exists, and
// null from graphics without shaders.
PShader* loadShader(const std::string& vertex, const std::string& fragment, const std::string& geometry);
PShader* loadShader(const ShaderSource& source);

}  // namespace ostrel
