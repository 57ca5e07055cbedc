// A shape's style: colour interpretation and the per-vertex lists.
#include <gtest/gtest.h>

#include "framework/api/color.h"
#include "framework/graphics/pshape.h"

using ostrel::PShape;

namespace {

// Sets colours and stroke values on shapes and reads them back, either packed or as float vectors.
// Most tests start from five vertices in a row and mix shape-wide setters with setters for one
// vertex. The per-vertex lists follow the vertex count, so the order of adding vertices and
// setting styles decides what is read.
void add_five_vertices(PShape& s) {
    for (int i = 0; i < 5; i++) s.vertex(static_cast<float>(i), 0);
}

TEST(ShapeStyle, ColourModes) {
    struct Case {
        int mode;
        float max;
        std::vector<float> args;
        glm::vec4 rgba;
    };
    // Components are divided by the maximum: with 255, a grey of 51 gives 0.2 and an alpha of 102
    // gives 0.4.
    for (const Case& c : std::vector<Case>{{0, 1, {0.5f}, {0.5f, 0.5f, 0.5f, 1}},
                                           {2, 100, {0, 100, 100}, {1, 0, 0, 1}},
                                           {0, 255, {255, 0, 0}, {1, 0, 0, 1}},
                                           {0, 255, {51, 102}, {0.2f, 0.2f, 0.2f, 0.4f}}}) {
        PShape s;
        s.colorMode(c.mode, c.max);
        if (c.args.size() == 1) s.fill(c.args[0]);
        if (c.args.size() == 2) s.fill(c.args[0], c.args[1]);
        if (c.args.size() == 3) s.fill(c.args[0], c.args[1], c.args[2]);
        for (int k = 0; k < 4; k++) EXPECT_NEAR(s.fill_color[k], c.rgba[k], 1e-6) << c.mode << " channel " << k;
    }
}

TEST(ShapeStyle, FillRewritesVertexColours) {
    PShape s;
    add_five_vertices(s);
    const unsigned int blue = ostrel::color_pack_f(0, 0, 1, 1);
    s.setFill(2, blue);
    EXPECT_EQ(s.getFill(2), blue);
    // Cleared by hand, so the check below passes only if fill() sets the mark again.
    s.buffer_dirty = false;
    s.fill(255, 0, 0);
    EXPECT_TRUE(s.buffer_dirty);
    for (const auto& v : s.vertices) EXPECT_EQ(v.color, glm::vec4(1, 0, 0, 1));
    // Valid indices are 0 to 4; writes on either side are ignored, and reading index 5 still gives
    // red.
    s.setFill(-1, blue);
    s.setFill(5, blue);
    EXPECT_EQ(s.getFill(5), ostrel::color_pack_f(1, 0, 0, 1));
}

TEST(ShapeStyle, PerVertexListsRefillWhenTheirLengthDiffers) {
    PShape s;
    add_five_vertices(s);
    const unsigned int red = ostrel::color_pack_f(1, 0, 0, 1);
    // Set first, because the new list is filled with this blue before entry 3 turns red.
    s.stroke(0, 0, 255);
    s.setStroke(3, red);
    ASSERT_EQ(s.vertex_stroke_colors.size(), 5u);
    EXPECT_EQ(s.getStroke(3), red);
    EXPECT_EQ(s.vertex_stroke_colors[0], glm::vec4(0, 0, 1, 1));
    s.vertex(9, 9);
    s.setStroke(0, red);  // six vertices now: refilled, entry 3 lost
    EXPECT_EQ(s.vertex_stroke_colors.size(), 6u);
    EXPECT_EQ(s.vertex_stroke_colors[3], glm::vec4(0, 0, 1, 1));
    // A shape-wide stroke drops the list, so even index 10 of six vertices reads the shape's
    // colour.
    s.setStroke(ostrel::color_pack_f(0, 1, 0, 1));
    EXPECT_TRUE(s.vertex_stroke_colors.empty());
    EXPECT_EQ(s.getStroke(10), ostrel::color_pack_f(0, 1, 0, 1));

    s.setTint(1, red);
    s.setTint(ostrel::color_pack_f(0, 0, 0, 1));
    EXPECT_EQ(s.vertex_tints.size(), 6u);  // a shape-wide tint keeps the per-vertex tints
    s.setStrokeWeight(2, 4.0f);
    EXPECT_EQ(s.getStrokeWeight(2), 4.0f);
    EXPECT_EQ(s.getStrokeWeight(1), 1.0f);
    // A bad index must not create the list either.
    s.setShininess(-1, 3.0f);
    EXPECT_TRUE(s.vertex_shininess.empty());
    s.setAmbient(0, red);
    EXPECT_EQ(s.getAmbient(0), red);
    // Vertex 1 was never set and reads the default grey.
    EXPECT_EQ(s.getAmbient(1), ostrel::color_pack_f(0.5f, 0.5f, 0.5f, 1));
}

}  // namespace
