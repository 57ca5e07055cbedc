// Outlines a polyline in screen pixels at a stroke width: the triangles that cover it, with the joins and caps
// of a `StrokeState`.
#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "framework/graphics/ushape.h"

namespace ostrel {

// Appends triangle corners (three per triangle) covering the polyline through `points`; nothing for a weight of
// 0 or less or fewer than two points. A two-point polyline is always open. Fast joins (BEVEL_FAST, MITER_FAST,
// NONE) emit quads directly when the polyline is closed or its cap is FLAT; everything else is one outline
// polygon filled with the non-zero rule.
void outline_polyline(const std::vector<glm::vec2>& points, bool closed, const StrokeState& stroke,
                      std::vector<glm::vec2>& triangles);

// Outlines the polyline through `count` model-space points as `outline_polyline` does, on a width × height
// screen seen through mvp: the part behind the eye is cut away, the corners are appended to `triangles` in
// pixels (y down). Returns the strip's depth: the mean normalised-device z of its visible points, nudged
// towards the eye so that the stroke wins against a fill at the same depth.
float outline_strip_in_pixels(const glm::mat4& mvp, const Vertex* points, size_t count, float width, float height,
                              const StrokeState& stroke, bool closed, std::vector<glm::vec2>& triangles);

}  // namespace ostrel
