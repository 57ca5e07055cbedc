// Recording geometry: contours, curve segments, whole lists, primitives with missing parameters, vertex edits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "framework/graphics/graphics_constants.h"
#include "framework/graphics/pshape.h"
#include "tests/support/warning_capture.h"

using ostrel::PShape;

namespace {

// Recording calls are made on a shape and the fields they leave behind are read directly: the
// vertex list, the contour ranges, the flags for closing, fill and stroke, and the dirty flags.
// The fixture adds captured warnings, because bad indices and unsupported kinds are reported that
// way while the call still returns a usable default. Several tests reuse one shape on purpose,
// since what a second `beginShape`, primitive or geometry call clears or keeps is part of what
// they check.
class ShapeRecording : public WarningCapture {};

std::vector<glm::vec3> positions(const PShape& s) {
    std::vector<glm::vec3> out;
    for (const auto& v : s.vertices) out.emplace_back(v.position);
    return out;
}

TEST_F(ShapeRecording, ContoursAndTheirCloseFlags) {
    struct Case {
        bool close;
        bool second_closed;
        bool leading_contour;  // a beginContour before any vertex makes an empty range, which is dropped
    };
    for (const Case& c : std::vector<Case>{{true, true, false}, {true, false, false}, {false, true, true}}) {
        PShape s;
        s.beginShape(ostrel::POLYGON);
        if (c.leading_contour) s.beginContour();
        for (int i = 0; i < 4; i++) s.vertex(static_cast<float>(i), 0);
        s.beginContour();
        for (int i = 0; i < 3; i++) s.vertex(static_cast<float>(i), 1);
        // Ends the second contour as open. The `endContour` that follows must then leave it alone,
        // neither closing it nor adding a range.
        if (!c.second_closed) s.end_contour(false);
        s.endContour();
        s.endShape(c.close);
        ASSERT_EQ(s.contours.size(), 2u);
        EXPECT_EQ(s.contours[0].start, 0);
        EXPECT_EQ(s.contours[0].count, 4);
        // The ranges index one shared vertex list: four vertices from 0, then three from 4.
        EXPECT_EQ(s.contours[1].start, 4);
        EXPECT_EQ(s.contours[1].count, 3);
        // A leading `beginContour` makes the first outline a contour too, closed when the next one
        // begins. That is why it is closed in the third case although `endShape` gets false.
        // Otherwise the first outline follows the flag given to `endShape`.
        EXPECT_EQ(s.is_contour_closed(0), c.leading_contour ? true : c.close);
        EXPECT_EQ(s.is_contour_closed(1), c.second_closed);
        EXPECT_FALSE(s.is_contour_closed(2));
        const auto again = s.contours;
        // Ending the shape a second time must not record the last range again.
        s.endShape(c.close);
        EXPECT_EQ(s.contours.size(), again.size());
    }
    PShape plain;
    plain.beginShape(ostrel::POLYGON);
    plain.vertex(0, 0);
    plain.endShape(true);
    // With no contour calls the whole vertex list counts as outline 0, and any later index is
    // reported as open.
    EXPECT_TRUE(plain.is_contour_closed(0));
    EXPECT_FALSE(plain.is_contour_closed(1));
}

TEST_F(ShapeRecording, CurveSegmentsAppendTheirSamples) {
    PShape s;
    s.beginShape(ostrel::POLYGON);
    s.vertex(0, 0);
    s.bezierVertex(10, 0, 10, 10, 0, 10);
    // The curve adds 20 samples to the start point, which is not repeated: 1 + 20 = 21. The
    // quadratic adds another 20, giving 41.
    EXPECT_EQ(s.vertices.size(), 21u);
    EXPECT_EQ(positions(s).back(), glm::vec3(0, 10, 0));
    s.quadraticVertex(-5, 5, 0, 0);
    EXPECT_EQ(s.vertices.size(), 41u);
    EXPECT_EQ(s.current_point, glm::vec3(0, 0, 0));
    s.beginShape(ostrel::POLYGON);
    for (int i = 0; i < 3; i++) s.curveVertex(static_cast<float>(i), 0);
    // A curve segment needs four control points, so the first three add nothing. The fourth adds
    // 20 samples between the second and third points, which is why the last sample is at x = 2.
    EXPECT_TRUE(s.vertices.empty());
    s.curveVertex(3, 0);
    EXPECT_EQ(s.vertices.size(), 20u);
    EXPECT_NEAR(positions(s).back().x, 2.0f, 1e-6);
    s.endShape(false);
    s.curveVertex(4, 0);  // control points survive endShape
    EXPECT_EQ(s.vertices.size(), 40u);
}

TEST_F(ShapeRecording, PrimitivesWithMissingAndOddParameters) {
    struct Case {
        int primitive;
        std::vector<float> params;
        int kind;
        bool closed;
        bool fill;
        std::vector<glm::vec3> first;  // leading vertices
        size_t count;
    };
    const float pi = 3.14159f;
    // Missing parameters read as zero. RECT with {10, 20, 30} has width 30 and height 0, so its
    // right side is at 10 + 30 = 40 and its corners coincide in pairs. The half-circle arcs have
    // 37 points, 36 steps plus the starting one; with no mode given the centre comes first and
    // makes it 38.
    const std::vector<Case> cases = {
        {ostrel::POINT, {1, 2}, ostrel::POINTS, false, false, {{1, 2, 0}}, 1},
        {ostrel::LINE, {1, 2, 3, 4}, ostrel::LINES, false, false, {{1, 2, 0}, {3, 4, 0}}, 2},
        {ostrel::LINE, {1, 2, 3, 4, 5, 6}, ostrel::LINES, false, false, {{1, 2, 3}, {4, 5, 6}}, 2},
        {ostrel::TRIANGLE, {0, 0, 1}, ostrel::POLYGON, true, true, {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, 3},
        {ostrel::RECT,
         {10, 20, 30},
         ostrel::POLYGON,
         true,
         true,
         {{10, 20, 0}, {40, 20, 0}, {40, 20, 0}, {10, 20, 0}},
         4},
        {ostrel::ELLIPSE, {0, 0, 20, 10}, ostrel::POLYGON, true, true, {{10, 0, 0}}, 36},
        {ostrel::ARC, {0, 0, 100, 100, 0, pi, ostrel::CHORD}, ostrel::POLYGON, true, true, {{50, 0, 0}}, 37},
        {ostrel::ARC, {0, 0, 100, 100, 0, pi, 25}, ostrel::POLYGON, false, false, {{50, 0, 0}}, 37},
        {ostrel::ARC, {0, 0, 100, 100, 0, pi}, ostrel::POLYGON, true, true, {{0, 0, 0}, {50, 0, 0}}, 38},
        // Modes no int can hold are open arcs, not undefined conversions.
        {ostrel::ARC, {0, 0, 100, 100, 0, pi, std::nanf("")}, ostrel::POLYGON, false, false, {{50, 0, 0}}, 37},
        {ostrel::ARC, {0, 0, 100, 100, 0, pi, 1e30f}, ostrel::POLYGON, false, false, {{50, 0, 0}}, 37},
    };
    for (const Case& c : cases) {
        PShape s;
        s.set_primitive(c.primitive, c.params);
        SCOPED_TRACE(testing::Message() << "primitive " << c.primitive << " with " << c.params.size());
        EXPECT_EQ(s.family, ostrel::PRIMITIVE);
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.closed, c.closed);
        EXPECT_EQ(s.fill_enabled, c.fill);
        EXPECT_TRUE(s.stroke_enabled);
        ASSERT_EQ(s.vertices.size(), c.count);
        for (size_t i = 0; i < c.first.size(); i++) {
            EXPECT_NEAR(glm::distance(glm::vec3(s.vertices[i].position), c.first[i]), 0.0f, 1e-4);
        }
    }
    // Leaving parameters out is allowed when building a primitive. Asking `getParam` for an index
    // that was not given does warn.
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ShapeRecording, UnsupportedPrimitiveAndReplacedOutlines) {
    PShape s;
    s.beginShape(ostrel::POLYGON);
    s.vertex(0, 0);
    s.beginContour();
    s.vertex(1, 1);
    s.endShape(true);
    s.set_primitive(ostrel::RECT, {0, 0, 10, 10});
    EXPECT_TRUE(s.contours.empty());  // the old ranges would split the rectangle
    EXPECT_TRUE(s.contour_starts.empty());
    // An unsupported kind still stores its parameters and clears the old rectangle, leaving an
    // empty GEOMETRY shape.
    s.set_primitive(260, {7, 8});
    EXPECT_TRUE(warned("PShape::set_primitive() unsupported primitive kind"));
    EXPECT_EQ(s.family, ostrel::GEOMETRY);
    EXPECT_TRUE(s.vertices.empty());
    EXPECT_EQ(s.getParam(0), 7.0f);
    EXPECT_EQ(s.getParam(2), 0.0f);
    EXPECT_TRUE(warned("PShape::getParam() index out of range"));
}

TEST_F(ShapeRecording, GroupsRefuseBeginShape) {
    PShape group(ostrel::GROUP);
    // Added first so that the refusal can be seen: `beginShape` on an ordinary shape empties the
    // vertex list, while here the vertex has to remain.
    group.vertex(1, 1);
    group.beginShape(ostrel::POLYGON);
    EXPECT_TRUE(warned("PShape::beginShape() called on a GROUP shape; ignoring"));
    EXPECT_EQ(group.vertices.size(), 1u);
    EXPECT_EQ(group.family, ostrel::GROUP);
}

TEST_F(ShapeRecording, VertexEditsAndTheBufferFlag) {
    PShape s;
    // Set before the vertex, which takes the normal current at that moment. It is stored with w =
    // 0, as a direction.
    s.normal(0, 0, 1);
    s.vertex(1, 2, 3, 0.5f, 0.25f);
    EXPECT_EQ(s.vertices[0].normal, glm::vec4(0, 0, 1, 0));
    EXPECT_EQ(s.getTextureV(0), 0.25f);
    const ostrel::Vertex missing = s.getVertex(-1);
    EXPECT_TRUE(warned("PShape::getVertex() index out of range"));
    EXPECT_EQ(missing.position, glm::vec4(0, 0, 0, 1));
    EXPECT_EQ(s.getVertexZ(3), 0.0f);
    // The nines show whether the outputs are written: a bad index leaves them as they were.
    float x = 9, y = 9, z = 9;
    s.getNormal(4, x, y, z);
    EXPECT_EQ(x, 9.0f);

    // Normals and texture coordinates live in the retained buffer: changing them must rebuild it.
    s.buffer_dirty = false;
    s.bounds_dirty = false;
    s.setNormal(0, 1, 0, 0);
    EXPECT_TRUE(s.buffer_dirty);
    // A normal does not move the shape, so its bounds stay valid even though the buffer must be
    // rebuilt.
    EXPECT_FALSE(s.bounds_dirty);
    s.buffer_dirty = false;
    s.setTextureUV(0, 1, 1);
    EXPECT_TRUE(s.buffer_dirty);
    s.buffer_dirty = false;
    s.setTextureUV(5, 1, 1);
    // An edit with an index past the end changes nothing, so it must not cause a rebuild either.
    EXPECT_FALSE(s.buffer_dirty);
    s.setVertex(0, 7, 8);
    // Leaving out z sets it to 0; the earlier depth of 3 is not kept.
    EXPECT_EQ(s.vertices[0].position, glm::vec4(7, 8, 0, 1));
    EXPECT_TRUE(s.bounds_dirty);
}

TEST_F(ShapeRecording, SetGeometryReplacesTheOutline) {
    PShape s;
    s.beginShape(ostrel::POLYGON);
    s.vertex(0, 0);
    s.beginContour();
    s.vertex(1, 1);
    s.endShape(true);
    s.stroke(0);
    s.set_geometry(ostrel::TRIANGLES, std::vector<ostrel::Vertex>(3));
    EXPECT_EQ(s.family, ostrel::GEOMETRY);
    EXPECT_TRUE(s.contours.empty() && s.contour_starts.empty());
    EXPECT_FALSE(s.closed || s.stroke_enabled);
    // The argument is the list being replaced. The three vertices have to survive, so the old
    // contents must not be emptied before the new ones have been taken.
    s.set_geometry(ostrel::TRIANGLE_STRIP, s.vertices);  // its own list
    EXPECT_EQ(s.vertices.size(), 3u);
}

}  // namespace
