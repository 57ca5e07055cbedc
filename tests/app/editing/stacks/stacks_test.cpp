/*
 * Checks how entities close to each other are grouped into stacks, and how one stack opens into a
 * ring and closes again. A test fills a list of entities, sets the globals for cursor, zoom and
 * running operations, and then either calls the cluster functions directly or runs whole frames. A
 * frame decides which stack is open, copies the display state and then builds the rings, spokes
 * and hint, in that order. Results are read back from globals that survive from one frame to the
 * next, so the steps inside a longer test depend on those before them.
 */
#include "app/editing/stacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "app/editing/editing_state.h"
#include "app/entities/comment_box.h"
#include "app/entities/entity_drawing.h"
#include "app/entities/listener.h"
#include "app/entities/transporter_ab.h"
#include "app/entities/transporter_path.h"
#include "app/scene/global_settings.h"
#include "app/shell/frame_state.h"

namespace {

// Parks the cursor far from the stacks that the frame tests build, so that nothing counts as
// hovered until a test calls hover().
constexpr float far_away = -10000;

// The editing and frame globals the stack step reads, put back to their start values.
void reset_stack_globals() {
    // At zoom 1 the stack distance D is 48, the figure behind most positions and radii below.
    view_scale = 1;
    open_cluster.clear();
    cluster_dismissed = false;
    hovered_cluster_size = 0;
    mouse_position_pan = {far_away, far_away};
    global_settings.explode_on_hover = true;
    op_drag_in_progress = op_rect_in_progress = op_view_in_progress = false;
    path_in_creation = nullptr;
    duplicate_in_drag = nullptr;
    parameter_tweak_entity = nullptr;
    keyboard_select_mode = false;
    current_picked_entity = nullptr;
    keep_selection_until_mouse_moves = false;
    render_cluster_rings.clear();
    render_cluster_lines.clear();
    render_cluster_info.clear();
}

// A room's frame entity list made of listeners (plain entities without handles).
class Stacks : public ::testing::Test {
protected:
    // The reset runs on both sides because these globals outlive a test and some hold raw pointers
    // to its entities. It only overwrites them and never reads through them, so it may run after a
    // test's local entities are gone.
    void SetUp() override { reset_stack_globals(); }
    void TearDown() override { reset_stack_globals(); }

    // Each listener has its own heap allocation, so the returned pointer stays valid while the
    // owned list grows. Index i means the same entity in both lists only as long as everything was
    // added through here.
    KelvaneEntity* add(float x, float y, float z = 0) {
        owned.push_back(std::make_unique<KelvaneListener>());
        KelvaneEntity* e = owned.back().get();
        e->set_position({x, y, z});
        entities.push_back(e);
        return e;
    }

    // One frame: the stack step, the display copy and the ring step.
    void frame(bool unstack_held = false) {
        // Keep the order: the ring step has to come after the display copy, and the copy after the
        // stack step that chooses the open stack. With unstack_held left false, the frame stands
        // for plain hovering.
        update_stacks(entities, unstack_held);
        copy_display_state();
        update_cluster_rings(entities);
    }

    // What the draw lists do before the ring step.
    void copy_display_state() {
        for (KelvaneEntity* e : entities) {
            e->update_display_state();
            std::vector<KelvaneEntity*> handles;
            // Handles are entities in their own right but are not in the frame list, so their
            // display state has to be copied through their owner.
            e->collect_handles(handles);
            for (KelvaneEntity* h : handles) h->update_display_state();
        }
    }

    void hover(float x, float y) { mouse_position_pan = {x, y}; }

