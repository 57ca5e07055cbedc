// The frame passes: what each render mode's conversion leaves in the kind, draw kind and built-in program,
// which depth-order list it lands in, the fill path and its warning, the shape hooks and the shape centre.
#include <utility>

#include "framework/graphics/pgraphics.h"
#include "tests/framework/graphics/core4/processor_fixture.h"

namespace {

using namespace ostrel;
using core4::make_shape;
using kelvane_test::in_a_fresh_process;

// Names the output vector of the depth-order pass in which a converted shape has to arrive.
enum class List { points, lines, triangles };

// One row of the table: filled, kind and closed describe the submitted shape, and the two modes go
// to the graphics before the pass. The last three fields are the mode, draw_mode and
// builtin_shader expected afterwards. Both modes are set in every row, though a shape is affected
// by just one of them, or by neither if it is filled.
struct OutputCase {
    const char* name;
    bool filled;
    int kind;
    bool closed;
    int point_mode;
    int stroke_mode;
    List list;
    int out_kind;
    int draw_kind;
    int program;
};

// The processor's output table, with the two unknown modes that fall back to the defaults.
const OutputCase OUTPUT_CASES[] = {
    {"fill", true, POLYGON, true, 97, 80, List::triangles, TRIANGLES, 16, 0},
    {"points_native", false, POINTS, false, 96, 80, List::points, POINTS, 16, 0},
    {"points_triangulated", false, POINTS, false, 97, 80, List::triangles, TRIANGLES, 16, 0},
    {"points_point_program", false, POINTS, false, 98, 80, List::points, POINTS, TRIANGLES, 2},
    {"points_geometry_program", false, POINTS, false, 99, 80, List::points, POINTS, POINTS, 5},
    {"points_unknown_mode", false, POINTS, false, 90, 80, List::triangles, TRIANGLES, 16, 0},
    {"stroke_2d", false, LINE_STRIP, false, 97, 80, List::triangles, TRIANGLES, 16, 0},
    {"stroke_tube", false, LINE_STRIP, false, 97, 81, List::triangles, TRIANGLES, 16, 0},
    {"stroke_native_loop", false, POLYGON, true, 97, 82, List::lines, LINE_LOOP, 16, 0},
    {"stroke_line_program", false, POLYGON, false, 97, 83, List::lines, LINE_STRIP, TRIANGLES, 1},
    {"stroke_barycentric", false, POLYGON, false, 97, 84, List::lines, LINE_STRIP, TRIANGLES, 3},
    {"stroke_geometry_program", false, POLYGON, false, 97, 85, List::lines, POLYGON, LINES, 4},
    {"stroke_unknown_mode", false, LINE_STRIP, false, 97, 77, List::triangles, TRIANGLES, 16, 0},
};

using Passes = core4::ProcessorTest;

TEST_F(Passes, EveryConversionSetsItsFieldsAndLandsInItsDepthOrderList) {
    for (const OutputCase& c : OUTPUT_CASES) {
        SCOPED_TRACE(c.name);
        // The processor reads the modes from the graphics during the pass, so they have to be set
        // before it runs.
        graphics.point_render_mode = c.point_mode;
        graphics.stroke_render_mode = c.stroke_mode;
        UShape shape = make_shape(c.kind, {{100, 100, 0}, {200, 100, 0}, {200, 200, 0}}, c.closed);
        shape.filled = c.filled;
        std::vector<UShape> submitted;
        submitted.push_back(std::move(shape));
        std::vector<UShape> points, lines, triangles;
        processor.process_shapes_z_order(submitted, points, lines, triangles);

        const std::vector<UShape>& expected = c.list == List::points  ? points
                                              : c.list == List::lines ? lines
                                                                      : triangles;
        // A total of one together with one shape in the expected list proves that the other two
        // lists are empty.
        ASSERT_EQ(points.size() + lines.size() + triangles.size(), 1u);
        ASSERT_EQ(expected.size(), 1u);
        EXPECT_EQ(expected[0].mode, c.out_kind);
        EXPECT_EQ(expected[0].draw_mode, c.draw_kind);
        EXPECT_EQ(expected[0].builtin_shader, c.program);
        EXPECT_FALSE(expected[0].vertices.empty());
        // After a pass the submitted shape has lost its vertices, also when the output was
        // triangulated, so a caller cannot submit the same object again.
        EXPECT_TRUE(submitted[0].vertices.empty()) << "the vertex list is moved, not copied";
    }
}

TEST_F(Passes, SubmissionOrderKeepsTheOrderInOneList) {
    graphics.stroke_render_mode = STROKE_RENDER_MODE_LINE_SHADER;
    graphics.point_render_mode = POINT_RENDER_MODE_POINT_SHADER;
    std::vector<UShape> submitted;
    submitted.push_back(make_shape(LINE_STRIP, {{0, 0, 0}, {10, 0, 0}}));
    submitted.push_back(make_shape(POINTS, {{5, 5, 0}}));
    submitted.push_back(make_shape(POLYGON, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}));
    submitted.back().filled = true;
    submitted.push_back(make_shape(POLYGON, {{0, 0, 0}, {10, 0, 0}}));
    // Two vertices cannot form a triangle, so this shape would not survive the fill path
    // unchanged. That makes it show which branch took it, although filled is set as well.
    submitted.back().instance_kind = INSTANCE_RECTANGLE;
    submitted.back().filled = true;

