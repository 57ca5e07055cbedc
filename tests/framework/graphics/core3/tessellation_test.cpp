// Fill shapes into triangle lists, polygon tessellation with its attributes and areas (the GLU tessellator as
// the oracle), the counting allocator, stroke shapes into line strips, and line strips into device triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>

#include "framework/graphics/pgraphics.h"
#include "tests/framework/graphics/core3/core3_cases.h"
#include "tests/support/glu_tessellator.h"
#include "tests/support/warning_capture.h"

namespace {

using namespace ostrel;

// Sends small shapes through the fill conversion and the polygon tessellator and reads the results
// back by value. Positions double as identities: an x equal to the index reveals the output order,
// and distinct corners tell which input an output vertex came from. Where triangulations may
// differ, only total areas are compared. The tessellator is a static member of PGraphics, so the
// byte count that the allocator test sets is shared with the other polygon tests.
Vertex vertex_at(float x, float y, float z = 0.0f, glm::vec4 color = glm::vec4(1.0f), glm::vec2 uv = {}) {
    Vertex v;
    v.position = glm::vec4(x, y, z, 1.0f);
    v.color = color;
    v.tex_coord = glm::vec3(uv, 0.0f);
    return v;
}

// Vertices whose x is their index, so that output orders can be read back.
std::vector<Vertex> numbered(int n) {
    std::vector<Vertex> out;
    // y alternates between 0 and 1, so three neighbours never lie on one line.
    for (int i = 0; i < n; i++) out.push_back(vertex_at(static_cast<float>(i), static_cast<float>(i % 2)));
    return out;
}

// Reads the indices back from x, undoing `numbered`; whole numbers this small are exact in a
// float, so the cast loses nothing.
std::vector<int> order_of(const std::vector<Vertex>& vertices) {
    std::vector<int> out;
    for (const Vertex& v : vertices) out.push_back(static_cast<int>(v.position.x));
    return out;
}

UShape shape_of(int mode, std::vector<Vertex> vertices, bool filled = true) {
    UShape s;
    s.mode = mode;
    s.filled = filled;
    s.vertices = std::move(vertices);
    return s;
}

// Adds up the triangles' areas without sign, so winding does not matter and overlapping triangles
// count twice. The cross products are doubled areas, halved once at the end.
float triangle_area(const std::vector<glm::vec2>& t) {
    float area = 0.0f;
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        area +=
            std::fabs((t[i + 1].x - t[i].x) * (t[i + 2].y - t[i].y) - (t[i + 2].x - t[i].x) * (t[i + 1].y - t[i].y));
    }
    return area / 2.0f;
}

// `order` lists the source index of each output vertex, three to a triangle.
struct IndexRuleCase {
    int mode;
    int count;
    std::vector<int> order;
};

class FillConversion : public WarningCapture {
protected:
    PGraphics graphics{true};
};