    std::vector<std::unique_ptr<KelvaneEntity>> owned;
    // Does not own what it lists: besides the listeners it can hold transporters and comment boxes
    // that are locals of a test. Those die before the fixture does, so teardown must not follow
    // these pointers.
    std::vector<KelvaneEntity*> entities;
};

TEST_F(Stacks, StackDistanceFollowsTheZoom) {
    struct Case {
        float scale;
        float spacing;
        bool stacked;
    };
    // D is 48 scene units, held between 16 and 96 screen pixels. At scale 4, 48 units would be 192
    // pixels, so D becomes 96 / 4 = 24 and a spacing of 40 no longer links. At 0.25 they would be
    // 12 pixels, so D grows to 16 / 0.25 = 64 and 60 does link.
    const Case cases[] = {
        {1, 40, true},      // D = 48
        {1, 10, true},      //
        {1, 48, false},     // strictly closer than D
        {4, 40, false},     // D = 96 / 4 = 24
        {0.25f, 60, true},  // D = 16 / 0.25 = 64
        {10, 10, false},    // D = 9.6
    };
    for (const Case& c : cases) {
        view_scale = c.scale;
        entities.clear();
        add(0, 0);
        add(c.spacing, 0, 500);  // z plays no part in linking
        EXPECT_EQ(find_clusters(entities, ClusterPositions::scene).size(), c.stacked ? 1u : 0u)
            << "scale " << c.scale << " spacing " << c.spacing;
    }
}

// Links chain: a and c are 80 apart, more than D = 48, and share a stack only through b. The loner
// listed between them neither breaks the chain nor makes a stack of its own, and the members keep
// list order.
TEST_F(Stacks, LinkedEntitiesFormOneStack) {
    KelvaneEntity* a = add(0, 0);
    KelvaneEntity* lone = add(500, 500);
    KelvaneEntity* b = add(40, 0);
    KelvaneEntity* c = add(80, 0);
    (void)lone;
    const auto stacks = find_clusters(entities, ClusterPositions::scene);
    ASSERT_EQ(stacks.size(), 1u);
    EXPECT_EQ(stacks[0].members, (std::vector<KelvaneEntity*>{a, b, c}));
    EXPECT_EQ(stacks[0].center, ostrel::PVector(40, 0, 0));
    EXPECT_FLOAT_EQ(stacks[0].radius, 40);
}

TEST_F(Stacks, ExplodeRadius) {
    struct Case {
        float scale;
        size_t members;
        float radius;
    };
    // The radius is the larger of D and the circle that gives each member 60 units of
    // circumference at scale 1. Eight members need 8 * 60 / (2 * pi) = 76.39, while two would need
    // only 19.1 and so get D: 48 at scale 1, 64 at scale 0.25.
    const Case cases[] = {{1, 2, 48}, {1, 8, 76.3944f}, {0.25f, 2, 64}, {1, 12, 114.5916f}};
    for (const Case& c : cases) {
        view_scale = c.scale;
        EXPECT_NEAR(explode_radius(c.members), c.radius, 1e-3) << c.members << " at " << c.scale;
    }
}

// The grid finder must give exactly what comparing every pair gives.
TEST_F(Stacks, GridFindsTheSameStacksAsPairs) {
    // The fixed seed repeats the same scenes on every run with the same standard library, so the
    // scene number in a failure message is enough to find it again.
    std::mt19937 random(1234);
    for (int scene = 0; scene < 60; ++scene) {
        owned.clear();
        entities.clear();
        const float scales[] = {0.1f, 0.25f, 1, 3, 7};
        view_scale = scales[scene % 5];
        const int n = 20 + scene * 7;
        // The square's area grows with n, leaving each listener about 80 x 80 units at scale 1
        // whatever the count. Scenes therefore stay a mix of stacks and loners instead of merging
        // into one stack as n rises.
        const float spread = 40.0f * std::sqrt(static_cast<float>(n)) / view_scale;
        std::uniform_real_distribution<float> coordinate(-spread, spread);
        for (int i = 0; i < n; ++i) add(coordinate(random), coordinate(random), coordinate(random));
        // Exactly D apart, just inside, on cell borders, far out and not finite.
        const float d = cluster_distance();
        add(0, 0);
        add(d, 0);
        add(0, std::nextafter(d, 0.0f));
        // These strain the grid's cell arithmetic: 1e30 is far beyond the range of an integer cell
        // index, and subtracting infinity from itself gives NaN, which compares false with
        // everything.
        add(1e30f, 1e30f);
        add(1e30f, 1e30f);
        add(std::nanf(""), 0);
        add(INFINITY, 0);
        add(INFINITY, 0);
        const auto grid = find_clusters(entities, ClusterPositions::scene);
        const auto pairs = find_clusters_by_pairs(entities, ClusterPositions::scene);
        ASSERT_EQ(grid.size(), pairs.size()) << "scene " << scene;
        for (size_t i = 0; i < grid.size(); ++i) {
            EXPECT_EQ(grid[i].members, pairs[i].members) << "scene " << scene << " stack " << i;
            // Centre and radius are compared exactly, without a tolerance. Float sums depend on
            // their order, so a change to how one finder adds up its members can fail here even if
            // the stacks are right.
            EXPECT_EQ(grid[i].center, pairs[i].center);
            EXPECT_EQ(grid[i].radius, pairs[i].radius);
        }
    }
}

TEST_F(Stacks, CommentBoxesNeverStackAndHandlesStackOnTheirOwn) {
    KelvaneCommentBox comment;
    comment.set_position({0, 0});
    KelvaneTransporterAB ab(48000);
    ab.handle_a.set_position({-300, 0});
    ab.handle_b.set_position({300, 0});
    KelvaneEntity* near_b = add(300, 10);
    KelvaneEntity* beside_comment = add(10, 0);
    entities.push_back(&comment);
    entities.push_back(&ab);
    hover(0, 0);
    frame();
    EXPECT_TRUE(open_cluster.empty()) << "a comment box made a stack";
    ASSERT_EQ(render_cluster_rings.size(), 1u);
    // The end B and the listener beside it share x = 300, so this value shows that the single ring
    // belongs to them and not to the pair at the origin.
    EXPECT_FLOAT_EQ(render_cluster_rings[0].x, 300);

    // The end B of the transporter stacks with the listener beside it; the transporter itself never.
    hover(300, 5);
    frame();
    EXPECT_EQ(open_cluster.size(), 2u);
    EXPECT_NE(std::find(open_cluster.begin(), open_cluster.end(), near_b), open_cluster.end());
    EXPECT_NE(std::find(open_cluster.begin(), open_cluster.end(), &ab.handle_b), open_cluster.end());
    (void)beside_comment;
}

TEST_F(Stacks, CollectPickableEntities) {
    KelvaneTransporterAB ab(48000);
    KelvaneTransporterAB half_hidden(48000);
    half_hidden.handle_a.pickable = false;
    KelvaneEntity* plain = add(0, 0);
    KelvaneEntity* hidden = add(0, 0);
    hidden->pickable = false;
    // The list starts with an entry to show that collecting appends. Null and unpickable entities
    // are skipped, a transporter is replaced by its pickable handles, A before B, and an entity
    // already listed is added again.
    std::vector<KelvaneEntity*> out{plain};
    collect_pickable_entities({nullptr, hidden, &ab, plain, &half_hidden}, out);
    EXPECT_EQ(out, (std::vector<KelvaneEntity*>{plain, &ab.handle_a, &ab.handle_b, plain, &half_hidden.handle_b}));
}

// Members at the given bearings (degrees clockwise from straight up) around (0, 0), in list order,
// open into the expected ring order.
TEST_F(Stacks, OpenClusterFromTakesTheNearestSlots) {
    struct Case {
        const char* what;
        std::vector<float> bearings;
        std::vector<int> ring_order;
    };
    // Slots start straight up and go clockwise. In the second case they lie at 0, 120 and 240
    // degrees: starting with the member at 340 turns each one by 20 degrees, while starting with
    // the one at 100 would turn each by 100. In the third case both rotations turn each member by
    // 90, so the first stands.
    const Case cases[] = {
        {"around the clock, listed out of order", {270, 180, 0, 90}, {2, 3, 1, 0}},
        {"rotated so each moves least", {100, 220, 340}, {2, 0, 1}},
        {"ties keep the first rotation", {90, 270}, {0, 1}},
    };
    for (const Case& c : cases) {
        owned.clear();
        entities.clear();
        for (float b : c.bearings) {
            const float a = b * std::numbers::pi_v<float> / 180;
            // Scene y grows downwards, hence the minus: bearing 0 gives (0, -20), straight up.
            // With a radius of 20 even opposite members are 40 apart, under D = 48, so each case
            // forms one stack.
            add(20 * std::sin(a), -20 * std::cos(a));
        }
        const auto stacks = find_clusters(entities, ClusterPositions::scene);
        ASSERT_EQ(stacks.size(), 1u) << c.what;
        open_cluster_from(&stacks[0]);
        std::vector<KelvaneEntity*> expected;
        for (int i : c.ring_order) expected.push_back(entities[static_cast<size_t>(i)]);
        EXPECT_EQ(open_cluster, expected) << c.what;
    }
    open_cluster_from(nullptr);
    EXPECT_TRUE(open_cluster.empty());
}

TEST_F(Stacks, MembersOnOnePointGoTopRightBottomLeft) {
    for (int i = 0; i < 4; ++i) add(100, 100);
    hover(100, 100);
    frame();
    ASSERT_EQ(open_cluster, entities);
    // Four members need only 4 * 60 / (2 * pi) = 38.2, so the radius is D = 48, measured from
    // (100, 100). Members on one point have no bearing to sort by and take the slots in list
    // order.
    const ostrel::PVector slots[] = {{100, 52}, {148, 100}, {100, 148}, {52, 100}};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(entities[k]->icon_position.x, slots[k].x, 1e-3) << k;
        EXPECT_NEAR(entities[k]->icon_position.y, slots[k].y, 1e-3) << k;
    }
    // Spokes run from each ring slot back to the real position; the open stack has one ring.
    ASSERT_EQ(render_cluster_lines.size(), 8u);
    EXPECT_NEAR(render_cluster_lines[2].x, 148, 1e-3);
    EXPECT_EQ(render_cluster_lines[3], ostrel::PVector(100, 100, 0));
    ASSERT_EQ(render_cluster_rings.size(), 1u);
    EXPECT_FLOAT_EQ(render_cluster_rings[0].r, 48 + 24 + 12);
}

