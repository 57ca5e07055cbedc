// The single-press scene actions from the keyboard: delete, detach, mute, solo, audition, rooms,
// group and ungroup, copy, keyboard selection, and NEW.
#include "app/editing/scene_actions.h"

#include <gtest/gtest.h>

#include <memory>
#include <unordered_set>

#include "app/control/kelvane_osc.h"
#include "app/editing/entity_label.h"
#include "app/editing/undo_action.h"
#include "app/entities/generator_sampler.h"
#include "app/media/sample_library.h"
#include "app/project/project_new.h"
#include "tests/app/editing/editing_harness.h"

namespace {

using namespace editing_test;

using SceneActions = EditingTest;

// Every id of the world and its nested rooms, handles included.
std::vector<int32_t> all_ids() {
    std::vector<KelvaneEntity*> entities;
    root_room.collect_contained_entities(entities);
    std::vector<int32_t> ids;
    for (KelvaneEntity* e : entities) ids.push_back(e->id);
    return ids;
}

bool unique(std::vector<int32_t> ids) {
    // A set keeps one of each value, so a repeated id makes it smaller than the list: {3, 4, 4}
    // gives 2 against 3.
    return std::unordered_set<int32_t>(ids.begin(), ids.end()).size() == ids.size();
}

TEST_F(SceneActions, DeleteTakesTheOwnerOfAHandleAndEachEntityOnce) {
    KelvaneTransporterPath* route = path({{0, 0, 0}, {100, 0, 0}});
    KelvaneGeneratorOscillator* riding = oscillator(0, 0);
    route->add_passenger(riding);
    move_to(100, 0);
    frame();
    ASSERT_EQ(current_picked_entity, route->points[1]);
    const std::string label = entity_label(*route);
    tap(ch('x'));
    EXPECT_EQ(root_room.transporters.size(), 0u);
    // The passenger is not deleted with its carrier: `riding` stays behind as a voice of its own.
    EXPECT_EQ(root_room.generators.size(), 1u);
    EXPECT_EQ(notices().back(), "DELETE " + label);

    // Both ends of one transporter and a voice: three entries, two entities.
    KelvaneTransporterAB* ab = segment({0, 200, 0}, {100, 200, 0});
    ab->add_passenger(riding);
    // Both handles lead to the same `ab`, so the delete must take it out once and pass over the
    // second entry. The printed line and the notice still say 3, the number of selected entries,
    // while two entities leave the room.
    selected_entities = {&ab->handle_a, riding, &ab->handle_b};
    move_to(500, 500);
    tap(ch('x'));
    EXPECT_TRUE(root_room.transporters.empty());
    EXPECT_TRUE(root_room.generators.empty());
    EXPECT_TRUE(selected_entities.empty());
    EXPECT_TRUE(printed("DELETE 3 entities"));
    EXPECT_EQ(notices().back(), "DELETE 3 ENTITIES");
    undo_action();
    EXPECT_EQ(root_room.transporters.size(), 1u);
    EXPECT_EQ(root_room.generators.size(), 1u);
}

TEST_F(SceneActions, DeleteAllEmptiesOnlyTheShownRoom) {
    KelvaneGeneratorOscillator* outside = oscillator(300, 0);
    auto* room = add<KelvaneGeneratorRoom>(root_room.generators, 0, 0, 48000.0f);
    KelvaneGeneratorOscillator* a = oscillator(0, 0, room->room);
    KelvaneGeneratorOscillator* b = oscillator(0, 0, room->room);
    a->playback = b->playback = TRIGGERED;
    room->room.update_capacity();
    // The pick is set by hand, and `e` then enters the picked room; from there X works on
    // `room->room` and not on the world.
    current_picked_entity = room;
    tap(ch('e'));
    ASSERT_EQ(current_room, &room->room);
    // The cluster points at the two voices that X is about to delete, so it must be emptied
    // together with the room, just as the audition must be dropped.
    open_cluster = {a, b};
    move_to(0, 0);
    frame();
    press(ch('T'));  // an audition runs while everything goes
    ASSERT_EQ(audition_generator, current_picked_entity);
    tap(ch('X'));
    EXPECT_TRUE(room->room.generators.empty());
    EXPECT_EQ(audition_generator, nullptr);
    EXPECT_TRUE(open_cluster.empty());
    EXPECT_EQ(root_room.generators, (std::vector<KelvaneEntity*>{outside, room}));
    EXPECT_EQ(notices().back(), "DELETE ALL");
    // An empty room: the line, no step.
    clear_undo_state();
    // The output so far is dropped so that the line checked below can only come from the second X,
    // pressed in a room that is already empty.
    lines.clear();
    tap(ch('X'));
    EXPECT_TRUE(printed("deleted all entities of the current room"));
    EXPECT_EQ(undo_stored_step(), nullptr);
}

TEST_F(SceneActions, DetachMuteAndSoloActOnWhatIsPicked) {
    KelvaneGeneratorOscillator* g = oscillator(0, 0);
    KelvaneTransporterCircle* first = circle(200, 200);
    KelvaneTransporterCircle* second = circle(400, 200);
    first->add_passenger(g);
    second->add_passenger(g);
    move_to(0, 0);
    frame();
    tap(ch('A'));
    EXPECT_FALSE(first->has_passenger(g));
    EXPECT_TRUE(second->has_passenger(g));  // only the first carrier lets go
    EXPECT_EQ(notices().back(), "DETACH " + entity_label(*g));

    KelvaneTransporterAB* ab = segment({0, 300, 0}, {100, 300, 0});
    ab->sync = true;
    // The pointer goes to the second end at (100, 300), so the pick is a handle; M must reach past
    // it and mute the transporter itself.
    move_to(100, 300);
    frame();
    ASSERT_EQ(current_picked_entity, &ab->handle_b);
    // Only whether a step is stored is compared, before and after both M presses: muting must
    // neither fill an empty slot nor clear a full one.
    const bool slot_before = undo_stored_step() != nullptr;
    tap(ch('M'));
    EXPECT_TRUE(ab->mute);
    EXPECT_TRUE(printed("MUTE " + entity_label(*ab)));
    // Cleared by hand, so that finding it true after the second M shows that unmuting set it.
    ab->moved = false;
    tap(ch('M'));
    EXPECT_FALSE(ab->mute);
    EXPECT_TRUE(ab->moved);  // a synced transporter starts a cycle when heard again
    EXPECT_EQ(undo_stored_step() != nullptr, slot_before);

    // The pointer still rests on the transporter's end, where `s` must do nothing: solo stays off
    // and no line is printed.
    lines.clear();
    tap(ch('s'));
    EXPECT_FALSE(solo);
    EXPECT_TRUE(lines.empty());
}

TEST_F(SceneActions, AuditionSoundsUntilAKeyIsReleasedOrRestartsAOneShot) {
    KelvaneGeneratorOscillator* g = oscillator(0, 0);
    g->playback = TRIGGERED;
    move_to(0, 0);
    frame();
    press(ch('T'));
    EXPECT_EQ(audition_generator, g);
    EXPECT_EQ(g->envelope.state, ostrel::ADSR::ATTACK);
    press(ch('q'));  // another key down does not end it
    EXPECT_EQ(audition_generator, g);
    // T is still held here, so the release of `q` alone ends the audition and moves the envelope
    // from ATTACK to RELEASE.
    release(ch('q'));
    EXPECT_EQ(audition_generator, nullptr);
    EXPECT_EQ(g->envelope.state, ostrel::ADSR::RELEASE);

    KelvaneTransporterCircle* once = circle(300, 0);
    once->set_loop(false);
    once->phase = 0.5;
    move_to(300, 0);
    frame();
    tap(ch('T'));
    EXPECT_TRUE(printed("restart transporter"));
    EXPECT_DOUBLE_EQ(once->phase, once->start);
}

TEST_F(SceneActions, GroupAndUngroupPlaceMembersRelativeToTheRoom) {
    global_settings.snap = true;
    global_settings.grid = 32;
    KelvaneGeneratorOscillator* a = oscillator(0, 0);
    KelvaneGeneratorOscillator* b = oscillator(100, 0);
    KelvaneGeneratorOscillator* riding = oscillator(0, 500);
    KelvaneTransporterCircle* carrier = circle(0, 400);
    carrier->add_passenger(riding);
    KelvaneTransporterCircle* left = circle(500, 500);
    left->add_passenger(a);  // a carrier staying behind lets go
    // An audition running when GROUP takes the lock ends with it.
    a->playback = TRIGGERED;
    pick(0, 0);
    press(ch('T'));
    ASSERT_EQ(audition_generator, a);
    selected_entities = {a, b};
    command(ch('g'));
    EXPECT_EQ(audition_generator, nullptr);
    EXPECT_EQ(a->envelope.state, ostrel::ADSR::RELEASE);
    ASSERT_EQ(root_room.generators.size(), 2u);
    auto* room = dynamic_cast<KelvaneGeneratorRoom*>(root_room.generators.back());
    ASSERT_NE(room, nullptr);
    // The room goes to the middle of its members, snapped to the grid: (0 + 100) / 2 = 50, and 50
    // / 32 = 1.56 rounds to 2 steps, which is 64. The members are not snapped but keep their place
    // in the world, so inside the room they sit at 0 - 64 = -64 and 100 - 64 = 36.
    EXPECT_EQ(room->position(), ostrel::PVector(64, 0, 0));
    EXPECT_EQ(room->room.generators, (std::vector<KelvaneEntity*>{a, b}));
    EXPECT_EQ(a->position(), ostrel::PVector(-64, 0, 0));
    EXPECT_EQ(b->position(), ostrel::PVector(36, 0, 0));
    EXPECT_FALSE(left->has_passenger(a));
    EXPECT_EQ(current_picked_entity, room);
    EXPECT_EQ(notices().back(), "GROUP 2 ENTITIES");

    const std::string label = room->label();
    command(ch('G'));
    // The room's position is added back, -64 + 64 = 0 and 36 + 64 = 100, so a group followed by an
    // ungroup moves nothing, not even a member off the grid: 100 is no multiple of 32.
    EXPECT_EQ(a->position(), ostrel::PVector(0, 0, 0));
    EXPECT_EQ(b->position(), ostrel::PVector(100, 0, 0));
    EXPECT_EQ(root_room.generators, (std::vector<KelvaneEntity*>{riding, a, b}));
    EXPECT_EQ(selected_entities, (std::vector<KelvaneEntity*>{a, b}));
    EXPECT_TRUE(printed("UNGROUP " + label + " ( 2 entities )"));

    // A transporter takes what it carries along, and keeps carrying it.
    selected_entities = {carrier};
    command(ch('g'));
    auto* second = dynamic_cast<KelvaneGeneratorRoom*>(root_room.generators.back());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->room.transporters, (std::vector<KelvaneEntity*>{carrier}));
    // Only the circle was selected; `riding` is found through it and moves into the same room, so
    // the link between them stays within one room.
    EXPECT_EQ(second->room.generators, (std::vector<KelvaneEntity*>{riding}));
    EXPECT_TRUE(carrier->has_passenger(riding));
    EXPECT_TRUE(unique(all_ids()));
}

