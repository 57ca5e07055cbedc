// The pointer side of editing, driven through keys, clicks and frames: hover, DRAG of one entity and
// of a selection, ATTACH, the rectangle selections, shift and option clicks, pan and zoom with VIEW,
// the end of a path being drawn, and what removing an entity or resetting the interaction clears.
#include "app/editing/hold_operations.h"

#include <gtest/gtest.h>

#include "app/editing/interaction.h"
#include "app/editing/pointer_queries.h"
#include "tests/app/editing/editing_harness.h"

namespace {

using namespace editing_test;

using HoldOperations = EditingTest;

// The pick goes by distance from the cursor. At (36, 5) the entity at (30, 0) is about 7.8 units
// away, the one at (50, 0) about 14.9 and the one at (0, 0) about 36.3, so all three are within
// reach and only nearness decides. Each move needs a frame() before the pick is read, because the
// frame refreshes it.
TEST_F(HoldOperations, HoverPicksTheNearestAndTheFirstOfEqualOnes) {
    oscillator(0, 0);
    KelvaneEntity* near = oscillator(30, 0);
    oscillator(50, 0);
    move_to(36, 5);
    frame();
    EXPECT_EQ(current_picked_entity, near);
    // Equal distances: the first in the room's order.
    KelvaneEntity* first = oscillator(200, -20);
    oscillator(200, 20);
    move_to(200, 0);
    frame();
    EXPECT_EQ(current_picked_entity, first);
    // Nothing within reach (48 scene units at zoom 1).
    move_to(100, 100);
    frame();
    EXPECT_EQ(current_picked_entity, nullptr);
    // A selection picks nothing.
    selected_entities.push_back(near);
    // The cursor sits exactly on near, so distance cannot be why the pick stays null; the
    // non-empty selection is.
    move_to(30, 0);
    frame();
    EXPECT_EQ(current_picked_entity, nullptr);
}

// A single entity takes the cursor's grid point itself, whatever its earlier position. Coordinates
// round to the nearest multiple of 32: 47 gives 32 and 17 also gives 32, while 100 gives 96 and
// -20 gives -32.
TEST_F(HoldOperations, DragPutsOneEntityOnTheSnappedCursor) {
    global_settings.snap = true;
    KelvaneGeneratorOscillator* g = oscillator(0, 0);
    frame();
    press(ch('d'));
    frame();
    move_to(47, 17);
    frame();
    EXPECT_EQ(g->position(), ostrel::PVector(32, 32, 0));  // absolute, on the grid
    move_to(100, -20);
    frame();
    EXPECT_EQ(g->position(), ostrel::PVector(96, -32, 0));
    EXPECT_EQ(op_current_operation, "DRAG");
    // While the key is held the move is only a pending step. The release completes it and produces
    // the notice, so a long drag over many frames is still one undo step.
    EXPECT_EQ(undo_pending_kind(), UNDO_PENDING_OPERATION);
    release(ch('d'));
    frame();
    EXPECT_TRUE(printed("DRAG operation finished"));
    EXPECT_EQ(notices(), (std::vector<std::string>{"DRAG Generator Oscillator[001]"}));
    EXPECT_EQ(undo_pending_kind(), UNDO_PENDING_NONE);
}

// A selection moves by the difference between successive snapped cursor positions, not onto the
// cursor, so its members keep their distances. An AB transporter moves with both handles. A member
// carried by a transporter stays where it is, since its carrier decides its place.
TEST_F(HoldOperations, DragMovesASelectionByStepsAndLeavesCarriedMembers) {
    global_settings.snap = true;
    KelvaneGeneratorOscillator* a = oscillator(0, 0);
    KelvaneGeneratorOscillator* b = oscillator(40, 10);
    KelvaneGeneratorOscillator* riding = oscillator(300, 300);
    KelvaneTransporterCircle* carrier = circle(300, 300);
    ASSERT_TRUE(carrier->add_passenger(riding));
    KelvaneTransporterAB* ab = segment({-100, 0, 0}, {-50, 0, 0});
    selected_entities = {a, b, riding, ab};
    move_to(10, 10);  // snaps to (0, 0)
    press(ch('d'));
    frame();
    move_to(70, 40);  // snaps to (64, 32)
    frame();
    // (75, 45) snaps to (64, 32) again, so the step is zero. Adding the step since the start of
    // the drag once more would put a at (128, 64).
    move_to(75, 45);  // same grid point: no further step
    frame();
    EXPECT_EQ(a->position(), ostrel::PVector(64, 32, 0));
    EXPECT_EQ(b->position(), ostrel::PVector(104, 42, 0));  // the offsets are kept, off the grid
    EXPECT_EQ(riding->position(), ostrel::PVector(300, 300, 0));
    EXPECT_EQ(ab->handle_a.position(), ostrel::PVector(-36, 32, 0));
    EXPECT_EQ(ab->handle_b.position(), ostrel::PVector(14, 32, 0));
    release(ch('d'));
    frame();
    // The label counts the selection, not what moved: riding is one of the 4 although it stayed in
    // place.
    EXPECT_EQ(notices(), (std::vector<std::string>{"DRAG 4 ENTITIES"}));
}

// A carried entity can be picked, but DRAG refuses to move it. The operation name shows the
// refusal while the key is down, and the release then neither reports a finished drag nor leaves
// an undo step.
TEST_F(HoldOperations, ACarriedEntityIsNotDragged) {
    KelvaneGeneratorOscillator* riding = oscillator(0, 0);
    ASSERT_TRUE(circle(200, 0)->add_passenger(riding));
    frame();
    ASSERT_EQ(current_picked_entity, riding);
    press(ch('d'));
    move_to(20, 20);
    frame();
    EXPECT_EQ(op_current_operation, "DRAG ( ATTACHED )");
    EXPECT_EQ(riding->position(), ostrel::PVector(0, 0, 0));
    release(ch('d'));
    frame();
    EXPECT_FALSE(printed("DRAG operation finished"));
    EXPECT_EQ(undo_stored_step(), nullptr);
}

// With no pick and no selection the key has nothing to act on, so the press and release must stay
// silent and leave the undo slot empty.
TEST_F(HoldOperations, NothingPickedNothingDragged) {
    press(ch('d'));
    frame();
    release(ch('d'));
    frame();
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(undo_stored_step(), nullptr);
}

// ATTACH drags the entity and looks for a transporter on release, which is why a DRAG line follows
// the ATTACH line. Joining a transporter it already carries would close a loop of carriers, so
// that one is skipped. The move alone still counts as an undo step, labelled ATTACH.
TEST_F(HoldOperations, AttachJoinsTheNearestTransporterNeverOneItCarries) {
    KelvaneTransporterCircle* carrier = circle(0, 0);
    KelvaneTransporterCircle* carried = circle(400, 0);
    ASSERT_TRUE(carrier->add_passenger(carried));
    KelvaneTransporterCircle* free_one = circle(0, 400);
    move_to(0, 0);
    frame();
    ASSERT_EQ(current_picked_entity, carrier);
    press(ch('a'));
    frame();
    // Dropped on the transporter it carries: that one is no target.
    move_to(400, 0);
    frame();
    EXPECT_EQ(op_current_operation, "ATTACH");
    release(ch('a'));
    frame();
    EXPECT_TRUE(carried->passengers.empty());
    EXPECT_EQ(lines, (std::vector<std::string>{"ATTACH operation finished", "DRAG operation finished",
                                               "ATTACH TransporterCircle[001]"}));

    // Near another one (its ring passes within 4 icon sizes): attached.
    lines.clear();
    // The first ATTACH left carrier where it was dropped, so the second one has to grab it there
    // and not at its starting point.
    move_to(400, 0);
    frame();
    press(ch('a'));
    frame();
    move_to(0, 330);
    frame();
    release(ch('a'));
    frame();
    // An entity that carries others may itself be carried: carrier joins free_one with carried
    // still on it.
    EXPECT_EQ(free_one->passengers, (std::vector<KelvaneEntity*>{carrier}));
    EXPECT_EQ(lines, (std::vector<std::string>{"ATTACH operation finished", "Added entity to transporter",
                                               "DRAG operation finished", "ATTACH TransporterCircle[001]"}));
}

TEST_F(HoldOperations, AnAttachTheTransporterRefusesSaysSo) {
    KelvaneGeneratorOscillator* g = oscillator(0, 0);
    KelvaneTransporterCircle* t = circle(150, 0);
    frame();
    press(ch('a'));
    frame();
    // Carried meanwhile (an OSC command, say): the transporter refuses a second link.
    ASSERT_TRUE(t->add_passenger(g));
    release(ch('a'));
    frame();
    // The one passenger is the link made directly above. The refused attach must not add g a
    // second time.
    EXPECT_EQ(t->passengers.size(), 1u);
    EXPECT_FALSE(printed("Added entity to transporter"));
    EXPECT_TRUE(
        printed("could not add entity to transporter ( already carried, or it would carry itself ). nothing changes."));
}

// Five entities around the square from (0, 0) to (100, 100): a and b lie inside, outside lies
// beyond it, half_in has only end A inside, and both_in has both ends inside. The tests read their
// expected selections off this layout.
class RectSelection : public EditingTest {
protected:
    KelvaneEntity* a = nullptr;
    KelvaneEntity* b = nullptr;
    KelvaneEntity* outside = nullptr;
    KelvaneTransporterAB* half_in = nullptr;
    KelvaneTransporterAB* both_in = nullptr;