TEST_F(Stacks, LargeStacksNeverOpenAndShowTheHint) {
    struct Case {
        int members;
        bool opens;
        const char* hint;
    };
    const Case cases[] = {{12, true, ""}, {13, false, "13 ( ZOOM IN )"}, {20, false, "20 ( ZOOM IN )"}};
    for (const Case& c : cases) {
        // The reset has to come before the listeners are freed, since open_cluster still points at
        // those of the previous case.
        reset_stack_globals();
        owned.clear();
        entities.clear();
        for (int i = 0; i < c.members; ++i) add(static_cast<float>(i), 0);
        hover(5, 0);
        // UNSTACK is held to show that the limit of 12 members applies even to an explicit
        // request, not just to hovering.
        frame(true);
        EXPECT_EQ(open_cluster.size(), c.opens ? static_cast<size_t>(c.members) : 0u) << c.members;
        EXPECT_EQ(render_cluster_info, c.hint) << c.members;
        EXPECT_EQ(render_cluster_rings.size(), 1u) << c.members;
    }
    // The hint goes once no large stack is hovered.
    hover(far_away, far_away);
    frame();
    EXPECT_EQ(hovered_cluster_size, 0);
    EXPECT_EQ(render_cluster_info, "");
}

// Two stacks 100 apart, each reaching 20 + 24 + 12 = 56 from its centre: the nearer one opens, the
// earlier one on a tie, none beyond the reach.
TEST_F(Stacks, TheNearestHoveredStackOpens) {
    KelvaneEntity* upper = add(80, 0);
    add(120, 0);
    KelvaneEntity* lower = add(80, 100);
    add(120, 100);
    struct Case {
        float cursor_y;
        KelvaneEntity* opens;
    };
    // At 49 the centres are 49 and 51 away, so the upper stack wins; at 50 they tie and the
    // earlier one does. At -56 the cursor is exactly at the reach of 56, which no longer counts,
    // while -55 is inside.
    const Case cases[] = {{49, upper}, {50, upper}, {51, lower}, {-56, nullptr}, {-55, upper}};
    for (const Case& c : cases) {
        // An open ring holds on to the cursor out to 84 from its centre. Without this clear, the
        // upper stack opened at 50 would still be open at 51, and the lower one would not get its
        // turn.
        open_cluster.clear();
        hover(100, c.cursor_y);
        frame();
        if (!c.opens) {
            EXPECT_TRUE(open_cluster.empty()) << c.cursor_y;
            continue;
        }
        EXPECT_NE(std::find(open_cluster.begin(), open_cluster.end(), c.opens), open_cluster.end()) << c.cursor_y;
    }
}

