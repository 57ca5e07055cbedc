// Path data, basic shapes, transform lists and segment bounds of the SVG parser.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "framework/graphics/svg/svg_parser.h"
#include "tests/framework/graphics/svg/svg_test_support.h"

namespace {

using svgtest::Point;

// A subpath as written: closed flag and the start point with every segment's end point.
struct Subpath {
    // When true, the last entry of ends repeats the start, since the closing segment is stored as
    // a segment of its own.
    bool closed;
    // Holds one more point than the subpath has segments. "M0,0 L10,0 Z" gives (0, 0), (10, 0),
    // (0, 0): a line and the closing segment.
    std::vector<Point> ends;
};

// Parses the data as the only element of a document and flattens the result into one list. The
// data is placed between double quotes, so it must not contain one.
std::vector<Subpath> read_path(const std::string& d) {
    const auto image = svgtest::parse_body("<path d=\"" + d + "\"/>");
    std::vector<Subpath> out;
    // Looping over the shapes, and not reading the first one directly, lets data that draws
    // nothing, such as "M5 5", come back as an empty list.
    for (const auto* shape : svgtest::shapes(image.get())) {
        for (const auto* path : svgtest::paths_in_order(shape))
            out.push_back({path->closed != 0, svgtest::segment_ends(path)});
    }
    return out;
}

// A failed ASSERT leaves only this helper, so the caller goes on with its next case. Each size is
// asserted before the loop that indexes both lists, which keeps a short result from being read
// past its end.
void expect_subpaths(const std::vector<Subpath>& got, const std::vector<Subpath>& want, float tolerance) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        // The trace adds the subpath to the case name set by the caller, so a failure tells which
        // case, subpath and point it came from.
        SCOPED_TRACE("subpath " + std::to_string(i));
        EXPECT_EQ(got[i].closed, want[i].closed);
        ASSERT_EQ(got[i].ends.size(), want[i].ends.size());
        for (size_t j = 0; j < want[i].ends.size(); ++j) {
            EXPECT_NEAR(got[i].ends[j][0], want[i].ends[j][0], tolerance) << "point " << j;
            EXPECT_NEAR(got[i].ends[j][1], want[i].ends[j][1], tolerance) << "point " << j;
        }
    }
}

// One row of the table: a label for failure messages, the path data and the subpaths it must give.
// An empty list means that nothing may be drawn.
struct PathCase {
    const char* what;
    const char* d;
    std::vector<Subpath> subpaths;
};

