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

// Reads an SVG file (found in the data folder) into a group: one filled and stroked polygon per visible SVG shape,
// then one outline shape per text run. Null, with an error, when the file is missing or cannot be parsed.
PShape* load_svg_shape(const std::string& path);
// The SVG file (found in the data folder) drawn on the CPU at `scale` (1 when not above 0) into a new image of
// the document's size times the scale, rounded up. Null, with an error, when the file is missing or cannot be
// parsed, or the image would be empty or hold more than MAX_IMAGE_PIXELS.
PImage* loadSVGImage(const std::string& path, float scale);
// The font file SVG text falls back on when a text's font-family names no font in the data folder; used as given.
void set_svg_default_font(const std::string& path);

// A program compiled by the graphics object, owned by the caller; null (with an error) before `g` exists, and
// null from graphics without shaders.
PShader* loadShader(const std::string& vertex, const std::string& fragment, const std::string& geometry);
PShader* loadShader(const ShaderSource& source);

}  // namespace ostrel
