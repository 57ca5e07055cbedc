// Drawing shapes through the recording graphics: composed matrices, fills checked against GLU, strokes per
// outline, and the retained buffer through a stand-in for the renderer's vertex buffer.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <vector>

#include "framework/graphics/pimage.h"
#include "framework/graphics/pshape.h"
#include "tests/framework/graphics/shapes/glu_contours.h"
#include "tests/support/recording_graphics.h"

using kelvane_test::RecordingGraphics;
using ostrel::PShape;
using ostrel::UShape;
using ostrel::Vertex;

namespace {

// Shapes are drawn into a graphics object that keeps each draw as a `UShape` record, and the tests
// inspect those records. A draw adds the fill first and then one record per stroked outline, so
// the index of a record tells what it is. Fill geometry is measured by area and compared with GLU,
// for which `corners` drops the depth. The later fixture installs replacement buffer functions in
// `shape_buffer_ops`, which lets the retained path run without a real renderer. There, counters
// show how often the geometry is tessellated, filled and destroyed.
std::vector<glm::vec2> corners(const UShape& s) {
    std::vector<glm::vec2> out;
    for (const Vertex& v : s.vertices) out.emplace_back(v.position);
    return out;
}

// Starts a new contour before each outline except the first, which belongs to `beginShape`. The
// shape is allocated here and the caller must take ownership, as the tests do with a unique_ptr.
PShape* outline_shape(const std::vector<std::vector<glm::vec2>>& outlines, float z = 0.0f) {
    auto* s = new PShape();
    s->beginShape(ostrel::POLYGON);
    for (size_t i = 0; i < outlines.size(); i++) {
        if (i > 0) s->beginContour();
        for (glm::vec2 p : outlines[i]) s->vertex(p.x, p.y, z);
    }
    s->endShape(true);
    return s;
}

// Both squares run in the same direction, so the hole depends on the odd fill rule. The filled
// area is 100 - 16 = 84.
const std::vector<std::vector<glm::vec2>> RING = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                                                  {{3, 3}, {7, 3}, {7, 7}, {3, 7}}};

class ShapeDrawing : public ::testing::Test {
protected:
    RecordingGraphics graphics{200, 200};
    const std::vector<UShape>& shapes() { return graphics.shapes(); }
};

TEST_F(ShapeDrawing, GroupRecordsCarryGraphicsGroupAndChildMatrices) {
    PShape group;
    auto* a = new PShape();
    a->set_primitive(ostrel::RECT, {0, 0, 1, 1});
    a->noStroke();
    a->translate(0, 5, 0);
    auto* b = new PShape();
    b->set_primitive(ostrel::RECT, {0, 0, 1, 1});
    b->noStroke();
    b->scale(2);
    group.addChild(a);
    group.addChild(b);
    group.translate(10, 0, 0);
    graphics.translate(3, 4);
    // Read before drawing, so the expectations do not depend on what `draw` does to the graphics
    // matrix. The second one leaves out `a->transform`: a child's matrix must not carry over to
    // its sibling.
    const glm::mat4 gm = graphics.model_matrix;
    group.draw(&graphics);
    ASSERT_EQ(shapes().size(), 2u);
    EXPECT_EQ(shapes()[0].model_matrix, gm * group.transform * a->transform);
    EXPECT_EQ(shapes()[1].model_matrix, gm * group.transform * b->transform);
    group.draw(nullptr);
    EXPECT_EQ(shapes().size(), 2u);
}

TEST_F(ShapeDrawing, SquareWithHoleFillsAsARing) {
    std::unique_ptr<PShape> s(outline_shape(RING));
    s->stroke(0);
    s->draw(&graphics);
    // One fill and two outlines, the outer square and the hole.
    ASSERT_EQ(shapes().size(), 3u);
    const UShape& fill = shapes()[0];
    EXPECT_EQ(fill.mode, ostrel::TRIANGLES);
    EXPECT_TRUE(fill.filled);
    // Eight vertices with one hole make 8 + 2 - 2 = 8 triangles, or 24 corners.
    EXPECT_EQ(fill.vertices.size(), 24u);
    EXPECT_NEAR(triangle_list_area(corners(fill)), triangle_list_area(glu_fill(RING)), 1e-4);
    EXPECT_NEAR(triangle_list_area(corners(fill)), 84.0f, 1e-4);
    EXPECT_FALSE(in_triangle_list(corners(fill), {5, 5}));
    for (size_t i = 1; i < 3; i++) {
        EXPECT_FALSE(shapes()[i].filled);
        EXPECT_TRUE(shapes()[i].closed);
        EXPECT_EQ(shapes()[i].vertices.size(), 4u);
        EXPECT_EQ(shapes()[i].vertices[0].color, glm::vec4(0, 0, 0, 1));
    }
}

