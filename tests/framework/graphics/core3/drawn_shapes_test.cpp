// Drawing through the recording graphics from the sketch's calls to what a renderer would draw: text with a
// loaded font, the debug font, and fills and strokes converted into triangles at the flush.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "framework/api/loading.h"
#include "framework/graphics/debug_font.h"
#include "framework/graphics/pfont.h"
#include "framework/graphics/pfont_data.h"
#include "framework/graphics/pimage.h"
#include "tests/support/recording_graphics.h"

namespace {

using namespace ostrel;
using kelvane_test::RecordingGraphics;

const std::string JETBRAINS_THIN = "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Thin.ttf";

// Half the absolute cross product, so triangles of either winding count as positive and
// overlapping ones add up instead of cancelling. For (0,0), (100,50), (50,50) it is |100·50 -
// 50·50| / 2 = 1,250.
float triangle_area(const Vertex& a, const Vertex& b, const Vertex& c) {
    const glm::vec2 u = glm::vec2(b.position) - glm::vec2(a.position);
    const glm::vec2 v = glm::vec2(c.position) - glm::vec2(a.position);
    return std::abs(u.x * v.y - u.y * v.x) / 2.0f;
}

// Projects p onto the line through a and b and clamps the position to the segment, so beyond an
// end the distance is to that end point. The points a and b must differ, or the division is by
// zero.
float distance_to_segment(glm::vec2 p, glm::vec2 a, glm::vec2 b) {
    const glm::vec2 ab = b - a;
    const float t = glm::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
    return glm::length(p - (a + t * ab));
}

// Distance from p to the nearest edge of the path through `points` (closed back to the first when asked).
float distance_to_path(glm::vec2 p, const std::vector<glm::vec2>& points, bool closed) {
    float best = INFINITY;
    // The path must have at least one point, because size() - 1 is unsigned and would wrap for an
    // empty one. The modulo below matters only for the closing edge, which joins the last point to
    // the first.
    const size_t edges = closed ? points.size() : points.size() - 1;
    for (size_t i = 0; i < edges; i++) {
        best = std::min(best, distance_to_segment(p, points[i], points[(i + 1) % points.size()]));
    }
    return best;
}

bool inside_some_triangle(glm::vec2 p, const std::vector<Vertex>& triangles) {
    // Written as i + 2 < size so that a list of fewer than three vertices is skipped without an
    // unsigned subtraction.
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        const glm::vec2 a(triangles[i].position), b(triangles[i + 1].position), c(triangles[i + 2].position);
        const auto side = [&](glm::vec2 s, glm::vec2 e) {
            return (e.x - s.x) * (p.y - s.y) - (e.y - s.y) * (p.x - s.x);
        };
        const float d1 = side(a, b), d2 = side(b, c), d3 = side(c, a);
        // The point is outside only if it lies to the left of one edge and to the right of
        // another. Testing for mixed signs works for both windings, and a zero, a point exactly on
        // an edge, counts as inside.
        const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
        const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
        if (!(negative && positive)) return true;
    }
    return false;
}

class FontText : public ::testing::Test {
protected:
    RecordingGraphics g{200, 100};
    std::unique_ptr<PFont> font;

    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the tests can use the font without
        // checking it again.
        if (!std::filesystem::exists(JETBRAINS_THIN)) GTEST_SKIP() << "fonts-jetbrains-mono is not installed";
        // loadFont returns a raw pointer, which the fixture owns from here on and frees after each
        // test.
        font.reset(loadFont(JETBRAINS_THIN, 24.0f));
        ASSERT_NE(font, nullptr);
    }
};

