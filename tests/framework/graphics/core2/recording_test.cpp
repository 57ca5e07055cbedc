// Shape recording: which shapes an `endShape` submits and what they carry, vertices given as records,
// Bezier and spline vertices, light snapshots, immediate mode, and the recording lists keeping their storage.
#include <gtest/gtest.h>

#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <vector>

#include "framework/graphics/pgraphics.h"
#include "framework/runtime/settings.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/recording_graphics.h"

namespace {

using namespace ostrel;
using kelvane_test::RecordingGraphics;

// White is the fill and black the stroke of a `RecordingGraphics` that has had no colour set, so
// cases that leave the colours alone expect exactly these two.
const glm::vec4 WHITE{1, 1, 1, 1};
const glm::vec4 BLACK{0, 0, 0, 1};

// What one submitted shape should be.
struct Expected {
    // The shape kind given to `beginShape`. The fill and the stroke of one shape both carry it, so
    // `filled` is what tells them apart.
    int mode;
    bool filled;
    size_t vertices;
    glm::vec4 color;  // of every vertex
    bool transparent;
    bool closed;
};

// One row of the table: `draw` runs on a fresh 100 by 100 graphics, and `shapes` lists what must
// have been submitted, in order. Where a shape has both a fill and a stroke, the fill comes first.
struct DrawingCase {
    // Also becomes the suffix of the generated test name, so it has to be unique and usable as an
    // identifier, without spaces or punctuation.
    const char* name;
    std::function<void(RecordingGraphics&)> draw;
    std::vector<Expected> shapes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// `DrawingCase`. Without it, a failure would print the parameter as raw bytes.
void PrintTo(const DrawingCase& c, std::ostream* os) { *os << c.name; }

class ScriptedDrawing : public testing::TestWithParam<DrawingCase> {};

// A right triangle given through `vertex(x, y)`. It neither begins nor ends a shape, so a case can
// also call it outside `beginShape` to leave vertices pending.
void three_vertices(PGraphics& g) {
    g.vertex(0, 0);
    g.vertex(10, 0);
    g.vertex(10, 10);
}

TEST_P(ScriptedDrawing, SubmitsTheExpectedShapes) {
    RecordingGraphics g(100, 100);
    g.stroke_render_mode = STROKE_RENDER_MODE_NATIVE;  // so stroke transparency follows the colours
    GetParam().draw(g);
    const auto& shapes = g.shapes();
    const auto& expected = GetParam().shapes;
    // Fatal on purpose: the loop indexes both lists with the same `i`, so a differing count has to
    // stop the test here.
    ASSERT_EQ(shapes.size(), expected.size());
    for (size_t i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE("shape " + std::to_string(i));
        EXPECT_EQ(shapes[i].mode, expected[i].mode);
        EXPECT_EQ(shapes[i].draw_mode, DRAW_MODE_SAME_AS_SHAPE);
        EXPECT_EQ(shapes[i].filled, expected[i].filled);
        ASSERT_EQ(shapes[i].vertices.size(), expected[i].vertices);
        for (const Vertex& v : shapes[i].vertices) {
            EXPECT_EQ(v.color, expected[i].color);
            // These two checks matter most for the case that passes a `Vertex` record with w 3 and
            // transform id 9: the recorded vertex must still have w 1 and id 0.
            EXPECT_EQ(v.position.w, 1.0f);
            EXPECT_EQ(v.transform_id, 0u);
        }
        EXPECT_EQ(shapes[i].transparent, expected[i].transparent);
        EXPECT_EQ(shapes[i].closed, expected[i].closed);
        EXPECT_EQ(shapes[i].instance_kind, 0);
        EXPECT_EQ(shapes[i].vertices.capacity(), shapes[i].vertices.size());  // an exact copy each
    }
    // The recording is reset after every shape.
    EXPECT_TRUE(g.fill_vertices.empty() && g.stroke_vertices.empty() && g.curve_vertices.empty());
    // A kind other than the default has to be dropped too. After the `TRIANGLES` case, for
    // example, the graphics must be back at `POLYGON`.
    EXPECT_EQ(g.shape_kind, POLYGON);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptedDrawing,
    testing::Values(DrawingCase{"polygon_fill_then_stroke",
                                [](RecordingGraphics& g) {
                                    g.beginShape(POLYGON);
                                    three_vertices(g);
                                    g.endShape();
                                },
                                {{POLYGON, true, 3, WHITE, false, false}, {POLYGON, false, 3, BLACK, false, false}}},
                    DrawingCase{"closed_marks_both",
                                [](RecordingGraphics& g) {
                                    g.beginShape(TRIANGLES);
                                    three_vertices(g);
                                    g.endShape(true);
                                },
                                {{TRIANGLES, true, 3, WHITE, false, true}, {TRIANGLES, false, 3, BLACK, false, true}}},
                    DrawingCase{"lines_get_no_fill",
                                [](RecordingGraphics& g) {
                                    g.beginShape(LINES);
                                    three_vertices(g);
                                    // Makes two complete pairs for `LINES`, hence the four
                                    // vertices expected in the single stroke shape.
                                    g.vertex(0, 10);
                                    g.endShape();
                                },
                                {{LINES, false, 4, BLACK, false, false}}},
                    DrawingCase{"points_and_line_strip_get_no_fill",
                                [](RecordingGraphics& g) {
                                    g.beginShape(POINTS);
                                    three_vertices(g);
                                    g.endShape();
                                    g.beginShape(LINE_STRIP);
                                    three_vertices(g);
                                    g.endShape();
                                },
                                {{POINTS, false, 3, BLACK, false, false}, {LINE_STRIP, false, 3, BLACK, false, false}}},
                    DrawingCase{"line_loop_fills",
                                [](RecordingGraphics& g) {
                                    g.beginShape(LINE_LOOP);
                                    three_vertices(g);
                                    // Unlike `LINES`, `POINTS` and `LINE_STRIP`, a line loop does
                                    // get a fill, so two shapes are expected. The `true` marks
                                    // both as closed.
                                    g.endShape(true);
                                },
                                {{LINE_LOOP, true, 3, WHITE, false, true}, {LINE_LOOP, false, 3, BLACK, false, true}}},
                    DrawingCase{"nothing_on_records_nothing",
                                [](RecordingGraphics& g) {
                                    // With fill and stroke both off, `endShape` submits no shape
                                    // at all, not even an empty one, while the pending lists still
                                    // have to end up empty.
                                    g.noFill();
                                    g.noStroke();
                                    g.beginShape();
                                    three_vertices(g);
                                    g.endShape();
                                },
                                {}},
                    DrawingCase{"fill_alpha_set_after_the_vertices",
                                [](RecordingGraphics& g) {
                                    g.noStroke();
                                    g.beginShape();
                                    three_vertices(g);
                                    // The vertices have already taken opaque white, and changing
                                    // the fill does not recolour them. The shape is still marked
                                    // transparent, so `endShape` also takes the fill current at
                                    // that moment into account.
                                    g.fill_f(1, 0, 0, 0.5f);
                                    g.endShape();
                                },
                                {{POLYGON, true, 3, WHITE, true, false}}},
                    DrawingCase{"vertex_record_takes_the_current_colours",
                                [](RecordingGraphics& g) {
                                    Vertex red;
                                    // Every value set on this record differs from what is expected
                                    // back: red becomes the current white fill and black stroke, w
                                    // 3 becomes 1, and transform id 9 becomes 0.
                                    red.color = {1, 0, 0, 1};
                                    red.position = {5, 6, 7, 3};
                                    red.transform_id = 9;
                                    g.beginShape();
                                    g.vertex(red);
                                    g.endShape();
                                },
                                {{POLYGON, true, 1, WHITE, false, false}, {POLYGON, false, 1, BLACK, false, false}}},
                    DrawingCase{"begin_shape_discards_the_unsubmitted",
                                [](RecordingGraphics& g) {
                                    // Recorded with no shape begun. `beginShape` must drop these
                                    // three, so the result has one vertex and not four.
                                    three_vertices(g);
                                    g.beginShape(QUADS);
                                    g.vertex(0, 0);
                                    g.endShape();
                                },
                                {{QUADS, true, 1, WHITE, false, false}, {QUADS, false, 1, BLACK, false, false}}}),
    [](const testing::TestParamInfo<DrawingCase>& info) { return std::string(info.param.name); });

TEST(ShapeRecording, ATransparentVertexMarksTheShapeEvenWhenLaterColoursAreOpaque) {
    RecordingGraphics g(100, 100);
    g.stroke_render_mode = STROKE_RENDER_MODE_NATIVE;
    g.beginShape();
    // Only the first vertex is recorded with half alpha, and the stroke is opaque again by
    // `endShape`. Looking at the current colour alone would miss it, so transparency has to be
    // remembered from vertex to vertex.
    g.stroke_f(0, 0, 0, 0.5f);
    g.vertex(0, 0);
    g.stroke_f(0, 0, 0, 1);
    g.vertex(1, 0);
    g.vertex(1, 1);
    g.endShape();
    ASSERT_EQ(g.shapes().size(), 2u);
    // The fill is opaque white, yet it is marked as well: one transparent stroke vertex makes both
    // shapes of the pair transparent.
    EXPECT_TRUE(g.shapes()[0].transparent);
    EXPECT_TRUE(g.shapes()[1].transparent);
    EXPECT_EQ(g.shapes()[1].vertices[0].color, glm::vec4(0, 0, 0, 0.5f));
}

TEST(ShapeRecording, ShapesCarryTheirMatrixStrokeStateNormalTextureAndShader) {
    RecordingGraphics g(100, 100);
    PImage picture;
    picture.texture_id = 7;
    picture.release_texture = false;  // the id is made up: nothing to delete
    // A made-up address, used only to see that the same pointer arrives in the shapes. Nothing in
    // this test may dereference it.
    PShader* shader = reinterpret_cast<PShader*>(uintptr_t{0x40});
    g.translate(10, 20);
    g.strokeWeight(3);
    g.strokeJoin(ROUND);
    g.normal(0, 0, 1);
    g.texture(&picture);
    g.shader(shader);
    g.beginShape(TRIANGLES);
    // The three calls cover three overloads: x and y with z left at 0, then x, y, z with texture
    // coordinates, then x and y with texture coordinates.
    g.vertex(6, 7);
    g.vertex(1, 2, 3, 0.25f, 0.75f);
    g.vertex(4, 5, 0.5f, 0.5f);
    g.endShape();
    ASSERT_EQ(g.shapes().size(), 2u);
    const glm::mat4 moved = glm::translate(glm::mat4(1.0f), glm::vec3(10, 20, 0));
    for (const UShape& s : g.shapes()) {
        // The translation travels in the matrix and is not applied to the vertices: the first one
        // stays at (6, 7, 0) and does not become (16, 27, 0).
        EXPECT_EQ(s.model_matrix, moved);
        EXPECT_EQ(s.texture_id, 7);
        EXPECT_EQ(s.shader, shader);
        EXPECT_EQ(s.vertices[0].position, glm::vec4(6, 7, 0, 1));
        EXPECT_EQ(s.vertices[0].normal, glm::vec4(0, 0, 1, 0));
        EXPECT_EQ(s.vertices[1].position, glm::vec4(1, 2, 3, 1));
        EXPECT_EQ(s.vertices[1].tex_coord, glm::vec3(0.25f, 0.75f, 0));
        EXPECT_EQ(s.vertices[2].position, glm::vec4(4, 5, 0, 1));
    }
    // The fill keeps the default stroke state; a texture makes it transparent.
    const UShape& fill = g.shapes()[0];
    EXPECT_EQ(fill.stroke.stroke_weight, 1.0f);
    EXPECT_EQ(fill.stroke.stroke_join, BEVEL_FAST);
    EXPECT_TRUE(fill.transparent);
    const UShape& stroke = g.shapes()[1];
    EXPECT_EQ(stroke.stroke.stroke_weight, 3.0f);
    // `strokeWeight(3)` sets the point size along with the line weight.
    EXPECT_EQ(stroke.stroke.point_size, 3.0f);
    EXPECT_EQ(stroke.stroke.stroke_join, ROUND);
    // 2D-triangulated strokes always go to the transparent pass.
    EXPECT_TRUE(stroke.transparent);
    // Only `vertex(x, y, z)` moves the start of the next Bezier, not the forms with texture coordinates.
    EXPECT_EQ(g.last_vertex, glm::vec3(6, 7, 0));
}

TEST(ShapeRecording, TextureTransparencyFollowsTheSetting) {
    PImage picture;
    picture.texture_id = 3;
    picture.release_texture = false;  // the id is made up: nothing to delete
    // Run with the setting on and then off. Only the fill follows it: with native strokes and an
    // opaque black stroke colour, the stroke shape stays opaque in both rounds.
    for (bool forces : {true, false}) {
        config.texture_forces_transparency(forces);
        RecordingGraphics g(100, 100);
        g.stroke_render_mode = STROKE_RENDER_MODE_NATIVE;
        g.texture(&picture);
        g.beginShape();
        three_vertices(g);
        g.endShape();
        ASSERT_EQ(g.shapes().size(), 2u);
        EXPECT_EQ(g.shapes()[0].transparent, forces);
        EXPECT_FALSE(g.shapes()[1].transparent);
    }
    // `config` outlives this test, so the override is cleared here to keep the last `false` from
    // carrying over into tests that run later.
    config.texture_forces_transparency.is_set = false;
}

TEST(ShapeRecording, WithoutARendererEndShapeOnlyResets) {
    RecordingGraphics g(100, 100);
    // `endShape` has to cope with a null renderer: nothing is submitted, but the vertex lists and
    // the shape kind are reset as usual.
    g.shape_renderer = nullptr;
    g.beginShape(TRIANGLES);
    three_vertices(g);
    g.endShape();
    EXPECT_TRUE(g.fill_vertices.empty() && g.stroke_vertices.empty());
    EXPECT_EQ(g.shape_kind, POLYGON);
    EXPECT_TRUE(g.shapes().empty());
}

TEST(ShapeRecording, ImmediateModeFlushesOncePerEndShape) {
    RecordingGraphics g(100, 100);
    g.render_mode = RENDER_MODE_IMMEDIATELY;
    g.beginShape();
    three_vertices(g);
    g.endShape();
    EXPECT_EQ(g.shapes().size(), 2u);
    // The fill and the stroke go out together: two shapes are submitted, but there is one flush
    // for the `endShape`, not one per shape.
    EXPECT_EQ(g.flush_count, 1);
    UShape ready;
    // A shape submitted directly, without `beginShape` and `endShape`, also triggers its own flush
    // in immediate mode.
    g.submit_shape(ready);
    EXPECT_EQ(g.flush_count, 2);
    g.render_mode = RENDER_MODE_SORTED_BY_SUBMISSION_ORDER;
    g.submit_shape(ready);
    EXPECT_EQ(g.flush_count, 2);
    // Two from `endShape` and one from each `submit_shape`. The recorder keeps its shapes across
    // flushes, so the count runs over the whole test.
    EXPECT_EQ(g.shapes().size(), 4u);
}

// --- curves inside shapes ---

glm::vec3 cubic_bezier(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, float t) {
    // De Casteljau, independent of the polynomial form.
    glm::vec3 ab = glm::mix(a, b, t), bc = glm::mix(b, c, t), cd = glm::mix(c, d, t);
    glm::vec3 abc = glm::mix(ab, bc, t), bcd = glm::mix(bc, cd, t);
    return glm::mix(abc, bcd, t);
}

// Uniform Catmull-Rom for the segment between `p1` and `p2`: t = 0 gives `p1` and t = 1 gives
// `p2`, while `p0` and `p3` only shape the tangents.
glm::vec3 catmull_rom(glm::vec3 p0, glm::vec3 p1, glm::vec3 p2, glm::vec3 p3, float t) {
    return 0.5f * ((2.0f * p1) + (-p0 + p2) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t * t +
                   (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t * t * t);
}

// Compares x, y and z with an absolute tolerance, because the recorded points and the reference
// formulas round differently. The w of `actual` is not looked at.
void expect_near(const glm::vec4& actual, const glm::vec3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

TEST(CurvesInShapes, BezierVertexStartsAtTheLastVertexAndChains) {
    RecordingGraphics g(100, 100);
    g.noFill();
    g.bezierDetail(8);
    g.beginShape(LINE_STRIP);
    // Right after beginShape the start is the origin.
    g.bezierVertex(0, 1, 1, 1, 1, 0);
    // The form with z. It starts where the previous curve ended, at (1, 0, 0), without that point
    // being given again.
    g.bezierVertex(2, 0, 0, 2, 3, 3, 4, 4, 1);
    g.endShape();
    ASSERT_EQ(g.shapes().size(), 1u);
    const auto& v = g.shapes()[0].vertices;
    // Two curves of eight points each. A curve's start point is not emitted, which is why t runs
    // from 1/8 to 1. For example, `v[3]` is the first curve at t = 1/2, (0.5, 0.75, 0), and `v[7]`
    // is its end, (1, 0, 0).
    ASSERT_EQ(v.size(), 16u);
    for (int i = 1; i <= 8; ++i) {
        float t = i / 8.0f;
        expect_near(v[i - 1].position, cubic_bezier({0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, t));
        expect_near(v[i + 7].position, cubic_bezier({1, 0, 0}, {2, 0, 0}, {2, 3, 3}, {4, 4, 1}, t));
    }
}

TEST(CurvesInShapes, CurveVertexNeedsFourPointsAndTightnessZeroIsCatmullRom) {
    RecordingGraphics g(100, 100);
    g.noFill();
    const glm::vec3 p[5] = {{0, 0, 0}, {10, 5, 0}, {20, 0, 2}, {30, 10, 0}, {25, 25, 5}};
    g.beginShape(LINE_STRIP);
    // Three points do not yet define a segment, so they are held back and no stroke vertex
    // appears. The fourth point emits the first segment.
    for (int i = 0; i < 3; ++i) g.curveVertex(p[i].x, p[i].y, p[i].z);
    EXPECT_TRUE(g.stroke_vertices.empty());
    g.curveVertex(p[3].x, p[3].y, p[3].z);
    g.curveVertex(p[4].x, p[4].y, p[4].z);
    g.endShape();
    ASSERT_EQ(g.shapes().size(), 1u);
    const auto& v = g.shapes()[0].vertices;
    // Five points give two overlapping windows of four, so two segments, each with the default
    // detail of 20. As t starts at 1/20, `p[1]` itself is not emitted; `v[19]` is `p[2]` and
    // `v[39]` is `p[3]`.
    ASSERT_EQ(v.size(), 40u);
    for (int i = 1; i <= 20; ++i) {
        float t = i / 20.0f;
        expect_near(v[i - 1].position, catmull_rom(p[0], p[1], p[2], p[3], t));
        expect_near(v[i + 19].position, catmull_rom(p[1], p[2], p[3], p[4], t));
    }
}

TEST(CurvesInShapes, TightnessOneGivesStraightSegments) {
    RecordingGraphics g(100, 100);
    g.noFill();
    g.curveTightness(1.0f);
    g.curveDetail(4);
    g.beginShape(LINE_STRIP);
    // The outer points lie far off the line through (0, 0) and (8, 4), so any pull from them would
    // show. With tightness 0 the middle of the segment would be (2, 4.75); with tightness 1 every
    // point has to satisfy y = x / 2.
    g.curveVertex(-50, 30);
    g.curveVertex(0, 0);
    g.curveVertex(8, 4);
    g.curveVertex(90, -70);
    g.endShape();
    ASSERT_EQ(g.shapes().size(), 1u);
    for (const Vertex& v : g.shapes()[0].vertices) EXPECT_NEAR(v.position.y, v.position.x / 2.0f, 1e-5f);
}

// --- light snapshots ---

TEST(LightSnapshots, ShapesUnderEqualLightsShareAnIndexUntilTheNextFlush) {
    RecordingGraphics g(100, 100);
    // Without a stroke each triangle submits only its fill, so `back()` in the lambda is that
    // fill.
    g.noStroke();
    g.lights_enabled = true;
    auto lit_triangle = [&] {
        g.triangle(0, 0, 1, 0, 1, 1);
        return g.shapes().back();
    };
    // The lambda returns a copy, and binding it to a const reference keeps that copy alive.
    // `first` therefore stays valid when later triangles make the shape list grow.
    const UShape& first = lit_triangle();
    ASSERT_EQ(g.light_snapshots.size(), 1u);
    EXPECT_TRUE(first.light_enabled);
    int a = first.light_state_index;
    int b = lit_triangle().light_state_index;
    g.light_state.light_count = 1;
    int c = lit_triangle().light_state_index;
    // Returning to the first light state must find its earlier snapshot again, although another
    // one was added in between. Comparing with the latest snapshot alone would give `d` a new
    // index.
    g.light_state.light_count = 0;
    int d = lit_triangle().light_state_index;
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a, d);
    g.flush();
    g.light_state.light_count = 1;
    // The flush dropped the snapshots, so numbering restarts and the first state used afterwards
    // gets index 0.
    EXPECT_EQ(lit_triangle().light_state_index, 0);
    g.lights_enabled = false;
    EXPECT_FALSE(lit_triangle().light_enabled);
}

// --- storage ---

TEST(RecordingStorage, ListsKeepTheirReservationAndEachShapeAllocatesOnce) {
    RecordingGraphics g(1920, 1080, RecordingGraphics::Lists::reserved);
    // Keeps the recorder's own list from growing while allocations are counted: 50 warm-up
    // rectangles give 100 shapes and the loop adds 15000, which stays below 20100.
    g.renderer.shapes.reserve(20100);
    // Addresses and capacity are taken before any drawing. If a list were moved into a shape or
    // had to grow, the comparisons at the end would fail.
    const Vertex* fill_storage = g.fill_vertices.data();
    const Vertex* stroke_storage = g.stroke_vertices.data();
    const size_t capacity = g.fill_vertices.capacity();
    for (int i = 0; i < 50; ++i) g.rect(i, i, 10, 10);  // warm-up

    const size_t before = g.shapes().size();
    int allocations = 0;
    {
        kelvane_test::AllocationScope scope;
        for (int i = 0; i < 5000; ++i) {
            g.rect(i, i, 10, 10);
            g.noStroke();
            g.beginShape(TRIANGLE_FAN);
            for (int k = 0; k < 100; ++k) g.vertex(k, k * 2.0f);
            g.endShape();
            // Turns the stroke back on for the next `rect`. Each round then submits three shapes,
            // the fill and stroke of the rectangle and the fill of the fan, which makes 15000 in
            // 5000 rounds.
            g.stroke(0);
        }
        allocations = scope.count();
    }
    const size_t submitted = g.shapes().size() - before;
    EXPECT_EQ(submitted, 15000u);
    // At most one allocation per submitted shape, which leaves room for its own vertex copy and
    // for nothing else, such as regrowing the recording lists.
    EXPECT_LE(static_cast<size_t>(allocations), submitted);
    EXPECT_EQ(g.fill_vertices.data(), fill_storage);
    EXPECT_EQ(g.stroke_vertices.data(), stroke_storage);
    EXPECT_EQ(g.fill_vertices.capacity(), capacity);
    // No shape walks away with the reservation.
    for (size_t i = before; i < g.shapes().size(); ++i) {
        ASSERT_EQ(g.shapes()[i].vertices.capacity(), g.shapes()[i].vertices.size());
    }
}

}  // namespace
