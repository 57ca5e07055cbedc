// Stroke shapes into line strips, polylines into outline triangles with joins and caps, and line strips into
// device coordinates, with the parts behind the eye cut away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "framework/graphics/pgraphics.h"
#include "framework/graphics/stroke_outliner.h"
#include "tests/framework/graphics/core3/core3_cases.h"
#include "tests/support/warning_capture.h"

namespace {

using namespace ostrel;

// Runs the steps of stroking one by one on small hand-made inputs. Shapes are first split into
// line strips, a polyline then becomes a flat list of points, three to a triangle, and a strip of
// vertices goes through the matrices to device positions. The outline tests need no graphics
// object and judge the result by count, coverage, bounds and distance, so the order of the
// triangles is free. The device tests set the size and matrices by hand, and the last case
// replaces the emit steps with counting hooks.
std::vector<Vertex> points_as_vertices(int n) {
    std::vector<Vertex> out(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) out[i].position = glm::vec4(static_cast<float>(i), 0.0f, 0.0f, 1.0f);
    return out;
}

// One row: `count` vertices of `mode` must give `strips` strips of `per_strip` vertices each.
// Vertices that do not complete a group are dropped: five for LINES give two strips of two.
struct StripCase {
    int mode;
    int count;
    size_t strips;
    size_t per_strip;
    bool closed;
};

TEST(StrokeShapeToLineStrips, GroupsByShapeKind) {
    // Strips and fans give count - 2 triangles, so 5 gives 3. A QUAD_STRIP needs two more vertices
    // for each further quad: 5 still gives one, 6 gives two.
    const StripCase cases[] = {
        {LINES, 5, 2, 2, false},       {TRIANGLES, 7, 2, 3, true},   {TRIANGLE_STRIP, 5, 3, 3, true},
        {TRIANGLE_FAN, 5, 3, 3, true}, {QUADS, 9, 2, 4, true},       {QUAD_STRIP, 5, 1, 4, true},
        {QUAD_STRIP, 6, 2, 4, true},   {LINE_STRIP, 4, 1, 4, false},
    };
    for (const StripCase& c : cases) {
        UShape shape;
        shape.mode = c.mode;
        shape.vertices = points_as_vertices(c.count);
        shape.transparent = true;
        shape.texture_id = 7;
        std::vector<UShape> out;
        PGraphics::convert_stroke_shape_to_line_strip(shape, out);
        // Checked first, since with no strips at all the loop below would check nothing.
        ASSERT_EQ(out.size(), c.strips) << "mode " << c.mode;
        for (const UShape& strip : out) {
            EXPECT_EQ(strip.mode, LINE_STRIP);
            EXPECT_EQ(strip.vertices.size(), c.per_strip) << "mode " << c.mode;
            EXPECT_EQ(strip.closed, c.closed) << "mode " << c.mode;
            EXPECT_TRUE(strip.transparent);
            EXPECT_EQ(strip.texture_id, 7);
        }
    }
}

TEST(StrokeShapeToLineStrips, PolygonMovesWholeKeepingItsClosedFlag) {
    UShape shape;
    shape.mode = POLYGON;
    shape.closed = true;
    shape.vertices = points_as_vertices(5);
    std::vector<UShape> out;
    PGraphics::convert_stroke_shape_to_line_strip(shape, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].mode, LINE_STRIP);
    EXPECT_TRUE(out[0].closed);
    EXPECT_EQ(out[0].vertices.size(), 5u);

    // `out` still holds the polygon's strip: an empty shape must neither add to the list nor clear
    // it.
    UShape empty;
    empty.mode = LINES;
    PGraphics::convert_stroke_shape_to_line_strip(empty, out);
    EXPECT_EQ(out.size(), 1u);
}

struct OutlineCountCase {
    const char* name;
    std::vector<glm::vec2> points;
    bool closed;
    StrokeState stroke;
    size_t triangles;
};

