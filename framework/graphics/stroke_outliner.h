// Outlines a polyline in screen pixels at a stroke width: the triangles that cover it, with the joins and caps
// of a `StrokeState`.
#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "framework/graphics/ushape.h"

namespace ostrel {

// Appends triangle corners (three per triangle) covering the polyline through `points`; nothing for a weight of
// 0 or less or fewer than two points. A point within 1/256 pixel of the one before it (or, closed, a last point on
// the first) adds no segment. A two-point polyline is always open. Fast joins (BEVEL_FAST, MITER_FAST,
// NONE) emit quads directly when the polyline is closed or its cap is FLAT; everything else is outlined (a closed
// polyline by its two sides' rings) and filled with the non-zero rule: the union of the segments, joins and caps.
void outline_polyline(const std::vector<glm::vec2>& points, bool closed, const StrokeState& stroke,
                      std::vector<glm::vec2>& triangles);

// Whether a lone segment outlined with this stroke is its quad alone (flat ends, a fast join or none).
bool lone_segment_is_quad(const StrokeState& stroke);

// Appends the quad of a lone segment from start to end, half_width to either side (two triangles), as
// `outline_polyline` does for two points when `lone_segment_is_quad`.
void outline_lone_segment(glm::vec2 start, glm::vec2 end, float half_width, std::vector<glm::vec2>& triangles);

// Outlines the polyline through `count` model-space points as `outline_polyline` does, on a width × height
// screen seen through mvp: the part behind the eye is cut away, the corners are appended to `triangles` in
// pixels (y down). Returns the strip's depth: the mean normalised-device z of its visible points, nudged
// towards the eye so that the stroke wins against a fill at the same depth.
float outline_strip_in_pixels(const glm::mat4& mvp, const Vertex* points, size_t count, float width, float height,
                              const StrokeState& stroke, bool closed, std::vector<glm::vec2>& triangles);

// Outlines each pair of the `count` points as a strip of its own, exactly as `outline_strip_in_pixels` does for
// it, with the depth of pair k in depths[k], in one pass: the lines and dashes of a frame are thousands of lone
// segments. False, with nothing appended, unless every lone segment is a quad (`lone_segment_is_quad`, a
// positive weight) and every point lies in front of the eye; the pairs then need `outline_strip_in_pixels`.
bool outline_segments_in_pixels(const glm::mat4& mvp, const Vertex* points, size_t count, float width, float height,
                                const StrokeState& stroke, std::vector<glm::vec2>& triangles,
                                std::vector<float>& depths);

}  // namespace ostrel