TEST_F(ShapeDrawing, BowTieFillsBothLobesWithAnInterpolatedCrossing) {
    PShape s;
    s.beginShape(ostrel::POLYGON);
    const glm::vec4 colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    const glm::vec2 points[] = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    for (int i = 0; i < 4; i++) {
        // A vertex takes the fill colour current at the time it is added, so the colour must be
        // set first.
        s.fill_color = colours[i];
        s.vertex(points[i].x, points[i].y);
    }
    s.endShape(true);
    s.draw(&graphics);
    ASSERT_EQ(shapes().size(), 1u);
    const UShape& fill = shapes()[0];
    EXPECT_NEAR(triangle_list_area(corners(fill)), triangle_list_area(glu_fill({{points, points + 4}})), 1e-4);
    // The diagonals cross at (5, 5) and leave two triangles, each with base 10 and height 5: 25 +
    // 25 = 50.
    EXPECT_NEAR(triangle_list_area(corners(fill)), 50.0f, 1e-4);
    bool crossing = false;
    for (const Vertex& v : fill.vertices) {
        if (glm::distance(glm::vec2(v.position), glm::vec2(5, 5)) > 1e-4f) continue;
        crossing = true;
        // Both diagonals pass through it; the earlier edge, red to green, wins the tie.
        EXPECT_NEAR(glm::distance(v.color, glm::vec4(0.5f, 0.5f, 0, 1)), 0.0f, 1e-5);
    }
    // Without this flag the loop would pass silently when no vertex lies at the crossing.
    EXPECT_TRUE(crossing);
}

TEST_F(ShapeDrawing, FillsKeepTheirDepthLikeTheirStrokes) {
    std::unique_ptr<PShape> s(outline_shape({{{0, 0}, {10, 0}, {10, 10}}}, 5.0f));
    s->stroke(0);
    s->draw(&graphics);
    ASSERT_EQ(shapes().size(), 2u);
    for (const UShape& record : shapes()) {
        for (const Vertex& v : record.vertices) EXPECT_EQ(v.position.z, 5.0f);
    }
}

TEST_F(ShapeDrawing, FillRuleDecidesOverlaps) {
    const std::vector<std::vector<glm::vec2>> overlapping = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                                                             {{5, 5}, {15, 5}, {15, 15}, {5, 15}}};
    struct Case {
        int rule;
        float area;
    };
    // The squares overlap in a 5 by 5 patch. The odd rule leaves out the patch, 100 + 100 - 2 * 25
    // = 150, and the nonzero rule counts it once, 200 - 25 = 175.
    for (const Case& c : {Case{ostrel::FILL_RULE_ODD, 150.0f}, Case{ostrel::FILL_RULE_NONZERO, 175.0f}}) {
        // The records pile up from draw to draw, so they are cleared to make index 0 belong to
        // this case.
        graphics.renderer.clear();
        std::unique_ptr<PShape> s(outline_shape(overlapping));
        s->fill_rule = c.rule;
        s->draw(&graphics);
        ASSERT_EQ(shapes().size(), 1u);
        EXPECT_NEAR(triangle_list_area(corners(shapes()[0])), c.area, 1e-4) << "rule " << c.rule;
    }
    EXPECT_NEAR(triangle_list_area(glu_fill(overlapping)), 150.0f, 1e-4);
}

TEST_F(ShapeDrawing, StrokeColoursPerVertexOnlyWhileTheyMatch) {
    PShape s;
    s.set_primitive(ostrel::TRIANGLE, {0, 0, 10, 0, 0, 10});
    s.noFill();
    s.stroke(0, 0, 255);
    for (int i = 0; i < 3; i++) s.setStroke(i, 0xFF0000FFu);
    s.draw(&graphics);
    ASSERT_EQ(shapes().size(), 1u);
    EXPECT_EQ(shapes()[0].vertices[1].color, s.vertex_stroke_colors[1]);
    // Three stroke colours were set for three vertices. With a fourth vertex added, the second
    // record is checked against the shape-wide stroke instead.
    s.vertex(5, 5);
    s.draw(&graphics);
    for (const Vertex& v : shapes()[1].vertices) EXPECT_EQ(v.color, glm::vec4(0, 0, 1, 1));
}