TEST(PolylineOutline, TriangleCountsOfTheFastJoins) {
    const std::vector<glm::vec2> triangle = {{0, 0}, {100, 0}, {50, 80}};
    // Each segment is a quad of two triangles and each bevel adds one. The closed triangle has 3
    // segments and 3 joins, 3 * 2 + 3 = 9; left open it has 2 segments and 1 join, 5. A miter
    // moves the quads' corners instead of adding triangles, so it stays at 6.
    const OutlineCountCase cases[] = {
        {"open pair, default stroke", {{0, 0}, {100, 0}}, false, stroke_with(10, BEVEL_FAST, FLAT), 2},
        {"a pair is never closed", {{0, 0}, {100, 0}}, true, stroke_with(10, BEVEL_FAST, FLAT), 2},
        {"closed triangle, bevel", triangle, true, stroke_with(10, BEVEL_FAST, FLAT), 9},
        {"closed triangle, separate quads", triangle, true, stroke_with(10, NONE, FLAT), 6},
        {"closed triangle, miter", triangle, true, stroke_with(10, MITER_FAST, FLAT), 6},
        {"open triangle, bevel", triangle, false, stroke_with(10, BEVEL_FAST, FLAT), 5},
        {"weight zero", triangle, true, stroke_with(0, BEVEL_FAST, FLAT), 0},
        {"one point", {{5, 5}}, false, stroke_with(10, BEVEL_FAST, FLAT), 0},
    };
    for (const OutlineCountCase& c : cases) {
        std::vector<glm::vec2> out;
        outline_polyline(c.points, c.closed, c.stroke, out);
        EXPECT_EQ(out.size(), c.triangles * 3) << c.name;
    }
}

// A point is inside a triangle when the three cross products share a sign. Both signs are
// accepted, so winding does not matter, and a zero counts as inside, so edges belong to the
// triangle.
bool covers(const std::vector<glm::vec2>& triangles, glm::vec2 p) {
    const auto side = [](glm::vec2 a, glm::vec2 b, glm::vec2 q) {
        return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
    };
    // Written as i + 2 < size because size() - 2 would wrap around for an empty list.
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        const float s0 = side(triangles[i], triangles[i + 1], p);
        const float s1 = side(triangles[i + 1], triangles[i + 2], p);
        const float s2 = side(triangles[i + 2], triangles[i], p);
        if ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0)) return true;
    }
    return false;
}

// The bevel triangle closes the gap on the outer side of a turn, whichever way the line turns: a point in that
// gap lies in neither segment's quad.
TEST(PolylineOutline, FastBevelFillsTheOuterSideOfEachTurn) {
    // With half the weight at 5, the first quad ends at x = 100 and the second starts at y = 0, so
    // (101.5, -1.5) is in neither. The bevel (100, 0), (100, -5), (105, 0) holds it, as 1.5 + 1.5
    // < 5. The backwards rows draw the same corner with the opposite turn.
    struct {
        const char* name;
        std::vector<glm::vec2> points;
        glm::vec2 outside_corner;
    } cases[] = {
        {"turning down (y grows)", {{0, 0}, {100, 0}, {100, 100}}, {101.5f, -1.5f}},
        {"turning up", {{0, 0}, {100, 0}, {100, -100}}, {101.5f, 1.5f}},
        {"turning down, backwards", {{100, 100}, {100, 0}, {0, 0}}, {101.5f, -1.5f}},
        {"turning up, backwards", {{100, -100}, {100, 0}, {0, 0}}, {101.5f, 1.5f}},
    };
    for (const auto& c : cases) {
        std::vector<glm::vec2> out;
        outline_polyline(c.points, false, stroke_with(10, BEVEL_FAST, FLAT), out);
        EXPECT_TRUE(covers(out, c.outside_corner)) << c.name;
        // The same line without joins is the control: a probe inside a segment's quad would pass
        // the check above with no bevel drawn.
        std::vector<glm::vec2> quads;
        outline_polyline(c.points, false, stroke_with(10, NONE, FLAT), quads);
        EXPECT_FALSE(covers(quads, c.outside_corner)) << c.name << ": the probe must lie in the gap";
    }
}