TEST_F(FontText, DrawsTexturedTransparentTrianglesWithTheStrokeOffOnlyMeanwhile) {
    // Fetching the atlas first gives the test the image the text will use, so that the id set on
    // it can be recognised in the submitted shape.
    PImage* atlas = font->get_atlas(1);
    ASSERT_NE(atlas, nullptr);
    atlas->texture_id = 77;  // stands in for the texture a back end would make
    g.stroke(255, 0, 0);
    g.strokeWeight(3);
    g.fill(0, 0, 255);
    g.textFont(font.get());
    g.text("Hi", 10, 50);

    ASSERT_EQ(g.shapes().size(), 1u) << "the text's stroke must be off while it draws";
    const UShape& text = g.shapes()[0];
    EXPECT_EQ(text.mode, TRIANGLES);
    EXPECT_TRUE(text.filled);
    EXPECT_TRUE(text.transparent);
    EXPECT_EQ(text.texture_id, 77);
    ASSERT_EQ(text.vertices.size(), 12u);  // two glyph quads
    // Every glyph's texture rectangle holds some of its coverage.
    const PFont::Atlas& pixels = *font->atlas_for(1);
    for (size_t q = 0; q < 2; q++) {
        // The bounds start inverted, so the first vertex sets both of them. After six vertices
        // they span the glyph's rectangle in the atlas whatever the corner order.
        glm::vec2 lo(INFINITY), hi(-INFINITY);
        for (size_t k = 0; k < 6; k++) {
            const glm::vec2 uv(text.vertices[q * 6 + k].tex_coord);
            lo = glm::min(lo, uv);
            hi = glm::max(hi, uv);
        }
        ASSERT_GE(lo.x, 0.0f);
        ASSERT_LE(hi.y, 1.0f);
        int covered = 0;
        // Texture coordinates run from 0 to 1, so they are scaled by the atlas size to walk the
        // pixels of the rectangle. A rectangle pointing at an empty part of the atlas would count
        // no coverage.
        for (int y = static_cast<int>(lo.y * pixels.height); y < static_cast<int>(hi.y * pixels.height); y++) {
            for (int x = static_cast<int>(lo.x * pixels.width); x < static_cast<int>(hi.x * pixels.width); x++) {
                covered += pixels.coverage[static_cast<size_t>(y) * pixels.width + x] > 0;
            }
        }
        EXPECT_GT(covered, 0) << "glyph " << q;
    }

    // Afterwards the style and texture are the sketch's again.
    EXPECT_TRUE(g.stroke_enabled);
    EXPECT_EQ(g.color_stroke, glm::vec4(1, 0, 0, 1));
    EXPECT_FALSE(g.force_transparent);
    EXPECT_EQ(g.current_texture, nullptr);
    // A line drawn afterwards shows that the restored state is really used: it must be an unfilled
    // shape with the weight of 3 set before the text, and without the atlas texture.
    g.line(0, 0, 10, 10);
    ASSERT_EQ(g.shapes().size(), 2u);
    EXPECT_FALSE(g.shapes()[1].filled);
    EXPECT_EQ(g.shapes()[1].stroke.stroke_weight, 3.0f);
    EXPECT_EQ(g.shapes()[1].texture_id, 0);

    g.flush();
    ASSERT_EQ(g.renderer.converted.size(), 2u);
    EXPECT_EQ(g.renderer.converted[0].vertices.size(), 12u) << "triangles pass the fill conversion unchanged";
    EXPECT_EQ(g.renderer.converted[0].texture_id, 77);
}