TEST_F(ShapeDrawing, TintCountsOnlyWithATexture) {
    ostrel::PImage image(2, 2);
    for (bool textured : {false, true}) {
        graphics.renderer.clear();
        PShape s;
        s.set_primitive(ostrel::RECT, {0, 0, 10, 10});
        s.noStroke();
        s.tint(255, 255, 255, 128);
        if (textured) s.texture(&image);
        s.draw(&graphics);
        ASSERT_EQ(shapes().size(), 1u);
        // A tint alpha of 128 gives 128 / 255, about 0.502, and asks for blending, but only when
        // there is a texture. An untextured shape keeps alpha 1 and stays opaque.
        EXPECT_EQ(shapes()[0].transparent, textured);
        EXPECT_NEAR(shapes()[0].vertices[0].color.a, textured ? 128.0f / 255.0f : 1.0f, 1e-6);
    }
}

// Stand-in for the renderer's vertex buffer: what the shape put in it.
struct FakeBuffer {
    std::vector<Vertex> triangles;
    bool transparent = false;
};
// Shared by the two functions below and by the tests, so the fixture must reset them before each
// test.
int fills = 0, destroys = 0;

// A null buffer means one has to be created; otherwise the existing one is refilled and the same
// pointer returned. The result is a `FakeBuffer` under another type, so it may only be passed
// around as a handle or cast back, never used as a real `VertexBuffer`.
ostrel::VertexBuffer* fake_fill(ostrel::VertexBuffer* buffer, const std::vector<Vertex>& triangles, bool transparent) {
    auto* fake = buffer ? reinterpret_cast<FakeBuffer*>(buffer) : new FakeBuffer();
    fake->triangles = triangles;
    fake->transparent = transparent;
    ++fills;
    return reinterpret_cast<ostrel::VertexBuffer*>(fake);
}

void fake_destroy(ostrel::VertexBuffer* buffer) {
    delete reinterpret_cast<FakeBuffer*>(buffer);
    ++destroys;
}

class GlLikeGraphics : public RecordingGraphics {
public:
    GlLikeGraphics() : RecordingGraphics(200, 200) {}
    bool is_opengl() override { return true; }
    // A fixed id that the tests can recognise in a record.
    int texture_update_and_bind(ostrel::PImage*) override { return 7; }
};

class BufferedShapes : public ::testing::Test {
protected:
    void SetUp() override {
        ostrel::shape_buffer_ops = {fake_fill, fake_destroy};
        fills = destroys = 0;
    }
    // The functions are global state. Clearing them returns later tests to having no renderer
    // buffer, which the last test here needs. Shapes local to a test body are already destroyed
    // when this runs.
    void TearDown() override { ostrel::shape_buffer_ops = {}; }
    GlLikeGraphics graphics;
};

TEST_F(BufferedShapes, StaticAndMovedShapesTessellateOnce) {
    std::unique_ptr<PShape> s(outline_shape(RING));
    s->set_buffered(true);
    // The counter is static and runs on across shapes and tests, so only the difference means
    // anything.
    const uint64_t before = PShape::tessellator_calls;
    for (int frame = 0; frame < 100; frame++) s->draw(&graphics);
    EXPECT_EQ(PShape::tessellator_calls - before, 1u);
    for (int frame = 0; frame < 100; frame++) {
        s->rotate(0.01f);
        s->translate(1, 0, 0);
        // Moving changes the matrix and not the local triangles, so the buffer filled on the first
        // frame serves all 200 draws.
        s->draw(&graphics);
    }
    EXPECT_EQ(PShape::tessellator_calls - before, 1u);
    EXPECT_EQ(fills, 1);
    const UShape& last = graphics.shapes().back();
    EXPECT_EQ(last.vertex_buffer, s->vertex_buffer);
    // A buffered record carries the handle and no vertices of its own.
    EXPECT_TRUE(last.vertices.empty());
    EXPECT_EQ(last.model_matrix, graphics.model_matrix * s->transform);
    EXPECT_EQ(reinterpret_cast<FakeBuffer*>(s->vertex_buffer)->triangles.size(), 24u);
    // Editing a vertex changes the local geometry, so the next draw has to fill the buffer again.
    s->setVertex(0, -1, -1);
    s->draw(&graphics);
    EXPECT_EQ(fills, 2);
}