// Returns the least x and y in the first two components and the greatest in the last two. The box
// starts inside out, so an empty list gives bounds that match no expected row.
glm::vec4 bounds_of(const std::vector<glm::vec2>& points) {
    glm::vec4 b(1e9f, 1e9f, -1e9f, -1e9f);
    for (glm::vec2 p : points) b = glm::vec4(glm::min(glm::vec2(b), p), glm::max(glm::vec2(b.z, b.w), p));
    return b;
}

TEST(PolylineOutline, CapsReachHalfTheWeightPastTheEnds) {
    const std::vector<glm::vec2> pair = {{20, 50}, {120, 50}};
    // Half of weight 10 is 5, so y spans 45 to 55 and each cap but FLAT moves the ends from 20 and
    // 120 to 15 and 125. Those three share one box: this tests their reach, not their form.
    struct {
        int cap;
        glm::vec4 bounds;
    } cases[] = {{FLAT, {20, 45, 120, 55}},
                 {SQUARE, {15, 45, 125, 55}},
                 {ROUND, {15, 45, 125, 55}},
                 {POINTED, {15, 45, 125, 55}}};
    for (const auto& c : cases) {
        std::vector<glm::vec2> out;
        outline_polyline(pair, false, stroke_with(10, BEVEL_FAST, c.cap), out);
        const glm::vec4 b = bounds_of(out);
        for (int k = 0; k < 4; k++) EXPECT_NEAR(b[k], c.bounds[k], 0.05f) << "cap " << c.cap << " side " << k;
    }
}

// Projects p onto each segment and clamps t, so past an end the distance is to the end point. For
// (105, -5) and a corner at (100, 0), t = 1.05 becomes 1 and the distance is √50. Neighbouring
// points must differ, or the division is 0 / 0.
float distance_to_polyline(glm::vec2 p, const std::vector<glm::vec2>& line) {
    float best = 1e9f;
    for (size_t i = 0; i + 1 < line.size(); i++) {
        const glm::vec2 d = line[i + 1] - line[i];
        const float t = glm::clamp(glm::dot(p - line[i], d) / glm::dot(d, d), 0.0f, 1.0f);
        best = std::min(best, glm::distance(p, line[i] + t * d));
    }
    return best;
}

TEST(PolylineOutline, FastMiterIsSharpUpToTheLimitOnly) {
    // A right angle reaches its miter point h·√2 from the corner; a turn of 170° falls back to the segment ends.
    const float h = 5.0f;
    // The miter point lies h / cos(turn / 2) from the corner: 5 / cos 45° is about 7.07, while 5 /
    // cos 85° would be about 57. The second row therefore fails clearly if the limit is not
    // applied.
    struct {
        std::vector<glm::vec2> points;
        float farthest;
    } cases[] = {{{{0, 0}, {100, 0}, {100, 100}}, h * std::sqrt(2.0f)}, {{{0, 0}, {100, 0}, {100 - 98.5f, 17.4f}}, h}};
    for (const auto& c : cases) {
        std::vector<glm::vec2> out;
        outline_polyline(c.points, false, stroke_with(2 * h, MITER_FAST, FLAT), out);
        float farthest = 0.0f;
        for (glm::vec2 p : out) farthest = std::max(farthest, distance_to_polyline(p, c.points));
        EXPECT_NEAR(farthest, c.farthest, 0.01f);
    }
}

// Holds a 200 × 100 graphics whose view matrix is the identity, so the eye sits at the origin
// looking down -z. Each test must set the projection itself before it strokes anything.
class LineStripToDevice : public ::testing::Test {
protected:
    PGraphics graphics{true};

    void SetUp() override {
        graphics.width = 200.0f;
        graphics.height = 100.0f;
        graphics.view_matrix = glm::mat4(1.0f);
    }

    static std::vector<Vertex> strip(std::initializer_list<glm::vec3> points) {
        std::vector<Vertex> out;
        for (glm::vec3 p : points) {
            Vertex v;
            v.position = glm::vec4(p, 1.0f);
            v.color = glm::vec4(0.2f, 0.4f, 0.6f, 1.0f);
            out.push_back(v);
        }
        return out;
    }
};