TEST_F(Stacks, WithoutExplodeOnHoverOnlyUnstackOpens) {
    global_settings.explode_on_hover = false;
    add(100, 100);
    add(110, 100);
    hover(105, 100);
    frame();
    EXPECT_TRUE(open_cluster.empty()) << "opened on hover alone";
    frame(true);
    EXPECT_EQ(open_cluster.size(), 2u);
    // Released: stays while the cursor is inside the ring (R 48 + 24 + 12 from the centre).
    hover(105, 100 + 83);
    frame();
    EXPECT_EQ(open_cluster.size(), 2u);
    // Exactly 84 from the centre already counts as outside. The closed stack reaches only 5 + 24 +
    // 12 = 41, so the cursor has to come closer to open a stack than to keep it open.
    hover(105, 100 + 84);
    frame();
    EXPECT_TRUE(open_cluster.empty());
    EXPECT_EQ(render_cluster_rings.size(), 1u);
    EXPECT_TRUE(render_cluster_lines.empty());
}

TEST_F(Stacks, DismissedStackStaysClosedUntilTheCursorLeavesOrUnstack) {
    add(100, 100);
    add(110, 100);
    add(400, 100);
    add(410, 100);
    hover(105, 100);
    frame();
    ASSERT_EQ(open_cluster.size(), 2u);
    // What ABORT does.
    open_cluster.clear();
    cluster_dismissed = true;
    // The dismissed flag outranks a held UNSTACK. Holding the key does not clear the flag; only
    // leaving the stacks or a fresh press does.
    frame(true);
    EXPECT_TRUE(open_cluster.empty()) << "reopened after ABORT";
    hover(405, 100);  // another stack: still dismissed
    frame();
    EXPECT_TRUE(open_cluster.empty());
    // The cursor is 145 from both centres, well beyond their reach of 41. The stack step itself
    // clears the flag in a frame where no stack is hovered.
    hover(250, 100);  // between them: no stack hovered
    frame();
    EXPECT_FALSE(cluster_dismissed);
    hover(405, 100);
    frame();
    EXPECT_EQ(open_cluster.size(), 2u);

    open_cluster.clear();
    cluster_dismissed = true;
    frame();
    EXPECT_TRUE(open_cluster.empty());
    cluster_dismissed = false;  // what pressing UNSTACK does
    frame(true);
    EXPECT_EQ(open_cluster.size(), 2u);
}

