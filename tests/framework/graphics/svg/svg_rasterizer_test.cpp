// The rasteriser on small documents: coverage of whole and half pixels, paint order, dashes, fill rules,
// gradients, the final pass to straight alpha, and coordinates no fixed point can hold.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/framework/graphics/svg/svg_raster_test_support.h"

namespace {

using svgtest::draw;
using svgtest::draw_body;

TEST(SvgRasterizer, AnAlignedRectangleCoversWholePixelsOnly) {
    const auto p = draw_body("<rect x='10' y='10' width='10' height='10' fill='#ff0000'/>", 30, 30);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            const bool inside = x >= 10 && x < 20 && y >= 10 && y < 20;
            ASSERT_EQ(p.at(x, y), inside ? 0xff0000ffu : p.at(x, y) & 0xffffffu) << x << ", " << y;
        }
    }
}

// Fifteen subsample lines: an edge at a half pixel covers 8 of a row's lines from above, 7 from below; across a
// line coverage is exact. Expected alphas are those line counts (and the halves across) over the 0..255 scale.
TEST(SvgRasterizer, HalfPixelEdgesCoverByLinesDownAndExactlyAcross) {
    const auto p = draw_body("<rect x='10.5' y='10.5' width='9' height='9' fill='#000'/>", 30, 30);
    struct Case {
        int x, y;
        unsigned alpha;
    };
    const Case cases[] = {
        {15, 15, 255}, {10, 15, 128}, {19, 15, 128},  // left and right: half of every line
        {15, 10, 136}, {15, 19, 119},                 // top: lines 7..14 of 15; bottom: lines 0..6
        {10, 10, 68},  {19, 19, 60},  {9, 15, 0},     // corners: half of those lines
    };
    for (const Case& c : cases) EXPECT_EQ(p.alpha_at(c.x, c.y), c.alpha) << c.x << ", " << c.y;
}

TEST(SvgRasterizer, StrokesAtOrBelowAHundredthOfAPixelAreNotDrawn) {
    struct Case {
        const char* width;
        bool drawn;
    };
    for (const Case c : {Case{"0.01", false}, Case{"0.05", true}}) {
        const auto p = draw_body(std::string("<line x1='0' y1='5.5' x2='100' y2='5.5' stroke='#000' stroke-width='") +
                                 c.width + "'/>");
        EXPECT_EQ(p.alpha_at(50, 5) > 0, c.drawn) << c.width;
    }
}

TEST(SvgRasterizer, PaintOrderDecidesWhatCoversTheInnerHalfOfTheStroke) {
    const std::string rect =
        "<rect x='20' y='20' width='60' height='60' fill='#0000ff' stroke='#ff0000' "
        "stroke-width='20'";
    const auto normal = draw_body(rect + "/>");
    EXPECT_EQ(normal.at(25, 50), 0xff0000ffu);  // inner half: the stroke over the fill
    const auto strokeFirst = draw_body(rect + " paint-order='stroke fill markers'/>");
    EXPECT_EQ(strokeFirst.at(25, 50), 0xffff0000u);  // the fill over the stroke
    EXPECT_EQ(strokeFirst.at(15, 50), 0xff0000ffu);  // the outer half is the stroke's
    const auto image = svgtest::parse_body(rect + "/>");
    image->shapes->paintOrder = 0x15;  // markers only
    const auto markers = draw(image.get(), 100, 100);
    for (const uint32_t pixel : markers.pixels) ASSERT_EQ(pixel, 0u);
}

