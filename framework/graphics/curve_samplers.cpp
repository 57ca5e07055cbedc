/*
 * Turns curves into point lists by evaluating them at evenly spaced parameters. The ellipse and
 * arc functions step an angle and use cosine and sine directly, while the three segment functions
 * hand a lambda to one shared sampler that fixes the spacing and the end rule. Nothing is kept
 * between calls, and a segment count that is too small is raised instead of rejected.
 */
#include "framework/graphics/curve_samplers.h"

#include <cmath>

#include "framework/graphics/curve_points.h"

namespace ostrel {

namespace {

// The shared pattern of the samplers: N points at t = 1/N .. 1.
template <typename Curve>
std::vector<glm::vec3> sample(int segments, Curve curve) {
    // Zero and negative counts become 1, which avoids a division by zero and still yields the
    // segment's end point.
    const int n = segments > 1 ? segments : 1;
    std::vector<glm::vec3> points;
    points.reserve(static_cast<size_t>(n));
    // Starting at 1 leaves out the start point, so chained segments don't repeat their joints.
    // With n = 4, t is 0.25, 0.5, 0.75 and exactly 1.
    for (int k = 1; k <= n; k++) points.push_back(curve(static_cast<float>(k) / static_cast<float>(n)));
    return points;
}

}  // namespace

std::vector<glm::vec2> tessellate_ellipse(float cx, float cy, float rx, float ry, int segments) {
    const int n = segments > 3 ? segments : 3;
    const float step = 6.2831855f / static_cast<float>(n);
    std::vector<glm::vec2> points;
    points.reserve(static_cast<size_t>(n));
    // Stops before n, because angle n × step would be the first point again.
    for (int i = 0; i < n; i++) {
        const float theta = step * static_cast<float>(i);
        points.emplace_back(cx + rx * std::cos(theta), cy + ry * std::sin(theta));
    }
    return points;
}

std::vector<glm::vec2> tessellate_arc(float cx, float cy, float rx, float ry, float start, float stop, int segments) {
    const int n = segments > 1 ? segments : 1;
    const float step = (stop - start) / static_cast<float>(n);
    std::vector<glm::vec2> points;
    points.reserve(static_cast<size_t>(n) + 1);
    // Runs through n to include the end. From 3 to 0 in 3 segments the step is -1, giving 3, 2, 1,
    // 0.
    for (int i = 0; i <= n; i++) {
        const float theta = static_cast<float>(i) * step + start;
        points.emplace_back(cx + rx * std::cos(theta), cy + ry * std::sin(theta));
    }
    return points;
}

std::vector<glm::vec3> sample_bezier(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3,
                                     int segments) {
    return sample(segments, [&](float t) { return bezier_point(p0, p1, p2, p3, t); });
}

std::vector<glm::vec3> sample_quadratic(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, int segments) {
    return sample(segments, [&](float t) {
        const float u = 1.0f - t;
        return u * u * p0 + 2.0f * t * u * p1 + t * t * p2;
    });
}

std::vector<glm::vec3> sample_curve_segment(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2,
                                            const glm::vec3& p3, float tightness, int segments) {
    return sample(segments, [&](float t) { return spline_point(p0, p1, p2, p3, tightness, t); });
}

}  // namespace ostrel