TEST_F(SceneActions, CopySharesSamplesAndGivesNestedScenesFreshIds) {
    std::shared_ptr<float[]> frames(new float[4]{0.1f, 0.2f, 0.3f, 0.4f});
    auto* kick = new ostrel::SamplerT<float>(frames, 4, 48000);
    kick->name = "kick";
    kelvane_samplers.push_back(kick);
    // The generator gets a SamplerT of its own from share(), over the same frames as the library's
    // `kick`. A copy must follow the same pattern: a new sampler object on the same buffer.
    auto* sampler =
        new KelvaneGeneratorSampler(std::make_unique<ostrel::SamplerT<float>>(kick->share()), std::string(), 48000);
    root_room.generators.push_back(sampler);
    root_room.update_capacity();
    move_to(0, 0);
    frame();
    press(ch('c'));
    release(ch('c'));
    frame();
    ASSERT_EQ(root_room.generators.size(), 2u);
    auto* copy = dynamic_cast<KelvaneGeneratorSampler*>(root_room.generators[1]);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->sampler, nullptr);
    EXPECT_NE(copy->sampler.get(), sampler->sampler.get());
    EXPECT_EQ(copy->sampler->buffer.get(), kick->buffer.get());
    EXPECT_EQ(notices().back(), "COPY " + entity_label(*sampler));

    auto* room = add<KelvaneGeneratorRoom>(root_room.generators, 400, 0, 48000.0f);
    oscillator(0, 0, room->room);
    KelvaneTransporterAB* inner = nullptr;
    {
        inner = new KelvaneTransporterAB(48000);
        room->room.transporters.push_back(inner);
        inner->add_passenger(room->room.generators[0]);
    }
    // Known ids make the copy's numbers predictable. The loop gives out 40 to 44 for the room, the
    // voice, the transporter and its two handles, so the copy's five entities take 45 to 49, with
    // the twin room first and its handle B last.
    KelvaneEntity::set_id_counter(40);
    for (KelvaneEntity* e :
         {static_cast<KelvaneEntity*>(room), room->room.generators[0], static_cast<KelvaneEntity*>(inner),
          static_cast<KelvaneEntity*>(&inner->handle_a), static_cast<KelvaneEntity*>(&inner->handle_b)}) {
        e->id = KelvaneEntity::next_id();
    }
    move_to(400, 0);
    frame();
    press(ch('c'));
    release(ch('c'));
    frame();
    auto* twin = dynamic_cast<KelvaneGeneratorRoom*>(root_room.generators.back());
    // `back()` is the original room when no copy was made, so this is checked first.
    ASSERT_NE(twin, room);
    ASSERT_NE(twin, nullptr);
    ASSERT_EQ(twin->room.transporters.size(), 1u);
    auto* inner_copy = static_cast<KelvaneTransporterAB*>(twin->room.transporters[0]);
    // The copied transporter must carry the copied voice; a link still aimed at the original would
    // cross from one room into another.
    EXPECT_TRUE(inner_copy->has_passenger(twin->room.generators[0]));
    EXPECT_EQ(twin->id, 45);  // the next ids of the counter
    EXPECT_EQ(inner_copy->handle_b.id, 49);
    EXPECT_TRUE(unique(all_ids()));
    free_samplers(kelvane_samplers);
}

