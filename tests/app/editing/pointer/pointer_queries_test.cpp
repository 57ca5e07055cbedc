// The cursor's scene position and snapping, the rectangle selection's members and the transporter
// an ATTACH joins.
#include "app/editing/pointer_queries.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/editing/frame_steps.h"
#include "app/project/project_open.h"
#include "app/scene/global_settings.h"
#include "framework/runtime/settings.h"
#include "tests/app/editing/pointer/pointer_test_support.h"

namespace {

TEST(PointerPosition, SnapsHalvesAwayFromZero) {
    struct Case {
        float v;
        float expected;
    };
    const Case cases[] = {{47.9f, 32}, {48, 64}, {-48, -64}, {-47.9f, -32}, {16, 32}, {-16, -32}, {0, 0}, {95.9f, 96}};
    for (const Case& c : cases) EXPECT_EQ(snap_to_grid(c.v, 32), c.expected) << c.v;
}

TEST(PointerPosition, InvertsTheViewAndSnapsOnlyWithAGrid) {
    const ostrel::PVector pan(10, -4, 3);
    struct Case {
        const char* what;
        float x, y;
        float scale;
        bool snap;
        float grid;
        ostrel::PVector expected_pan;
        ostrel::PVector expected_snap;
    };
    // Window 1920 x 1080: the centre is (960, 540).
    const Case cases[] = {
        {"centre at zoom 1", 960, 540, 1, false, 32, {-10, 4, -3}, {-10, 4, -3}},
        {"zoom 2", 960 + 96, 540 - 64, 2, false, 32, {38, -28, -3}, {38, -28, -3}},
        {"snapped to 32", 960 + 96, 540 - 64, 2, true, 32, {38, -28, -3}, {32, -32, 0}},
        {"snap without a grid", 960 + 96, 540 - 64, 2, true, 0, {38, -28, -3}, {38, -28, -3}},
    };
    for (const Case& c : cases) {
        const KelvaneScenePointer p = scene_pointer_position(c.x, c.y, 1920, 1080, pan, c.scale, c.snap, c.grid);
        EXPECT_EQ(p.pan, c.expected_pan) << c.what;
        EXPECT_EQ(p.snap, c.expected_snap) << c.what;
    }
}

TEST(PointerPosition, UpdateReadsTheMouseViewAndSettings) {
    const float saved[] = {ostrel::mouseX, ostrel::mouseY, ostrel::width, ostrel::height, view_scale};
    const ostrel::PVector saved_pan = view_pan;
    const bool saved_snap = global_settings.snap;
    const float saved_grid = global_settings.grid;

    ostrel::width = 800;
    ostrel::height = 600;
    view_pan = {};
    view_scale = 1;
    global_settings.snap = true;
    global_settings.grid = 32;
    ostrel::mouseX = 400 + 47.875f;
    ostrel::mouseY = 300 - 48;
    update_relative_mouse_position();
    EXPECT_EQ(mouse_position_pan, ostrel::PVector(47.875f, -48, 0));
    EXPECT_EQ(mouse_position_snap, ostrel::PVector(32, -64, 0));
    global_settings.snap = false;
    update_relative_mouse_position();
    EXPECT_EQ(mouse_position_snap, mouse_position_pan);

    ostrel::mouseX = saved[0];
    ostrel::mouseY = saved[1];
    ostrel::width = saved[2];
    ostrel::height = saved[3];
    view_scale = saved[4];
    view_pan = saved_pan;
    global_settings.snap = saved_snap;
    global_settings.grid = saved_grid;
}

using RectSelection = PointerRoom;

TEST_F(RectSelection, TakesWhatLiesInsideBoundsIncludedInRoomOrder) {
    // Dragged from the lower right to the upper left corner.
    rect_start = {10, 10, 0};
    mouse_position_pan = {0, 0, 0};
    mouse_position_snap = {32, 32, 0};  // the snapped cursor plays no part
    KelvaneEntity* on_corner = generator(10, 10);
    generator(10.01f, 5);  // just outside
    KelvaneEntity* hidden = generator(5, 5);
    hidden->pickable = false;
    KelvaneEntity* both_ends_in = segment({0, 0, 0}, {8, 2, 0});
    segment({-1, 5, 0}, {5, 5, 0});  // its own position (end B) is inside, end A is not
    KelvaneEntity* whole_path = path({{1, 1, 0}, {9, 9, 0}});
    path_in_creation = path({{2, 2, 0}, {3, 3, 0}});
    KelvaneEntity* inner = generator(0, 0);
    circle(20, 5);

    std::vector<KelvaneEntity*> found;
    collect_entities_in_rect(found);
    EXPECT_EQ(found, (std::vector<KelvaneEntity*>{on_corner, inner, both_ends_in, whole_path}));
}

TEST_F(RectSelection, AppendsToWhatTheListHolds) {
    rect_start = {-1, -1, 0};
    mouse_position_pan = {1, 1, 0};
    KelvaneEntity* g = generator(0, 0);
    std::vector<KelvaneEntity*> found{g};
    collect_entities_in_rect(found);
    EXPECT_EQ(found, (std::vector<KelvaneEntity*>{g, g}));
}

using AttachTarget = PointerRoom;

// Stack distance 48: the reach is 192 scene units.
constexpr float stack_distance = 48;

TEST_F(AttachTarget, NearestWithinReachWinsAndTheEarlierOneOnATie) {
    KelvaneEntity* e = generator(0, 0);
    circle(150, 0);
    KelvaneTransporter* near = circle(0, 60);
    circle(60, 0);  // as near, but later
    EXPECT_EQ(find_attach_transporter(e, stack_distance), near);
    EXPECT_EQ(find_attach_transporter(nullptr, stack_distance), nullptr);
}

TEST_F(AttachTarget, ReachIsFourStackDistancesExclusive) {
    KelvaneEntity* e = generator(0, 0);
    circle(192, 0);
    circle(0, -192.5f);
    EXPECT_EQ(find_attach_transporter(e, stack_distance), nullptr);
    KelvaneTransporter* inside = circle(0, 191.9f);
    EXPECT_EQ(find_attach_transporter(e, stack_distance), inside);
    // Zoomed in far, the stack distance shrinks and so does the reach.
    EXPECT_EQ(find_attach_transporter(e, 16), nullptr);
}

TEST_F(AttachTarget, UsesTheNearestPointOfTheTransporter) {
    KelvaneEntity* e = generator(0, 0);
    circle(100, 0);
    // Its own position (end B) is far away; end A lies closest of all.
    KelvaneTransporterAB* ab = segment({0, 30, 0}, {0, 500, 0});
    EXPECT_EQ(find_attach_transporter(e, stack_distance), ab);
}

TEST_F(AttachTarget, NeverItselfItsOwnerOrALoop) {
    KelvaneTransporterAB* ab = segment({0, 0, 0}, {10, 0, 0});
    // A handle does not attach to the transporter it belongs to.
    EXPECT_EQ(find_attach_transporter(&ab->handle_a, stack_distance), nullptr);

    KelvaneTransporterCircle* carrier = circle(0, 20);
    KelvaneTransporterCircle* carried = circle(0, 40);
    ASSERT_TRUE(carrier->add_passenger(carried));
    // The carrier would have to ride on what it carries; the handle of a carrier likewise.
    EXPECT_EQ(find_attach_transporter(carrier, stack_distance), ab);
    ASSERT_TRUE(ab->add_passenger(carrier));
    EXPECT_EQ(find_attach_transporter(&ab->handle_b, stack_distance), nullptr);
    // The carried one may join its own carrier or the segment; the carrier is nearer.
    EXPECT_EQ(find_attach_transporter(carried, stack_distance), carrier);
}

}  // namespace

