// Curves flattened into point lists: ellipse and arc outlines, and single cubic, quadratic and spline
// segments for retained shapes and the SVG loader.
#pragma once

#include <glm/glm.hpp>
#include <vector>

namespace ostrel {

// The closed outline of an ellipse, max(segments, 3) points, the first at (cx + rx, cy), no repeated end.
std::vector<glm::vec2> tessellate_ellipse(float cx, float cy, float rx, float ry, int segments);

// The open arc from `start` to `stop` (radians), max(segments, 1) + 1 points, both ends included. A `stop`
// below `start` runs the other way.
std::vector<glm::vec2> tessellate_arc(float cx, float cy, float rx, float ry, float start, float stop, int segments);

// The cubic Bezier segment from p0 (left out) to p3 (included), in max(segments, 1) points.
std::vector<glm::vec3> sample_bezier(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3,
                                     int segments);

// The quadratic Bezier segment from p0 (left out) to p2 (included), in max(segments, 1) points.
std::vector<glm::vec3> sample_quadratic(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, int segments);

// The cardinal-spline segment from p1 (left out) to p2 (included); p0 and p3 set the tangents. Tightness 0 is
// Catmull-Rom, 1 gives zero tangents.
std::vector<glm::vec3> sample_curve_segment(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2,
                                            const glm::vec3& p3, float tightness, int segments);

}  // namespace ostrel