// A horizontal line from x 0 to 100 along row 10; each case lists the columns that must be drawn and those that
// must not (chosen away from the dash ends).
TEST(SvgRasterizer, DashPatternsRepeatAndOffsetsWrapIntoThem) {
    struct Case {
        const char* dashes;
        const char* offset;
        std::vector<int> on, off;
    };
    const Case cases[] = {
        {"5", "0", {1, 3, 11, 13, 21}, {6, 8, 16, 18}},  // an odd count is doubled: 5 on, 5 off
        {"5 3", "0", {1, 4, 9, 12, 17}, {6, 14, 22}},    // 5 on, 3 off
        {"5", "-2", {3, 6, 13, 16}, {0, 1, 8, 10, 18}},  // -2 wraps to 8: 2 off, then 5 on, 5 off
        {"5 3", "6", {3, 5, 11}, {0, 1, 8, 9}},          // 6 ends in the gap: 2 off first
        {"5 3", "-1", {2, 4, 10, 12}, {0, 7}},           // -1 wraps to 7: 1 off, 5 on, 3 off
    };
    for (const Case& c : cases) {
        const auto p = draw_body(std::string("<line x1='0' y1='10' x2='100' y2='10' stroke='#000' stroke-width='4' "
                                             "stroke-dasharray='") +
                                 c.dashes + "' stroke-dashoffset='" + c.offset + "'/>");
        for (const int x : c.on) EXPECT_EQ(p.alpha_at(x, 10), 255u) << c.dashes << " @" << c.offset << " x " << x;
        for (const int x : c.off) EXPECT_EQ(p.alpha_at(x, 10), 0u) << c.dashes << " @" << c.offset << " x " << x;
    }
}

TEST(SvgRasterizer, ADashThroughTheStartOfAClosedPathIsJoinedThere) {
    // The square's outline starts at its top-left corner in a dash; the dash that ends the outline runs into it.
    const auto p = draw_body(
        "<path d='M20 20 H80 V80 H20 Z' fill='none' stroke='#000' stroke-width='10' "
        "stroke-dasharray='30 10' stroke-dashoffset='10'/>");
    EXPECT_EQ(p.alpha_at(16, 16), 255u);  // the corner's outside: a join, not two butt caps
}

TEST(SvgRasterizer, FillRulesDecideOverlapsByDirection) {
    const std::string first = "M10 10 H60 V60 H10 Z";
    struct Case {
        const char* second;
        const char* rule;
        unsigned overlap;
    };
    const Case cases[] = {
        {"M40 40 H90 V90 H40 Z", "nonzero", 255},  // same direction: winding 2
        {"M40 40 H90 V90 H40 Z", "evenodd", 0},
        {"M40 40 V90 H90 V40 Z", "nonzero", 0},  // opposite direction: winding 0
        {"M40 40 V90 H90 V40 Z", "evenodd", 0},
    };
    for (const Case& c : cases) {
        const auto p = draw_body("<path d='" + first + " " + c.second + "' fill-rule='" + c.rule + "'/>");
        EXPECT_EQ(p.alpha_at(50, 50), c.overlap) << c.second << " " << c.rule;
        EXPECT_EQ(p.alpha_at(20, 20), 255u);
        EXPECT_EQ(p.alpha_at(80, 80), 255u);
    }
}

TEST(SvgRasterizer, GradientsContinueTheirEndColours) {
    const auto p = draw_body(
        "<radialGradient id='r' gradientUnits='userSpaceOnUse' cx='50' cy='50' r='20'>"
        "<stop offset='0' stop-color='#ff0000'/><stop offset='1' stop-color='#0000ff'/></radialGradient>"
        "<linearGradient id='l' x1='0' x2='100%'><stop offset='0' stop-color='#ff0000'/>"
        "<stop offset='1' stop-color='#0000ff'/></linearGradient>"
        "<rect width='100' height='60' fill='url(#r)'/><rect y='60' width='100' height='40' fill='url(#l)'/>");
    EXPECT_EQ(p.at(50, 50), 0xff0000ffu);  // the centre: the first stop
    EXPECT_EQ(p.at(95, 5), 0xffff0000u);   // far outside the circle: the last stop, not reflected or repeated
    const uint32_t middle = p.at(50, 80);  // halfway along the linear one: an even mix
    EXPECT_NEAR(static_cast<int>(svgtest::red(middle)), 127, 3);
    EXPECT_NEAR(static_cast<int>(svgtest::blue(middle)), 127, 3);
}

TEST(SvgRasterizer, TransparentPixelsTakeTheirColouredNeighboursColour) {
    const auto p = draw_body("<rect x='5' y='5' width='1' height='1' fill='#ff8000'/>", 10, 10);
    EXPECT_EQ(p.at(5, 5), 0xff0080ffu);
    EXPECT_EQ(p.at(4, 5), 0x000080ffu);  // beside it: its colour with alpha 0
    EXPECT_EQ(p.at(0, 0), 0u);
}

