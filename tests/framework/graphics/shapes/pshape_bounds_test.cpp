// Transforms, cached bounds and the point-in-outline test.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/graphics/pshape.h"
#include "tests/framework/graphics/shapes/glu_contours.h"

using ostrel::PShape;

namespace {

// Points, boxes and outlines with known answers are put through a shape's transform, its cached
// bounds and its `contains` test. `apply` maps a point through the transform alone, which shows
// the order in which the calls compose. The bounds checks depend on call order, because
// `bounds_min` is a plain field that is refreshed by asking for a size or by `update_bounds`. The
// outline checks work in the shape's local coordinates and end with a comparison against GLU's
// fill.
glm::vec3 apply(const PShape& s, glm::vec3 p) { return glm::vec3(s.transform * glm::vec4(p, 1.0f)); }

TEST(ShapeTransform, OrderOfOperations) {
    PShape a, b;
    a.translate(10, 0, 0);
    a.scale(2);
    b.scale(2);
    b.translate(10, 0, 0);
    // The call made last acts on the point first: `a` scales 1 to 2 and then adds 10, giving 12,
    // while `b` adds 10 to 1 and then doubles, giving 22.
    EXPECT_EQ(apply(a, {1, 0, 0}), glm::vec3(12, 0, 0));
    EXPECT_EQ(apply(b, {1, 0, 0}), glm::vec3(22, 0, 0));
    PShape r;
    r.rotate(static_cast<float>(M_PI / 2), 0, 0, 2);  // the axis is normalised
    EXPECT_NEAR(glm::distance(apply(r, {1, 0, 0}), glm::vec3(0, 1, 0)), 0.0f, 1e-6);
}

TEST(ShapeTransform, ZeroAxisRotationIsIgnored) {
    // None of these axes can be normalised. The exact comparison below also catches a NaN that
    // reached the matrix, since NaN equals nothing, itself included.
    for (glm::vec3 axis : {glm::vec3(0), glm::vec3(NAN, 0, 0), glm::vec3(INFINITY, 0, 0)}) {
        PShape s;
        s.translate(1, 2, 3);
        const glm::mat4 before = s.transform;
        s.rotate(1.0f, axis.x, axis.y, axis.z);
        EXPECT_EQ(s.transform, before);
    }
}

TEST(ShapeTransform, TransformsKeepTheBufferButMoveTheParentsBounds) {
    PShape group;
    auto* child = new PShape();
    child->vertex(0, 0);
    child->vertex(10, 5);
    child->translate(100, 0, 0);
    group.addChild(child);
    // Asking for the width computes the bounds, so this has to come before `bounds_min` is read.
    EXPECT_EQ(group.getWidth(), 10.0f);
    EXPECT_EQ(group.getHeight(), 5.0f);
    EXPECT_EQ(group.bounds_min.x, 100.0f);
    // Cleared by hand, so that a true value further down could only come from the transform calls.
    child->buffer_dirty = false;
    child->translate(5, 0, 0);
    // The buffer holds local coordinates: a moved shape keeps its triangles.
    EXPECT_FALSE(child->buffer_dirty);
    group.update_bounds();
    EXPECT_EQ(group.bounds_min.x, 105.0f);
    child->rotate(1.0f);
    child->scale(2, 3);
    child->applyMatrix(glm::mat4(1.0f));
    child->resetMatrix();
    EXPECT_FALSE(child->buffer_dirty);
    EXPECT_EQ(group.bounds_min.x, 105.0f);  // cached until asked
    EXPECT_EQ(group.getWidth(), 10.0f);
    // The `getWidth` call just above refreshed the cache. `resetMatrix` had discarded the moves,
    // the rotation and the scale, so the child is back at 0 to 10.
    EXPECT_EQ(group.bounds_min.x, 0.0f);
}

TEST(ShapeBounds, EmptyShapesAndGroups) {
    PShape empty;
    EXPECT_EQ(empty.getWidth(), 0.0f);
    EXPECT_EQ(empty.getHeight(), 0.0f);
    EXPECT_EQ(empty.getDepth(), 0.0f);
    PShape group;
    auto* leaf = new PShape();
    leaf->vertex(2, 3, 4);
    leaf->vertex(6, 8, 10);
    group.addChild(leaf);
    auto* empty_group = new PShape(ostrel::GROUP);
    // If the empty group counted as a point at its own origin, the minimum would drop to -500 and
    // the width would be 506 instead of 6 - 2 = 4.
    empty_group->translate(-500, -500, 0);
    group.addChild(empty_group);
    EXPECT_EQ(group.getWidth(), 4.0f);
    EXPECT_EQ(group.getDepth(), 6.0f);
    EXPECT_EQ(group.bounds_min, glm::vec3(2, 3, 4));
}

TEST(ShapeContains, SquareWithHole) {
    PShape s;
    s.beginShape(ostrel::POLYGON);
    for (glm::vec2 p : {glm::vec2(0, 0), glm::vec2(10, 0), glm::vec2(10, 10), glm::vec2(0, 10)}) s.vertex(p.x, p.y);
    s.beginContour();
    // The inner square runs in the same direction as the outer one, so (5, 5) is wound twice. It
    // is a hole because two is even, not because the contour is reversed.
    for (glm::vec2 p : {glm::vec2(3, 3), glm::vec2(7, 3), glm::vec2(7, 7), glm::vec2(3, 7)}) s.vertex(p.x, p.y);
    s.endShape(true);
    EXPECT_TRUE(s.contains(1, 1));
    EXPECT_FALSE(s.contains(5, 5));
    EXPECT_FALSE(s.contains(11, 5));
    s.rotate(1.0f);
    EXPECT_TRUE(s.contains(1, 1));  // answers for the unrotated outline
    PShape group;
    group.addChild(new PShape());
    group.getChild(0)->set_primitive(ostrel::RECT, {0, 0, 10, 10});
    // A group does not ask its children: the same point is inside the child, as the next line
    // shows.
    EXPECT_FALSE(group.contains(1, 1));
    EXPECT_TRUE(group.getChild(0)->contains(1, 1));
}

// Odd-winding membership from GLU's fill of the same outlines, on a 100 × 100 grid.
TEST(ShapeContains, AgreesWithGluOnAGrid) {
    const std::vector<std::vector<glm::vec2>> outlines = {
        {{50, 2}, {79, 95}, {3, 37}, {97, 37}, {21, 95}},  // a pentagram: its centre is outside
        {{10, 10}, {60, 10}, {60, 60}, {10, 60}},          // overlapping square
        {{70, 60}, {90, 60}, {90, 90}, {70, 90}},
    };
    PShape s;
    s.beginShape(ostrel::POLYGON);
    for (size_t i = 0; i < outlines.size(); i++) {
        if (i > 0) s.beginContour();
        for (glm::vec2 p : outlines[i]) s.vertex(p.x, p.y);
    }
    s.endShape(true);
    const std::vector<glm::vec2> reference = glu_fill(outlines);
    int inside = 0, disagreements = 0;
    for (int i = 0; i < 100; i++) {
        for (int j = 0; j < 100; j++) {
            // The offsets keep the samples away from whole coordinates, where the squares have
            // their edges and either answer could be defended.
            const glm::vec2 p(static_cast<float>(i) + 0.37f, static_cast<float>(j) + 0.61f);
            const bool expected = in_triangle_list(reference, p);
            inside += expected;
            if (s.contains(p.x, p.y) != expected) ++disagreements;
        }
    }
    // Guards against empty agreement: if the reference had no triangles and `contains` answered
    // false throughout, the count of disagreements would also be zero.
    EXPECT_GT(inside, 1000);
    EXPECT_EQ(disagreements, 0);
}

}  // namespace
