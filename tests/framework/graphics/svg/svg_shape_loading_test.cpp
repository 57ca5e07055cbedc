// loadShape of SVG files: the group and its polygons, their outlines and contours, fills, strokes and fill rules.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "framework/api/color.h"
#include "framework/graphics/shape_functions.h"
#include "tests/framework/graphics/svg/svg_raster_test_support.h"
#include "tests/support/log_capture.h"

namespace {

// Loads small SVG files with ostrel::loadShape and checks the shape tree that comes back: child
// counts, vertices, contours, paints, fill rules and the error for a missing file. A test hands a
// fragment of markup to load(), which wraps it in a document, writes it to the fixture's folder
// and returns the group, whose children are then inspected. Log messages are caught by the
// LogCapture base, and the last test reads them from `errors`.
class SvgShapeFiles : public LogCapture {
protected:
    // GoogleTest builds a new fixture for each test, so a test starts with an empty folder, which
    // is deleted when the test ends.
    svgtest::TempFolder folder;

    // The group loaded from a 100 × 100 document around `body`.
    std::unique_ptr<ostrel::PShape> load(const std::string& body) {
        // Each call overwrites shape.svg. The unique_ptr takes over the raw pointer from
        // loadShape, which can be null, as the missing-file test shows.
        return std::unique_ptr<ostrel::PShape>(
            ostrel::loadShape(folder.write("shape.svg", "<svg width='100' height='100'>" + body + "</svg>")));
    }
};

uint32_t fill_of(const ostrel::PShape* s, int vertex) { return s->getFill(vertex); }

TEST_F(SvgShapeFiles, EachCubicBecomesTwelveSegments) {
    const auto group = load("<path d='M0 0 C 10 0 10 10 0 10'/>");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->family, ostrel::GROUP);
    EXPECT_EQ(group->svg_source_path, folder.path() + "/shape.svg");
    ASSERT_EQ(group->getChildCount(), 1);
    const ostrel::PShape* child = group->getChild(0);
    // Neighbouring segments share a vertex, so one cubic gives 12 + 1 = 13 vertices and index 12
    // is its end point.
    ASSERT_EQ(child->vertices.size(), 13u);
    EXPECT_EQ(child->getVertexX(12), 0.0f);
    EXPECT_EQ(child->getVertexY(12), 10.0f);
    // Vertex 6 lies at t = 6/12 = 0.5, where x = (0 + 3·10 + 3·10 + 0) / 8 = 7.5.
    EXPECT_NEAR(child->getVertexX(6), 7.5f, 1e-5);  // the curve's middle
}

TEST_F(SvgShapeFiles, TheLastSubpathIsTheOutlineAndTheOthersContours) {
    const auto group = load("<path d='M0 0 H10 V10 Z M20 0 H30'/>");
    ASSERT_NE(group, nullptr);
    const ostrel::PShape* child = group->getChild(0);
    // The parsed model keeps subpaths last first, so the open line, written second, is contour 0
    // and supplies vertex 0 at x 20; the triangle is contour 1.
    ASSERT_EQ(child->contours.size(), 2u);
    EXPECT_EQ(child->contours[0].count, 13);  // the open H30: start and 12 samples
    EXPECT_EQ(child->contours[1].count, 37);  // three segments, the closing one included
    // The shape's own flag follows its outline, contour 0, and not the closed triangle behind it.
    EXPECT_FALSE(child->closed);
    EXPECT_FALSE(child->is_contour_closed(0));
    EXPECT_TRUE(child->is_contour_closed(1));
    EXPECT_EQ(child->getVertexX(0), 20.0f);
}

TEST_F(SvgShapeFiles, InvisibleShapesAddNoChild) {
    const auto group = load(
        "<rect id='a' width='1' height='1'/><rect id='b' width='1' height='1' display='none'/>"
        "<g display='none'><rect id='c' width='1' height='1'/></g><rect id='d' width='1' "
        "height='1'/>");
    // Hidden shapes leave no empty slot: d sits at index 1, directly after a, although two hidden
    // rectangles stand between them.
    ASSERT_EQ(group->getChildCount(), 2);
    EXPECT_EQ(group->getChild(0)->name, "a");
    EXPECT_EQ(group->getChild(1)->name, "d");
}

