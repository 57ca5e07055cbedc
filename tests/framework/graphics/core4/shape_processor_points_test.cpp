// Point render modes: the vertex layouts of the triangulated, point-program and geometry-program forms.
#include <glm/gtc/matrix_transform.hpp>
#include <utility>

#include "tests/framework/graphics/core4/processor_fixture.h"

namespace {

using namespace ostrel;
using core4::make_shape;
using kelvane_test::in_a_fresh_process;

using Points = core4::ProcessorTest;

// The single vertex at (10, 20, 0) with size 4 puts the corners 2 units either side of the centre,
// at x 8 and 12 and y 18 and 22. The four colour components all differ, so a swapped channel shows
// up; expect_layout repeats this same colour, and the two must change together.
UShape point_of_size_4() {
    UShape shape = make_shape(POINTS, {{10, 20, 0}});
    shape.vertices[0].color = glm::vec4(0.1f, 0.2f, 0.3f, 0.4f);
    shape.stroke.point_size = 4.0f;
    return shape;
}

struct Expected {
    glm::vec4 position;
    glm::vec4 normal;
    glm::vec2 tex;
};

// Comparisons are exact, which suits the small whole-number coordinates used here. The size
// assertion returns before the loop can index past the shorter list, but it leaves only this
// helper: the calling test carries on.
void expect_layout(const std::vector<Vertex>& got, const std::vector<Expected>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].position, expected[i].position);
        EXPECT_EQ(got[i].normal, expected[i].normal);
        EXPECT_EQ(glm::vec2(got[i].tex_coord), expected[i].tex);
        EXPECT_EQ(got[i].tex_coord.z, 0.0f);
        EXPECT_EQ(got[i].color, glm::vec4(0.1f, 0.2f, 0.3f, 0.4f));
        EXPECT_EQ(got[i].transform_id, 0u);
    }
}

// The translation by 100 must stay out of the vertices: the left edge is 10 - 2 = 8, not 108. The
// two triangles share the diagonal from (8, 18) to (12, 22), and the texture coordinates run from
// 0 to 1 across the square.
TEST_F(Points, TriangulatedPointIsASquareInTheShapesPlane) {
    UShape shape = point_of_size_4();
    shape.model_matrix = glm::translate(glm::mat4(1.0f), glm::vec3(100, 0, 0));
    std::vector<UShape> out;
    ShapeProcessor::convert_point_shape_to_triangles(out, shape);
    ASSERT_EQ(out.size(), 1u);
    const glm::vec4 n = Vertex::DEFAULT_NORMAL;
    expect_layout(out[0].vertices, {{{8, 18, 0, 1}, n, {0, 0}},
                                    {{12, 18, 0, 1}, n, {1, 0}},
                                    {{12, 22, 0, 1}, n, {1, 1}},
                                    {{12, 22, 0, 1}, n, {1, 1}},
                                    {{8, 22, 0, 1}, n, {0, 1}},
                                    {{8, 18, 0, 1}, n, {0, 0}}});
    EXPECT_EQ(out[0].mode, TRIANGLES);
    EXPECT_TRUE(out[0].filled);
    EXPECT_FALSE(out[0].transparent);
    // The squares are drawn with the shape's own model matrix.
    EXPECT_EQ(out[0].model_matrix[3], glm::vec4(100, 0, 0, 1));
}

TEST_F(Points, ATexturedTriangulatedPointIsTransparentAndAnUntexturedOneKeepsItsFlag) {
    struct Case {
        int texture;
        bool transparent_before, transparent_after;
    };
    // A non-zero texture turns the flag on, while texture 0 leaves it as it was, so the last case
    // must stay true rather than be reset.
    for (const Case c : {Case{5, false, true}, Case{0, false, false}, Case{0, true, true}}) {
        UShape shape = point_of_size_4();
        shape.texture_id = c.texture;
        shape.transparent = c.transparent_before;
        std::vector<UShape> out;
        ShapeProcessor::convert_point_shape_to_triangles(out, shape);
        EXPECT_EQ(out[0].transparent, c.transparent_after) << c.texture;
        EXPECT_EQ(out[0].texture_id, c.texture);
    }
}

