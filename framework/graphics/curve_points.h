// Points on the cubic curves the graphics object records: Bezier segments and cardinal-spline (Hermite)
// segments.
#pragma once

#include <glm/glm.hpp>

namespace ostrel {

// The cubic Bezier through p1 .. p4 at t in [0, 1].
inline glm::vec3 bezier_point(const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3, const glm::vec3& p4,
                              float t) {
    float u = 1.0f - t;
    return u * u * u * p1 + 3.0f * u * u * t * p2 + 3.0f * u * t * t * p3 + t * t * t * p4;
}

// The spline segment from p1 to p2 of the four control points p0 .. p3, at t in [0, 1]. Tightness 0 gives
// Catmull-Rom tangents, 1 straight lines.
inline glm::vec3 spline_point(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3,
                              float tightness, float t) {
    float s = (1.0f - tightness) / 2.0f;
    glm::vec3 m1 = s * (p2 - p0);
    glm::vec3 m2 = s * (p3 - p1);
    float t2 = t * t;
    float t3 = t2 * t;
    float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
    float h10 = t3 - 2.0f * t2 + t;
    float h01 = -2.0f * t3 + 3.0f * t2;
    float h11 = t3 - t2;
    return h00 * p1 + h10 * m1 + h01 * p2 + h11 * m2;
}

}  // namespace ostrel