    void SetUp() override {
        EditingTest::SetUp();
        a = oscillator(10, 10);
        b = oscillator(90, 90);
        outside = oscillator(150, 50);
        half_in = segment({50, 50, 0}, {200, 50, 0});
        both_in = segment({20, 80, 0}, {80, 20, 0});
    }

    // The rectangle from one scene corner to the other with the given key.
    void drag_rectangle(KeyEvent key, ostrel::PVector from, ostrel::PVector to) {
        move_to(from.x, from.y);
        frame();
        // The key goes down while the cursor is still at the first corner and comes up only after
        // the other is reached. Pressing after the move would leave a rectangle without area.
        press(key);
        move_to(to.x, to.y);
        frame();
        release(key);
        frame();
    }
};

// Corners may be given in any order. The result lists generators before transporters, and half_in
// is left out because its end B is at x = 200. The second plain "r" replaces the selection instead
// of appending to it, so the count stays at 3.
TEST_F(RectSelection, EitherDirectionSelectsTheSameOnlyWholeTransportersCount) {
    drag_rectangle(ch('r'), {100, 100, 0}, {0, 0, 0});
    const std::vector<KelvaneEntity*> right_to_left = selected_entities;
    EXPECT_EQ(right_to_left, (std::vector<KelvaneEntity*>{a, b, both_in}));
    drag_rectangle(ch('r'), {0, 0, 0}, {100, 100, 0});
    EXPECT_EQ(selected_entities, right_to_left);
    EXPECT_EQ(lines, (std::vector<std::string>{"SELECT 3 entities", "SELECT 3 entities"}));
}

TEST_F(RectSelection, AddingSkipsTheSelectedAndSubtractingTakesOut) {
    selected_entities = {b, outside};
    // b is already selected and keeps its place without a duplicate; a and both_in go to the end
    // of the list.
    drag_rectangle(ch('R'), {0, 0, 0}, {100, 100, 0});
    EXPECT_EQ(selected_entities, (std::vector<KelvaneEntity*>{b, outside, a, both_in}));
    // This smaller rectangle holds only a. The line of both_in passes through (50, 50), but its
    // ends at (20, 80) and (80, 20) are outside, and only the ends count.
    drag_rectangle(option('r'), {0, 0, 0}, {50, 50, 0});
    EXPECT_EQ(selected_entities, (std::vector<KelvaneEntity*>{b, outside, both_in}));
    // Over nothing selected: unchanged, and the count is still printed.
    drag_rectangle(option('r'), {400, 400, 0}, {500, 500, 0});
    EXPECT_EQ(selected_entities.size(), 3u);
    EXPECT_EQ(lines, (std::vector<std::string>{"SELECT 4 entities", "SELECT 3 entities", "SELECT 3 entities"}));
}

// Adding twice or removing something unselected changes nothing, yet each click prints the count,
// giving 1, 1, 1, 2, 1. Clicking on a handle selects its transporter. A shift click still finds
// the entity under the cursor although hovering picks nothing while a selection exists.
TEST_F(RectSelection, ClicksWithShiftAddAndWithOptionRemove) {
    move_to(200, 50);  // end B of half_in
    frame();
    click(SDL_KMOD_LSHIFT);
    click(SDL_KMOD_RSHIFT);  // already there
    move_to(10, 10);
    frame();
    click(SDL_KMOD_LALT);  // a is not selected
    click(SDL_KMOD_LSHIFT);
    click(SDL_KMOD_LALT);
    EXPECT_EQ(selected_entities, (std::vector<KelvaneEntity*>{half_in}));
    EXPECT_EQ(lines, (std::vector<std::string>{"SELECT 1 entities", "SELECT 1 entities", "SELECT 1 entities",
                                               "SELECT 2 entities", "SELECT 1 entities"}));
    // While a text is typed a click selects nothing.
    auto* comment = add<KelvaneCommentBox>(root_room.comments, 500, 500);
    parameter_tweak_entity = comment;
    comment->editing = true;
    click(SDL_KMOD_LSHIFT);
    EXPECT_EQ(selected_entities.size(), 1u);
}

TEST_F(HoldOperations, ViewPansWithTheCursorAndZoomsAboutIt) {
    move_to(100, 50);
    press(ch('v'));
    frame();
    EXPECT_TRUE(op_view_in_progress);
    // Panning uses the difference between the current and previous mouse position, so the previous
    // one is set first to make the difference exactly (30, 20).
    ostrel::pmouseX = ostrel::mouseX;
    ostrel::pmouseY = ostrel::mouseY;
    ostrel::mouseX += 30;
    ostrel::mouseY += 20;
    editing_mouse_moved();
    EXPECT_EQ(view_pan, ostrel::PVector(30, 20, 0));

    const KelvaneScenePointer before =
        scene_pointer_position(ostrel::mouseX, ostrel::mouseY, window_w, window_h, view_pan, view_scale, false, 0);
    // Each wheel unit adds 0.01 to the scale, so ten give 1.1; compounding by one percent would
    // give about 1.105 and fail. The position computed for the cursor must come out the same
    // before and after, which keeps the zoom centred on it.
    for (int i = 0; i < 10; ++i) editing_mouse_wheel(0, 1);
    EXPECT_NEAR(view_scale, 1.1f, 1e-5f);
    const KelvaneScenePointer after =
        scene_pointer_position(ostrel::mouseX, ostrel::mouseY, window_w, window_h, view_pan, view_scale, false, 0);
    EXPECT_NEAR(after.pan.x, before.pan.x, 1e-3f);
    EXPECT_NEAR(after.pan.y, before.pan.y, 1e-3f);

    view_scale = 0.1f;
    // Three units down from 0.1 would give 0.07, so the scale has to be held at its lower limit of
    // 0.1.
    editing_mouse_wheel(0, -3);
    EXPECT_FLOAT_EQ(view_scale, 0.1f);
    release(ch('v'));
    frame();
    EXPECT_TRUE(printed("VIEW operation finished"));
    // Without VIEW the wheel does nothing.
    editing_mouse_wheel(0, 5);
    EXPECT_FLOAT_EQ(view_scale, 0.1f);
}

TEST_F(HoldOperations, APathOfOnePointIsTakenOutWithItsStep) {
    KelvaneTransporterPath* single = path({{0, 0, 0}});
    path_in_creation = single;
    // The pending step is opened by hand, as the test sets up a drawing in progress without keys.
    // Aborting must drop it, or undo would offer the creation of a path that is gone.
    undo_begin_pending(UNDO_PENDING_OPERATION, "CREATE Transporter Path[001]");
    selected_entities = {single};
    frame();
    EXPECT_TRUE(root_room.transporters.empty());
    EXPECT_TRUE(frame_entities.empty());  // the frame's list was filled again
    EXPECT_EQ(path_in_creation, nullptr);
    EXPECT_TRUE(selected_entities.empty());
    EXPECT_EQ(undo_pending_kind(), UNDO_PENDING_NONE);
    EXPECT_EQ(undo_stored_step(), nullptr);
    EXPECT_TRUE(printed("CREATE PATH aborted: a path needs at least 2 points"));

    // Two points are the minimum, so this path survives the same frame that removed the single
    // point.
    path_in_creation = path({{0, 0, 0}, {50, 0, 0}});
    frame();
    EXPECT_EQ(root_room.transporters.size(), 1u);
    EXPECT_TRUE(printed("CREATE PATH finished with 2 points"));
}

// Pointers that outlive their entity could match a new one the allocator puts in its place.
TEST_F(HoldOperations, RemovingAnEntityClearsEveryReferenceToIt) {
    // The references are set up to name the transporter both directly and through its handles,
    // since a comparison with the owner's address alone would miss the handles. The entity called
    // other is in both lists to show that unrelated entries stay.
    KelvaneGeneratorOscillator* g = oscillator(0, 0);
    KelvaneTransporterAB* ab = segment({0, 0, 0}, {10, 0, 0});
    KelvaneGeneratorOscillator* other = oscillator(5, 5);
    ASSERT_TRUE(circle(0, 0)->add_passenger(&ab->handle_a));
    audition_generator = g;
    current_picked_entity = &ab->handle_b;
    parameter_tweak_entity = ab;
    tweak_entry_entity = ab;
    tweak_entry_text.editing = true;
    selected_entities = {g, ab, other};
    open_cluster = {g, &ab->handle_a, &ab->handle_b, other};

    ASSERT_TRUE(remove_entity(root_room.generators, g));
    ASSERT_FALSE(remove_entity(root_room.generators, &ab->handle_a));   // not in that list
    ASSERT_TRUE(remove_entity(root_room.transporters, &ab->handle_a));  // a handle stands for its owner

    EXPECT_EQ(audition_generator, nullptr);
    EXPECT_EQ(current_picked_entity, nullptr);
    EXPECT_EQ(parameter_tweak_entity, nullptr);
    EXPECT_EQ(tweak_entry_entity, nullptr);
    EXPECT_FALSE(tweak_entry_text.editing);
    EXPECT_EQ(selected_entities, (std::vector<KelvaneEntity*>{other}));
    EXPECT_EQ(open_cluster, (std::vector<KelvaneEntity*>{other}));
    // With ab gone, the circle moves up to index 0. Its passenger was a handle of ab, so that link
    // has to go as well.
    EXPECT_TRUE(static_cast<KelvaneTransporter*>(root_room.transporters[0])->passengers.empty());

    // Unlike a removal, the reset also drops references to entities that still exist.
    open_cluster = {other};
    selected_entities = {other};
    create_armed = &create_kinds[0];
    reset_interaction_state();
    EXPECT_TRUE(open_cluster.empty());
    EXPECT_TRUE(selected_entities.empty());
    EXPECT_EQ(create_armed, nullptr);
}

// Drags, attaches, rectangles, undo and redo over AB and path transporters (the sanitizers watch).
TEST_F(HoldOperations, AScriptOverTransportersWithHandles) {
    KelvaneTransporterAB* ab = segment({-200, 0, 0}, {-100, 0, 0});
    KelvaneTransporterPath* route = path({{100, 100, 0}, {200, 100, 0}, {200, 200, 0}});
    KelvaneGeneratorOscillator* g = oscillator(0, 0);
    // The frame between press and move lets the operation start at the first point, so the second
    // one counts as movement.
    auto drag = [&](KeyEvent key, ostrel::PVector from, ostrel::PVector to) {
        move_to(from.x, from.y);
        frame();
        press(key);
        frame();
        move_to(to.x, to.y);
        frame();
        release(key);
        frame();
    };
    drag(ch('d'), {-200, 0, 0}, {-220, 40, 0});  // an end point
    drag(ch('d'), {200, 100, 0}, {250, 90, 0});  // a path point
    drag(ch('a'), {0, 0, 0}, {-150, 30, 0});     // onto the segment
    ASSERT_TRUE(ab->has_passenger(g));
    drag(ch('r'), {-300, -300, 0}, {300, 300, 0});
    EXPECT_EQ(selected_entities.size(), 3u);
    // g is selected but rides on ab, so it counts towards the 3 in the label without being moved
    // by the drag itself.
    drag(ch('d'), {0, 0, 0}, {10, 10, 0});
    // Repeating the undo key swaps the last step back and forth: undo, redo, undo. It does not
    // walk back to the earlier drags, as the last four notices show.
    command(ch('z'));
    command(ch('z'));
    command(ch('z'));
    const std::vector<std::string> newest = notices();
    EXPECT_EQ(std::vector<std::string>(newest.end() - 4, newest.end()),
              (std::vector<std::string>{"DRAG 3 ENTITIES", "UNDO DRAG 3 ENTITIES", "REDO DRAG 3 ENTITIES",
                                        "UNDO DRAG 3 ENTITIES"}));
    // The restored scene is a new one: nothing points into the old.
    ASSERT_EQ(root_room.transporters.size(), 2u);
    // ab and route point into the replaced scene, so from here on they may only be compared, not
    // followed. The entities are reached again through root_room.
    EXPECT_NE(root_room.transporters[0], ab);
    EXPECT_NE(root_room.transporters[1], route);
    auto* restored = static_cast<KelvaneTransporterAB*>(root_room.transporters[0]);
    ASSERT_EQ(restored->passengers.size(), 1u);
    // The restored link must lead to the restored generator, not to the one g pointed to.
    EXPECT_EQ(restored->passengers[0], root_room.generators[0]);
    // Selecting and dragging once more makes the operations run on the restored entities, where a
    // leftover pointer to the old scene would be used.
    drag(ch('r'), {-300, -300, 0}, {300, 300, 0});
    drag(ch('d'), {0, 0, 0}, {30, 0, 0});
    frame();
    EXPECT_EQ(selected_entities.size(), 3u);
}

}  // namespace