    std::vector<UShape> out;
    processor.process_shapes_submission_order(submitted, out);
    // One output per submitted shape, at the same index, even though the four shapes take four
    // different branches: line program, point program, fill and instance.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].builtin_shader, BUILTIN_PROGRAM_LINE);
    EXPECT_EQ(out[1].builtin_shader, BUILTIN_PROGRAM_POINT);
    EXPECT_EQ(out[2].mode, TRIANGLES);
    // Instances are tested first: the filled instance keeps its kind and vertices.
    EXPECT_EQ(out[3].mode, POLYGON);
    EXPECT_EQ(out[3].vertices.size(), 2u);
}

TEST_F(Passes, NothingHappensWithoutShapesOrGraphics) {
    std::vector<UShape> empty, out, points, lines, triangles;
    // An empty submission is tried while the graphics is still set, so the two reasons for doing
    // nothing are checked separately.
    processor.process_shapes_submission_order(empty, out);
    std::vector<UShape> submitted;
    submitted.push_back(make_shape(POINTS, {{1, 1, 0}}));
    // From here on each entry point has to return early: the two passes, and the point and stroke
    // dispatchers when they are called directly.
    processor.graphics = nullptr;
    processor.process_shapes_submission_order(submitted, out);
    processor.process_shapes_z_order(submitted, points, lines, triangles);
    // The dispatchers take the triangle list first and the list for their own kind second, since
    // the render mode decides which of the two receives the shape.
    processor.process_point_shape(triangles, points, submitted[0]);
    processor.process_stroke_shape(triangles, lines, submitted[0]);
    EXPECT_TRUE(out.empty() && points.empty() && lines.empty() && triangles.empty());
    // The early return comes before the vertices are moved, so a shape that was not drawn is still
    // intact.
    EXPECT_EQ(submitted[0].vertices.size(), 1u);
}

TEST_F(Passes, AnEmptyFillWarnsOnceInSubmissionOrderAndIsRelabelledSilentlyInDepthOrder) {
    in_a_fresh_process([&] {
        std::vector<UShape> submitted;
        // Two empty fills in one pass: both are passed on, and the second shows that the warning
        // is not repeated.
        for (int i = 0; i < 2; i++) {
            submitted.push_back(make_shape(POLYGON, {}));
            submitted.back().filled = true;
        }
        std::vector<UShape> out;
        processor.process_shapes_submission_order(submitted, out);
        ASSERT_EQ(out.size(), 2u);
        // In submission order an empty fill keeps the kind it was submitted with, whereas the
        // depth-order pass below labels it TRIANGLES.
        EXPECT_EQ(out[0].mode, POLYGON);
        EXPECT_EQ(warned("shape mode should be of type TRIANGLES"), 1);

        submitted.clear();
        submitted.push_back(make_shape(QUADS, {}));
        submitted.back().filled = true;
        std::vector<UShape> points, lines, triangles;
        processor.process_shapes_z_order(submitted, points, lines, triangles);
        ASSERT_EQ(triangles.size(), 1u);
        EXPECT_EQ(triangles[0].mode, TRIANGLES);
        // The captured warnings are not cleared between the two passes, so the 1 here is the
        // warning from the first pass.
        EXPECT_EQ(warned("shape mode should be of type TRIANGLES"), 1);
    });
}

// The vertex list is as empty as in the case above. The vertex buffer is the one difference, and
// it is enough to keep the warning away.
TEST_F(Passes, AFillWithAVertexBufferNeverWarns) {
    std::vector<UShape> submitted;
    submitted.push_back(make_shape(POLYGON, {}));
    submitted.back().filled = true;
    // The address belongs to the graphics and not to a buffer, so it must not be dereferenced.
    // Code on this path that starts to read the buffer needs a real one here.
    submitted.back().vertex_buffer = reinterpret_cast<VertexBuffer*>(&graphics);  // only tested against null
    std::vector<UShape> out;
    processor.process_shapes_submission_order(submitted, out);
    EXPECT_EQ(warned("shape mode should be of type TRIANGLES"), 0);
}

