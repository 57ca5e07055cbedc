/*
 * Checks how a room moves, deletes, swaps, collects and processes the entities in its lists. The
 * tests push entities made with new straight into those lists and keep raw pointers only to
 * compare or link them. Most cases are about passenger links, which are plain pointers held by
 * transporters and must be dropped when either end leaves the room or is deleted. After the lists
 * change, update_capacity has to run before process, which otherwise skips a new generator. Nested
 * rooms are built with a generator that carries a room of its own.
 */
#include "app/scene/room.h"

#include <gtest/gtest.h>

#include "app/entities/listener_stereo.h"
#include "app/entities/manipulator.h"
#include "app/entities/transporter_ab.h"
#include "app/entities/transporter_circle.h"
#include "room_test_support.h"

namespace {

// Stands in for the room generator: a generator holding a nested room.
class NestedRoomGenerator : public ConstantGenerator, public KelvaneNestedRoomOwner {
public:
    KelvaneRoom inner;
    KelvaneRoom& nested_room() override { return inner; }
    bool nested_load_ok() const override { return true; }
    // Forwards to the inner room, which asks its own generators in turn, so contents are found at
    // whatever depth they are nested.
    void collect_contained_entities(std::vector<KelvaneEntity*>& out) override {
        inner.collect_contained_entities(out);
    }
};

// The returned pointer refers to an entry already in the room's list, so callers only link or move
// it.
KelvaneTransporterCircle* circle_in(KelvaneRoom& room) {
    auto* t = new KelvaneTransporterCircle(48000);
    room.transporters.push_back(t);
    return t;
}

// Every entity of every room is processed once, so a dangling passenger shows under ASan.
void run_frames(KelvaneRoom& room, int frames) {
    // Capacity comes first because process skips generators added since the last update. The
    // samples are thrown away; the frames are run for the entities they touch.
    room.update_capacity();
    float l, r, m;
    for (int i = 0; i < frames; ++i) room.process(true, l, r, m, nullptr);
}

TEST(RoomMove, RefusesWhatCannotMove) {
    KelvaneRoom a, b;
    auto* g = new ConstantGenerator();
    a.generators.push_back(g);
    // Lives on the stack and is in no room's list, so the move has to notice that the entity is
    // not in the room it is asked to leave.
    ConstantGenerator stray;
    EXPECT_FALSE(a.move_entity(nullptr, b));
    EXPECT_FALSE(a.move_entity(g, a));
    EXPECT_FALSE(a.move_entity(&stray, b));
    EXPECT_EQ(a.generators.size(), 1u);
    EXPECT_TRUE(b.generators.empty());
}

TEST(RoomMove, MovesIntoTheSameListKeepingTheOthersOrder) {
    KelvaneRoom a, b;
    auto* l1 = new KelvaneListener();
    auto* l2 = new KelvaneListenerStereo();
    auto* l3 = new KelvaneListener();
    a.listeners = {l1, l2, l3};
    ASSERT_TRUE(a.move_entity(l2, b));
    EXPECT_EQ(a.listeners, (std::vector<KelvaneEntity*>{l1, l3}));
    EXPECT_EQ(b.listeners, (std::vector<KelvaneEntity*>{l2}));
}

TEST(RoomMove, RefusesARoomGeneratorIntoItselfOrBelow) {
    KelvaneRoom world;
    auto* outer = new NestedRoomGenerator();
    auto* inner = new NestedRoomGenerator();
    world.generators.push_back(outer);
    outer->inner.generators.push_back(inner);
    // Either move would put outer inside itself and cut it off from world. The second target lies
    // one level further down, so comparing only with outer's own room would not be enough.
    EXPECT_FALSE(world.move_entity(outer, outer->inner));
    EXPECT_FALSE(world.move_entity(outer, inner->inner));
    EXPECT_TRUE(outer->inner.move_entity(inner, world));  // moving out is fine
    EXPECT_EQ(world.generators.size(), 2u);
}

TEST(RoomMove, DropsPassengerLinksAcrossRooms) {
    KelvaneRoom a, b;
    KelvaneTransporterCircle* carrier = circle_in(a);
    auto* g = new ConstantGenerator();
    auto* stays = new ConstantGenerator();
    // The two generators cover both directions: g leaves while its carrier stays, and stays
    // remains while the carrier leaves.
    a.generators = {g, stays};
    ASSERT_TRUE(carrier->add_passenger(g));
    ASSERT_TRUE(a.move_entity(g, b));
    EXPECT_FALSE(carrier->has_passenger(g));

    // A moved transporter leaves behind what it carried.
    ASSERT_TRUE(carrier->add_passenger(stays));
    ASSERT_TRUE(a.move_entity(carrier, b));
    EXPECT_TRUE(carrier->passengers.empty());
}

TEST(RoomDelete, ForgetsEveryReferenceBeforeTheEntityGoes) {
    KelvaneRoom world;
    auto* holder = new NestedRoomGenerator();
    world.generators.push_back(holder);
    KelvaneTransporterCircle* outer = circle_in(world);
    KelvaneTransporterCircle* inner = circle_in(holder->inner);
    auto* g = new ConstantGenerator();
    holder->inner.generators.push_back(g);
    ASSERT_TRUE(inner->add_passenger(g));
    ASSERT_TRUE(outer->add_passenger(g));  // a link no editing makes, but a file might

    // The entity is deleted from the nested room, but world is passed as the place to look for
    // references: outer sits there and also holds a pointer to g.
    ASSERT_TRUE(holder->inner.delete_entity(g, world));
    EXPECT_TRUE(inner->passengers.empty());
    EXPECT_TRUE(outer->passengers.empty());
    run_frames(world, 4);
    // The nested room is run by hand, since NestedRoomGenerator has no code of its own that passes
    // frames on to it.
    holder->inner.update_capacity();
    float l, r, m;
    holder->inner.process(true, l, r, m, nullptr);
}

TEST(RoomDelete, ForgetsTheHandlesOfADeletedTransporter) {
    KelvaneRoom world;
    KelvaneTransporterCircle* carrier = circle_in(world);
    auto* ab = new KelvaneTransporterAB(48000);
    world.transporters.push_back(ab);
    std::vector<KelvaneEntity*> handles;
    ab->collect_handles(handles);
    ASSERT_EQ(handles.size(), 2u);
    // The carrier points at a handle of ab, not at ab itself, so dropping links to the deleted
    // transporter alone would leave this one behind.
    ASSERT_TRUE(carrier->add_passenger(handles[0]));
    ASSERT_TRUE(world.delete_entity(ab, world));
    EXPECT_TRUE(carrier->passengers.empty());
    run_frames(world, 4);
}

TEST(RoomDelete, DeletingARoomGeneratorForgetsItsContents) {
    KelvaneRoom world;
    KelvaneTransporterCircle* carrier = circle_in(world);
    auto* holder = new NestedRoomGenerator();
    world.generators.push_back(holder);
    auto* g = new ConstantGenerator();
    holder->inner.generators.push_back(g);
    ASSERT_TRUE(carrier->add_passenger(g));
    // Only holder is named here, yet the link to drop is to g, which lies inside it.
    ASSERT_TRUE(world.delete_entity(holder, world));
    EXPECT_TRUE(carrier->passengers.empty());
    run_frames(world, 4);
}

TEST(RoomSwap, ExchangesContentsAndViewButNotTheLastSamples) {
    KelvaneRoom a, b;
    a.generators.push_back(new ConstantGenerator());
    a.view.scale = 3;
    // Set on different rooms and channels, so an exchange in either direction would show. Both
    // values are exact in binary, which lets the checks use plain equality.
    a.last_left = 0.25f;
    b.last_right = -0.5f;
    a.swap(b);
    EXPECT_TRUE(a.generators.empty());
    EXPECT_EQ(b.generators.size(), 1u);
    EXPECT_EQ(b.view.scale, 3);
    EXPECT_EQ(a.view.scale, 1);
    EXPECT_EQ(a.last_left, 0.25f);
    EXPECT_EQ(b.last_right, -0.5f);
}

TEST(RoomCollect, ListsNestedContentsRightAfterTheirRoomGenerator) {
    KelvaneRoom world;
    auto* holder = new NestedRoomGenerator();
    auto* inside = new ConstantGenerator();
    holder->inner.generators.push_back(inside);
    auto* listener = new KelvaneListener();
    auto* manipulator = new KelvaneManipulatorPitch();
    world.generators.push_back(holder);
    world.listeners.push_back(listener);
    world.manipulators.push_back(manipulator);
    std::vector<KelvaneEntity*> contained;
    world.collect_contained_entities(contained);
    EXPECT_EQ(contained, (std::vector<KelvaneEntity*>{holder, inside, listener, manipulator}));
    std::vector<KelvaneEntity*> drawn;
    // Unlike the call above, this one stays at the room's own level, so inside is not listed.
    world.collect_entities(drawn);
    EXPECT_EQ(drawn, (std::vector<KelvaneEntity*>{holder, listener, manipulator}));
}

TEST(RoomCapacity, ReservesListenerTablesAndManipulatorLinks) {
    KelvaneRoom room;
    auto* listener = new KelvaneListenerStereo();
    auto* manipulator = new KelvaneManipulatorVolume();
    room.listeners.push_back(listener);
    room.manipulators.push_back(manipulator);
    for (int i = 0; i < 5; ++i) room.generators.push_back(new ConstantGenerator());
    room.generators.front()->id = KelvaneEntity::max_id;  // an id costs nothing of its own
    room.update_capacity();
    // The tables must have exactly one entry per generator, while links only needs room reserved,
    // and a vector may reserve more than it was asked for.
    EXPECT_EQ(listener->gains.size(), 5u);
    EXPECT_EQ(listener->pans.size(), 5u);
    EXPECT_GE(manipulator->links.capacity(), 5u);
}

TEST(RoomProcess, ManipulatorsSeeWhereTransportersPutGeneratorsThisFrame) {
    KelvaneRoom room;
    KelvaneTransporterCircle* carrier = circle_in(room);
    carrier->set_position({0, 100, 0});  // carrying point (0, 0)
    // Starts far from the carrying point, so finding it at the origin after a single process call
    // shows that the transporter moved it.
    auto* g = new ConstantGenerator(500, 500);
    room.generators.push_back(g);
    ASSERT_TRUE(carrier->add_passenger(g));
    auto* m = new KelvaneManipulatorVolume();
    room.manipulators.push_back(m);
    room.update_capacity();
    float l, r, mono;
    room.process(false, l, r, mono, nullptr);
    EXPECT_NEAR(g->position().x, 0, 1e-3f);
    EXPECT_NEAR(g->position().y, 0, 1e-3f);
    EXPECT_FLOAT_EQ(g->volume.offset, -0.5f);
}

TEST(RoomProcess, SumsListenersAndGivesStereoListenersTwiceInMono) {
    KelvaneRoom room;
    room.generators.push_back(new ConstantGenerator());
    room.listeners.push_back(new KelvaneListener());
    room.listeners.push_back(new KelvaneListenerStereo());
    room.update_capacity();
    float l = 0, r = 0, mono = 0;
    // Enough frames for the gains to settle; only the values of the last one are checked.
    for (int i = 0; i < 20000; ++i) room.process(true, l, r, mono, nullptr);
    // Both listeners settle on the constant 1 at full gain; the stereo one splits it equal-power.
    const float half = std::sqrt(0.5f);
    // With half about 0.7071, each side gives 1 + 0.7071 = 1.7071. Mono takes the plain listener
    // once and both halves of the stereo one, 1 + 1.4142 = 2.4142.
    EXPECT_NEAR(l, 1 + half, 0.02f);
    EXPECT_NEAR(r, 1 + half, 0.02f);
    EXPECT_NEAR(mono, 1 + 2 * half, 0.03f);
    EXPECT_EQ(room.last_left, l);
    EXPECT_EQ(room.last_right, r);
}

TEST(RoomProcess, AGeneratorAddedWithoutCapacityUpdateIsSkippedNotAllocated) {
    KelvaneRoom room;
    room.listeners.push_back(new KelvaneListener());
    room.update_capacity();
    // Added after the update, so the listener's tables were sized for no generators. Its constant
    // output of 1 must not be heard in this frame.
    room.generators.push_back(new ConstantGenerator());
    float l, r, m;
    room.process(true, l, r, m, nullptr);
    EXPECT_EQ(l, 0);
}

}  // namespace