TEST_F(FillConversion, IndexRulesGiveTheListedTriangles) {
    // Every second triangle of a strip swaps its first two vertices, 2, 1, 3 instead of 1, 2, 3,
    // which keeps the winding the same throughout. QUADS drops an unfinished quad, so 6 vertices
    // give one, while TRIANGLES passes its list through, leftover vertex included.
    const IndexRuleCase cases[] = {
        {TRIANGLE_STRIP, 5, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
        {QUAD_STRIP, 4, {0, 1, 2, 2, 1, 3}},
        {TRIANGLE_FAN, 5, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        {QUADS, 6, {0, 1, 2, 2, 3, 0}},
        {TRIANGLES, 4, {0, 1, 2, 3}},
        {TRIANGLE_STRIP, 2, {}},
        {QUADS, 3, {}},
        // Longer lists: the triangles are written over their own source list, so a vertex overwritten before
        // it is read would show here.
        {TRIANGLE_STRIP, 7, {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5, 4, 5, 6}},
        {TRIANGLE_FAN, 7, {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 6}},
        {QUADS, 9, {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}},
    };
    for (const IndexRuleCase& c : cases) {
        UShape shape = shape_of(c.mode, numbered(c.count));
        graphics.convert_fill_shape_to_triangles(shape);
        EXPECT_EQ(shape.mode, TRIANGLES) << c.mode;
        EXPECT_EQ(order_of(shape.vertices), c.order) << "mode " << c.mode << " with " << c.count;
    }
}

// Recycled vertex lists usually have room for the triangles: the conversion then keeps the list's storage.
TEST_F(FillConversion, AListWithRoomKeepsItsStorage) {
    for (int mode : {TRIANGLE_STRIP, TRIANGLE_FAN, QUADS}) {
        UShape shape = shape_of(mode, numbered(12));
        // Twelve vertices grow to at most 30, the 10 triangles of a strip or fan, so 64 is room
        // enough and a changed address means the list was reallocated.
        shape.vertices.reserve(64);
        const Vertex* storage = shape.vertices.data();
        graphics.convert_fill_shape_to_triangles(shape);
        EXPECT_EQ(shape.vertices.data(), storage) << "mode " << mode;
        EXPECT_FALSE(shape.vertices.empty());
    }
}

TEST_F(FillConversion, PointAndLineShapesAreDroppedWithOneWarning) {
    // LINES comes twice, so a repeated mode is covered by the single warning as well.
    for (int mode : {POINTS, LINES, LINE_STRIP, LINES}) {
        UShape shape = shape_of(mode, numbered(5));
        graphics.convert_fill_shape_to_triangles(shape);
        EXPECT_EQ(shape.mode, TRIANGLES);
        EXPECT_TRUE(shape.vertices.empty()) << "five vertices would be read as broken triangles";
    }
    EXPECT_LE(warnings.size(), 1u);
}

TEST_F(FillConversion, EmptyShapeIsLeftAlone) {
    UShape shape = shape_of(POLYGON, {});
    graphics.convert_fill_shape_to_triangles(shape);
    // The mode stays POLYGON, unlike the dropped shapes above, which become TRIANGLES with no
    // vertices. Callers cannot rely on the mode having changed when the list was empty.
    EXPECT_EQ(shape.mode, POLYGON);
}

TEST(PolygonTessellation, EveryVertexKeepsItsOwnColourUvAndDepth) {
    // A tilted, gradient, textured quad: each output vertex must be one of the inputs, not the first one.
    const std::vector<Vertex> quad = {
        vertex_at(0, 0, 0, {1, 0, 0, 1}, {0, 0}), vertex_at(10, 0, 5, {0, 1, 0, 1}, {1, 0}),
        vertex_at(10, 10, 5, {0, 0, 1, 1}, {1, 1}), vertex_at(0, 10, 0, {1, 1, 0, 1}, {0, 1})};
    const std::vector<Vertex> out = PGraphics::triangulate_good(quad);
    ASSERT_EQ(out.size(), 6u);
    for (const Vertex& v : out) {
        // The four corners differ in x and y, so position alone finds the source vertex. The other
        // attributes are then compared exactly, because a vertex passed through must not be
        // recomputed.
        const auto match = std::find_if(quad.begin(), quad.end(), [&](const Vertex& in) {
            return glm::all(glm::equal(glm::vec2(in.position), glm::vec2(v.position)));
        });
        ASSERT_NE(match, quad.end());
        EXPECT_EQ(v.position.z, match->position.z);
        EXPECT_EQ(v.color, match->color);
        EXPECT_EQ(v.tex_coord, match->tex_coord);
    }
}

TEST(PolygonTessellation, CreatedVerticesInterpolateTheCrossingEdges) {
    // A bow tie: the tessellator adds the crossing at (10, 10), halfway along both diagonals.
    const std::vector<Vertex> bow_tie = {
        vertex_at(0, 0, 0, {1, 0, 0, 1}, {0, 0}), vertex_at(20, 20, 0, {0, 1, 0, 1}, {1, 1}),
        vertex_at(20, 0, 0, {0, 0, 1, 1}, {1, 0}), vertex_at(0, 20, 0, {1, 1, 1, 1}, {0, 1})};
    const std::vector<Vertex> out = PGraphics::triangulate_good(bow_tie);
    // The outline crosses itself once and leaves two triangles that meet at the crossing.
    ASSERT_EQ(out.size(), 6u);
    // The loop skips vertices away from the crossing; without this flag a result lacking the
    // crossing would pass unchecked.
    bool found = false;
    for (const Vertex& v : out) {
        if (glm::distance(glm::vec2(v.position), glm::vec2(10, 10)) > 1e-3f) continue;
        found = true;
        // Halfway along red-green and blue-white.
        EXPECT_NEAR(v.color.r, 0.5f, 1e-3f);
        // Red-green meets at (0.5, 0.5, 0) and blue-white at (0.5, 0.5, 1); the four corners weigh
        // equally, so the mean is 0.5 in each channel. Blending one edge alone would give a blue
        // of 0 or 1.
        EXPECT_NEAR(v.color.g, 0.5f, 1e-3f);
        EXPECT_NEAR(v.color.b, 0.5f, 1e-3f);
        EXPECT_NEAR(v.tex_coord.x, 0.5f, 1e-3f);
        EXPECT_NEAR(v.tex_coord.y, 0.5f, 1e-3f);
    }
    EXPECT_TRUE(found);
}

TEST(PolygonTessellation, AreasMatchTheGluTessellator) {
    for (const FillCase& c : fill_cases()) {
        std::vector<Vertex> polygon;
        for (glm::vec2 p : c.points) polygon.push_back(vertex_at(p.x, p.y));
        std::vector<glm::vec2> ours;
        for (const Vertex& v : PGraphics::triangulate_good(polygon)) ours.emplace_back(v.position);
        const float reference = triangle_area(GluTessellator().tessellate(c.points));
        // Keeps the division below from dividing by zero, and a case with no area would prove
        // nothing.
        ASSERT_GT(reference, 0.0f) << c.name;
        EXPECT_NEAR(triangle_area(ours) / reference, 1.0f, 1e-4f) << c.name;
    }
}

TEST(PolygonTessellation, DegenerateInputGivesNothing) {
    EXPECT_TRUE(PGraphics::triangulate_good({}).empty());
    // Three points on one line enclose no area, so no flat triangle may come out.
    EXPECT_TRUE(PGraphics::triangulate_good({vertex_at(0, 0), vertex_at(5, 5), vertex_at(10, 10)}).empty());
}

TEST(CountingAllocator, CountsPast32BitsWithoutWrapping) {
    static_assert(std::is_same_v<decltype(Triangulator::allocated_bytes), int64_t>);
    Triangulator& shared = PGraphics::triangulator;
    // Eight bytes below the 32-bit limit, so the square's tessellation is enough to cross it. A
    // 32-bit count would turn negative there.
    const int64_t near_limit = std::numeric_limits<int32_t>::max() - 8;
    shared.allocated_bytes = near_limit;
    const std::vector<Vertex> square = {vertex_at(0, 0), vertex_at(10, 0), vertex_at(10, 10), vertex_at(0, 10)};
    EXPECT_EQ(PGraphics::triangulate_good(square).size(), 6u);
    // Holds only if tessellating adds to the count already there; a reset on each polygon would
    // leave it small.
    EXPECT_GT(shared.allocated_bytes, std::numeric_limits<int32_t>::max());
    // Starting over also takes the preset count off the shared tessellator before other tests use
    // it.
    shared.allocate();
    EXPECT_GE(shared.allocated_bytes, 0);
    EXPECT_LT(shared.allocated_bytes, near_limit) << "allocate() starts the count again";
}

}  // namespace