// Only end points are compared, so a curve with wrong control points would still pass here; the
// two tests on control points and ellipses cover those. For arcs the number of ends also fixes the
// number of cubics. The arc to (-0.1, 9.9995) turns about 90.57 degrees, so it is split in two at
// half that angle, 45.29 degrees, where 10 · cos gives 7.0356 and 10 · sin gives 7.1063.
TEST(SvgPathData, CommandsGiveTheirSegmentEnds) {
    const PathCase cases[] = {
        {"implicit line-tos after a move", "M 10 10 20 20 30 10", {{false, {{10, 10}, {20, 20}, {30, 10}}}}},
        {"relative move with implicit relative lines", "m 10 10 20 20", {{false, {{10, 10}, {30, 30}}}}},
        {"horizontal and vertical, absolute and relative",
         "M1 1 H5 V7 h-2 v-3",
         {{false, {{1, 1}, {5, 1}, {5, 7}, {3, 7}, {3, 4}}}}},
        {"close returns to the start; a line after it starts there",
         "M0,0 L10,0 Z L10,10",
         {{true, {{0, 0}, {10, 0}, {0, 0}}}, {false, {{0, 0}, {10, 10}}}}},
        {"a second move starts a new subpath",
         "M0 0 L1 1 M5 5 L6 6",
         {{false, {{0, 0}, {1, 1}}}, {false, {{5, 5}, {6, 6}}}}},
        {"commands before the first move are ignored", "L 5 5 M 0 0 L 1 1", {{false, {{0, 0}, {1, 1}}}}},
        {"numbers after a close are passed over",
         "M0 0 L4 0 Z 7 8 L0 4",
         {{true, {{0, 0}, {4, 0}, {0, 0}}}, {false, {{0, 0}, {0, 4}}}}},
        {"packed signs and decimals", "M10-5L.5.5-1-1", {{false, {{10, -5}, {0.5f, 0.5f}, {-1, -1}}}}},
        {"exponents", "M1e1 2E1 L3e+1,4e-0", {{false, {{10, 20}, {30, 4}}}}},
        {"relative cubic and smooth cubic", "M0 0 c1 2 3 4 5 6 s1 1 2 2", {{false, {{0, 0}, {5, 6}, {7, 8}}}}},
        {"relative quadratic and smooth quadratic", "M0 0 q5 5 10 0 t10 0", {{false, {{0, 0}, {10, 0}, {20, 0}}}}},
        {"an unknown letter ends the command", "M0 0 L1 1 X 5 5 L2 2", {{false, {{0, 0}, {1, 1}, {2, 2}}}}},
        {"a lone move makes nothing", "M5 5", {}},
        {"a lone move then a closed path", "M5 5 M0 0 L1 0 L1 1 z", {{true, {{0, 0}, {1, 0}, {1, 1}, {0, 0}}}}},
        {"an unfinished command draws nothing", "M0 0 L1 1 L2", {{false, {{0, 0}, {1, 1}}}}},
        {"an unfinished command's numbers do not reach the next", "M0 0 L1 C2 3 4 5 6 7", {{false, {{0, 0}, {6, 7}}}}},
        {"an arc with rx 0 is a straight line", "M0 0 A0 5 0 0 1 10 0", {{false, {{0, 0}, {10, 0}}}}},
        // An arc takes one cubic for each quarter turn it has started.
        {"a quarter arc is one cubic", "M10 0 A10 10 0 0 1 0 10", {{false, {{10, 0}, {0, 10}}}}},
        {"a half arc is two cubics", "M0 0 A10 10 0 0 1 20 0", {{false, {{0, 0}, {10, -10}, {20, 0}}}}},
        {"a little more than a quarter is two",
         "M10 0 A10 10 0 0 1 -0.1 9.9995",
         {{false, {{10, 0}, {7.0356f, 7.1063f}, {-0.1f, 9.9995f}}}}},
        {"the other sweep goes the other way", "M0 0 A10 10 0 0 0 20 0", {{false, {{0, 0}, {10, 10}, {20, 0}}}}},
        {"too small radii are scaled up to reach the end",
         "M0 0 A1 1 0 0 1 20 0",
         {{false, {{0, 0}, {10, -10}, {20, 0}}}}},
        {"relative arc", "M5 5 a10 10 0 0 0 20 0", {{false, {{5, 5}, {15, 15}, {25, 5}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The arc rows are written to four decimals and pass through trigonometry in floats, hence
        // a tolerance and not an exact match.
        expect_subpaths(read_path(c.d), c.subpaths, 1e-3f);
    }
}

// A flag is a single digit, so "1150 50" reads as flag 1, flag 1, then the end point (50, 50).
// Read as an ordinary number, 1150 would swallow both flags and the x of the end point.
TEST(SvgPathData, PackedArcFlagsReadAsSpaced) {
    const auto packed = read_path("M0 0 A 5 5 0 1150 50");
    ASSERT_EQ(packed.size(), 1u);
    EXPECT_NEAR(packed[0].ends.back()[0], 50, 1e-3);
    EXPECT_NEAR(packed[0].ends.back()[1], 50, 1e-3);
    // The right end point does not prove that the flags were read right, as every arc between
    // these points ends there. Comparing all control points with the spaced spelling also checks
    // which way the curve goes.
    const auto image_a = svgtest::parse_body("<path d=\"M0 0 A 5 5 0 1150 50\"/>");
    const auto image_b = svgtest::parse_body("<path d=\"M0 0 A 5 5 0 1 1 50 50\"/>");
    const auto* a = image_a->shapes->paths;
    const auto* b = image_b->shapes->paths;
    // Asserted first because the loop below indexes both arrays by the count of one. Each point is
    // an x and a y, so there are twice as many floats as points.
    ASSERT_EQ(a->curvePointCount, b->curvePointCount);
    for (int i = 0; i < a->curvePointCount * 2; ++i) EXPECT_FLOAT_EQ(a->curvePoints[i], b->curvePoints[i]);
}

// Control points of single segments, where smooth commands reflect only the kind of curve they continue.
TEST(SvgPathData, SmoothCommandsReflectOnlyTheirOwnKindOfControlPoint) {
    // Each path ends in the smooth command under test, so the last segment is the one to look at.
    struct Case {
        const char* what;
        const char* d;
        float c1x, c1y;  // first control point of the last segment
    };
    // Mirroring takes the last control point through the current point. For S after C, (10, 10)
    // through (10, 0) gives (10, -10). For T after T, the quadratic control (5, 10) becomes (15,
    // -10) about (10, 0) and then (25, 10) about (20, 0); the cubic's first control lies two
    // thirds of the way from (20, 0) to it.
    const Case cases[] = {
        {"S after C mirrors the second control point", "M0 0 C0 10 10 10 10 0 S20 -10 20 0", 10, -10},
        {"S after L starts at the current point", "M0 0 L10 0 S20 10 20 0", 10, 0},
        {"S after Q starts at the current point", "M0 0 Q5 10 10 0 S20 10 20 0", 10, 0},
        // T after Q: the mirrored control (15, -10) gives the cubic's first control 10 + 2/3 · (5, -10).
        {"T after Q mirrors the quadratic control point", "M0 0 Q5 10 10 0 T20 0", 10 + 2.0f / 3 * 5, 2.0f / 3 * -10},
        {"T after C is a straight line", "M0 0 C0 10 10 10 10 0 T20 0", 10, 0},
        {"T after T keeps mirroring", "M0 0 Q5 10 10 0 T20 0 T30 0", 20 + 2.0f / 3 * 5, 2.0f / 3 * 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto image = svgtest::parse_body(std::string("<path d=\"") + c.d + "\"/>");
        const auto* path = image->shapes->paths;
        // Index of the last segment's start point: a path is one start point plus three points for
        // each cubic. Two cubics make 7 points, so last is 3 and the first control is point 4, at
        // floats 8 and 9.
        const int last = path->curvePointCount - 4;
        EXPECT_NEAR(path->curvePoints[(last + 1) * 2], c.c1x, 1e-4);
        EXPECT_NEAR(path->curvePoints[(last + 1) * 2 + 1], c.c1y, 1e-4);
    }
}

// Every point of an arc's cubics lies on its ellipse within the approximation error of a quarter cubic.
TEST(SvgPathData, ArcCubicsFollowTheEllipse) {
    // The centre is worked out by hand for each arc, since the path data gives only radii,
    // rotation, flags and end points.
    struct Case {
        const char* d;
        float cx, cy, rx, ry, degrees;
    };
    const Case cases[] = {
        {"M0 0 A10 10 0 0 1 20 0", 10, 0, 10, 10, 0},
        {"M0 0 A10 10 0 1 0 10 10", 0, 10, 10, 10, 0},
        {"M-20 0 A20 10 0 1 1 0 10", 0, 0, 20, 10, 0},
        {"M0 0 A20 10 90 0 1 0 40", 0, 20, 20, 10, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d);
        const auto image = svgtest::parse_body(std::string("<path d=\"") + c.d + "\"/>");
        const auto* path = image->shapes->paths;
        // The angle is negated to undo the ellipse's rotation. In the last case, (0, 40) is (0,
        // 20) from the centre; turned by -90 degrees it becomes (20, 0), and dividing by the radii
        // 20 and 10 gives (1, 0), on the unit circle.
        const float a = -c.degrees * 3.14159265f / 180.0f;
        // Steps by three because neighbouring cubics share a point: the end of one is the start of
        // the next.
        for (int i = 0; i + 3 < path->curvePointCount; i += 3) {
            const float* p = &path->curvePoints[i * 2];
            // The step 0.125 is exact in binary, so t reaches 1 without drift and both ends of the
            // segment are sampled.
            for (float t = 0.0f; t <= 1.0f; t += 0.125f) {
                const float it = 1 - t;
                // The cubic Bézier polynomial, with p[0], p[2], p[4] and p[6] as the x values of
                // its four points and the odd entries as the y values.
                const float x = it * it * it * p[0] + 3 * it * it * t * p[2] + 3 * it * t * t * p[4] + t * t * t * p[6];
                const float y = it * it * it * p[1] + 3 * it * it * t * p[3] + 3 * it * t * t * p[5] + t * t * t * p[7];
                // Back into the ellipse's own axes, where it is the unit circle.
                const float ux = ((x - c.cx) * std::cos(a) - (y - c.cy) * std::sin(a)) / c.rx;
                const float uy = ((x - c.cx) * std::sin(a) + (y - c.cy) * std::cos(a)) / c.ry;
                // A quarter circle drawn as one cubic strays from the true radius by about 2.7e-4
                // of it, which the tolerance just covers. A cubic spanning a wider angle would
                // fail.
                EXPECT_NEAR(std::sqrt(ux * ux + uy * uy), 1.0f, 3e-4f) << "t " << t << " segment " << i / 3;
            }
        }
    }
}

// Point counts are one plus three per segment, the closing segment included. A plain rect has 4
// segments, hence 13 points; a rounded one has 4 sides, 4 corners and the closing segment, hence
// 28; a circle has 4 quarters and the closing segment, hence 16. In the second polyline the lone 7
// has no partner and is dropped, leaving two lines and 7 points.
TEST(SvgShapes, BasicShapesGiveTheirOutlines) {
    struct Case {
        const char* element;
        int shapes;
        int points;  // of the first subpath
        bool closed;
        // Smallest x, smallest y, largest x, largest y.
        std::array<float, 4> bounds;
    };
    const Case cases[] = {
        {"<circle cx='50' cy='40' r='10'/>", 1, 16, true, {40, 30, 60, 50}},
        {"<circle cx='50' cy='40' r='-5'/>", 0, 0, false, {}},  // negative sizes draw nothing
        {"<circle cx='50' cy='40' r='0'/>", 0, 0, false, {}},
        {"<ellipse cx='50' cy='40' rx='20' ry='10'/>", 1, 16, true, {30, 30, 70, 50}},
        {"<ellipse cx='50' cy='40' rx='20'/>", 0, 0, false, {}},
        {"<ellipse cx='50' cy='40' rx='-20' ry='10'/>", 0, 0, false, {}},
        {"<ellipse cx='50' cy='40' rx='20' ry='-10'/>", 0, 0, false, {}},
        {"<rect x='10' y='20' width='30' height='40'/>", 1, 13, true, {10, 20, 40, 60}},
        {"<rect x='10' y='20' width='30' height='40' rx='5'/>", 1, 28, true, {10, 20, 40, 60}},
        {"<rect x='10' y='20' width='30' height='40' ry='50'/>", 1, 28, true, {10, 20, 40, 60}},
        {"<rect x='50' y='20' width='-10' height='10'/>", 0, 0, false, {}},
        {"<rect x='50' y='20' width='10' height='-10'/>", 0, 0, false, {}},
        {"<rect x='10' y='20' width='0' height='40'/>", 0, 0, false, {}},
        {"<line x1='1' y1='2' x2='3' y2='4'/>", 1, 4, false, {1, 2, 3, 4}},
        {"<line x1='5' y1='5' x2='5' y2='5'/>", 1, 4, false, {5, 5, 5, 5}},
        {"<polyline points='10,10'/>", 0, 0, false, {}},
        {"<polyline points='0,0 10,0 10,10 7'/>", 1, 7, false, {0, 0, 10, 10}},
        {"<polygon points='0,0 10,5'/>", 1, 7, true, {0, 0, 10, 5}},
        {"<polygon points='0 0,10 0 a 10'/>", 1, 10, true, {0, 0, 10, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        const auto image = svgtest::parse_body(c.element);
        const auto shapes = svgtest::shapes(image.get());
        // Must stop the test on a mismatch, since the code below reads the first shape.
        ASSERT_EQ(static_cast<int>(shapes.size()), c.shapes);
        // A case that draws nothing has no path to inspect, so its other columns are unused.
        if (c.shapes == 0) continue;
        const auto* path = shapes[0]->paths;
        EXPECT_EQ(path->curvePointCount, c.points);
        EXPECT_EQ(path->closed != 0, c.closed);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(shapes[0]->bounds[i], c.bounds[i], 1e-4) << "bound " << i;
        if (c.closed) {  // the closing segment ends at the start
            EXPECT_FLOAT_EQ(path->curvePoints[(path->curvePointCount - 1) * 2], path->curvePoints[0]);
            EXPECT_FLOAT_EQ(path->curvePoints[(path->curvePointCount - 1) * 2 + 1], path->curvePoints[1]);
        }
    }
}

// The order of the two steps shows in the numbers: ry takes the given 8 before rx is cut to 5,
// half the width, and 8 is within half the height, 20. Cutting rx first would make ry 5.
TEST(SvgShapes, RoundedCornersKeepTheirRadiiInsideTheRect) {
    // ry follows the given rx, then each is limited to half the rect's side.
    const auto image = svgtest::parse_body("<rect x='0' y='0' width='10' height='40' rx='8'/>");
    // Point 0 is the start, point 3 the end of the top edge and point 6 the end of the first
    // corner, at floats 12 and 13. The top edge has no length here, as it runs from x = 5 to 10 -
    // 5, but still takes its three points.
    const auto* path = image->shapes->paths;
    EXPECT_FLOAT_EQ(path->curvePoints[0], 5.0f);  // starts at x + rx
    EXPECT_FLOAT_EQ(path->curvePoints[1], 0.0f);
    // The first corner ends at (w, ry) with ry = 8.
    EXPECT_FLOAT_EQ(path->curvePoints[12], 10.0f);
    EXPECT_FLOAT_EQ(path->curvePoints[13], 8.0f);
}

// A point mapped through a transform list.
Point transformed(const std::string& transform, float x, float y) {
    // The six numbers stand in the order of matrix(): x' = t[0]·x + t[2]·y + t[4] and y' = t[1]·x
    // + t[3]·y + t[5]. So matrix(1 2 3 4 5 6) takes (1, 1) to (1 + 3 + 5, 2 + 4 + 6) = (9, 12).
    float t[6];
    // The array needs no setup: a list with no valid command, even an empty one, leaves the
    // identity in it.
    ostrel::svg_parse_transform(t, transform.c_str());
    Point out;
    ostrel::svg_transform_point(&out[0], &out[1], x, y, t);
    return out;
}

// With "translate(10) scale(2)", (1, 1) is first scaled to (2, 2) and then moved to (12, 2); the
// other order moves it to (11, 1) and scales that to (22, 2). A single number means y is left
// alone by translate but scaled equally by scale.
TEST(SvgTransforms, ListsApplyTheirRightmostCommandFirst) {
    struct Case {
        const char* transform;
        Point in, out;
    };
    // The point (10 + r, 10 + r) lies at distance 1 and 45 degrees from (10, 10), so a further
    // turn of 45 degrees about that centre puts it at (10, 11).
    const float r = std::sqrt(0.5f);
    const Case cases[] = {
        {"translate(10) scale(2)", {1, 1}, {12, 2}},
        {"scale(2) translate(10)", {1, 1}, {22, 2}},
        {"scale(2)translate(10)", {1, 1}, {22, 2}},
        {"translate(3, 4)", {1, 1}, {4, 5}},
        {"scale(2, 3)", {1, 1}, {2, 3}},
        {"rotate(90)", {1, 0}, {0, 1}},
        {"rotate(90 10 10)", {20, 10}, {10, 20}},
        {"rotate(45,10,10)", {10 + r, 10 + r}, {10, 11}},
        {"skewX(45)", {1, 1}, {2, 1}},
        {"skewY(45)", {1, 1}, {1, 2}},
        {"matrix(1 2 3 4 5 6)", {1, 1}, {9, 12}},
        {"matrix(1,2,3,4,5,6) translate(1,1)", {0, 0}, {9, 12}},
        {"translate(5px, 5px)", {0, 0}, {5, 5}},
        {"translate(1e1)", {0, 0}, {10, 0}},
        // Too many numbers: the command is ignored.
        {"scale(2, 3, 4)", {1, 1}, {1, 1}},
        {"translate(1 2 3) scale(2)", {1, 1}, {2, 2}},
        {"matrix(1 0 0 1 5 5 5)", {0, 0}, {0, 0}},
        // Too few numbers, or no brackets: ignored, and the rest of the list still reads.
        {"rotate(45 10)", {1, 0}, {1, 0}},
        {"rotate()", {1, 0}, {1, 0}},
        {"matrix(1 0 0 1 5)", {0, 0}, {0, 0}},
        {"translate() scale(2)", {1, 1}, {2, 2}},
        {"skewX()", {1, 1}, {1, 1}},
        {"translate(5", {1, 1}, {1, 1}},
        {"scale 2", {1, 1}, {1, 1}},
        {"", {1, 1}, {1, 1}},
        {"foo(3) translate(1)", {0, 0}, {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transform);
        const Point got = transformed(c.transform, c.in[0], c.in[1]);
        EXPECT_NEAR(got[0], c.out[0], 1e-4);
        EXPECT_NEAR(got[1], c.out[1], 1e-4);
    }
}

// Path points are stored with the full transform already applied, while the shape also keeps the
// combined matrix. Both are checked, since they must agree.
TEST(SvgTransforms, AnElementsOwnTransformActsBeforeItsGroups) {
    const auto image = svgtest::parse_body(
        "<g transform='translate(10 0)'><g transform='scale(2)'>"
        "<line x1='1' y1='1' x2='2' y2='2' transform='translate(0 5)'/></g></g>");
    const auto* shape = image->shapes;
    EXPECT_NEAR(shape->paths->curvePoints[0], 12, 1e-5);  // (1, 1) + (0, 5), × 2, + (10, 0)
    EXPECT_NEAR(shape->paths->curvePoints[1], 12, 1e-5);
    // The scale of 2 also doubles the element's own move: (0, 5) · 2 + (10, 0) gives the
    // translation (10, 10).
    const float want[6] = {2, 0, 0, 2, 10, 10};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(shape->transform[i], want[i], 1e-5) << i;
}

TEST(SvgTransforms, InverseUndoesAndSingularGivesIdentity) {
    float t[6], inv[6];
    // Rotation together with unequal scales makes all six entries nonzero and different, so an
    // inverse that mixes up two of them cannot pass by symmetry.
    ostrel::svg_parse_transform(t, "translate(3 4) rotate(30) scale(2 5)");
    ostrel::svg_transform_inverse(inv, t);
    float x, y, bx, by;
    ostrel::svg_transform_point(&x, &y, 7, -2, t);
    ostrel::svg_transform_point(&bx, &by, x, y, inv);
    EXPECT_NEAR(bx, 7, 1e-4);
    EXPECT_NEAR(by, -2, 1e-4);
    // The determinant is 1 · 4 - 2 · 2 = 0, so no inverse exists.
    const float singular[6] = {1, 2, 2, 4, 5, 6};
    ostrel::svg_transform_inverse(inv, singular);
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    // Compared exactly, because the identity is a fixed fallback and not the result of a
    // calculation.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(inv[i], identity[i]);
}

// Segment bounds against a dense sampling of the same cubic.
TEST(SvgCurveBounds, MatchDenseSampling) {
    // The fixed seed gives the same curves on each run of a build, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-50.0f, 50.0f);
    // Each row is x and y of the start, the two controls and the end. The hand-written rows cover
    // cases that random curves hardly ever hit, such as coinciding points and straight lines,
    // where the derivative loses its higher terms.
    std::vector<std::array<float, 8>> curves = {
        {0, 0, 0, 0, 0, 0, 0, 0},        // a point
        {0, 0, 1, 1, 2, 2, 3, 3},        // a straight line, controls inside
        {0, 0, 10, -20, 20, 20, 30, 0},  // an S with both extremes inside
        {0, 0, 0, 10, 10, 10, 10, 0},    // an arch
        {0, 0, 30, 0, -20, 0, 10, 0},    // overshooting along one axis
    };
    for (int i = 0; i < 200; ++i) {
        std::array<float, 8> c;
        for (auto& v : c) v = coord(rng);
        curves.push_back(c);
    }
    for (const auto& c : curves) {
        float b[4];
        ostrel::svg_curve_bounds(b, c.data());
        // Start values far outside the curves' coordinates, so the first sample replaces them.
        double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
        // Sampling can miss an extreme by at most half a step, 1/8000. With coordinates within 50
        // of zero the second derivative is at most 6 · 200 = 1200, so the loss is under 1e-5, far
        // below the tolerance of 1e-3.
        for (int k = 0; k <= 4000; ++k) {
            const double t = k / 4000.0, it = 1 - t;
            // Takes x when a is 0 and y when it is 1; the two axes have their extremes at
            // different t, so each is tracked alone.
            for (int a = 0; a < 2; ++a) {
                const double v =
                    it * it * it * c[a] + 3 * it * it * t * c[2 + a] + 3 * it * t * t * c[4 + a] + t * t * t * c[6 + a];
                lo[a] = std::min(lo[a], v);
                hi[a] = std::max(hi[a], v);
            }
        }
        // The bounds must be tight, not merely enclosing: a box around the control points would
        // fail for the arch, whose controls reach y = 10 while the curve peaks at 7.5.
        EXPECT_NEAR(b[0], lo[0], 1e-3);
        EXPECT_NEAR(b[1], lo[1], 1e-3);
        EXPECT_NEAR(b[2], hi[0], 1e-3);
        EXPECT_NEAR(b[3], hi[1], 1e-3);
    }
}

}  // namespace