TEST_F(Passes, DepthOrderSplitsPointModesBetweenTheLists) {
    // A triangulated point (97) is ordinary triangle geometry and is sorted with the fills, while
    // the point program (98) keeps it in the point list. The same single point is submitted both
    // times.
    for (int mode : {97, 98}) {
        graphics.point_render_mode = mode;
        std::vector<UShape> submitted;
        submitted.push_back(make_shape(POINTS, {{1, 1, 0}}));
        std::vector<UShape> points, lines, triangles;
        processor.process_shapes_z_order(submitted, points, lines, triangles);
        EXPECT_EQ(triangles.size(), mode == 97 ? 1u : 0u);
        EXPECT_EQ(points.size(), mode == 98 ? 1u : 0u);
    }
}

// --- fallbacks of the dispatch ---

struct FallbackCase {
    // Shown as the trace of a failing row. The three flags further down say which programs the
    // renderer has: geometry, point and barycentric, in that order.
    const char* name;
    int point_mode;
    int stroke_mode;
    bool geometry, point, barycentric;
    int expected_program;
    int expected_kind;
    const char* warning;
};

// Geometry points fall back to the point program if there is one and to triangles if not, and the
// warning names the form finally used. Both stroke fallbacks end at the line program: geometry
// lines do not stop at the barycentric program, although that row has it.
const FallbackCase FALLBACK_CASES[] = {
    {"point_program_missing", 98, 80, true, false, true, 0, TRIANGLES,
     "POINT_RENDER_MODE_POINT_SHADER unavailable in this renderer, falling back to POINT_RENDER_MODE_TRIANGULATE"},
    {"no_point_programs", 99, 80, false, false, true, 0, TRIANGLES,
     "POINT_RENDER_MODE_GEOMETRY_SHADER unavailable in this renderer, falling back to POINT_RENDER_MODE_TRIANGULATE"},
    {"geometry_points_missing", 99, 80, false, true, true, BUILTIN_PROGRAM_POINT, POINTS,
     "POINT_RENDER_MODE_GEOMETRY_SHADER unavailable in this renderer, falling back to POINT_RENDER_MODE_POINT_SHADER"},
    {"unknown_point_mode", 95, 80, true, true, true, 0, TRIANGLES,
     "unknown point render mode '95', falling back to POINT_RENDER_MODE_TRIANGULATE"},
    {"barycentric_missing", 97, 84, true, true, false, BUILTIN_PROGRAM_LINE, LINE_STRIP,
     "STROKE_RENDER_MODE_BARYCENTRIC_SHADER unavailable in this renderer, falling back to "
     "STROKE_RENDER_MODE_LINE_SHADER"},
    {"geometry_lines_missing", 97, 85, false, true, true, BUILTIN_PROGRAM_LINE, LINE_STRIP,
     "STROKE_RENDER_MODE_GEOMETRY_SHADER unavailable in this renderer, falling back to STROKE_RENDER_MODE_LINE_SHADER"},
};

// Each fallback draws with the next simpler form and says so once, however many shapes take it.
TEST_F(Passes, FallbacksDrawTheSimplerFormAndWarnOnce) {
    // Every row looks for a once-per-process warning, so all rows share one fresh process in which
    // none has been given yet.
    in_a_fresh_process([&] {
        for (const FallbackCase& c : FALLBACK_CASES) {
            SCOPED_TRACE(c.name);
            graphics.point_render_mode = c.point_mode;
            graphics.stroke_render_mode = c.stroke_mode;
            processor.has_geometry_shader = c.geometry;
            processor.has_point_shader = c.point;
            processor.has_barycentric_shader = c.barycentric;
            // The point mode also selects the shape: rows with 97 test a stroke and submit an open
            // polygon, the others submit points. A new stroke row therefore has to keep 97 as its
            // point mode.
            const int kind = c.point_mode != 97 ? POINTS : POLYGON;
            std::vector<UShape> out;
            for (int i = 0; i < 2; i++) {
                std::vector<UShape> submitted;
                submitted.push_back(make_shape(kind, {{1, 1, 0}, {20, 1, 0}, {20, 20, 0}}));
                // Each shape gets a pass of its own. The pass appends to out and does not clear
                // it, which is why two shapes are expected after the loop.
                processor.process_shapes_submission_order(submitted, out);
            }
            ASSERT_EQ(out.size(), 2u);
            // The second shape is the one inspected: it comes after the warning has been given,
            // and it must still take the fallback.
            EXPECT_EQ(out[1].builtin_shader, c.expected_program);
            EXPECT_EQ(out[1].mode, c.expected_kind);
            // The rows differ in their full text, so earlier rows do not add to this count. The
            // two rows for missing geometry points each get a warning, because they end in
            // different forms.
            EXPECT_EQ(warned(c.warning), 1);
        }
    });
}