namespace {

TEST(KeepSelection, EndsOnceTheMouseMoves) {
    const float saved[] = {ostrel::mouseX, ostrel::mouseY};
    struct Case {
        float x, y;
        bool kept;
    };
    const Case cases[] = {{100, 200, true}, {101, 200, false}, {100, 199.5f, false}};
    for (const Case& c : cases) {
        keep_selection_until_mouse_moves = true;
        keep_selection_mouse_position = {100, 200, 0};
        ostrel::mouseX = c.x;
        ostrel::mouseY = c.y;
        frame_step_keep_selection();
        EXPECT_EQ(keep_selection_until_mouse_moves, c.kept) << c.x << "," << c.y;
    }
    keep_selection_until_mouse_moves = false;
    ostrel::mouseX = saved[0];
    ostrel::mouseY = saved[1];
}

TEST(StackDistance, StaysBetween16And96ScreenPixels) {
    const float saved = view_scale;
    struct Case {
        float scale;
        float expected;
    };
    const Case cases[] = {{1, 48}, {0.1f, 160}, {4, 24}, {0.25f, 64}};
    for (const Case& c : cases) {
        view_scale = c.scale;
        EXPECT_FLOAT_EQ(frame_stack_distance(), c.expected) << c.scale;
    }
    view_scale = saved;
}

}  // namespace
