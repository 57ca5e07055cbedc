// Primitives: placement modes, instanced and recorded rectangles and ellipses, arcs, Bezier and spline
// pieces, boxes, spheres and their meshes, images, the detail clamps and the stroke settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <numbers>
#include <string>
#include <vector>

#include "framework/console/console.h"
#include "framework/graphics/pgraphics.h"
#include "framework/runtime/settings.h"
#include "tests/support/fresh_process.h"
#include "tests/support/recording_graphics.h"
#include "tests/support/warning_capture.h"

namespace {

using kelvane_test::in_a_fresh_process;

using namespace ostrel;
using kelvane_test::RecordingGraphics;

constexpr float PI = std::numbers::pi_v<float>;

// Compares x and y within 1e-5 but z exactly, since flat shapes must stay in the plane z = 0
// without any rounding.
void expect_xy(const Vertex& v, float x, float y) {
    EXPECT_NEAR(v.position.x, x, 1e-5f);
    EXPECT_NEAR(v.position.y, y, 1e-5f);
    EXPECT_EQ(v.position.z, 0.0f);
}

// --- rectangles ---

struct RectCase {
    int mode;
    // Passed to rect() unchanged; whether the last two numbers are a size, a corner or half sizes
    // depends on the mode.
    glm::vec4 args;
    glm::vec4 corners;  // x1, y1, x2, y2
};

class RectPlacement : public testing::TestWithParam<RectCase> {};

// Each rect() call records a fill and an outline, so shapes 0 and 1 come from the plain call and
// shapes 2 and 3 from the flipped one. Fill and outline must have the same corners.
TEST_P(RectPlacement, RecordsTheFourCornersWithTextureTopAtVZero) {
    RecordingGraphics g(100, 100);
    g.rectMode(GetParam().mode);
    const glm::vec4 a = GetParam().args, c = GetParam().corners;
    g.rect(a.x, a.y, a.z, a.w);
    g.rect(a.x, a.y, a.z, a.w, true);
    ASSERT_EQ(g.shapes().size(), 4u);
    for (size_t s = 0; s < 4; ++s) {
        const auto& v = g.shapes()[s].vertices;
        ASSERT_EQ(g.shapes()[s].mode, QUADS);
        ASSERT_EQ(v.size(), 4u);
        // The order runs top left, top right, bottom right, bottom left, with y pointing down. The
        // texture coordinates below are tied to this order.
        expect_xy(v[0], c.x, c.y);
        expect_xy(v[1], c.z, c.y);
        expect_xy(v[2], c.z, c.w);
        expect_xy(v[3], c.x, c.w);
        const float top = s < 2 ? 0.0f : 1.0f;  // flipped: v = 1 at the top
        EXPECT_EQ(v[0].tex_coord, glm::vec3(0, top, 0));
        EXPECT_EQ(v[1].tex_coord, glm::vec3(1, top, 0));
        EXPECT_EQ(v[2].tex_coord, glm::vec3(1, 1 - top, 0));
        EXPECT_EQ(v[3].tex_coord, glm::vec3(0, 1 - top, 0));
    }
}

// For the centre (50, 50), CENTER takes 10 and 20 as full sizes and gives 45 to 55 and 40 to 60;
// RADIUS takes them as half sizes and gives 40 to 60 and 30 to 70. The unknown mode 99 acts as
// CORNER.
INSTANTIATE_TEST_SUITE_P(Modes, RectPlacement,
                         testing::Values(RectCase{CORNER, {10, 20, 30, 40}, {10, 20, 40, 60}},
                                         RectCase{CORNERS, {10, 20, 30, 40}, {10, 20, 30, 40}},
                                         RectCase{CENTER, {50, 50, 10, 20}, {45, 40, 55, 60}},
                                         RectCase{RADIUS, {50, 50, 10, 20}, {40, 30, 60, 70}},
                                         RectCase{99, {10, 20, 30, 40}, {10, 20, 40, 60}}));

// The conditions under which a filled rectangle or ellipse goes out as one instance.
struct InstanceCase {
    const char* name;
    // Runs after the fixture has set up everything instancing needs, and usually breaks one
    // condition.
    std::function<void(RecordingGraphics&)> setup;
    bool instanced;
};

void PrintTo(const InstanceCase& c, std::ostream* os) { *os << c.name; }

class Instancing : public testing::TestWithParam<InstanceCase> {
protected:
    // Starts from a state in which a plain filled shape is instanced. The case's own setup must
    // come last, because some cases switch these same two fields back.
    void SetUp() override {
        g.renderer.instancing = true;
        g.render_mode = RENDER_MODE_SORTED_BY_Z_ORDER;
        GetParam().setup(g);
    }
    // The setting is global and outlives the test, so a case that set it has to unset it here, or
    // later tests would run with it.
    void TearDown() override { config.texture_forces_transparency.is_set = false; }
    RecordingGraphics g{200, 200};
};

TEST_P(Instancing, RectIsOneInstancePlusItsOutlineOnlyUnderEveryCondition) {
    g.rect(10, 20, 30, 40);
    const auto& shapes = g.shapes();
    // Without instancing the fill is recorded as an ordinary quad with its own vertices, followed
    // by the outline. The checks after this branch apply to instances only.
    if (!GetParam().instanced) {
        ASSERT_EQ(shapes.size(), 2u);
        EXPECT_EQ(shapes[0].mode, QUADS);
        EXPECT_TRUE(shapes[0].filled);
        EXPECT_EQ(shapes[0].instance_kind, INSTANCE_NONE);
        EXPECT_EQ(shapes[0].vertices.size(), 4u);
        return;
    }
    ASSERT_EQ(shapes.size(), 2u);
    const UShape& instance = shapes[0];
    EXPECT_EQ(instance.instance_kind, INSTANCE_RECTANGLE);
    EXPECT_EQ(instance.mode, POLYGON);
    EXPECT_TRUE(instance.filled);
    EXPECT_FALSE(instance.transparent);
    // An instance carries no vertices. Its place and size are held in instance_transform, and its
    // colour in instance_color.
    EXPECT_TRUE(instance.vertices.empty());
    EXPECT_EQ(instance.instance_color, g.color_fill);
    EXPECT_EQ(instance.instance_uv_rect, glm::vec4(0, 0, 1, 1));
    EXPECT_EQ(instance.model_matrix, g.model_matrix);
    // The unit square lands on the rectangle, under the model matrix.
    const glm::vec4 near_corner = instance.instance_transform * glm::vec4(0, 0, 0, 1);
    const glm::vec4 far_corner = instance.instance_transform * glm::vec4(1, 1, 0, 1);
    const glm::vec4 expected_near = g.model_matrix * glm::vec4(10, 20, 0, 1);
    const glm::vec4 expected_far = g.model_matrix * glm::vec4(40, 60, 0, 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(near_corner[i], expected_near[i], 1e-4f);
        EXPECT_NEAR(far_corner[i], expected_far[i], 1e-4f);
    }
    // The outline is never part of the instance; it follows as an ordinary unfilled quad.
    EXPECT_EQ(shapes[1].mode, QUADS);
    EXPECT_FALSE(shapes[1].filled);
    EXPECT_EQ(shapes[1].vertices.size(), 4u);
    EXPECT_TRUE(g.fill_enabled);  // switched back on after the outline
}

TEST_P(Instancing, EllipseAtDetail36IsOneInstancePlusAClosedOutline) {
    g.ellipse(100, 50, 40, 20);
    const auto& shapes = g.shapes();
    ASSERT_EQ(shapes.size(), 2u);
    if (!GetParam().instanced) {
        EXPECT_EQ(shapes[0].mode, TRIANGLE_FAN);
        EXPECT_EQ(shapes[0].vertices.size(), 36u);
    } else {
        EXPECT_EQ(shapes[0].instance_kind, INSTANCE_ELLIPSE);
        // The ellipse's instance is a unit circle around the origin, unlike the rectangle's square
        // from 0 to 1. Its rim point (1, 0) goes to 100 + 40 / 2 = 120, since the width is a
        // diameter.
        const glm::vec4 rim = shapes[0].instance_transform * glm::vec4(1, 0, 0, 1);
        const glm::vec4 expected = g.model_matrix * glm::vec4(120, 50, 0, 1);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(rim[i], expected[i], 1e-4f);
    }
    // The outline is the same whether or not the fill was instanced, so these checks stand outside
    // the branch.
    EXPECT_EQ(shapes[1].mode, POLYGON);
    EXPECT_FALSE(shapes[1].filled);
    EXPECT_TRUE(shapes[1].closed);
    EXPECT_EQ(shapes[1].vertices.size(), 36u);
}

// An arbitrary address with no shader behind it. It serves only to make the current shader differ
// from none and must never be dereferenced.
PShader* const SOME_SHADER = reinterpret_cast<PShader*>(uintptr_t{0x80});

// The cases expected to fail each break one condition, so a condition that is dropped from the
// check makes exactly its own case fail.
INSTANTIATE_TEST_SUITE_P(
    Conditions, Instancing,
    testing::Values(
        InstanceCase{"all_hold", [](RecordingGraphics&) {}, true},
        InstanceCase{"under_a_model_matrix",
                     [](RecordingGraphics& g) {
                         g.translate(5, 6);
                         g.rotate(0.3f);
                         g.scale(2);
                     },
                     true},
        InstanceCase{"no_instancing_renderer", [](RecordingGraphics& g) { g.renderer.instancing = false; }, false},
        InstanceCase{"submission_order",
                     [](RecordingGraphics& g) { g.render_mode = RENDER_MODE_SORTED_BY_SUBMISSION_ORDER; }, false},
        InstanceCase{"translucent_fill", [](RecordingGraphics& g) { g.fill_f(1, 1, 1, 0.5f); }, false},
        InstanceCase{"lights_on", [](RecordingGraphics& g) { g.lights_enabled = true; }, false},
        InstanceCase{"custom_shader", [](RecordingGraphics& g) { g.shader(SOME_SHADER); }, false},
        InstanceCase{"forced_transparent", [](RecordingGraphics& g) { g.force_transparent = true; }, false},
        InstanceCase{"texture_forces_transparency",
                     [](RecordingGraphics& g) {
                         // Static, because the graphics object may keep the pointer after this
                         // setup returns, while a local picture would be gone before rect() runs.
                         static PImage picture;
                         g.texture(&picture);
                     },
                     false},
        InstanceCase{"texture_allowed_when_setting_off",
                     [](RecordingGraphics& g) {
                         static PImage picture;
                         // The counterpart of the case above: the same texture no longer rules out
                         // an instance once the setting is off.
                         config.texture_forces_transparency(false);
                         g.texture(&picture);
                     },
                     true}),
    [](const testing::TestParamInfo<InstanceCase>& info) { return std::string(info.param.name); });

TEST(Instancing, NoFillOrOtherEllipseDetailIsNeverInstanced) {
    RecordingGraphics g(100, 100);
    // A plain TEST does not run the fixture's SetUp, despite the shared name, so instancing is
    // switched on by hand.
    g.renderer.instancing = true;
    g.render_mode = RENDER_MODE_SORTED_BY_Z_ORDER;
    g.noFill();
    g.rect(0, 0, 10, 10);
    g.fill(255);
    g.ellipseDetail(8);
    g.ellipse(0, 0, 10, 10);
    // The rectangle without fill leaves its outline alone, and the ellipse leaves a fill and an
    // outline: 1 + 2 = 3. With detail 8 the fill is a fan of 8 recorded vertices.
    ASSERT_EQ(g.shapes().size(), 3u);
    for (const UShape& s : g.shapes()) EXPECT_EQ(s.instance_kind, INSTANCE_NONE);
    EXPECT_EQ(g.shapes()[1].vertices.size(), 8u);
}

// --- ellipses and arcs ---

struct EllipseCase {
    int mode;
    glm::vec4 args;
    glm::vec4 frame;  // centre and radii
};

class EllipsePlacement : public testing::TestWithParam<EllipseCase> {};

// Fill and outline hold the same 36 points. The fan starts on the rim rather than at the centre,
// and neither list repeats its first point: the outline is joined up by its closed flag.
TEST_P(EllipsePlacement, PointsLieOnTheClosedFormEllipseFillFirst) {
    RecordingGraphics g(100, 100);
    g.ellipseMode(GetParam().mode);
    const glm::vec4 a = GetParam().args, e = GetParam().frame;
    g.ellipse(a.x, a.y, a.z, a.w);
    ASSERT_EQ(g.shapes().size(), 2u);
    EXPECT_EQ(g.shapes()[0].mode, TRIANGLE_FAN);
    EXPECT_TRUE(g.shapes()[0].filled);
    EXPECT_FALSE(g.shapes()[0].closed);
    EXPECT_EQ(g.shapes()[1].mode, POLYGON);
    EXPECT_TRUE(g.shapes()[1].closed);
    for (const UShape& s : g.shapes()) {
        ASSERT_EQ(s.vertices.size(), 36u);
        for (int i = 0; i < 36; ++i) {
            // Point 0 lies at the right end of the ellipse and the angle grows towards positive y,
            // which is downwards on the surface; point 9 is the lowest one.
            double angle = 2.0 * std::numbers::pi * i / 36.0;
            expect_xy(s.vertices[i], e.x + e.z * static_cast<float>(std::cos(angle)),
                      e.y + e.w * static_cast<float>(std::sin(angle)));
        }
    }
    // Fill and outline are recorded one at a time, so both switches must be back on afterwards.
    EXPECT_TRUE(g.fill_enabled && g.stroke_enabled);
}

// CORNER with (10, 10, 30, 50) puts the centre at 10 + 15 = 25 and 10 + 25 = 35. CORNERS gives 20
// and 30, and swapped corners give the same ellipse with positive radii. The unknown mode 77 acts
// as CENTER, where rect() falls back to CORNER.
INSTANTIATE_TEST_SUITE_P(Modes, EllipsePlacement,
                         testing::Values(EllipseCase{CENTER, {50, 50, 10, 20}, {50, 50, 5, 10}},
                                         EllipseCase{RADIUS, {50, 50, 10, 20}, {50, 50, 10, 20}},
                                         EllipseCase{CORNER, {10, 10, 30, 50}, {25, 35, 15, 25}},
                                         EllipseCase{CORNERS, {10, 10, 30, 50}, {20, 30, 10, 20}},
                                         EllipseCase{CORNERS, {30, 50, 10, 10}, {20, 30, 10, 20}},
                                         EllipseCase{77, {50, 50, 10, 20}, {50, 50, 5, 10}}));

TEST(EllipseTable, DetailSetterRebuildsTheUnitCircleAndIgnoresTooFew) {
    RecordingGraphics g(100, 100);
    // One entry more than the detail: the last repeats the first direction, so code can read entry
    // i + 1 without wrapping around.
    ASSERT_EQ(g.ellipse_table.size(), 37u);
    const auto table36 = g.ellipse_table;
    g.ellipseDetail(36);
    // Fewer than three points make no polygon. Such a value is ignored here and not raised to the
    // minimum, so the table of 36 stays.
    g.ellipseDetail(2);
    EXPECT_EQ(g.ellipse_detail, 36);
    EXPECT_EQ(g.ellipse_table, table36);
    g.ellipseDetail(8);
    ASSERT_EQ(g.ellipse_table.size(), 9u);
    for (int i = 0; i <= 8; ++i) {
        // At detail 8 the entries lie 45 degrees apart, and entry 8 is back at (1, 0) within
        // rounding.
        EXPECT_NEAR(g.ellipse_table[i].x, std::cos(PI / 4 * i), 1e-6f);
        EXPECT_NEAR(g.ellipse_table[i].y, std::sin(PI / 4 * i), 1e-6f);
    }
}

struct ArcCase {
    int mode;
    // Expected fill: kind, vertex count (0: none), starts at the centre, ends with the first point again.
    int fill_kind;
    // A count of 0 means that no fill may be recorded at all; the test then expects the stroke, if
    // there is one, as the first shape.
    size_t fill_count;
    bool fill_from_centre;
    // Expected stroke: vertex count, ends with the first point again.
    size_t stroke_count;
    bool repeats_first;
};

class Arcs : public testing::TestWithParam<ArcCase> {};

TEST_P(Arcs, PointsFollowTheClosedFormAndTheModeShapesFillAndStroke) {
    RecordingGraphics g(100, 100);
    const ArcCase& c = GetParam();
    const float x = 50, y = 40, w = 60, h = 30, start = 0.25f, stop = 2.5f;
    g.arc(x, y, w, h, start, stop, c.mode);
    auto arc_point = [&](int i) {
        // 36 steps give 37 points including both ends: the step is (2.5 - 0.25) / 36 = 0.0625, and
        // point 36 lies at 2.5. The width 60 and height 30 are diameters, so the radii are 30 and
        // 15.
        float a = start + static_cast<float>(i) * (stop - start) / 36.0f;
        return glm::vec2(x + w / 2 * std::cos(a), y + h / 2 * std::sin(a));
    };
    auto check_points = [&](const std::vector<Vertex>& v, size_t first, bool repeats) {
        // The offset skips the centre vertex that a PIE fill puts before its arc points.
        for (int i = 0; i <= 36; ++i) expect_xy(v[first + i], arc_point(i).x, arc_point(i).y);
        if (repeats) expect_xy(v.back(), arc_point(0).x, arc_point(0).y);
    };
    // Counts the shapes checked so far. The stroke is looked up right after the fill, and the
    // final size check catches any extra shape.
    size_t next = 0;
    if (c.fill_count > 0) {
        ASSERT_GT(g.shapes().size(), next);
        const UShape& fill = g.shapes()[next++];
        EXPECT_EQ(fill.mode, c.fill_kind);
        EXPECT_TRUE(fill.filled);
        EXPECT_TRUE(fill.closed);
        ASSERT_EQ(fill.vertices.size(), c.fill_count);
        if (c.fill_from_centre) expect_xy(fill.vertices[0], x, y);
        check_points(fill.vertices, c.fill_from_centre ? 1 : 0, c.repeats_first);
    }
    if (c.stroke_count > 0) {
        ASSERT_GT(g.shapes().size(), next);
        const UShape& stroke = g.shapes()[next++];
        EXPECT_EQ(stroke.mode, POLYGON);
        EXPECT_FALSE(stroke.filled);
        // The stroke is never closed by its flag. A CHORD closes its line by repeating the first
        // point, while OPEN leaves the ends apart.
        EXPECT_FALSE(stroke.closed);
        ASSERT_EQ(stroke.vertices.size(), c.stroke_count);
        check_points(stroke.vertices, 0, c.repeats_first);
    }
    EXPECT_EQ(g.shapes().size(), next);
    // The switches the arc turned off come back.
    EXPECT_TRUE(g.fill_enabled && g.stroke_enabled);
    // A style that the arc pushed must have been popped again, or the stack would grow with each
    // arc drawn.
    EXPECT_TRUE(g.style_stack.empty());
}

// OPEN has the 37 arc points and CHORD adds the first one again for 38. The PIE fill is the centre
// plus 37, but its stroke follows the arc only, without the two straight edges. The unknown mode
// 12 draws nothing.
INSTANTIATE_TEST_SUITE_P(Modes, Arcs,
                         testing::Values(ArcCase{OPEN, POLYGON, 37, false, 37, false},
                                         ArcCase{CHORD, POLYGON, 38, false, 38, true},
                                         ArcCase{PIE, TRIANGLE_FAN, 38, true, 37, false},
                                         ArcCase{12, 0, 0, false, 0, false}));

// --- Bezier and spline pieces ---

TEST(Curves, BezierIsAStrokeOnlyLineStripOnTheCurve) {
    RecordingGraphics g(100, 100);
    // With the stroke off nothing is recorded, even though fill is still on: the curve has no fill
    // of its own.
    g.noStroke();
    g.bezier(0, 0, 10, 30, 40, 30, 50, 0);
    EXPECT_TRUE(g.shapes().empty());
    g.stroke(0);
    g.bezier(0, 0, 0, 10, 30, 5, 40, 30, -5, 50, 0, 0);
    ASSERT_EQ(g.shapes().size(), 1u);
    const UShape& s = g.shapes()[0];
    EXPECT_EQ(s.mode, LINE_STRIP);
    ASSERT_EQ(s.vertices.size(), 21u);
    for (int i = 0; i <= 20; ++i) {
        float t = i / 20.0f, u = 1 - t;
        // The weights of the cubic Bezier form. Halfway, at t = 0.5, they are 1/8, 3/8, 3/8 and
        // 1/8, which gives x = 3.75 + 15 + 6.25 = 25, y = 22.5 and z = 0.
        glm::vec3 p = u * u * u * glm::vec3(0, 0, 0) + 3 * u * u * t * glm::vec3(10, 30, 5) +
                      3 * u * t * t * glm::vec3(40, 30, -5) + t * t * t * glm::vec3(50, 0, 0);
        EXPECT_NEAR(s.vertices[i].position.x, p.x, 1e-4f);
        EXPECT_NEAR(s.vertices[i].position.y, p.y, 1e-4f);
        EXPECT_NEAR(s.vertices[i].position.z, p.z, 1e-4f);
    }
}

TEST(Curves, CurveIsOneLineShapePerStepAlongTheCatmullRomPiece) {
    RecordingGraphics g(100, 100);
    const glm::vec3 p0(0, 0, 0), p1(10, 20, 0), p2(40, 20, 0), p3(50, 0, 0);
    g.curve(p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
    ASSERT_EQ(g.shapes().size(), 20u);
    // The piece runs from p1 to p2, while p0 and p3 only shape the tangents, so the first line has
    // to start at p1.
    glm::vec3 previous = p1;
    for (int i = 1; i <= 20; ++i) {
        float t = i / 20.0f;
        // At t = 1 the terms in p0, p1 and p3 cancel and p2 remains. At t = 0.5 the result is (-p0
        // + 9 p1 + 9 p2 - p3) / 16, here (25, 22.5).
        glm::vec3 q = 0.5f * ((2.0f * p1) + (-p0 + p2) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t * t +
                              (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t * t * t);
        const UShape& s = g.shapes()[i - 1];
        ASSERT_EQ(s.mode, LINES);
        ASSERT_EQ(s.vertices.size(), 2u);
        expect_xy(s.vertices[0], previous.x, previous.y);
        expect_xy(s.vertices[1], q.x, q.y);
        // Each line must start where the one before it ended, so that the 20 separate shapes join
        // without gaps.
        previous = q;
    }
    // Drops the 20 recorded lines, so that the empty list below speaks for the second call alone.
    g.renderer.clear();
    g.noStroke();
    g.curve(p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
    EXPECT_TRUE(g.shapes().empty());
}

// --- points, lines, triangles, quads ---

TEST(SimpleShapes, KindsCountsAndTextureCoordinates) {
    RecordingGraphics g(100, 100);
    g.point(1, 2, 3);
    g.line(0, 0, 5, 5);
    g.noStroke();
    g.line(0, 0, 5, 5);
    g.triangle(0, 0, 1, 0, 0, 1);
    g.quad(0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0);
    const auto& s = g.shapes();
    // Four shapes from five calls: the second line() follows noStroke() and leaves nothing. With
    // the stroke off, the triangle and the quad record their fills without outlines.
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].mode, POINTS);
    EXPECT_EQ(s[0].vertices.size(), 1u);
    EXPECT_FALSE(s[0].filled);
    EXPECT_EQ(s[0].vertices[0].position, glm::vec4(1, 2, 3, 1));
    EXPECT_EQ(s[1].mode, LINES);
    EXPECT_EQ(s[1].vertices.size(), 2u);
    EXPECT_EQ(s[2].mode, TRIANGLES);
    EXPECT_EQ(s[2].vertices.size(), 3u);
    EXPECT_EQ(s[3].mode, QUADS);
    ASSERT_EQ(s[3].vertices.size(), 4u);
    // The coordinates go by the order of the vertices, not their positions, and start at (1, 1).
    // They also differ from those of rect(), which starts at (0, 0).
    const glm::vec3 uv[4] = {{1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s[3].vertices[i].tex_coord, uv[i]);
}

TEST(StrokeSettings, WeightSetsPointSizeUnlessSwitchedOff) {
    PGraphics g(true);
    g.strokeWeight(4);
    EXPECT_EQ(g.stroke_state.point_size, 4.0f);
    config.stroke_weight_sets_point_size(false);
    g.strokeWeight(6);
    // Unsets the global setting as soon as it has served, so that tests which run later see it
    // unset.
    config.stroke_weight_sets_point_size.is_set = false;
    EXPECT_EQ(g.stroke_state.stroke_weight, 6.0f);
    // The weight moved on to 6 but the point size kept the 4 of the first call, since the setting
    // had cut the link between them.
    EXPECT_EQ(g.stroke_state.point_size, 4.0f);
    g.strokeCap(SQUARE);
    g.strokeJoin(MITER);
    g.pointSize(2);
    EXPECT_EQ(g.stroke_state.stroke_cap, SQUARE);
    EXPECT_EQ(g.stroke_state.stroke_join, MITER);
    EXPECT_EQ(g.stroke_state.point_size, 2.0f);
}

// --- boxes and spheres ---

// Signed orientation of a triangle against a direction: > 0 when it winds counter-clockwise seen from there.
float orientation(const Vertex& a, const Vertex& b, const Vertex& c, const glm::vec3& outward) {
    // For a = (0, 0, 0), b = (1, 0, 0), c = (0, 1, 0) and outward = (0, 0, 1) this is 1; swapping
    // b and c gives -1. A triangle without area gives 0.
    return glm::dot(glm::cross(glm::vec3(b.position - a.position), glm::vec3(c.position - a.position)), outward);
}

class SolidWinding : public testing::TestWithParam<int> {
protected:
    // winding_order is global, so it goes back to 1 for the tests that follow.
    void TearDown() override { winding_order = 1; }
};

TEST_P(SolidWinding, BoxAndSphereMeshesFaceOutwardForOrderOneAndInwardOtherwise) {
    // Must come before the graphics object is made, because its meshes are already there right
    // after construction and follow the order set at that time.
    winding_order = GetParam();
    RecordingGraphics g(100, 100);
    const float sign = GetParam() == 1 ? 1.0f : -1.0f;
    // 6 faces of 2 triangles make 36 vertices, and 6 outline quads make 24. The sphere has 15 x 15
    // cells of 2 triangles, which is 1350 vertices.
    ASSERT_EQ(g.box_fill_mesh.size(), 36u);
    ASSERT_EQ(g.box_outline_mesh.size(), 24u);
    ASSERT_EQ(g.sphere_mesh.size(), 1350u);
    for (size_t t = 0; t < 36; t += 3) {
        const Vertex* v = &g.box_fill_mesh[t];
        const glm::vec3 n(v[0].normal);
        EXPECT_GT(sign * orientation(v[0], v[1], v[2], n), 0.0f) << "box triangle " << t / 3;
        EXPECT_EQ(v[0].normal.w, 0.0f);
        for (int k = 0; k < 3; ++k) {
            // The box is a unit cube around the origin, so each vertex of a face lies 0.5 along
            // the face's normal.
            EXPECT_EQ(glm::dot(glm::vec3(v[k].position), n), 0.5f);  // on its face
            EXPECT_EQ(v[k].color, glm::vec4(1.0f));
        }
    }
    // The outline quads run the other way round from the fill triangles.
    for (size_t q = 0; q < 24; q += 4) {
        const Vertex* v = &g.box_outline_mesh[q];
        const glm::vec3 n(v[0].normal);
        EXPECT_LT(sign * orientation(v[0], v[1], v[2], n), 0.0f) << "box face " << q / 4;
        // Tests the quad's second half as well, so that a quad whose corners cross over cannot
        // pass on its first three.
        EXPECT_LT(sign * orientation(v[0], v[2], v[3], n), 0.0f) << "box face " << q / 4;
    }
    for (size_t t = 0; t < g.sphere_mesh.size(); t += 3) {
        const Vertex* v = &g.sphere_mesh[t];
        // The sphere is centred on the origin, so the middle of a triangle, taken as a vector,
        // points outwards.
        const glm::vec3 centre = glm::vec3(v[0].position + v[1].position + v[2].position) / 3.0f;
        const float o = orientation(v[0], v[1], v[2], centre);
        if (std::abs(o) < 1e-6f) continue;  // the cells at the poles have one empty triangle
        EXPECT_GT(sign * o, 0.0f) << "sphere triangle " << t / 3;
    }
}

// The value 0 stands for any order other than 1, which must turn both meshes inward.
INSTANTIATE_TEST_SUITE_P(Orders, SolidWinding, testing::Values(1, 0));

TEST(Solids, SphereVerticesLieOnTheUnitSphereWithTheirNormalsAndTextureCoordinates) {
    RecordingGraphics g(100, 100);
    for (const Vertex& v : g.sphere_mesh) {
        const glm::vec3 p(v.position);
        EXPECT_NEAR(glm::length(p), 1.0f, 1e-5f);
        // On a unit sphere around the origin the outward normal equals the position itself.
        EXPECT_NEAR(glm::distance(glm::vec3(v.normal), p), 0.0f, 1e-5f);
        // v runs from the top pole (0) to the bottom (1); u once around.
        EXPECT_NEAR(std::cos(v.tex_coord.y * PI), p.y, 1e-5f);
        EXPECT_GE(v.tex_coord.x, 0.0f);
        EXPECT_LE(v.tex_coord.x, 1.0f);
    }
}

TEST(Solids, BoxSubmitsAClosedSolidFillAndQuadOutlinesUnderItsScale) {
    RecordingGraphics g(100, 100);
    // In native mode the whole outline is recorded as one shape of 24 vertices, which is what the
    // checks below count on.
    g.stroke_render_mode = STROKE_RENDER_MODE_NATIVE;
    g.translate(5, 5);
    g.fill(255, 0, 0);
    g.box(10, 20, 30);
    ASSERT_EQ(g.shapes().size(), 2u);
    // The scale is applied to the unit cube first and the translation after it: in x the box runs
    // from 5 - 5 = 0 to 5 + 5 = 10.
    const glm::mat4 expected = glm::scale(glm::translate(glm::mat4(1), glm::vec3(5, 5, 0)), glm::vec3(10, 20, 30));
    const UShape& fill = g.shapes()[0];
    EXPECT_EQ(fill.mode, TRIANGLES);
    EXPECT_TRUE(fill.filled && fill.closed && fill.closed_solid);
    EXPECT_FALSE(fill.transparent);
    ASSERT_EQ(fill.vertices.size(), 36u);
    // The mesh itself is white, so red here shows that the fill colour is put in when the box is
    // submitted.
    EXPECT_EQ(fill.vertices[5].color, glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(fill.model_matrix, expected);
    const UShape& stroke = g.shapes()[1];
    EXPECT_EQ(stroke.mode, QUADS);
    EXPECT_TRUE(stroke.closed);
    // The flag describes a sealed surface and belongs to the fill alone; it must not carry over to
    // the outline.
    EXPECT_FALSE(stroke.closed_solid);
    ASSERT_EQ(stroke.vertices.size(), 24u);
    EXPECT_EQ(stroke.vertices[0].color, glm::vec4(0, 0, 0, 1));
    // Afterwards: matrix back, recording reset.
    EXPECT_EQ(g.model_matrix, glm::translate(glm::mat4(1), glm::vec3(5, 5, 0)));
    // If the flag or the shape kind stayed set, the next shape recorded would be taken for a
    // closed solid or drawn as the wrong kind.
    EXPECT_FALSE(g.closed_solid);
    EXPECT_EQ(g.shape_kind, POLYGON);
}

TEST(Solids, SphereIsOneClosedSolidFillOfTheMeshAndMinimalGraphicsDrawNoSolids) {
    RecordingGraphics g(100, 100);
    g.noStroke();
    g.sphere(2, 3, 4);
    ASSERT_EQ(g.shapes().size(), 1u);
    const UShape& s = g.shapes()[0];
    EXPECT_EQ(s.mode, TRIANGLES);
    EXPECT_TRUE(s.closed_solid);
    EXPECT_FALSE(s.closed);
    ASSERT_EQ(s.vertices.size(), g.sphere_mesh.size());
    // The normals are passed on from the mesh unchanged. The uneven scale (2, 3, 4) is held only
    // in the model matrix, so whatever uses the normals has to allow for it.
    EXPECT_EQ(s.vertices[7].normal, g.sphere_mesh[7].normal);
    EXPECT_EQ(s.model_matrix, glm::scale(glm::mat4(1), glm::vec3(2, 3, 4)));
    EXPECT_FALSE(g.closed_solid);

    // Graphics made with the minimal lists must accept box() and sphere() and record nothing.
    RecordingGraphics minimal(100, 100, RecordingGraphics::Lists::minimal);
    minimal.box(5);
    minimal.sphere(5);
    EXPECT_TRUE(minimal.shapes().empty());
}

// --- detail clamps ---

class DetailClamp : public WarningCapture {};

TEST_F(DetailClamp, HugeOrZeroDetailsAreClampedWithOneWarningPerSetter) {
    // Each setter warns once per process, so a fresh one is needed to count the warnings exactly.
    in_a_fresh_process([&] {
        RecordingGraphics g(100, 100);
        g.bezierDetail(10'000'000);
        EXPECT_EQ(g.bezier_detail, 4096);
        // A second bad value for the same setter is still clamped, but adds no warning.
        g.bezierDetail(0);
        EXPECT_EQ(g.bezier_detail, 1);
        g.curveDetail(-3);
        EXPECT_EQ(g.curve_detail, 1);
        g.arcDetail(0);
        EXPECT_EQ(g.arc_detail, 1);
        g.ellipseDetail(10'000'000);
        EXPECT_EQ(g.ellipse_detail, 4096);
        // The table keeps its extra closing entry at the upper limit too: 4096 + 1.
        EXPECT_EQ(g.ellipse_table.size(), 4097u);
        g.sphereDetail(10'000'000, 6);
        EXPECT_EQ(g.sphere_detail_u, 512);
        EXPECT_EQ(g.sphere_detail_v, 6);
        // The two counts are clamped separately: 512 around and 6 bands, with 6 vertices per cell,
        // make 18432.
        EXPECT_EQ(g.sphere_mesh.size(), 512u * 6 * 6);
        g.sphereDetail(8, 600);
        EXPECT_EQ(g.sphere_detail_u, 8);
        EXPECT_EQ(g.sphere_detail_v, 512);
        // Five setters were given values out of range, some of them twice, and each is reported
        // once with its first bad value.
        EXPECT_EQ(warnings.size(), 5u);
        EXPECT_TRUE(warned("'bezierDetail' :: detail 10000000 is outside [1, 4096]; using 4096."));
        EXPECT_TRUE(warned("'arcDetail' :: detail 0 is outside [1, 4096]; using 1."));
        EXPECT_TRUE(warned("'sphereDetail' :: detail 10000000 is outside [3, 512]; using 512."));

        // An arc of detail 1 is its two end points.
        g.noFill();
        g.arc(0, 0, 2, 2, 0, PI, OPEN);
        ASSERT_EQ(g.shapes().size(), 1u);
        ASSERT_EQ(g.shapes()[0].vertices.size(), 2u);
        // Width and height 2 give a radius of 1, so at the angle pi the end point is (-1, 0).
        expect_xy(g.shapes()[0].vertices[1], -1, 0);
        // In-range values pass silently.
        g.bezierDetail(30);
        g.curveDetail(4096);
        EXPECT_EQ(g.bezier_detail, 30);
        EXPECT_EQ(warnings.size(), 5u);
    });
}

struct SphereDetailCase {
    // The arguments of sphereDetail(): u counts the steps around the axis, v the bands from pole
    // to pole.
    int u, v;
    int stored_u, stored_v;
};

// Uses WithParamInterface instead of TestWithParam because WarningCapture already brings in
// testing::Test, and a second copy of that base would be ambiguous.
class SphereDetail : public WarningCapture, public testing::WithParamInterface<SphereDetailCase> {};

TEST_P(SphereDetail, BothCountsShapeTheMeshWithinTheirBounds) {
    RecordingGraphics g(100, 100);
    const SphereDetailCase& c = GetParam();
    g.sphereDetail(c.u, c.v);
    EXPECT_EQ(g.sphere_detail_u, c.stored_u);
    EXPECT_EQ(g.sphere_detail_v, c.stored_v);
    // Each cell has two triangles, even at the poles, where one of them is empty; for (7, 40) that
    // is 7 * 40 * 6 = 1680.
    EXPECT_EQ(g.sphere_mesh.size(), static_cast<size_t>(c.stored_u) * c.stored_v * 6);
    EXPECT_TRUE(warnings.empty());  // raised to 3 and 2 silently
    // v counts the bands from pole to pole: the highest ring below the top pole lies one band angle down.
    float highest_ring = -2.0f;
    for (const Vertex& vertex : g.sphere_mesh) {
        // The pole vertices are left out by an exact comparison, which relies on their y being
        // exactly 1.
        if (vertex.position.y < 1.0f) highest_ring = std::max(highest_ring, vertex.position.y);
    }
    // With 10 bands the first ring lies 18 degrees down, at y = 0.951. If u and v were swapped in
    // the case (20, 10), it would lie at 0.988 instead, although the vertex count would be the
    // same.
    EXPECT_NEAR(highest_ring, std::cos(PI / static_cast<float>(c.stored_v)), 1e-5f);
}

// The last case lies below both minimums: (2, 1) is raised to (3, 2), the smallest sphere, with 36
// vertices.
INSTANTIATE_TEST_SUITE_P(Cases, SphereDetail,
                         testing::Values(SphereDetailCase{15, 15, 15, 15}, SphereDetailCase{20, 10, 20, 10},
                                         SphereDetailCase{7, 40, 7, 40}, SphereDetailCase{2, 1, 3, 2}));

// --- images ---

class Images : public testing::Test {
protected:
    void SetUp() override {
        // The function captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed; otherwise a later error would write into a dead object.
        ostrel::set_error_output_function([this](const std::string& line) { errors.push_back(line); });
        picture.width = 64;
        picture.height = 32;
        picture.texture_id = 12;
        picture.release_texture = false;  // the id is made up: nothing to delete
        picture.flip_y = true;
        // Instancing is made possible on purpose. Without it, finding no instanced image would
        // prove nothing.
        g.renderer.instancing = true;
        g.render_mode = RENDER_MODE_SORTED_BY_Z_ORDER;
    }
    void TearDown() override { ostrel::set_error_output_function({}); }

    RecordingGraphics g{200, 200};
    PImage picture;
    std::vector<std::string> errors;
};

TEST_F(Images, AreTransparentTexturedRectanglesNeverInstancedAndRestoreTheStyle) {
    // With this setting off a texture alone no longer prevents an instance, so the image has to
    // rule it out by itself.
    config.texture_forces_transparency(false);
    g.fill(255, 0, 0);
    g.rectMode(CENTER);
    g.image(&picture, 10, 20);
    config.texture_forces_transparency.is_set = false;
    // One shape only: the image has no outline, although the stroke is on.
    ASSERT_EQ(g.shapes().size(), 1u);
    const UShape& s = g.shapes()[0];
    EXPECT_EQ(s.instance_kind, INSTANCE_NONE);
    EXPECT_EQ(s.mode, QUADS);
    EXPECT_TRUE(s.filled);
    EXPECT_TRUE(s.transparent);
    EXPECT_EQ(s.texture_id, 12);
    ASSERT_EQ(s.vertices.size(), 4u);
    expect_xy(s.vertices[0], 10, 20);  // placed by the image mode, not the rectangle mode
    // Without a size the picture's own 64 x 32 is used: 10 + 64 = 74 and 20 + 32 = 52.
    expect_xy(s.vertices[2], 74, 52);
    // White rather than the red fill set above; without a tint the fill colour must not stain the
    // picture.
    EXPECT_EQ(s.vertices[0].color, glm::vec4(1.0f));
    EXPECT_EQ(s.vertices[0].tex_coord, glm::vec3(0, 1, 0));  // the picture is stored bottom-up
    // Style as before.
    EXPECT_EQ(g.color_fill, glm::vec4(1, 0, 0, 1));
    EXPECT_TRUE(g.stroke_enabled && g.fill_enabled);
    EXPECT_EQ(g.rect_mode, CENTER);
    EXPECT_FALSE(g.force_transparent);
    EXPECT_TRUE(errors.empty());
}

TEST_F(Images, TintColoursTheRectangleAndTheImageModePlacesIt) {
    g.tint(255, 0, 0, 128);
    g.imageMode(CORNERS);
    g.image(&picture, 10, 20, 30, 60);
    g.imageMode(CENTER);
    // The centre is (50, 50) and half the picture is 32 x 16, so it runs from (18, 34) to (82,
    // 66).
    g.image(&picture, 50, 50, -1, -1);
    ASSERT_EQ(g.shapes().size(), 2u);
    expect_xy(g.shapes()[0].vertices[0], 10, 20);
    expect_xy(g.shapes()[0].vertices[2], 30, 60);
    EXPECT_EQ(g.shapes()[0].vertices[0].color, g.color_tint);
    expect_xy(g.shapes()[1].vertices[0], 18, 34);  // negative size: the picture's own
    expect_xy(g.shapes()[1].vertices[2], 82, 66);
}

TEST_F(Images, ANullImageLogsOnlyInTheSizedForm) {
    // The form without a size needs the picture's own width and height, so it returns silently on
    // null; the sized form reports the error, and neither records a shape.
    g.image(nullptr, 0, 0);
    EXPECT_TRUE(errors.empty());
    g.image(nullptr, 0, 0, 10, 10);
    // An assertion, since the next line reads errors[0].
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("'image' :: image is null"), std::string::npos);
    EXPECT_TRUE(g.shapes().empty());
}

}  // namespace