TEST(SvgRasterizer, InvisibleShapesLeaveTheBufferCleared) {
    const auto p = draw_body("<rect width='50' height='50' display='none'/><g display='none'><circle r='9'/></g>");
    for (const uint32_t pixel : p.pixels) ASSERT_EQ(pixel, 0u);
}

TEST(SvgRasterizer, ACurveStillNotFlatAtTheDepthLimitKeepsItsEndPoint) {
    ostrel::SvgRasterizer* r = ostrel::nsvgCreateRasterizer();
    const float cubic[8] = {0, 0, 1e6f, 1e6f, -1e6f, 1e6f, 1, 0};
    ostrel::svg_raster_add_point(r, 0, 0, 0);
    ostrel::svg_raster_flatten_cubic(r, cubic, ostrel::SVG_TESSELLATION_TOLERANCE, nullptr, 0,
                                     ostrel::SVG_POINT_CORNER);
    ASSERT_GT(r->pointCount, 1);
    const ostrel::SvgRasterPoint& last = r->points[r->pointCount - 1];
    EXPECT_EQ(last.x, 1.0f);
    EXPECT_EQ(last.y, 0.0f);
    EXPECT_EQ(last.flags, ostrel::SVG_POINT_CORNER);
    ostrel::nsvgDeleteRasterizer(r);
}

TEST(SvgRasterizer, CoordinatesFarOutsideTheTargetAreClippedNotOverflowed) {
    // A band from x -1e30 to 1e30: every pixel of its rows is covered.
    const auto band = draw_body("<path d='M-1e30 10 L1e30 10 L1e30 20 L-1e30 20 Z'/>");
    for (const int x : {0, 50, 99}) {
        EXPECT_EQ(band.alpha_at(x, 15), 255u) << x;
        EXPECT_EQ(band.alpha_at(x, 5), 0u) << x;
    }
    // Steep and infinite: 1e39 overflows to infinity; the rectangle beside it is drawn all the same.
    const auto steep = draw_body(
        "<path d='M0 0 L1e39 1 L0 2 Z'/><path d='M50 50 L60 1e-30 L1e38 1e38 Z'/>"
        "<rect x='70' y='70' width='10' height='10'/>");
    EXPECT_EQ(steep.alpha_at(75, 75), 255u);
    // Points that are not numbers drop their edges only.
    const auto image = svgtest::parse_body(
        "<path d='M10 10 H40 V40 H10 Z'/><rect x='70' y='70' width='10' "
        "height='10'/>");
    image->shapes->paths->curvePoints[6] = std::numeric_limits<float>::quiet_NaN();
    const auto nan = draw(image.get(), 100, 100);
    EXPECT_EQ(nan.alpha_at(75, 75), 255u);
}

TEST(SvgRasterizer, ALongSlantedEdgeStaysInPlaceDownATallImage) {
    // The diagonal of a 2048-pixel square halves every pixel it crosses, down to the last row.
    const auto image = svgtest::parse("<svg width='2048' height='2048'><path d='M0 0 L2048 2048 L0 2048 Z'/></svg>");
    const auto p = draw(image.get(), 2048, 2048);
    for (const int y : {0, 1000, 2047}) EXPECT_NEAR(static_cast<int>(p.alpha_at(y, y)), 128, 10) << y;
}

TEST(SvgRasterizer, DashesFinerThanTheWorkIsWorthDrawASolidStroke) {
    const auto image = svgtest::parse(
        "<svg width='1000' height='20'><line x1='0' y1='10' x2='1000' y2='10' "
        "stroke='#000' stroke-width='4' stroke-dasharray='0.001'/></svg>");
    ostrel::SvgRasterizer* r = ostrel::nsvgCreateRasterizer();
    std::vector<uint32_t> pixels(1000 * 20);
    ostrel::nsvgRasterize(r, image.get(), 0, 0, 1, reinterpret_cast<unsigned char*>(pixels.data()), 1000, 20, 4000);
    EXPECT_EQ(pixels[10 * 1000 + 500] >> 24, 255u);
    EXPECT_LT(r->edgeCapacity, 1024);  // a million dashes would have needed millions of edges
    ostrel::nsvgDeleteRasterizer(r);
}

}  // namespace
