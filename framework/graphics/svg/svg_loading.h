// The SVG loaders' internal steps, shared by their files and tests: drawing a parsed document into an image, and
// the text pass that turns "text" elements into outline shapes.
#pragma once

#include <glm/glm.hpp>
#include <string>

#include "framework/data/xml.h"
#include "framework/graphics/svg/svg_image.h"

namespace ostrel {

class PFont;
class PImage;
class PShape;

// What a loader's parse error adds behind the path: why the document was refused, or nothing.
std::string svg_parse_failure_note(SvgRefusal refusal);

// A width × height image of the document drawn at `scale` and moved by (tx, ty) output pixels. Null when a side is
// below 1, the image would hold more than MAX_IMAGE_PIXELS, or no rasteriser can be made.
PImage* rasterize_svg_image(const SvgImage* image, int width, int height, float scale, float tx, float ty);

// Adds (x, y) to a loaded shape: NaN is left out and the rest held within ±SVG_SHAPE_COORDINATE_LIMIT, as the fill
// tessellator's arithmetic overflows (and crashes) on coordinates near the float range.
inline constexpr float SVG_SHAPE_COORDINATE_LIMIT = 1e9f;
void svg_shape_vertex(PShape* shape, float x, float y);

// Text colour as r, g, b, a in [0, 1].
struct SvgTextColor {
    float r, g, b, a;
};

// Adds a shape per text run found in `element` and below it to `target`, in document order. `transform` maps the
// element's parent into output pixels; `inheritedFill` is the nearest enclosing "fill" value.
void collect_svg_text(const XML& element, const glm::mat3& transform, const std::string& inheritedFill, PShape* target);
// A fill value as a colour: "#rgb", "#rrggbb" and five words; anything else gives `fallback`.
SvgTextColor parse_svg_text_color(const std::string& fill, SvgTextColor fallback);
// The text's outlines at `size` pixels from (x, y), mapped by `transform`, as one filled shape; null when the text
// has no outline.
PShape* svg_text_to_shape(PFont* font, const std::string& text, const glm::mat3& transform, SvgTextColor color,
                          float size, float x, float y);
// The "transform" value's first transform: a translation, a scaling or a matrix; anything else is the identity.
glm::mat3 read_svg_text_transform(const std::string& text);

}  // namespace ostrel
