/*
 * Checks how a room is read from JSON and written back. The factories turn a type string into an
 * entity, deserialize fills the room's lists and joins passengers to transporters by id, and
 * serialize writes the result out again. An unknown generator type or too deep nesting fails the
 * whole load, while malformed elements and bad links are dropped and the load still succeeds.
 * Captured warnings tell the tests why something was refused.
 */
#include <gtest/gtest.h>

#include "app/entities/generator_oscillator.h"
#include "app/entities/listener_stereo.h"
#include "app/entities/manipulator_trigger.h"
#include "app/entities/transporter_ab.h"
#include "app/entities/transporter_circle.h"
#include "app/scene/entity_factories.h"
#include "app/scene/room.h"
#include "room_test_support.h"

namespace {

class RoomJson : public WarningCapture {
protected:
    KelvaneRoom room;
    // The rate differs from the 48000 used to construct entities in the tests, so a loaded
    // generator shows whether it took its rate from here.
    KelvaneStateContext context{44100, {}};

    bool load(const std::string& text) { return room.deserialize(parse_json(text), context); }
    // The cast is unchecked, which holds because only transporters go into this list; at() throws
    // if fewer were loaded than a test expects.
    KelvaneTransporter* transporter(size_t i) { return static_cast<KelvaneTransporter*>(room.transporters.at(i)); }
};

TEST_F(RoomJson, FactoriesMakeTheNamedClassesAndRefuseTheRest) {
    struct Case {
        const char* type;
        // The generator and transporter factories need the context, the other two do not. The
        // lambdas below capture nothing, so they convert to this one pointer type and a single
        // table can drive all four.
        KelvaneEntity* (*make)(const ostrel::JSONObject&, const KelvaneStateContext&);
        bool known;
    };
    const auto generator = [](const ostrel::JSONObject& j, const KelvaneStateContext& c) {
        return kelvane_state_create_generator(j, c);
    };
    const auto listener = [](const ostrel::JSONObject& j, const KelvaneStateContext&) {
        return kelvane_state_create_listener(j);
    };
    const auto transporter = [](const ostrel::JSONObject& j, const KelvaneStateContext& c) {
        return kelvane_state_create_transporter(j, c);
    };
    const auto manipulator = [](const ostrel::JSONObject& j, const KelvaneStateContext&) {
        return kelvane_state_create_manipulator(j);
    };
    const Case cases[] = {
        {"generator_oscillator", generator, true},  {"generator_sampler", generator, true},
        {"generator_room", generator, true},        {"generator_sam", generator, true},
        {"generator_granular", generator, false},   {"listener", listener, true},
        {"listener_stereo", listener, true},        {"speaker", listener, false},
        {"transporter_circle", transporter, true},  {"transporter_ab", transporter, true},
        {"transporter_path", transporter, true},    {"manipulator_pitch", manipulator, true},
        {"manipulator_radius", manipulator, true},  {"manipulator_cutoff", manipulator, true},
        {"manipulator_volume", manipulator, true},  {"manipulator_q", manipulator, true},
        {"manipulator_trigger", manipulator, true}, {"manipulator_pan", manipulator, false},
    };
    for (const Case& c : cases) {
        ostrel::JSONObject json;
        json.setString("type", c.type);
        // The factory hands over a raw pointer, null for an unknown type, and the unique_ptr frees
        // it after each case.
        std::unique_ptr<KelvaneEntity> e(c.make(json, context));
        ASSERT_EQ(e != nullptr, c.known) << c.type;
        if (e) {
            EXPECT_EQ(e->type_name(), c.type);
        }
    }
    EXPECT_TRUE(warned("unknown generator type: 'generator_granular'"));
    EXPECT_TRUE(warned("unknown manipulator type: 'manipulator_pan'"));
}

TEST_F(RoomJson, RoundTripsARoomWithPassengers) {
    auto* osc = new KelvaneGeneratorOscillator(48000);
    osc->set_frequency(220);
    auto* listener = new KelvaneListenerStereo();
    auto* circle = new KelvaneTransporterCircle(48000);
    auto* trigger = new KelvaneManipulatorTrigger();
    KelvaneRoom source;
    source.generators.push_back(osc);
    source.listeners.push_back(listener);
    source.transporters.push_back(circle);
    source.manipulators.push_back(trigger);
    ASSERT_TRUE(circle->add_passenger(osc));
    ASSERT_TRUE(circle->add_passenger(trigger));
    ostrel::JSONObject json;
    source.serialize(json);
    // The array is written even though the source room holds no comments.
    ASSERT_TRUE(json.getJSONArray("comments") != nullptr);

    ASSERT_TRUE(room.deserialize(json, context));
    ASSERT_EQ(room.generators.size(), 1u);
    EXPECT_EQ(room.generators[0]->id, osc->id);
    EXPECT_EQ(static_cast<KelvaneGeneratorOscillator*>(room.generators[0])->frequency.value, 220);
    // The oscillator was built at 48000; loading gives it the rate of the context instead.
    EXPECT_EQ(static_cast<KelvaneGenerator*>(room.generators[0])->sample_rate, 44100);
    EXPECT_EQ(room.listeners[0]->type_name(), "listener_stereo");
    // Passengers must point at the entities of the loaded room, not of the source, and keep their
    // order.
    EXPECT_EQ(transporter(0)->passengers, (std::vector<KelvaneEntity*>{room.generators[0], room.manipulators[0]}));
    ostrel::JSONObject again;
    room.serialize(again);
    // Comparing the full text also covers the keys that are not checked one by one above.
    EXPECT_EQ(again.serialize(0), json.serialize(0));
}

TEST_F(RoomJson, UnknownTypeFailsAndLeavesTheRoomEmpty) {
    room.generators.push_back(new ConstantGenerator());  // held before: cleared too
    // The valid oscillator ahead of the unknown type is discarded too, so a failed load never
    // leaves half a room.
    EXPECT_FALSE(load(R"({"generators": [{"type": "generator_oscillator"}, {"type": "generator_granular"}],
                         "listeners": [{"type": "listener"}]})"));
    EXPECT_TRUE(room.generators.empty());
    EXPECT_TRUE(room.listeners.empty());
    EXPECT_TRUE(warned("unknown generator type: 'generator_granular'"));
}

TEST_F(RoomJson, CommentBoxesAreRead) {
    EXPECT_TRUE(load(R"({"comments": [{"type": "comment_box", "text": "note"}]})"));
    ASSERT_EQ(room.comments.size(), 1u);
    EXPECT_EQ(room.comments[0]->type_name(), "comment_box");
}

// Skipped elements shift the list against the array: transporter 20 is element 1 but lands at
// index 0. Matching by index would give transporter 21 the passengers of element 1, generator 10
// instead of 11.
TEST_F(RoomJson, PassengersStayWithTheirTransporterWhenAMalformedElementIsSkipped) {
    ASSERT_TRUE(load(R"({
        "generators": [{"type": "generator_oscillator", "id": 10}, {"type": "generator_oscillator", "id": 11}],
        "transporters": [
            7,
            {"type": "transporter_circle", "id": 20, "passengers": [10]},
            "broken",
            {"type": "transporter_circle", "id": 21, "passengers": [11]}
        ]})"));
    ASSERT_EQ(room.transporters.size(), 2u);
    EXPECT_EQ(transporter(0)->passengers, (std::vector<KelvaneEntity*>{room.generators[0]}));
    EXPECT_EQ(transporter(1)->passengers, (std::vector<KelvaneEntity*>{room.generators[1]}));
}

// Transporter 30 names handle 32, which belongs to a transporter further down the array, so links
// can be resolved only after all entities exist. Of its four passengers, 5 and 32 stay, while 30
// is itself and 999 does not exist.
TEST_F(RoomJson, LinksHandlesFirstRegisteredIdsAndDropsBadLinks) {
    ASSERT_TRUE(load(R"({
        "generators": [{"type": "generator_oscillator", "id": 5}, {"type": "generator_oscillator", "id": 5}],
        "transporters": [
            {"type": "transporter_circle", "id": 30, "passengers": [5, 32, 30, 999]},
            {"type": "transporter_ab", "id": 31, "handle_a_id": 32, "handle_b_id": 33, "passengers": [30]}
        ]})"));
    std::vector<KelvaneEntity*> handles;
    room.transporters[1]->collect_handles(handles);
    ASSERT_EQ(handles.size(), 2u);
    ASSERT_EQ(handles[0]->id, 32) << "the AB transporter keeps its stored handle ids";
    EXPECT_EQ(transporter(0)->passengers, (std::vector<KelvaneEntity*>{room.generators[0], handles[0]}));
    // With a duplicate id the first generator keeps 5 and the second gets a new one, so passenger
    // 5 has a single meaning.
    EXPECT_NE(room.generators[1]->id, 5);
    EXPECT_TRUE(warned("passenger with id 30 cannot ride transporter 30 ( itself or a loop ). connection is dropped."));
    EXPECT_TRUE(warned("passenger with id 999 not found. connection is dropped."));
    // The AB transporter would carry its own carrier in a loop.
    EXPECT_TRUE(transporter(1)->passengers.empty());
    EXPECT_TRUE(warned("passenger with id 30 cannot ride transporter 31"));
}

// A list of the wrong JSON type counts as empty, and the number 1 among the listeners is skipped;
// neither makes the load fail.
TEST_F(RoomJson, IgnoresListsThatAreNotArraysAndElementsThatAreNotObjects) {
    EXPECT_TRUE(load(R"({"generators": {"type": "generator_oscillator"}, "listeners": [1, {"type": "listener"}]})"));
    EXPECT_TRUE(room.generators.empty());
    EXPECT_EQ(room.listeners.size(), 1u);
}

TEST_F(RoomJson, RefusesDocumentsNestedTooDeep) {
    // Each nested room read holds one level; the room generator reads its nested room the same way.
    std::vector<std::unique_ptr<KelvaneRoomReadDepth>> levels;
    // Holding max_nesting - 1 levels leaves exactly one for the load below, which must still
    // succeed. The vector keeps them alive, so one more makes the next read go over the limit.
    for (int i = 0; i < KelvaneRoom::max_nesting - 1; ++i) levels.push_back(std::make_unique<KelvaneRoomReadDepth>());
    EXPECT_TRUE(load(R"({"listeners": [{"type": "listener"}]})"));
    levels.push_back(std::make_unique<KelvaneRoomReadDepth>());
    // A new room is needed because the first one already holds the listener it loaded, so its list
    // could not show that nothing was read.
    KelvaneRoom deeper;
    EXPECT_FALSE(deeper.deserialize(parse_json(R"({"listeners": [{"type": "listener"}]})"), context));
    EXPECT_TRUE(deeper.listeners.empty());
    EXPECT_TRUE(warned("nested deeper than"));
}

}  // namespace