TEST_F(Points, PointProgramCornersCarryTheModelMatrixInTheirPositions) {
    UShape shape = point_of_size_4();
    shape.model_matrix = glm::translate(glm::mat4(1.0f), glm::vec3(100, 0, 0));
    shape.texture_id = 3;
    // One point needs two triangles of three corners, which matches the length of the list
    // converted below.
    EXPECT_EQ(ShapeProcessor::calculate_point_shader_vertex_count(shape), 6u);
    std::vector<UShape> out;
    ShapeProcessor::convert_point_shape_for_point_shader(out, shape);
    ASSERT_EQ(out.size(), 1u);
    const glm::vec4 c(110, 20, 0, 1);
    // All six corners repeat the centre, 10 + 100 = 110 in x; only the normal's x and y tell them
    // apart, as offsets of half the point size.
    expect_layout(out[0].vertices, {{c, {-2, -2, 0, 0}, {0, 0}},
                                    {c, {2, -2, 0, 0}, {1, 0}},
                                    {c, {-2, 2, 0, 0}, {0, 1}},
                                    {c, {-2, 2, 0, 0}, {0, 1}},
                                    {c, {2, -2, 0, 0}, {1, 0}},
                                    {c, {2, 2, 0, 0}, {1, 1}}});
    // The translation is already in the positions, so keeping the matrix as well would move the
    // point twice, to x = 210.
    EXPECT_EQ(out[0].model_matrix, glm::mat4(1.0f));
    EXPECT_EQ(out[0].mode, POINTS);
    EXPECT_EQ(out[0].texture_id, 3);
}

TEST_F(Points, GeometryProgramPointsKeepTheirVerticesWithTheFullSizeInTheNormal) {
    UShape shape = make_shape(POINTS, {{1, 2, 3}, {4, 5, 6}});
    shape.stroke.point_size = 4.0f;
    shape.vertices[1].tex_coord = glm::vec3(0.5f, 0.25f, 0.0f);
    // The second vertex gets values unlike its neighbour's, so a conversion that rebuilt vertices
    // instead of keeping them would be caught.
    shape.vertices[1].transform_id = 7;
    const glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(9, 0, 0));
    shape.model_matrix = model;
    std::vector<UShape> out;
    processor.convert_point_shape_for_geometry_shader(out, shape);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].vertices.size(), 2u);
    // Here w holds the whole size, 4, unlike the half-size offsets of the point-program form.
    for (const Vertex& v : out[0].vertices) EXPECT_EQ(v.normal, glm::vec4(0, 0, 0, 4));
    EXPECT_EQ(out[0].vertices[1].position, glm::vec4(4, 5, 6, 1));
    EXPECT_EQ(out[0].vertices[1].tex_coord, glm::vec3(0.5f, 0.25f, 0.0f));
    EXPECT_EQ(out[0].vertices[1].transform_id, 7u);
    EXPECT_EQ(out[0].model_matrix, model);
}

TEST_F(Points, AnEmptyPointShapeStaysEmptyInEveryMode) {
    for (int mode : {96, 97, 98, 99}) {
        graphics.point_render_mode = mode;
        std::vector<UShape> submitted;
        submitted.push_back(make_shape(POINTS, {}));
        std::vector<UShape> out;
        processor.process_shapes_submission_order(submitted, out);
        // An empty shape still yields its one record; it is not dropped from the output.
        ASSERT_EQ(out.size(), 1u) << mode;
        EXPECT_TRUE(out[0].vertices.empty()) << mode;
    }
}

TEST_F(Points, NativePointsLoseTheirTextureWithOneWarning) {
    in_a_fresh_process([&] {
        graphics.point_render_mode = POINT_RENDER_MODE_NATIVE;
        std::vector<UShape> out;
        // Both rounds append to the same list, giving two records that each lose texture 4, while
        // the warning count stays at one.
        for (int i = 0; i < 2; i++) {
            std::vector<UShape> submitted;
            submitted.push_back(make_shape(POINTS, {{1, 1, 0}}));
            submitted.back().texture_id = 4;
            processor.process_shapes_submission_order(submitted, out);
        }
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].texture_id, 0);
        EXPECT_EQ(out[1].texture_id, 0);
        EXPECT_EQ(out[1].mode, POINTS);
        EXPECT_EQ(warned("removing texture for points in native point render mode"), 1);
    });
}

}  // namespace