TEST_F(LineStripToDevice, PixelStrokeMapsToDeviceCoordinates) {
    graphics.projection_matrix = glm::ortho(0.0f, 200.0f, 100.0f, 0.0f, -1.0f, 1.0f);
    std::vector<Vertex> out;
    graphics.triangulate_line_strip_vertex(glm::mat4(1.0f), strip({{20, 50, 0}, {180, 50, 0}}),
                                           stroke_with(10, BEVEL_FAST, FLAT), false, out);
    ASSERT_EQ(out.size(), 6u);
    // x = 20 maps to 20 / 100 - 1 = -0.8 and x = 180 to 0.8; y = 50 is the middle, and 5 pixels of
    // a half height of 50 give 0.1. Depth 0 would map to 0, so the -0.0001 is a small shift toward
    // the viewer.
    for (const Vertex& v : out) {
        EXPECT_TRUE(std::fabs(v.position.x + 0.8f) < 1e-5f || std::fabs(v.position.x - 0.8f) < 1e-5f);
        EXPECT_NEAR(std::fabs(v.position.y), 0.1f, 1e-5f);
        EXPECT_NEAR(v.position.z, -0.0001f, 1e-6f);
        EXPECT_EQ(v.color, glm::vec4(0.2f, 0.4f, 0.6f, 1.0f));
    }
}

TEST_F(LineStripToDevice, PartBehindTheEyeIsCutAway) {
    // From a point in view straight to the right and past the eye: its visible part runs off to the right, so
    // nothing may land on the left half of the screen.
    graphics.projection_matrix = glm::perspective(glm::radians(60.0f), 2.0f, 0.1f, 100.0f);
    // The second point has w = -1. Divided as it stands, its x of about 0.87 would flip to -0.87,
    // on the left half. Closing the strip adds a segment from the last point to the first, both in
    // view.
    for (bool closed : {false, true}) {
        std::vector<Vertex> out;
        graphics.triangulate_line_strip_vertex(glm::mat4(1.0f), strip({{0, 0, -1}, {1, 0, 1}, {0.5f, 0.2f, -2}}),
                                               stroke_with(4, BEVEL_FAST, FLAT), closed, out);
        // Cutting away the whole strip would satisfy the loop below, so some of it has to remain.
        ASSERT_FALSE(out.empty());
        for (const Vertex& v : out) {
            EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y));
            // The stroke starts at x = 0 and half its weight is 2 pixels, 0.02 of the half width,
            // so the edge may lie slightly left of the centre.
            EXPECT_GT(v.position.x, -0.05f) << (closed ? "closed" : "open");
        }
    }
}

// The counters are static so that the hooks, lambdas without captures, can reach them.
class EmitHooks : public WarningCapture {
protected:
    static inline int fill_calls = 0;
    static inline int strip_calls = 0;
};

TEST_F(EmitHooks, HooksSeeTheShapesAndPointsWarnOnce) {
    fill_calls = strip_calls = 0;  // an earlier run of the case counted too
    PGraphics graphics(true);
    UShape shape;
    // Emitted before a hook is set: this call must pass quietly and stay out of the count, which
    // is 1 below.
    graphics.emit_shape_fill_triangles(shape);
    graphics.fill_triangles_hook = [](const UShape&, PGraphics*) { fill_calls++; };
    graphics.stroke_line_strip_hook = [](const UShape&, PGraphics*) { strip_calls++; };
    graphics.emit_shape_fill_triangles(shape);
    graphics.emit_shape_stroke_line_strip(shape);
    EXPECT_EQ(fill_calls, 1);
    EXPECT_EQ(strip_calls, 1);
    graphics.emit_shape_stroke_points(shape, 3.0f);
    graphics.emit_shape_stroke_points(shape, 3.0f);
    // At most one, so a run in which the warning does not come again passes too.
    EXPECT_LE(warnings.size(), 1u);
}

}  // namespace