// --- shape hooks ---

std::vector<UShape> hooked_fills;
// Kept at namespace scope because the recorders are plain functions with no access to the fixture.
// The contents outlive a test, so they have to be cleared before each use.
std::vector<UShape> hooked_strips;

// The hook receives a const reference, so the shape is copied in order to look at it after the
// pass.
void record_fill(const UShape& shape, PGraphics*) { hooked_fills.push_back(shape); }
void record_strip(const UShape& shape, PGraphics*) { hooked_strips.push_back(shape); }

TEST_F(Passes, HooksSeeTheStrokeAsSubmittedOrItsTriangulationWhileDrawingSeesTheWholeShape) {
    graphics.fill_triangles_hook = record_fill;
    graphics.stroke_line_strip_hook = record_strip;
    struct Case {
        int mode;
        size_t fills, strips;
    };
    // Modes 80 and 81 turn the stroke into triangles, which go to the fill hook. Modes 83 and 82
    // send the stroke to the line-strip hook. In each mode one hook is called, once, and the other
    // is not.
    for (const Case c : {Case{80, 1, 0}, Case{81, 1, 0}, Case{83, 0, 1}, Case{82, 0, 1}}) {
        SCOPED_TRACE(c.mode);
        hooked_fills.clear();
        hooked_strips.clear();
        graphics.stroke_render_mode = c.mode;
        std::vector<UShape> submitted;
        submitted.push_back(make_shape(LINE_STRIP, {{100, 100, 0}, {200, 100, 0}, {200, 200, 0}}));
        std::vector<UShape> out;
        processor.process_shapes_submission_order(submitted, out);
        ASSERT_EQ(hooked_fills.size(), c.fills);
        ASSERT_EQ(hooked_strips.size(), c.strips);
        if (c.fills == 1) {
            EXPECT_EQ(hooked_fills[0].mode, TRIANGLES);
        }
        if (c.strips == 1) {
            // Three vertices are the submitted points. The line program's output would have at
            // least 12 for these two segments, so the hook must have run before the conversion.
            EXPECT_EQ(hooked_strips[0].vertices.size(), 3u);
        }
        ASSERT_EQ(out.size(), 1u);
        // The hooks only observe: the shape still reaches the output with its vertices, whichever
        // hook was called.
        EXPECT_FALSE(out[0].vertices.empty());
    }
    hooked_fills.clear();
    std::vector<UShape> submitted;
    submitted.push_back(make_shape(POLYGON, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}));
    submitted.back().filled = true;
    std::vector<UShape> out;
    processor.process_shapes_submission_order(submitted, out);
    ASSERT_EQ(hooked_fills.size(), 1u);
    // A filled triangle needs no extra vertices, so its triangulation has three as well.
    EXPECT_EQ(hooked_fills[0].vertices.size(), 3u);
}

// --- shape centre ---

TEST(ShapeCenter, FollowsTheStrategy) {
    struct Case {
        std::vector<glm::vec3> positions;
        int strategy;
        glm::vec3 expected;
    };
    // The three-point shape separates the strategies. Its box spans 0 to 3, 0 to 6 and -2 to 0,
    // with the centre (1.5, 3, -1), while the average is (6/3, 6/3, -2/3). The value 0 selects
    // neither strategy and gives the origin even for a single point, and an empty list gives the
    // origin for the bounding box.
    const Case cases[] = {
        {{{1, 2, 3}}, ShapeProcessor::BOUNDING_BOX_CENTER, {1, 2, 3}},
        {{{1, 2, 3}}, ShapeProcessor::VERTEX_AVERAGE, {1, 2, 3}},
        {{{1, 2, 3}}, 0, {0, 0, 0}},
        {{{0, 0, 0}, {3, 0, -2}, {3, 6, 0}}, ShapeProcessor::BOUNDING_BOX_CENTER, {1.5f, 3, -1}},
        {{{0, 0, 0}, {3, 0, -2}, {3, 6, 0}}, ShapeProcessor::VERTEX_AVERAGE, {2, 2, -2.0f / 3.0f}},
        {{}, ShapeProcessor::BOUNDING_BOX_CENTER, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<Vertex> vertices;
        for (const glm::vec3& p : c.positions) {
            Vertex v;
            v.position = glm::vec4(p, 7.0f);  // w is not read
            vertices.push_back(v);
        }
        const glm::vec3 centre = ShapeProcessor::compute_shape_center(vertices, c.strategy);
        // Compared with a tolerance, since an average such as -2/3 has no exact float value.
        EXPECT_NEAR(centre.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(centre.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(centre.z, c.expected.z, 1e-6f);
    }
}

}  // namespace