TEST_F(SvgShapeFiles, PaintsBecomeFillsAndStrokes) {
    const auto group = load(
        "<linearGradient id='g'><stop offset='0' stop-color='#f00'/></linearGradient>"
        "<rect width='9' height='9' fill='#ff0000' opacity='0.5' stroke='#00ff00' stroke-width='3'/>"
        "<rect width='9' height='9' fill='none' stroke='url(#g)'/>"
        "<rect width='9' height='9' fill-rule='evenodd'/>");
    ASSERT_EQ(group->getChildCount(), 3);
    const ostrel::PShape* half = group->getChild(0);
    EXPECT_TRUE(half->fill_enabled);
    // Packed colours hold red in the low byte and alpha in the high one. The element's opacity
    // must reach the stroke below as well as this fill.
    EXPECT_EQ(fill_of(half, 0), 0x7f0000ffu);  // alpha 0.5 packs to 127
    EXPECT_TRUE(half->stroke_enabled);
    EXPECT_EQ(half->getStroke(0), 0x7f00ff00u);
    EXPECT_EQ(half->stroke_weight, 3.0f);
    EXPECT_EQ(half->fill_rule, ostrel::FILL_RULE_NONZERO);
    // A stroke painted with a gradient is not carried over, but the shape still gets its child,
    // here with neither fill nor stroke.
    const ostrel::PShape* gradientStroke = group->getChild(1);
    EXPECT_FALSE(gradientStroke->fill_enabled);
    EXPECT_FALSE(gradientStroke->stroke_enabled);
    EXPECT_EQ(group->getChild(2)->fill_rule, ostrel::FILL_RULE_ODD);
}

// The shape's opacity and the paint's fill-opacity both reach the vertices' alpha.
TEST_F(SvgShapeFiles, GradientFillsColourEachVertex) {
    const auto group = load(
        "<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='0' x2='100'>"
        "<stop offset='0.2' stop-color='#ff0000'/><stop offset='0.8' stop-color='#0000ff'/></linearGradient>"
        "<rect width='100' height='10' fill='url(#g)' opacity='0.5'/>"
        "<rect width='100' height='10' fill='url(#g)' fill-opacity='0.5'/>");
    ASSERT_EQ(group->getChildCount(), 2);
    struct Case {
        int vertex;  // along the top edge, every 100/12
        uint32_t color;
    };
    // The stops lie at x 20 and 80. Vertex 2 (x 16.7) comes before the first and stays red, vertex
    // 6 (x 50) is an even mix, and vertex 10 (x 83.3) is past the last and stays blue.
    const Case cases[] = {{0, 0x7f0000ffu}, {2, 0x7f0000ffu}, {6, 0x7f7f007fu}, {10, 0x7fff0000u}, {12, 0x7fff0000u}};
    for (int i = 0; i < group->getChildCount(); ++i) {
        const ostrel::PShape* child = group->getChild(i);
        EXPECT_TRUE(child->fill_enabled);
        for (const Case& c : cases) {
            uint8_t r, g, b, a;
            ostrel::color_unpack_i(fill_of(child, c.vertex), r, g, b, a);
            // The mixed channels may differ by one through rounding; alpha must match exactly.
            EXPECT_NEAR(r, c.color & 0xff, 1) << i << ", " << c.vertex;
            EXPECT_NEAR(b, (c.color >> 16) & 0xff, 1) << i << ", " << c.vertex;
            EXPECT_EQ(a, c.color >> 24) << i << ", " << c.vertex;
        }
    }
}

TEST_F(SvgShapeFiles, MarkupTheTextPassCannotReadLeavesTheGeometry) {
    // The parser reads what it recognises; the text pass's XML reader refuses the stray tag and adds nothing.
    const auto plain = load("<rect width='5' height='5'/>");
    EXPECT_EQ(plain->getChildCount(), 1);
    // Written without load(), because the stray tag has to follow the closing svg tag that load()
    // appends itself.
    const std::unique_ptr<ostrel::PShape> broken(ostrel::loadShape(
        folder.write("broken.svg", "<svg width='10' height='10'><rect width='5' height='5'/></svg><extra")));
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->getChildCount(), 1);
}

TEST_F(SvgShapeFiles, CoordinatesNoTessellatorCanTakeAreHeldInRange) {
    // 1e39 overflows to infinity; 1e39 minus 1e39 is not a number; 3e38 overflows inside the tessellator.
    const auto group = load(
        "<path d='M10 10 L1e39 20 L20 1e39 Z'/><path d='M1e39 0 l-1e39 0 l10 10 z'/>"
        "<path d='M-3e38 0 L3e38 0 L10 10 Z'/><rect width='10' height='10'/>");
    ASSERT_EQ(group->getChildCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const ostrel::PShape* child = group->getChild(i);
        for (const ostrel::Vertex& v : child->vertices) {
            // A comparison with NaN is false, so this bound rejects NaN as well as infinity.
            ASSERT_LE(std::fabs(v.position.x), 1e9f);
            ASSERT_LE(std::fabs(v.position.y), 1e9f);
        }
        // Starts false, so the check below passes only if the triangulation reports success
        // itself.
        bool ok = false;
        child->compute_fill_triangles(ok);
        EXPECT_TRUE(ok);
    }
}

TEST_F(SvgShapeFiles, AMissingFileIsReportedWithItsResolvedPath) {
    const std::string missing = folder.path() + "/missing.svg";
    EXPECT_EQ(ostrel::loadShape(missing), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    // The path handed in is already absolute, so the message shows the same one twice.
    EXPECT_EQ(errors[0], "load_svg_shape() file not found: '" + missing + "' (resolved: '" + missing + "')");
}

}  // namespace