TEST_F(FontText, AtlasPixelsAreWhiteWithTheCoverageAsAlpha) {
    PImage* image = font->get_atlas(1);
    ASSERT_NE(image, nullptr);
    const PFont::Atlas& atlas = *font->atlas_for(1);
    // The sizes must agree before the loop, because one index addresses the same pixel in the
    // image and in the coverage.
    ASSERT_EQ(static_cast<int>(image->width), atlas.width);
    ASSERT_EQ(static_cast<int>(image->height), atlas.height);
    size_t mismatches = 0, partial = 0;
    for (size_t i = 0; i < atlas.coverage.size(); i++) {
        // Coverage goes into the top byte and the colour stays white: 128 becomes 0x80FFFFFF and 0
        // becomes 0x00FFFFFF. As clear pixels are white too, blending neighbouring texels at a
        // glyph's edge changes the alpha but not the colour.
        const uint32_t expected = 0x00FFFFFFu | (static_cast<uint32_t>(atlas.coverage[i]) << 24);
        // Mismatches are counted and checked once after the loop, so a wrong atlas gives one
        // failure instead of one per pixel.
        mismatches += image->pixels[i] != expected;
        partial += atlas.coverage[i] > 0 && atlas.coverage[i] < 255;
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_GT(partial, 0u) << "a thin face at 24 px has anti-aliased edges";
}

TEST(DebugTextDrawn, OneTriangleShapeOrOneInstancePerCharacter) {
    RecordingGraphics g(200, 100);
    ASSERT_NE(g.debug_font, nullptr);
    g.fill(10, 20, 30);
    g.text("ok!", 4, 8);  // no font chosen: the debug font draws
    ASSERT_EQ(g.shapes().size(), 1u);
    EXPECT_EQ(g.shapes()[0].mode, TRIANGLES);
    EXPECT_TRUE(g.shapes()[0].transparent);
    // Three characters of two triangles each: 3 × 6 = 18 vertices in one shape.
    EXPECT_EQ(g.shapes()[0].vertices.size(), 18u);
    EXPECT_EQ(g.shapes()[0].instance_kind, INSTANCE_NONE);

    // Drops what the first text recorded, so the three shapes below come from the second call
    // alone. The same graphics is kept, which shows that the choice between batch and instances is
    // made at each text call.
    g.renderer.clear();
    g.renderer.instancing = true;
    g.text("ok!", 4, 8);
    ASSERT_EQ(g.shapes().size(), 3u);
    for (const UShape& glyph : g.shapes()) EXPECT_EQ(glyph.instance_kind, INSTANCE_DEBUG_GLYPH);
    g.flush();
    ASSERT_EQ(g.renderer.converted.size(), 3u);
    for (const UShape& glyph : g.renderer.converted) {
        EXPECT_EQ(glyph.instance_kind, INSTANCE_DEBUG_GLYPH) << "instances pass the flush unchanged";
        EXPECT_TRUE(glyph.vertices.empty());
    }
}

// --- fills and strokes at the flush ---

class FlushConversion : public ::testing::Test {
protected:
    RecordingGraphics g{400, 300};
    // A concave arrow, clockwise on screen; its area by the shoelace formula is 2,500.
    const std::vector<glm::vec2> arrow{{0, 0}, {100, 50}, {0, 100}, {50, 50}};

    // Points are given in local coordinates, so a translation set before the call ends up in the
    // shape's matrix. Closing adds the edge from the last point back to the first.
    void draw(const std::vector<glm::vec2>& points, bool close) {
        g.beginShape();
        for (glm::vec2 p : points) g.vertex(p.x, p.y);
        g.endShape(close);
    }
};

TEST_F(FlushConversion, FilledConcavePolygonBecomesTrianglesOfItsArea) {
    // Without a stroke the flush yields the fill alone, which the count of one below relies on.
    g.noStroke();
    g.fill(255, 128, 0);
    g.translate(30, 40);
    draw(arrow, true);
    EXPECT_TRUE(g.renderer.converted.empty()) << "nothing is converted before the flush";
    g.flush();

    ASSERT_EQ(g.renderer.converted.size(), 1u);
    const UShape& fill = g.renderer.converted[0];
    EXPECT_EQ(fill.mode, TRIANGLES);
    ASSERT_GT(fill.vertices.size(), 0u);
    ASSERT_EQ(fill.vertices.size() % 3, 0u);
    EXPECT_EQ(fill.model_matrix, g.shapes()[0].model_matrix) << "a fill keeps its model matrix";
    EXPECT_EQ(g.shapes()[0].mode, POLYGON) << "the submitted shape stays as it was";
    float area = 0;
    for (size_t i = 0; i < fill.vertices.size(); i += 3) {
        area += triangle_area(fill.vertices[i], fill.vertices[i + 1], fill.vertices[i + 2]);
    }
    // The sum fits only if the triangles cover the arrow once and leave the notch out. A plain fan
    // from the first point would give 5,000 + 2,500 = 7,500.
    EXPECT_NEAR(area, 2500.0f, 1e-2f);
    for (const Vertex& v : fill.vertices) EXPECT_EQ(v.color, glm::vec4(1, 128 / 255.0f, 0, 1));
    // The vertices are untranslated, since the matrix carries the (30, 40), so the probes use the
    // arrow's own coordinates. The notch runs from x = 0 to the inner corner (50, 50), which puts
    // (25, 50) in it and (75, 50) in the body.
    EXPECT_FALSE(inside_some_triangle({25, 50}, fill.vertices)) << "the notch of the arrow stays empty";
    EXPECT_TRUE(inside_some_triangle({75, 50}, fill.vertices));
}

TEST_F(FlushConversion, StrokesBecomeWorldSpaceOutlinesAroundTheirPath) {
    const struct {
        const char* name;
        bool filled;
        bool closed;
    } cases[] = {{"open polyline", false, false}, {"outline of a filled polygon", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g.renderer.clear();
        // Translations accumulate, so without the reset the second case would be drawn at (60, 80)
        // while its expected path stays at (30, 40).
        g.resetMatrix();
        if (c.filled) {
            g.fill(255);
        } else {
            g.noFill();
        }
        g.stroke(0);
        g.strokeWeight(6);
        g.translate(30, 40);
        draw(arrow, c.closed);
        g.flush();

        // A filled shape is converted into its fill first and its outline second. With the fill
        // off, the outline is the only result.
        const size_t stroke_index = c.filled ? 1 : 0;
        ASSERT_EQ(g.renderer.converted.size(), stroke_index + 1);
        const UShape& outline = g.renderer.converted[stroke_index];
        EXPECT_EQ(outline.mode, TRIANGLES);
        EXPECT_TRUE(outline.filled);
        EXPECT_EQ(outline.model_matrix, glm::mat4(1.0f)) << "outlines are in world space";
        ASSERT_GT(outline.vertices.size(), 0u);
        ASSERT_EQ(outline.vertices.size() % 3, 0u);

        // The outline sits a little nearer than the plane, along the view rays: compare where it lands on
        // the surface, which the default camera maps one to one onto the plane z = 0.
        std::vector<Vertex> on_screen = outline.vertices;
        for (Vertex& v : on_screen) {
            EXPECT_GT(v.position.z, 0.0f);
            EXPECT_EQ(v.color, glm::vec4(0, 0, 0, 1));
            // Projects the vertex, divides by w and maps -1..1 to the 400 × 300 surface with y
            // turned downwards: (-1, 1) becomes (0, 0) and (0, 0) becomes (200, 150).
            const glm::vec4 clip = g.projection_matrix * g.view_matrix * v.position;
            const glm::vec2 ndc = glm::vec2(clip) / clip.w;
            v.position = glm::vec4((ndc.x * 0.5f + 0.5f) * 400.0f, (0.5f - ndc.y * 0.5f) * 300.0f, 0.0f, 1.0f);
        }
        std::vector<glm::vec2> world;
        // The outline already contains the translation, so the expected path has to be moved by
        // the same amount.
        for (glm::vec2 p : arrow) world.push_back(p + glm::vec2(30, 40));
        for (const Vertex& v : on_screen) {
            // Half the weight of 6, plus a little for rounding. It holds at corners and ends too,
            // so a join or cap may not reach further than a round one would.
            EXPECT_LE(distance_to_path(glm::vec2(v.position), world, c.closed), 3.0f + 2e-3f)
                << v.position.x << ", " << v.position.y;
        }
        // The middle of every edge is covered, and nothing half a weight beside it.
        const size_t edges = c.closed ? world.size() : world.size() - 1;
        for (size_t i = 0; i < edges; i++) {
            const glm::vec2 a = world[i], b = world[(i + 1) % world.size()];
            const glm::vec2 mid = (a + b) / 2.0f;
            // Turns the edge direction by a quarter: from (0,0) to (100,50) it is (-50, 100)
            // before scaling to length 1. The probes at 2.5 on both sides lie within the half
            // weight of 3, and the one at 4 lies beyond it.
            const glm::vec2 normal = glm::normalize(glm::vec2(a.y - b.y, b.x - a.x));
            EXPECT_TRUE(inside_some_triangle(mid + normal * 2.5f, on_screen)) << "edge " << i;
            EXPECT_TRUE(inside_some_triangle(mid - normal * 2.5f, on_screen)) << "edge " << i;
            EXPECT_FALSE(inside_some_triangle(mid + normal * 4.0f, on_screen)) << "edge " << i;
        }
    }
}

}  // namespace