TEST_F(Stacks, HoldOperationsCloseTheOpenStack) {
    KelvaneTransporterPath path(48000);
    KelvaneTransporterAB copy(48000);
    struct Case {
        const char* what;
        // A std::function is needed because the last two setters capture the local path and copy
        // by reference; those must be declared before the table that uses them.
        std::function<void(bool)> set;
    };
    const Case cases[] = {
        {"drag", [](bool on) { op_drag_in_progress = on; }},
        {"rectangle", [](bool on) { op_rect_in_progress = on; }},
        {"view", [](bool on) { op_view_in_progress = on; }},
        {"path", [&](bool on) { path_in_creation = on ? &path : nullptr; }},
        {"copy", [&](bool on) { duplicate_in_drag = on ? &copy : nullptr; }},
    };
    add(100, 100);
    add(110, 100);
    hover(105, 100);
    for (const Case& c : cases) {
        // Each round begins with the previous operation switched off, so this frame reopens the
        // stack by hover and gives the next operation something to close.
        frame();
        ASSERT_EQ(open_cluster.size(), 2u) << c.what;
        c.set(true);
        frame(true);
        EXPECT_TRUE(open_cluster.empty()) << c.what;
        // Closing takes effect in the same frame: the icon is back on the real position, not left
        // in its ring slot.
        EXPECT_EQ(entities[0]->icon_position, entities[0]->position()) << c.what;
        c.set(false);
    }
}

