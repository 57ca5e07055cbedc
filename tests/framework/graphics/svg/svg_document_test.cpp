// The document model of the SVG parser: the view box mapping, gradient resolution and the entry points.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/graphics/svg/svg_parser.h"
#include "tests/framework/graphics/svg/svg_test_support.h"

namespace {

// Document size and where the user-space points (0, 0) and (100, 100) land.
struct Mapping {
    // Taken from the image's width and height, which the mapping cases compare in pixels.
    float width, height;
    // Output positions of the two probe points, x first and then y.
    svgtest::Point origin, corner;
};

// Draws one line from (0, 0) to (100, 100) and reads the mapping off its end points, so scale and
// offset both show without calling any mapping code. The line is also the document's only content,
// so a document without a size or view box takes its bounds from it. The attributes must give a
// document that parses, because the shape is read unchecked.
Mapping map_of(const std::string& svg_attributes) {
    const auto image =
        svgtest::parse("<svg " + svg_attributes + "><line x1='0' y1='0' x2='100' y2='100' stroke='red'/></svg>");
    // The line is stored as a cubic curve of four points, eight floats in x, y order, so floats 0
    // and 1 are its start and floats 6 and 7 its end.
    const auto* path = image->shapes->paths;
    return {image->width,
            image->height,
            {path->curvePoints[0], path->curvePoints[1]},
            {path->curvePoints[6], path->curvePoints[7]}};
}

// The tolerance is absolute, one ten-thousandth of a pixel, because the mapped values are float
// products and sums.
void expect_mapping(const Mapping& got, const Mapping& want) {
    EXPECT_NEAR(got.width, want.width, 1e-4);
    EXPECT_NEAR(got.height, want.height, 1e-4);
    EXPECT_NEAR(got.origin[0], want.origin[0], 1e-4);
    EXPECT_NEAR(got.origin[1], want.origin[1], 1e-4);
    EXPECT_NEAR(got.corner[0], want.corner[0], 1e-4);
    EXPECT_NEAR(got.corner[1], want.corner[1], 1e-4);
}

TEST(SvgViewBox, SizeAndViewBoxMapUserSpace) {
    struct Case {
        const char* attributes;
        Mapping mapping;
    };
    // With only a view box, the size is the box's and the scale is 1, so a box starting at 10
    // moves (0, 0) to -10 and (100, 100) to 90. With both, each axis scales separately: 200 / 100
    // = 2 across and 100 / 100 = 1 down. In the short view box the width of 50 still counts,
    // giving 100 / 50 = 2 across, while the vertical scale stays 1.
    const Case cases[] = {
        {"width='100' height='50'", {100, 50, {0, 0}, {100, 100}}},
        {"viewBox='10 10 20 20'", {20, 20, {-10, -10}, {90, 90}}},
        {"viewBox='10,10,20,20'", {20, 20, {-10, -10}, {90, 90}}},
        {"", {100, 100, {0, 0}, {100, 100}}},                                                // the content's own bounds
        {"width='200' height='100' viewBox='0 0 100 100'", {200, 100, {0, 0}, {200, 100}}},  // stretched
        {"width='200' height='100' viewBox='0 0 100 100' preserveAspectRatio='none'", {200, 100, {0, 0}, {200, 100}}},
        {"width='1in' height='2in' viewBox='0 0 100 100'", {96, 192, {0, 0}, {96, 192}}},
        {"width='100%' height='50%' viewBox='0 0 40 30'", {40, 30, {0, 0}, {100, 100}}},  // percentages count as unset
        {"width='100' viewBox='0 0 50'", {100, 100, {0, 0}, {200, 100}}},  // a short view box keeps what it read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        expect_mapping(map_of(c.attributes), c.mapping);
    }
}

// Without a view box, percentages are of the viewport that width and height give; with one, of the view box.
TEST(SvgViewBox, PercentagesWithoutAViewBoxReferToTheViewport) {
    struct Case {
        const char* document;
        std::array<float, 4> bounds;  // of the only shape, in output pixels
    };
    // The circle's radius is 10 % of √(320² + 240²) / √2 = 400 / √2 = 282.84, so 28.284 around the
    // centre (160, 60). At 1in × 2in the viewport is 96 × 192, so half its width is 48. Over the
    // 32 × 24 view box everything is scaled by 10: 50 % of 32 is 16, which lands at 160, and a
    // plain height of 10 lands at 100.
    const Case cases[] = {
        {"<svg width='320' height='240'><rect width='100%' height='100%' fill='#fff'/></svg>", {0, 0, 320, 240}},
        {"<svg width='320' height='240'><circle cx='50%' cy='25%' r='10%'/></svg>",  // r: of the diagonal ÷ √2
         {160 - 28.284271f, 60 - 28.284271f, 160 + 28.284271f, 60 + 28.284271f}},
        {"<svg width='1in' height='2in'><rect x='50%' width='50%' height='100%'/></svg>", {48, 0, 96, 192}},
        {"<svg width='320' height='240' viewBox='0 0 32 24'><rect width='100%' height='100%'/></svg>",
         {0, 0, 320, 240}},
        {"<svg width='320' height='240' viewBox='0 0 32 24'><rect width='50%' height='10'/></svg>", {0, 0, 160, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        const auto image = svgtest::parse(c.document);
        const auto shapes = svgtest::shapes(image.get());
        // The bounds below are read from the first shape, so the count must hold before it is
        // indexed.
        ASSERT_EQ(shapes.size(), 1u);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(shapes[0]->bounds[i], c.bounds[i], 1e-3) << "bound " << i;
    }
    // A stroke width in percent, and a user-space gradient whose default end is 100 % across.
    const auto image = svgtest::parse(
        "<svg width='300' height='400'><linearGradient id='g' gradientUnits='userSpaceOnUse'><stop offset='0'/>"
        "<stop offset='1' stop-color='#fff'/></linearGradient>"
        "<rect width='300' height='10' fill='url(#g)' stroke='red' stroke-width='10%'/></svg>");
    ASSERT_NE(image->shapes, nullptr);
    // The percentage is of the diagonal over √2, as for a radius: √(300² + 400²) / √2 = 500 / √2 =
    // 353.55, and 10 % of that is 35.355.
    EXPECT_NEAR(image->shapes->strokeWidth, 35.355339f, 1e-3);
    ASSERT_EQ(image->shapes->fill.kind, ostrel::SVG_PAINT_LINEAR_GRADIENT);
    // Entries 1, 3 and 5 of the transform give the position along a linear gradient. The point
    // tested has y = 0, so the entry 3 term drops out.
    const float* t = image->shapes->fill.gradient->transform;
    EXPECT_NEAR(300 * t[1] + t[5], 1.0f, 1e-5);  // the gradient's position at the right edge
}

// The nine alignments with meet and slice, in a 200 × 100 and a 100 × 200 document over a 100 × 100 view box.
TEST(SvgViewBox, PreserveAspectRatioAlignments) {
    // Each value is tried in both documents because only one axis has room to spare, or overflows,
    // in each of them. An alignment on the other axis must change nothing there.
    struct Case {
        const char* value;
        Mapping wide, tall;
    };
    // Meet takes the smaller scale: in the wide document min(2, 1) = 1, which leaves 100 pixels
    // across, so min, mid and max start at 0, 50 and 100. Slice takes the larger, 2, so the
    // content is 200 high in 100 pixels and starts at 0, -50 or -100 vertically. The tall document
    // is the same with the axes exchanged.
    const Case cases[] = {
        {"xMinYMin", {200, 100, {0, 0}, {100, 100}}, {100, 200, {0, 0}, {100, 100}}},
        {"xMidYMin", {200, 100, {50, 0}, {150, 100}}, {100, 200, {0, 0}, {100, 100}}},
        {"xMaxYMin", {200, 100, {100, 0}, {200, 100}}, {100, 200, {0, 0}, {100, 100}}},
        {"xMinYMid", {200, 100, {0, 0}, {100, 100}}, {100, 200, {0, 50}, {100, 150}}},
        {"xMidYMid", {200, 100, {50, 0}, {150, 100}}, {100, 200, {0, 50}, {100, 150}}},
        {"xMaxYMid", {200, 100, {100, 0}, {200, 100}}, {100, 200, {0, 50}, {100, 150}}},
        {"xMinYMax", {200, 100, {0, 0}, {100, 100}}, {100, 200, {0, 100}, {100, 200}}},
        {"xMidYMax", {200, 100, {50, 0}, {150, 100}}, {100, 200, {0, 100}, {100, 200}}},
        {"xMaxYMax", {200, 100, {100, 0}, {200, 100}}, {100, 200, {0, 100}, {100, 200}}},
        {"xMinYMin slice", {200, 100, {0, 0}, {200, 200}}, {100, 200, {0, 0}, {200, 200}}},
        {"xMidYMin slice", {200, 100, {0, 0}, {200, 200}}, {100, 200, {-50, 0}, {150, 200}}},
        {"xMaxYMin slice", {200, 100, {0, 0}, {200, 200}}, {100, 200, {-100, 0}, {100, 200}}},
        {"xMinYMid slice", {200, 100, {0, -50}, {200, 150}}, {100, 200, {0, 0}, {200, 200}}},
        {"xMidYMid slice", {200, 100, {0, -50}, {200, 150}}, {100, 200, {-50, 0}, {150, 200}}},
        {"xMaxYMid slice", {200, 100, {0, -50}, {200, 150}}, {100, 200, {-100, 0}, {100, 200}}},
        {"xMinYMax slice", {200, 100, {0, -100}, {200, 100}}, {100, 200, {0, 0}, {200, 200}}},
        {"xMidYMax slice", {200, 100, {0, -100}, {200, 100}}, {100, 200, {-50, 0}, {150, 200}}},
        {"xMaxYMax slice", {200, 100, {0, -100}, {200, 100}}, {100, 200, {-100, 0}, {100, 200}}},
        {"slice", {200, 100, {0, 0}, {200, 200}}, {100, 200, {0, 0}, {200, 200}}},  // alignment stays min
        {"xMaxYMax meet", {200, 100, {100, 0}, {200, 100}}, {100, 200, {0, 100}, {100, 200}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The leading blank keeps the view box apart from the size attributes that are put in
        // front of it.
        const std::string ratio = std::string(" viewBox='0 0 100 100' preserveAspectRatio='") + c.value + "'";
        expect_mapping(map_of("width='200' height='100'" + ratio), c.wide);
        expect_mapping(map_of("width='100' height='200'" + ratio), c.tall);
    }
}

TEST(SvgViewBox, OutputUnitsAndStrokeScaling) {
    // A stroke width of 2 in a group scaled by 3, in a document scaled by 0.5, is 3.
    const auto image = svgtest::parse(
        "<svg width='50' height='50' viewBox='0 0 100 100'><g transform='scale(3)'>"
        "<line x2='10' stroke='red' stroke-width='2' stroke-dasharray='4 2' stroke-dashoffset='1'/></g></svg>");
    const auto* shape = image->shapes;
    EXPECT_NEAR(shape->strokeWidth, 3, 1e-5);
    // Dash lengths and the offset take the same factor as the width, 3 × 0.5 = 1.5, so 4 and 2
    // become 6 and 3, and an offset of 1 becomes 1.5.
    EXPECT_NEAR(shape->strokeDashArray[0], 6, 1e-5);
    EXPECT_NEAR(shape->strokeDashArray[1], 3, 1e-5);
    EXPECT_NEAR(shape->strokeDashOffset, 1.5, 1e-5);
    // In millimetres: 96 pixels are 25.4 mm.
    const auto mm = svgtest::parse("<svg width='96' height='96'><line x2='96' stroke='red'/></svg>", "mm", 96);
    // Float 6 is the x of the line's end point, at 96 pixels. Points and bounds are both converted
    // to the requested unit, unlike the size checked last.
    EXPECT_NEAR(mm->shapes->paths->curvePoints[6], 25.4f, 1e-3);
    EXPECT_NEAR(mm->shapes->bounds[2], 25.4f, 1e-3);
    EXPECT_NEAR(mm->width, 96, 1e-4);  // the size stays in pixels
}

// The gradient position (y of gradient space) of an output point.
float position(const ostrel::SvgGradient* g, float x, float y) {
    // This is the y row of an affine transform kept as x-axis, y-axis and translation pairs. The
    // result is 0 at the gradient's start and 1 at its end, and it is not clamped, so points
    // outside give values below 0 or above 1.
    return x * g->transform[1] + y * g->transform[3] + g->transform[5];
}

// The transform takes the gradient's circle to the unit circle around the origin, so the distance
// from the origin is 0 at the centre and 1 on the circle, even when the circle is an ellipse in
// the output.
float radial_position(const ostrel::SvgGradient* g, float x, float y) {
    const float gx = x * g->transform[0] + y * g->transform[2] + g->transform[4];
    const float gy = x * g->transform[1] + y * g->transform[3] + g->transform[5];
    return std::sqrt(gx * gx + gy * gy);
}

// A gradient needs at least one stop to become a paint at all, so tests that only look at geometry
// add these two.
const char* stops = "<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>";

// The fill of a rect from (10, 20) to (110, 70) painted with the gradient `defs`.
svgtest::Image gradient_rect(const std::string& defs, const std::string& rect_attributes = "") {
    // The rect asks for the id g, so the definitions must hold a gradient of that name or the fill
    // becomes none. Expected positions can be given in user units because this document maps them
    // to output pixels unchanged.
    return svgtest::parse_body("<defs>" + defs + "</defs><rect x='10' y='20' width='100' height='50' fill='url(#g)' " +
                               rect_attributes + "/>");
}

TEST(SvgGradients, ObjectBoundingBoxCoordinatesAreFractionsOfTheBox) {
    struct Case {
        const char* gradient;
        float x0, x1;  // x of positions 0 and 1 along the rect's middle
    };
    // The box starts at x = 10 and is 100 wide, so 0.25 and 75 % land at 35 and 85. A
    // gradientTransform acts before the box mapping: scale(0.5) gives 0 to 0.5 of the box, or 10
    // to 60, and translate(0.5) gives 0.5 to 1.5, or 60 to 160. An unknown gradientUnits value is
    // taken as user space, so 20 and 60 stay as they are.
    const Case cases[] = {
        {"<linearGradient id='g'>", 10, 110},  // defaults 0 % to 100 %
        {"<linearGradient id='g' x1='0' x2='1'>", 10, 110},
        {"<linearGradient id='g' x1='0%' x2='100%'>", 10, 110},
        {"<linearGradient id='g' x1='0.25' x2='75%'>", 35, 85},
        {"<linearGradient id='g' gradientTransform='scale(0.5)'>", 10, 60},  // inside the box
        {"<linearGradient id='g' gradientTransform='translate(0.5)'>", 60, 160},
        {"<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='0' x2='1'>", 0, 1},
        {"<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='20' x2='60'>", 20, 60},
        {"<linearGradient id='g' gradientUnits='userSpaceOnUse'>", 0, 100},  // percentages of the view box
        {"<linearGradient id='g' gradientUnits='bogus' x1='20' x2='60'>", 20, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gradient);
        const auto image = gradient_rect(std::string(c.gradient) + stops + "</linearGradient>");
        const auto& fill = image->shapes->fill;
        ASSERT_EQ(fill.kind, ostrel::SVG_PAINT_LINEAR_GRADIENT);
        // The point y = 45 is the rect's vertical middle, 20 + 50 / 2.
        EXPECT_NEAR(position(fill.gradient, c.x0, 45), 0, 1e-4);
        EXPECT_NEAR(position(fill.gradient, c.x1, 45), 1, 1e-4);
        EXPECT_NEAR(position(fill.gradient, (c.x0 + c.x1) / 2, 20), 0.5f, 1e-4);  // the same along y
    }
}

TEST(SvgGradients, RadialGradientsInTheBoxAndInUserSpace) {
    // In a 100 × 50 box the default circle (50 %, 50 %, 50 %) is an ellipse through the box's edges.
    const auto box = gradient_rect(std::string("<radialGradient id='g'>") + stops + "</radialGradient>");
    const auto* g = box->shapes->fill.gradient;
    ASSERT_EQ(box->shapes->fill.kind, ostrel::SVG_PAINT_RADIAL_GRADIENT);
    // The centre is (10 + 50, 20 + 25) = (60, 45). The right edge is 50 away and the top edge 25
    // away, and both must give 1, so the radius follows each side of the box separately.
    EXPECT_NEAR(radial_position(g, 60, 45), 0, 1e-4);
    EXPECT_NEAR(radial_position(g, 110, 45), 1, 1e-4);
    EXPECT_NEAR(radial_position(g, 60, 20), 1, 1e-4);
    const auto user = gradient_rect(std::string("<radialGradient id='g' gradientUnits='userSpaceOnUse' cx='30' cy='40' "
                                                "r='10'>") +
                                    stops + "</radialGradient>");
    g = user->shapes->fill.gradient;
    EXPECT_NEAR(radial_position(g, 30, 40), 0, 1e-4);
    // Both points lie 10 units from the centre (30, 40), one below and one to the right, so the
    // user-space circle stays round and ignores the shape of the box.
    EXPECT_NEAR(radial_position(g, 30, 50), 1, 1e-4);
    EXPECT_NEAR(radial_position(g, 40, 40), 1, 1e-4);
}

TEST(SvgGradients, GradientsFollowTheShapeAndTheView) {
    // The shape's transform and the document's scale carry the gradient with the geometry.
    const auto image = svgtest::parse(
        "<svg width='200' height='200' viewBox='0 0 100 100'><linearGradient id='g' gradientUnits='userSpaceOnUse' "
        "x1='0' x2='10'>" +
        std::string(stops) +
        "</linearGradient><rect width='10' height='10' transform='translate(5 0)' fill='url(#g)'/></svg>");
    const auto* g = image->shapes->fill.gradient;
    EXPECT_NEAR(position(g, 10, 3), 0, 1e-4);  // user x 0, moved by 5, scaled by 2
    // User x 10 lands at (10 + 5) × 2 = 30. The y of 3 has no effect, as the gradient runs
    // straight across.
    EXPECT_NEAR(position(g, 30, 3), 1, 1e-4);
}

TEST(SvgGradients, ReferencesStopsAndFailures) {
    struct Case {
        const char* what;
        const char* defs;
        // The kind of paint the rect's fill ends up with.
        int kind;
        // The offsets expected in the order they are stored, empty where no paint results.
        std::vector<float> offsets;
    };
    // Offsets are kept as written, without clamping to 0 to 1, so 150 % stays 1.5 and -1 stays -1
    // and sorts first. References that lead round in a circle must end, and end as no paint, just
    // like a reference that finds nothing.
    const Case cases[] = {
        {"no such gradient", "", ostrel::SVG_PAINT_NONE, {}},
        {"no stops anywhere", "<linearGradient id='g'/>", ostrel::SVG_PAINT_NONE, {}},
        {"stops from the referenced gradient",
         "<linearGradient id='s'><stop offset='0.3'/></linearGradient><linearGradient id='g' xlink:href='#s'/>",
         ostrel::SVG_PAINT_LINEAR_GRADIENT,
         {0.3f}},
        {"a radial gradient takes a linear one's stops",
         "<linearGradient id='s'><stop offset='0.3'/></linearGradient><radialGradient id='g' xlink:href='#s'/>",
         ostrel::SVG_PAINT_RADIAL_GRADIENT,
         {0.3f}},
        {"own stops come first",
         "<linearGradient id='s'><stop offset='0.3'/></linearGradient><linearGradient id='g' "
         "xlink:href='#s'><stop offset='0.7'/></linearGradient>",
         ostrel::SVG_PAINT_LINEAR_GRADIENT,
         {0.7f}},
        {"a reference to itself", "<linearGradient id='g' xlink:href='#g'/>", ostrel::SVG_PAINT_NONE, {}},
        {"two gradients referring to each other",
         "<linearGradient id='g' xlink:href='#h'/><linearGradient id='h' xlink:href='#g'/>",
         ostrel::SVG_PAINT_NONE,
         {}},
        {"a reference to nothing", "<linearGradient id='g' xlink:href='#nothing'/>", ostrel::SVG_PAINT_NONE, {}},
        {"an empty reference", "<linearGradient id='g' xlink:href=''/>", ostrel::SVG_PAINT_NONE, {}},
        {"a plain href is not read",
         "<linearGradient id='s'><stop offset='0.3'/></linearGradient><linearGradient id='g' href='#s'/>",
         ostrel::SVG_PAINT_NONE,
         {}},
        {"the last definition of an id wins",
         "<linearGradient id='g'><stop offset='0.1'/></linearGradient><linearGradient id='g'><stop "
         "offset='0.9'/></linearGradient>",
         ostrel::SVG_PAINT_LINEAR_GRADIENT,
         {0.9f}},
        {"stops sorted by offset, equal offsets in document order",
         "<linearGradient id='g'><stop offset='0.5' stop-color='red'/><stop offset='0.2'/><stop offset='0.5' "
         "stop-color='blue'/><stop offset='150%'/><stop offset='-1'/></linearGradient>",
         ostrel::SVG_PAINT_LINEAR_GRADIENT,
         {-1, 0.2f, 0.5f, 0.5f, 1.5f}},
        {"a stop after its gradient's end joins it",
         "<linearGradient id='g'></linearGradient><stop offset='0.4'/>",
         ostrel::SVG_PAINT_LINEAR_GRADIENT,
         {0.4f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto image = gradient_rect(c.defs);
        const auto& fill = image->shapes->fill;
        ASSERT_EQ(fill.kind, c.kind);
        // A paint of kind none has no gradient to look into, so the checks below would read
        // through an invalid pointer.
        if (c.kind == ostrel::SVG_PAINT_NONE) continue;
        // The count has to match before the loop, which indexes the stops by the expected list.
        ASSERT_EQ(fill.gradient->stopCount, static_cast<int>(c.offsets.size()));
        for (size_t i = 0; i < c.offsets.size(); ++i) EXPECT_FLOAT_EQ(fill.gradient->stops[i].offset, c.offsets[i]);
    }
}

// The limit is tested from both sides: a paint that needs 32 references still gets its stops, and
// one that needs 33 becomes none without failing the document.
TEST(SvgGradients, ReferenceChainsEndAfterThirtyTwoSteps) {
    // g0 has the stops; g(n) refers to g(n-1); a paint naming g(n) follows n references.
    std::string defs =
        "<linearGradient id='g0'><stop offset='0.5' stop-color='red' stop-opacity='0.5'/></linearGradient>";
    // Only g0 has stops, so g32 reaches them only if all 32 references are followed, and g33 would
    // need one more.
    for (int i = 1; i <= 33; ++i) {
        defs += "<linearGradient id='g" + std::to_string(i) + "' xlink:href='#g" + std::to_string(i - 1) + "'/>";
    }
    const auto image = svgtest::parse_body("<defs>" + defs + "</defs><rect width='1' height='1' fill='url(#g32)'/>" +
                                           "<rect width='1' height='1' fill='url(#g33)'/>");
    const auto shapes = svgtest::shapes(image.get());
    ASSERT_EQ(shapes.size(), 2u);
    ASSERT_EQ(shapes[0]->fill.kind, ostrel::SVG_PAINT_LINEAR_GRADIENT);
    // Red sits in the lowest byte and alpha in the highest. An opacity of 0.5 is 127.5 of 255, cut
    // to 127 and not rounded up.
    EXPECT_EQ(shapes[0]->fill.gradient->stops[0].color, 0xffu | (127u << 24));
    EXPECT_EQ(shapes[1]->fill.kind, ostrel::SVG_PAINT_NONE);
}

// fill-opacity and stroke-opacity scale the alpha of a gradient paint's stops, as they scale a colour's.
TEST(SvgGradients, PaintOpacitiesGoIntoTheStops) {
    const auto image = gradient_rect(
        "<linearGradient id='g'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue' "
        "stop-opacity='0.5'/></linearGradient>",
        "fill-opacity='0.19' stroke='url(#g)' style='stroke-opacity:0.5' opacity='0.5'");
    const auto* shape = image->shapes;
    ASSERT_EQ(shape->fill.kind, ostrel::SVG_PAINT_LINEAR_GRADIENT);
    ASSERT_EQ(shape->stroke.kind, ostrel::SVG_PAINT_LINEAR_GRADIENT);
    struct Case {
        // Fill and stroke name the same gradient but expect different alphas, so each paint must
        // hold its own resolved stops.
        const ostrel::SvgGradient* gradient;
        // Stored with red in the low byte and alpha in the high one, so 0xff is red and 0xff0000
        // is blue.
        uint32_t first, second;  // the stops' colours
    };
    // Fractions are cut at each step: 255 × 0.19 = 48.45 gives 48, and the half-transparent stop,
    // already 127, gives 24.13 and so 24. For the stroke, 127.5 gives 127 and 63.5 gives 63.
    const Case cases[] = {
        {shape->fill.gradient, 0xffu | (48u << 24), 0xff0000u | (24u << 24)},  // 255 × 0.19, 127 × 0.19
        {shape->stroke.gradient, 0xffu | (127u << 24), 0xff0000u | (63u << 24)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.gradient->stops[0].color, c.first);
        EXPECT_EQ(c.gradient->stops[1].color, c.second);
    }
    // Had it gone into the stops too, the fill's first alpha would be 24 instead of 48. Whoever
    // draws the shape has to apply it.
    EXPECT_FLOAT_EQ(shape->opacity, 0.5f);  // the element's opacity stays apart
}

TEST(SvgGradients, SpreadAndStrokeGradients) {
    const auto image = gradient_rect(std::string("<linearGradient id='g' spreadMethod='reflect'>") + stops +
                                         "</linearGradient><radialGradient id='h' spreadMethod='repeat'>" + stops +
                                         "</radialGradient>",
                                     "stroke='url(#h)'");
    // The fill and the stroke each use their own gradient here, so a spread or an id stored with
    // the wrong paint would show.
    const auto* shape = image->shapes;
    EXPECT_EQ(shape->fill.gradient->spread, ostrel::SVG_SPREAD_REFLECT);
    ASSERT_EQ(shape->stroke.kind, ostrel::SVG_PAINT_RADIAL_GRADIENT);
    EXPECT_EQ(shape->stroke.gradient->spread, ostrel::SVG_SPREAD_REPEAT);
    // The shape keeps the id from url(#g) without the hash sign, next to the resolved gradient.
    EXPECT_STREQ(shape->fillGradient, "g");
    EXPECT_STREQ(shape->strokeGradient, "h");
}

// Gives each test a folder of its own on disk, made before the test and removed with its contents
// afterwards, also when an assertion ends the test early.
class SvgFiles : public ::testing::Test {
protected:
    std::filesystem::path folder;
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's files.
        folder = std::filesystem::temp_directory_path() / ("svg_files_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // Returns the path as a string, so a caller can pass its c_str() within the same expression,
    // while the temporary string still lives.
    std::string write(const std::string& name, const std::string& text) {
        const auto path = folder / name;
        // Binary mode keeps the bytes as given, without newline translation. The stream is a
        // temporary that closes at the end of this statement, so the file is complete before its
        // path is handed out.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
};

TEST_F(SvgFiles, ParseFromFile) {
    const svgtest::Image missing(ostrel::nsvgParseFromFile((folder / "missing.svg").c_str(), "px", 96));
    EXPECT_EQ(missing, nullptr);
    // A folder opens but cannot be sized or read.
    const svgtest::Image directory(ostrel::nsvgParseFromFile(folder.c_str(), "px", 96));
    EXPECT_EQ(directory, nullptr);
    // An empty file is not a failure: it gives an image of size 0 without shapes, where an
    // unreadable path gives null. Callers have to tell the two apart.
    const svgtest::Image empty(ostrel::nsvgParseFromFile(write("empty.svg", "").c_str(), "px", 96));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->shapes, nullptr);
    EXPECT_EQ(empty->width, 0);
    EXPECT_EQ(empty->height, 0);
    const svgtest::Image file(ostrel::nsvgParseFromFile(
        write("one.svg", "<svg width='30' height='20'><rect width='5' height='6' fill='red'/></svg>").c_str(), "px",
        96));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->width, 30);
    ASSERT_NE(file->shapes, nullptr);
    // Bound 3 is the bottom edge: the rect starts at 0 and is 6 high.
    EXPECT_EQ(file->shapes->bounds[3], 6);
}

// A document of exactly the element limit is read; one element more is refused whole.
TEST(SvgEntryPoints, DocumentsPastTheElementLimitAreRefused) {
    std::string body;
    // The svg and the rect count as elements too, so two fewer fillers bring the document to
    // exactly the limit.
    for (int i = 0; i < ostrel::SVG_MAX_ELEMENTS - 2; ++i) body += "<a/>";
    const std::string last = "<rect width='1' height='1'/></svg>";
    // Starts at a refusal, so finding none after the first parse shows that a successful parse
    // writes the result as well.
    ostrel::SvgRefusal refusal = ostrel::SVG_REFUSED_ELEMENTS;
    const auto at_limit = svgtest::parse("<svg width='1' height='1'>" + body + last, "px", 96.0f, &refusal);
    ASSERT_NE(at_limit, nullptr);
    EXPECT_EQ(refusal, ostrel::SVG_REFUSED_NONE);
    // The rect is the last element, so its shape shows that the document was read to the end.
    EXPECT_EQ(svgtest::shapes(at_limit.get()).size(), 1u);
    const auto past = svgtest::parse("<svg width='1' height='1'><a/>" + body + last, "px", 96.0f, &refusal);
    EXPECT_EQ(past, nullptr);
    EXPECT_EQ(refusal, ostrel::SVG_REFUSED_ELEMENTS);
}

// A path whose data is exactly the limit long is read; one byte more refuses the document, and so does a polygon's
// (or polyline's) list of points. A path inside definitions, which is not read, is not measured.
TEST(SvgEntryPoints, DocumentsWithAPathPastTheDataLimitAreRefused) {
    const auto padded = [](size_t length) {  // a line from (0, 0) to (9, 9), blanks in between
        // The two commands take 4 characters each, so a length of 12 gets 4 blanks. The length
        // must be at least 8, or the unsigned subtraction wraps round to a huge count.
        return "M0 0" + std::string(length - 8, ' ') + "L9 9";
    };
    const std::string past = padded(ostrel::SVG_MAX_PATH_DATA + 1);
    struct Case {
        std::string body;
        ostrel::SvgRefusal refusal;
    };
    // The polygon's four numbers take 7 characters, so limit - 6 blanks make limit + 1. The rect
    // in the second case would be drawable alone, but the refusal covers the whole document and
    // not just the long path.
    const Case cases[] = {
        {"<path d='" + padded(ostrel::SVG_MAX_PATH_DATA) + "'/>", ostrel::SVG_REFUSED_NONE},
        {"<rect width='1' height='1'/><path d='" + past + "'/>", ostrel::SVG_REFUSED_PATH_DATA},
        {"<polygon points='0 0 9 9" + std::string(ostrel::SVG_MAX_PATH_DATA - 6, ' ') + "'/>",
         ostrel::SVG_REFUSED_PATH_DATA},
        {"<defs><path d='" + past + "'/></defs><path d='M0 0L9 9'/>", ostrel::SVG_REFUSED_NONE},
    };
    for (const Case& c : cases) {
        // The bodies run to the length of the data limit, so only the start goes into the trace.
        SCOPED_TRACE(c.body.substr(0, 40));
        // Starts at a value that no case expects, so the parse must set it every time for the
        // check to pass.
        ostrel::SvgRefusal refusal = ostrel::SVG_REFUSED_ELEMENTS;
        const auto image = svgtest::parse("<svg width='10' height='10'>" + c.body + "</svg>", "px", 96.0f, &refusal);
        EXPECT_EQ(refusal, c.refusal);
        // A refused document gives no image at all, and an accepted one must give one. Stopping
        // here on a mismatch keeps the next check meaningful.
        ASSERT_EQ(image == nullptr, c.refusal != ostrel::SVG_REFUSED_NONE);
        if (image) {
            // A right edge at 9 means the command after the long run of blanks was read and not
            // cut off.
            EXPECT_EQ(svgtest::shapes(image.get()).back()->bounds[2], 9.0f);
        }
    }
}

TEST(SvgEntryPoints, DeleteAndDuplicate) {
    // Both calls accept null: deleting does nothing, and duplicating gives null back.
    ostrel::nsvgDelete(nullptr);
    EXPECT_EQ(ostrel::nsvgDuplicatePath(nullptr), nullptr);
    const auto image = svgtest::parse_body("<path d='M0 0 L10 0 L10 10 Z M20 20 L30 30'/>");
    const auto* original = image->shapes->paths->next;  // the first subpath, which has a successor before it
    // The copy belongs to the caller and is not part of the image, so it is released by hand at
    // the end.
    ostrel::SvgPath* copy = ostrel::nsvgDuplicatePath(original);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->next, nullptr);
    EXPECT_EQ(copy->closed, 1);
    // The loop below runs by the copy's count over both arrays, so the counts must agree first.
    ASSERT_EQ(copy->curvePointCount, original->curvePointCount);
    // The points must be copied and not shared, since the image frees its own and the copy's are
    // freed below.
    EXPECT_NE(copy->curvePoints, original->curvePoints);
    // Each point is an x and a y, so there are twice as many floats as points.
    for (int i = 0; i < copy->curvePointCount * 2; ++i) EXPECT_EQ(copy->curvePoints[i], original->curvePoints[i]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(copy->bounds[i], original->bounds[i]);
    // The points go first, because their address is held in the path that is freed next.
    std::free(copy->curvePoints);
    std::free(copy);
}

}  // namespace