TEST_F(BufferedShapes, TexturedShapesAndStripsFillImmediately) {
    ostrel::PImage image(2, 2);
    std::unique_ptr<PShape> s(outline_shape(RING));
    s->set_buffered(true);
    s->texture(&image);
    s->draw(&graphics);
    ASSERT_EQ(graphics.shapes().size(), 1u);
    EXPECT_EQ(graphics.shapes()[0].vertex_buffer, nullptr);
    EXPECT_EQ(graphics.shapes()[0].texture_id, 7);
    // Although the shape is set to buffered, a texture sends it down the immediate road: the
    // record holds the 24 corners itself and no handle.
    EXPECT_EQ(graphics.shapes()[0].vertices.size(), 24u);
    s->noTexture();
    s->draw(&graphics);
    EXPECT_NE(graphics.shapes()[1].vertex_buffer, nullptr);

    // A polygon turned into a strip drops its buffer and never shows it again.
    s->set_geometry(ostrel::TRIANGLE_STRIP, s->vertices);
    s->draw(&graphics);
    EXPECT_EQ(s->vertex_buffer, nullptr);
    EXPECT_EQ(destroys, 1);
    EXPECT_EQ(graphics.shapes()[2].vertex_buffer, nullptr);
    EXPECT_EQ(graphics.shapes()[2].mode, ostrel::TRIANGLE_STRIP);
}

TEST_F(BufferedShapes, TransparencyAndSwitchingOff) {
    std::unique_ptr<PShape> s(outline_shape(RING));
    s->fill(255, 0, 0, 128);
    s->set_buffered(true);
    s->draw(&graphics);
    EXPECT_TRUE(graphics.shapes()[0].transparent);
    s->set_buffered(false);
    // Switching off releases the buffer at once, without waiting for the next draw, which then
    // carries its own triangles.
    EXPECT_EQ(s->vertex_buffer, nullptr);
    EXPECT_EQ(destroys, 1);
    s->draw(&graphics);
    EXPECT_EQ(graphics.shapes()[1].vertex_buffer, nullptr);
    EXPECT_EQ(graphics.shapes()[1].mode, ostrel::TRIANGLES);
}

// An opaque shape-wide colour with one translucent vertex: every record that carries the vertex must ask for
// blending, on either road, or the renderer draws the fade solid.
TEST_F(BufferedShapes, OneTranslucentVertexMakesEveryRoadTransparent) {
    struct Case {
        const char* name;
        int kind;
        bool buffered;
        bool stroke;
    };
    // The strip is marked buffered as well, but strips are filled immediately, so the buffered
    // polygon is the only case that tests the flag stored with a buffer.
    const Case cases[] = {{"polygon fill, immediate", ostrel::POLYGON, false, false},
                          {"polygon fill, buffered", ostrel::POLYGON, true, false},
                          {"strip fill", ostrel::TRIANGLE_STRIP, true, false},
                          {"stroke colours per vertex", ostrel::POLYGON, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        graphics.renderer.clear();
        PShape s;
        s.beginShape(c.kind);
        // As a strip these four points make a rectangle; as a polygon in the same order they make
        // a bow tie. Either way the fill is a single record.
        for (glm::vec2 p : {glm::vec2(0, 0), glm::vec2(10, 0), glm::vec2(0, 10), glm::vec2(10, 10)}) {
            s.vertex(p.x, p.y);
        }
        s.endShape(true);
        s.set_buffered(c.buffered);
        if (c.stroke) {
            s.noFill();
            s.setStroke(0xFF000000u);
            // The top byte of the colour is alpha. The shape-wide stroke is opaque and vertex 2
            // alone gets 0x80, so checking only the shape-wide colour would miss it.
            s.setStroke(2, 0x80000000u);
        } else {
            s.noStroke();
            s.setFill(2, 0x00FFFFFFu);
        }
        s.draw(&graphics);
        ASSERT_EQ(graphics.shapes().size(), 1u);
        EXPECT_TRUE(graphics.shapes()[0].transparent);
        // The same shape with the vertex opaque again stays in the opaque pass.
        graphics.renderer.clear();
        if (c.stroke) {
            s.setStroke(2, 0xFF000000u);
        } else {
            s.setFill(2, 0xFFFFFFFFu);
        }
        s.draw(&graphics);
        ASSERT_EQ(graphics.shapes().size(), 1u);
        EXPECT_FALSE(graphics.shapes()[0].transparent);
    }
}

TEST(ShapeBuffer, WithoutARendererBufferedShapesFillImmediately) {
    RecordingGraphics graphics(100, 100);
    std::unique_ptr<PShape> s(outline_shape(RING));
    s->set_buffered(true);
    // No fixture has installed buffer functions here, so there is nothing to fill. The draw must
    // fall back to putting the triangles in the record instead of dropping the shape.
    EXPECT_FALSE(s->ensure_buffer());
    s->draw(&graphics);
    ASSERT_EQ(graphics.shapes().size(), 1u);
    EXPECT_EQ(graphics.shapes()[0].vertices.size(), 24u);
}

}  // namespace