TEST_F(Stacks, ParameterTargetAndKeyboardPickOpenTheirStack) {
    global_settings.explode_on_hover = false;
    KelvaneEntity* a = add(100, 100);
    add(110, 100);
    KelvaneEntity* c = add(400, 100);
    add(410, 100);
    KelvaneTransporterAB ab(48000);
    ab.handle_a.set_position({700, 0});
    ab.handle_b.set_position({900, 0});
    KelvaneEntity* by_b = add(905, 0);
    entities.push_back(&ab);

    parameter_tweak_entity = a;
    frame();
    EXPECT_EQ(open_cluster.size(), 2u);
    EXPECT_NE(std::find(open_cluster.begin(), open_cluster.end(), a), open_cluster.end());
    // A transporter target opens the stack one of its handles is in.
    parameter_tweak_entity = &ab;
    frame();
    EXPECT_NE(std::find(open_cluster.begin(), open_cluster.end(), by_b), open_cluster.end());
    parameter_tweak_entity = nullptr;

    keyboard_select_mode = true;
    current_picked_entity = c;
    frame();
    EXPECT_NE(std::find(open_cluster.begin(), open_cluster.end(), c), open_cluster.end());
    current_picked_entity = nullptr;
    hover(405, 100);
    // The cursor is on a stack and UNSTACK is held, which would open it in mouse mode. In keyboard
    // mode only the pick counts.
    frame(true);
    EXPECT_TRUE(open_cluster.empty()) << "keyboard mode without a pick keeps nothing open";
}

TEST_F(Stacks, DriftingMembersShrinkTheRing) {
    KelvaneEntity* a = add(100, 100);
    KelvaneEntity* b = add(110, 100);
    KelvaneEntity* c = add(120, 100);
    KelvaneEntity* d = add(130, 100);
    hover(115, 100);
    frame();
    ASSERT_EQ(open_cluster.size(), 4u);
    // d drifts off alone and the rest stay: three remain, in their ring order.
    d->set_position({130, 200});
    frame();
    EXPECT_EQ(open_cluster.size(), 3u);
    EXPECT_EQ(std::find(open_cluster.begin(), open_cluster.end(), d), open_cluster.end());
    // Two pairs apart: the first of the equally large groups remains.
    d->set_position({130, 100});
    // The ring is set by hand because d was dropped from it earlier, and coming back into range
    // does not by itself show that it would rejoin. Moving c and d away then splits it into two
    // pairs 390 apart, and the one first in the ring stays.
    open_cluster = {a, b, c, d};
    c->set_position({500, 100});
    d->set_position({510, 100});
    frame();
    EXPECT_EQ(open_cluster.size(), 2u);
    EXPECT_NE(std::find(open_cluster.begin(), open_cluster.end(), a), open_cluster.end());
    // Apart altogether: closed.
    b->set_position({100, 300});
    // a and b are now 200 apart, and a single member is not a stack. The pair c and d still is
    // one, but it lies far from the cursor and does not open instead.
    frame();
    EXPECT_TRUE(open_cluster.empty());
}

// A member deleted between two frames (the raw pointer in open_cluster dangles) is dropped before
// anything reads it; the sanitizer build catches any read.
TEST_F(Stacks, DeletedMemberIsDroppedBeforeAnyRead) {
    for (int i = 0; i < 3; ++i) add(100 + 10.0f * static_cast<float>(i), 100);
    hover(110, 100);
    frame();
    ASSERT_EQ(open_cluster.size(), 3u);
    // Kept only to compare its address after the delete; it must not be dereferenced from here on.
    KelvaneEntity* doomed = entities[1];
    entities.erase(entities.begin() + 1);
    owned.erase(owned.begin() + 1);
    frame();
    // The survivors at x = 100 and 120 are 20 apart, still closer than D, so the ring goes on with
    // two members.
    EXPECT_EQ(open_cluster.size(), 2u);
    EXPECT_EQ(std::find(open_cluster.begin(), open_cluster.end(), doomed), open_cluster.end());

    // Deleted between the stack step and the ring step of one frame.
    update_stacks(entities, false);
    entities.erase(entities.begin());
    owned.erase(owned.begin());
    copy_display_state();
    // The stack step has already run, so the ring step must itself check the open members against
    // the frame list before reading them. Dropping the deleted one leaves a single member, which
    // closes the ring and leaves no spokes.
    update_cluster_rings(entities);
    EXPECT_TRUE(open_cluster.empty());
    EXPECT_TRUE(render_cluster_lines.empty());
}

}  // namespace