TEST_F(SceneActions, KeyboardSelectionWrapsBothWays) {
    KelvaneGeneratorOscillator* a = oscillator(0, 0);
    KelvaneGeneratorOscillator* b = oscillator(200, 0);
    KelvaneTransporterAB* ab = segment({0, 200, 0}, {100, 200, 0});
    struct Step {
        int scancode;
        KelvaneEntity* picked;
    };
    tap(ch(' '));
    ASSERT_TRUE(keyboard_select_mode);
    EXPECT_EQ(current_picked_entity, a);
    // The stops form a ring of `a`, `b`, handle A and handle B; the transporter itself is not one
    // of them. From `a`, up wraps back to handle B and down wraps forward to `a` again, then the
    // last two steps go on to `b` and handle A.
    for (const Step& s : {Step{scancode_up, &ab->handle_b}, Step{scancode_down, a}, Step{scancode_down, b},
                          Step{scancode_down, &ab->handle_a}}) {
        tap(scan(s.scancode));
        EXPECT_EQ(current_picked_entity, s.picked);
    }
}

TEST_F(SceneActions, NewEmptiesTheSceneAndKeepsTheViewPreferences) {
    global_settings.snap = true;
    global_settings.grid = 64;
    global_settings.bpm = 90;
    KelvaneGeneratorOscillator* g = oscillator(0, 0);
    open_cluster = {g, oscillator(0, 0)};
    playing = false;
    selected_entities = {g};
    // Reported once before NEW, so that the same message and address are already known when they
    // are repeated below.
    osc_control.report_error("no such entity", "/kelvane/mute");
    command(ch('n'));
    EXPECT_TRUE(root_room.generators.empty());
    EXPECT_TRUE(open_cluster.empty());
    EXPECT_TRUE(selected_entities.empty());
    EXPECT_TRUE(playing);
    EXPECT_TRUE(global_settings.snap);
    EXPECT_EQ(global_settings.grid, 64);
    // The tempo goes back to 120 from the 90 set above, while snap and grid, changed in the same
    // way, survive.
    EXPECT_EQ(global_settings.bpm, 120);
    EXPECT_EQ(KelvaneEntity::id_counter, 1);
    EXPECT_EQ(undo_stored_step(), nullptr);
    EXPECT_TRUE(project_path.empty());
    EXPECT_EQ(notices().back(), "NEW PROJECT");
    // A known problem is news again in the new scene.
    const size_t before = lines.size() + warnings.size();
    osc_control.report_error("no such entity", "/kelvane/mute");
    // Lines and warnings are counted together, so the check holds whichever of the two the report
    // goes to, but it must appear exactly once.
    EXPECT_EQ(lines.size() + warnings.size(), before + 1);
}

}  // namespace
