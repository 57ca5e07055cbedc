// Line-program, geometry-program and native line strokes, and the edge list they share.
#include <cmath>
#include <utility>

#include "tests/framework/graphics/core4/processor_fixture.h"

namespace {

using namespace ostrel;
using core4::make_row;
using core4::make_shape;
using kelvane_test::in_a_fresh_process;

using Lines = core4::ProcessorTest;

// An open polyline of three points, weight 2, turning by `degrees` at the middle point.
UShape turning_polyline(float degrees, int join) {
    // Both segments are 10 long and the first runs along +x, so the sign of the angle picks the
    // side of the turn: 90 puts the third point at about (10, 10), -90 at about (10, -10), and 0
    // carries straight on to (20, 0).
    const float a = glm::radians(degrees);
    UShape shape = make_shape(POLYGON, {{0, 0, 0}, {10, 0, 0}, {10 + 10 * std::cos(a), 10 * std::sin(a), 0}});
    shape.stroke.stroke_weight = 2.0f;
    shape.stroke.stroke_join = join;
    return shape;
}

// Takes the shape by value, so callers can pass a temporary while the converter works on a named
// copy. at(0) throws if the conversion emits no shape, so even a count of 0 needs an output shape
// with an empty vertex list.
size_t line_program_size(UShape shape) {
    std::vector<UShape> out;
    ShapeProcessor::convert_stroke_shape_for_line_shader(out, shape);
    return out.at(0).vertices.size();
}

TEST(LineProgram, JoinsAddTheirGeometry) {
    struct Case {
        float degrees;
        int join;
        size_t vertices;
    };
    // The two segments take 6 vertices each, so 12 is the size without a join. On top of that a
    // bevel adds 6, a miter 12 and a round join 48, whichever way the line turns. At 170 degrees a
    // miter would reach 1 / cos(85°), about 11.5 half widths, and the join has the six vertices of
    // a bevel instead. Going straight on, a round join adds nothing but a miter still adds its 12.
    // The unknown join 1234 gets the bevel's count.
    const Case cases[] = {
        {90, NONE, 12},   {90, BEVEL_FAST, 18}, {90, BEVEL, 18}, {90, MITER, 24}, {90, MITER_FAST, 24}, {90, ROUND, 60},
        {170, MITER, 18}, {0, MITER, 24},       {0, ROUND, 12},  {90, 1234, 18},  {-90, ROUND, 60},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(line_program_size(turning_polyline(c.degrees, c.join)), c.vertices)
            << c.degrees << " degrees, join " << c.join;
    }
}

TEST(LineProgram, ASegmentIsAQuadAcrossItsDirection) {
    UShape shape = make_shape(LINE_STRIP, {{1, 2, 3}, {4, 6, 3}});
    shape.vertices[1].position.w = 2.0f;  // the full position is copied
    shape.stroke.stroke_weight = 3.0f;
    std::vector<UShape> out;
    ShapeProcessor::convert_stroke_shape_for_line_shader(out, shape);
    const std::vector<Vertex>& v = out.at(0).vertices;
    ASSERT_EQ(v.size(), 6u);
    // Which end each corner belongs to: make_shape gives vertex i the red value i, so the colour
    // tells the ends apart. The two triangles share the diagonal from the far end's positive side
    // to the near end's negative side.
    const int on[6] = {0, 1, 0, 0, 1, 1};
    const float side[6] = {1.5f, 1.5f, -1.5f, -1.5f, 1.5f, -1.5f};
    for (size_t i = 0; i < 6; i++) {
        EXPECT_EQ(v[i].position, on[i] == 0 ? glm::vec4(1, 2, 3, 1) : glm::vec4(4, 6, 3, 2)) << i;
        // The normal carries the unnormalised direction, (4, 6, 3) - (1, 2, 3) = (3, 4, 0), and in
        // w the signed half width, 3 / 2 = 1.5. Positions stay on the centre line; the sideways
        // offset is left to these values.
        EXPECT_EQ(v[i].normal, glm::vec4(3, 4, 0, side[i])) << i;
        EXPECT_EQ(v[i].color.r, static_cast<float>(on[i])) << i;
        EXPECT_EQ(v[i].tex_coord, Vertex::DEFAULT_TEX_COORD);
    }
    EXPECT_EQ(out[0].mode, LINE_STRIP);
}

TEST(LineProgram, MiterReachesHalfTheWidthOverTheHalfTurnCosine) {
    UShape shape = turning_polyline(90, MITER);
    std::vector<UShape> out;
    ShapeProcessor::convert_stroke_shape_for_line_shader(out, shape);
    const std::vector<Vertex>& v = out.at(0).vertices;
    // The join follows the first segment: centre, (d1, +h), (m, +L).
    ASSERT_EQ(v.size(), 24u);
    // Indices 0 to 5 are the first segment, so the join starts at 6. Its centre has a zero normal,
    // which means no offset from the middle point.
    EXPECT_EQ(v[6].normal, glm::vec4(0, 0, 0, 0));
    EXPECT_EQ(v[6].position, glm::vec4(10, 0, 0, 1));
    // Weight 2 gives a half width of 1 and half of the 90 degree turn is 45, so the reach is 1 /
    // cos(45°) = sqrt(2). The direction is the unit vector halfway between (1, 0) and (0, 1).
    EXPECT_NEAR(v[8].normal.w, std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(v[8].normal.x, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(v[8].normal.y, std::sqrt(0.5f), 1e-5f);
}

TEST(LineProgram, ClosedPolylinesStartWithTheClosingSegmentAndJoinEveryVertex) {
    UShape triangle = make_shape(POLYGON, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, true);
    std::vector<UShape> out;
    ShapeProcessor::convert_stroke_shape_for_line_shader(out, triangle);
    const std::vector<Vertex>& v = out.at(0).vertices;
    // Three segments and three joins of 6 vertices each: 18 + 18 = 36. An open polyline of the
    // same points would have two segments and one join.
    ASSERT_EQ(v.size(), 36u);
    // The closing segment runs from the last point to the first, (0, 0) - (10, 10) = (-10, -10),
    // and comes ahead of the others in the output.
    EXPECT_EQ(v[0].position, glm::vec4(10, 10, 0, 1));
    EXPECT_EQ(glm::vec3(v[0].normal), glm::vec3(-10, -10, 0));

    // With two points the closing segment would retrace the first one, so a single segment comes
    // out, with no join.
    EXPECT_EQ(line_program_size(make_shape(POLYGON, {{0, 0, 0}, {10, 0, 0}}, true)), 6u);
}

TEST(LineProgram, VertexCountsFollowTheEdgeList) {
    struct Case {
        int kind;
        size_t n;
        bool closed;
        size_t count;
    };
    // Each edge costs 6 vertices and an incomplete primitive at the end is dropped. Seven
    // TRIANGLES vertices make two triangles, 2 * 3 * 6 = 36; five strip vertices make three, 3 * 3
    // * 6 = 54; nine QUADS vertices make two quads, 2 * 4 * 6 = 48. Shared edges are counted once
    // per primitive.
    const Case cases[] = {
        {TRIANGLES, 7, false, 36},    {TRIANGLE_STRIP, 5, false, 54}, {TRIANGLE_FAN, 2, false, 0},
        {TRIANGLE_FAN, 4, false, 36}, {QUADS, 9, false, 48},          {QUAD_STRIP, 3, false, 0},
        {QUAD_STRIP, 7, false, 48},   {LINES, 5, false, 12},          {POLYGON, 1, true, 0},
        {POLYGON, 2, true, 6},        {POLYGON, 4, true, 24},         {LINE_STRIP, 4, false, 18},
    };
    for (const Case& c : cases) {
        UShape shape = make_row(c.kind, c.n, c.closed);
        EXPECT_EQ(ShapeProcessor::calculate_line_shader_vertex_count(shape), c.count) << c.kind << " " << c.n;
        // Without joins the count is exact.
        shape.stroke.stroke_join = NONE;
        // The shape is moved away here, so this has to stay the last use of it in the loop.
        EXPECT_EQ(line_program_size(std::move(shape)), c.count) << c.kind << " " << c.n;
    }
}

TEST(LineProgram, BarycentricFormMarksTheSideInTheTextureCoordinate) {
    UShape shape = turning_polyline(90, BEVEL_FAST);
    std::vector<UShape> out;
    ShapeProcessor::convert_stroke_shape_for_barycentric_shader(out, shape);
    const UShape& converted = out.at(0);
    EXPECT_EQ(converted.builtin_shader, BUILTIN_PROGRAM_LINE_BARYCENTRIC);
    ASSERT_EQ(converted.vertices.size(), 18u);
    for (const Vertex& v : converted.vertices) {
        // The texture coordinate repeats the sign of the half width in normal.w, with 0 for a
        // join's centre.
        const float expected = v.normal.w > 0 ? 1.0f : (v.normal.w < 0 ? -1.0f : 0.0f);
        EXPECT_EQ(v.tex_coord, glm::vec3(expected, 0, 0));
    }
    // Segment, then the bevel: centre, (d1, +h), (d2, +h), centre, (d2, -h), (d1, -h).
    const float bevel_sides[6] = {0, 1, 1, 0, -1, -1};
    for (size_t i = 0; i < 6; i++) EXPECT_EQ(converted.vertices[6 + i].tex_coord.x, bevel_sides[i]) << i;
}

// --- geometry-program lines ---

std::vector<std::pair<float, float>> pair_x(const std::vector<Vertex>& v) {
    std::vector<std::pair<float, float>> pairs;
    // Two vertices make one pair; an odd one left at the end is ignored. For make_row shapes x is
    // ten times the vertex index, so (20, 0) reads as the edge from vertex 2 to vertex 0.
    for (size_t i = 0; i + 1 < v.size(); i += 2) pairs.emplace_back(v[i].position.x, v[i + 1].position.x);
    return pairs;
}

TEST_F(Lines, GeometryProgramPairsFollowTheEdgeListOrThePolyline) {
    using P = std::vector<std::pair<float, float>>;
    struct Case {
        int kind;
        size_t n;
        bool closed;
        P pairs;
    };
    const Case cases[] = {
        {LINES, 5, false, {{0, 10}, {20, 30}}},
        {POLYGON, 4, true, {{0, 10}, {10, 20}, {20, 30}, {30, 0}}},
        {LINE_STRIP, 3, false, {{0, 10}, {10, 20}}},
        // Triangles are outlined edge by edge, not joined as one polyline through all their vertices.
        {TRIANGLES, 6, false, {{0, 10}, {10, 20}, {20, 0}, {30, 40}, {40, 50}, {50, 30}}},
        {QUADS, 4, false, {{0, 10}, {10, 20}, {20, 30}, {30, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        UShape shape = make_row(c.kind, c.n, c.closed);
        shape.stroke.stroke_weight = 6.0f;
        std::vector<UShape> out;
        processor.convert_stroke_shape_for_geometry_shader(out, shape);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(pair_x(out[0].vertices), c.pairs);
        // Weight 6 gives the half width 3 in w. Unlike the line program's vertices, these carry no
        // direction, and there are two per edge instead of six.
        for (const Vertex& v : out[0].vertices) EXPECT_EQ(v.normal, glm::vec4(0, 0, 0, 3));
        // The submitted kind stays in mode, while draw_mode says how the pairs are to be drawn.
        EXPECT_EQ(out[0].mode, c.kind);
        EXPECT_EQ(out[0].draw_mode, LINES);
        EXPECT_EQ(out[0].builtin_shader, BUILTIN_PROGRAM_LINE_GEOMETRY);
    }
    // One vertex makes no edge, and here no shape is emitted at all.
    UShape single = make_row(LINE_STRIP, 1);
    std::vector<UShape> out;
    processor.convert_stroke_shape_for_geometry_shader(out, single);
    EXPECT_TRUE(out.empty());
}

// --- native lines ---

TEST_F(Lines, NativeStrokesBecomeGlLines) {
    in_a_fresh_process([&] {
        struct Case {
            int kind;
            size_t n;
            bool closed;
            int out_kind;
            size_t out_n;
        };
        // Outlines keep their vertices, and a closed polygon becomes a loop, but LINE_STRIP stays
        // a strip even when closed. Filled kinds are expanded into edges of two vertices: 8 QUADS
        // vertices give 2 * 4 * 2 = 16, and a fan of 4 gives 2 * 3 * 2 = 12. LINES pass through as
        // they are, including an odd last vertex.
        const Case cases[] = {
            {POLYGON, 3, true, LINE_LOOP, 3}, {POLYGON, 3, false, LINE_STRIP, 3},
            {QUADS, 8, true, LINES, 16},      {LINE_STRIP, 4, true, LINE_STRIP, 4},
            {LINES, 3, false, LINES, 3},      {TRIANGLE_FAN, 4, false, LINES, 12},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.kind);
            UShape shape = make_row(c.kind, c.n, c.closed);
            shape.filled = true;
            std::vector<UShape> out;
            ShapeProcessor::process_stroke_shape_for_native(out, shape);
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0].mode, c.out_kind);
            EXPECT_EQ(out[0].vertices.size(), c.out_n);
            if (c.out_kind == LINES && c.kind != LINES) {
                EXPECT_FALSE(out[0].closed);
                EXPECT_FALSE(out[0].filled);
            }
        }
        UShape points = make_row(POINTS, 2);
        std::vector<UShape> out;
        // Points come out with their kind unchanged, and two calls share one warning.
        ShapeProcessor::process_stroke_shape_for_native(out, points);
        ShapeProcessor::process_stroke_shape_for_native(out, points);
        EXPECT_EQ(out.at(0).mode, POINTS);
        EXPECT_EQ(warned("POINTS should not to be handled here"), 1);
    });
}

TEST(LineEdges, FilledKindsBecomeTheirEdges) {
    using P = std::vector<std::pair<float, float>>;
    struct Case {
        int kind;
        size_t n;
        P pairs;
    };
    // Each primitive is walked round in turn, so an edge between neighbours appears twice, such as
    // 10-20 in the strip. A quad of a strip goes round as vertices 0, 1, 3, 2, because the second
    // pair runs in the same direction as the first.
    const Case cases[] = {
        {TRIANGLE_STRIP, 4, {{0, 10}, {10, 20}, {20, 0}, {10, 20}, {20, 30}, {30, 10}}},
        {TRIANGLE_FAN, 4, {{0, 10}, {10, 20}, {20, 0}, {0, 20}, {20, 30}, {30, 0}}},
        {QUAD_STRIP, 6, {{0, 10}, {10, 30}, {30, 20}, {20, 0}, {20, 30}, {30, 50}, {50, 40}, {40, 20}}},
        {TRIANGLES, 5, {{0, 10}, {10, 20}, {20, 0}}},
    };
    for (const Case& c : cases) {
        // Both flags start out true, so the check below shows that the conversion clears them.
        UShape shape = make_row(c.kind, c.n, true);
        shape.filled = true;
        convert_triangles_to_line_edges(shape);
        EXPECT_EQ(pair_x(shape.vertices), c.pairs) << c.kind;
        EXPECT_EQ(shape.mode, LINES);
        EXPECT_FALSE(shape.closed || shape.filled);
    }
    // A polygon is not cut into pairs: it becomes a loop over the same three vertices.
    UShape polygon = make_row(POLYGON, 3, true);
    polygon.filled = true;
    convert_triangles_to_line_edges(polygon);
    EXPECT_EQ(polygon.mode, LINE_LOOP);
    EXPECT_FALSE(polygon.filled);
    EXPECT_EQ(polygon.vertices.size(), 3u);
}

}  // namespace
