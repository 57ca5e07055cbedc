// The curve samplers against the closed-form curves, and the ellipse and arc outlines.
#include "framework/graphics/curve_samplers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The size check returns early on a mismatch, which keeps the loop from reading past the shorter
// list.
void expect_near(const std::vector<glm::vec3>& got, const std::vector<glm::vec3>& want, float tolerance) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) EXPECT_LE(glm::distance(got[i], want[i]), tolerance) << "point " << i;
}

// The closed forms, in double precision, at t = k / n.
template <typename Curve>
std::vector<glm::vec3> closed_form(int n, Curve curve) {
    std::vector<glm::vec3> out;
    // Starts at k = 1 because the samplers leave out the curve's start point: n = 2 gives t = 0.5
    // and t = 1.
    for (int k = 1; k <= n; k++) out.push_back(curve(static_cast<double>(k) / n));
    return out;
}

glm::vec3 mix(const glm::dvec3& a, double wa, const glm::dvec3& b, double wb, const glm::dvec3& c, double wc,
              const glm::dvec3& d, double wd) {
    // The sum is taken in double and rounded to float once, so the reference adds almost no error
    // of its own.
    return glm::vec3(a * wa + b * wb + c * wc + d * wd);
}

TEST(CurveSamplers, EqualTheClosedFormCurves) {
    const glm::dvec3 p0(0, 0, 0), p1(1, 3, -2), p2(4, -1, 5), p3(6, 2, 1);
    for (int n : {1, 2, 7, 20, 64}) {
        SCOPED_TRACE(n);
        expect_near(ostrel::sample_bezier(p0, p1, p2, p3, n),
                    closed_form(n,
                                [&](double t) {
                                    const double u = 1 - t;
                                    return mix(p0, u * u * u, p1, 3 * t * u * u, p2, 3 * t * t * u, p3, t * t * t);
                                }),
                    1e-5f);
        expect_near(ostrel::sample_quadratic(p0, p1, p2, n),
                    closed_form(n,
                                [&](double t) {
                                    const double u = 1 - t;
                                    // A quadratic has three control points, so the fourth is
                                    // passed with weight 0.
                                    return mix(p0, u * u, p1, 2 * t * u, p2, t * t, p3, 0);
                                }),
                    1e-5f);
        for (double tightness : {0.0, 0.5, 1.0, -1.0}) {
            // Scales the tangents: tightness 0 gives 0.5, 1 gives 0 (no tangents, a straight
            // segment) and -1 gives 1.
            const double s = (1 - tightness) / 2;
            expect_near(ostrel::sample_curve_segment(p0, p1, p2, p3, static_cast<float>(tightness), n),
                        closed_form(n,
                                    [&](double t) {
                                        const double h00 = 2 * t * t * t - 3 * t * t + 1,
                                                     h10 = t * t * t - 2 * t * t + t, h01 = -2 * t * t * t + 3 * t * t,
                                                     h11 = t * t * t - t * t;
                                        // The Hermite form regrouped by point. The tangent at p1
                                        // is s * (p2 - p0) and at p2 it is s * (p3 - p1), so each
                                        // tangent weight is added to one point and taken from
                                        // another.
                                        return mix(p1, h00 - h11 * s, p2, h01 + h10 * s, p0, -h10 * s, p3, h11 * s);
                                    }),
                        1e-5f);
        }
    }
}

TEST(CurveSamplers, SegmentCountsAndEnds) {
    const glm::vec3 a(0), b(1, 2, 0), c(2, 0, 0), d(3, 0, 0);
    // Counts below one are treated as one segment, which leaves only the end point.
    for (int n : {-3, 0, 1}) {
        const auto points = ostrel::sample_bezier(a, b, c, d, n);
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(points[0], d);
    }
    EXPECT_EQ(ostrel::sample_bezier(a, b, c, d, 12).back(), d);
    const auto quadratic = ostrel::sample_quadratic(a, b, c, 2);
    ASSERT_EQ(quadratic.size(), 2u);
    // At t = 0.5 the weights are 0.25, 0.5 and 0.25: x = 0.5 * 1 + 0.25 * 2 = 1 and y = 0.5 * 2 =
    // 1.
    EXPECT_EQ(quadratic[0], glm::vec3(1, 1, 0));
    EXPECT_EQ(quadratic[1], c);
    // Evenly spaced control points on a line give evenly spaced samples.
    const auto line = ostrel::sample_curve_segment({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, 0.0f, 4);
    // The segment runs from the second point to the third, x = 1 to 2, so four samples fall at
    // 1.25, 1.5, 1.75 and 2.
    for (size_t i = 0; i < line.size(); i++) EXPECT_NEAR(line[i].x, 1.25f + 0.25f * i, 1e-6);
    EXPECT_EQ(ostrel::sample_curve_segment({0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {5, 5, 0}, 1.0f, 5).back(),
              glm::vec3(2, 2, 0));
}

TEST(CurveSamplers, EllipseAndArcOutlines) {
    const auto square = ostrel::tessellate_ellipse(0, 0, 1, 1, 4);
    const glm::vec2 want[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    ASSERT_EQ(square.size(), 4u);
    for (int i = 0; i < 4; i++) EXPECT_LE(glm::distance(square[i], want[i]), 1e-6f);
    // Fewer than three points enclose nothing, so lower counts are raised to three.
    for (int n : {0, 1, 2, 3}) EXPECT_EQ(ostrel::tessellate_ellipse(0, 0, 1, 1, n).size(), 3u);
    const auto mirrored = ostrel::tessellate_ellipse(5, 5, -2, 1, 8);
    // The sign of a radius is kept: the first point is at x = 5 + (-2) * 1 = 3.
    EXPECT_EQ(mirrored[0], glm::vec2(3, 5));

    const auto half = ostrel::tessellate_arc(0, 0, 1, 1, 0, static_cast<float>(M_PI), 2);
    const glm::vec2 arc[] = {{1, 0}, {0, 1}, {-1, 0}};
    // An arc includes both ends, so two segments give three points.
    ASSERT_EQ(half.size(), 3u);
    for (int i = 0; i < 3; i++) EXPECT_LE(glm::distance(half[i], arc[i]), 1e-6f);
    // Zero and negative counts become one segment, hence two points.
    for (int n : {0, -5}) EXPECT_EQ(ostrel::tessellate_arc(0, 0, 1, 1, 0, 1, n).size(), 2u);
    const auto backwards = ostrel::tessellate_arc(0, 0, 1, 1, static_cast<float>(M_PI), 0, 2);
    // An end angle below the start is swept backwards, not wrapped by a full turn, so the last
    // point is at angle 0.
    EXPECT_LE(glm::distance(backwards.back(), glm::vec2(1, 0)), 1e-6f);
}

}  // namespace
