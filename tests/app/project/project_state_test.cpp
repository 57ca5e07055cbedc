// The project document: reading into a separate state, writing the live scene, and the round trip.
#include "app/project/project_state.h"

#include <gtest/gtest.h>

#include "app/entities/generator_oscillator.h"
#include "app/entities/transporter.h"
#include "framework/json/json_text.h"
#include "framework/json/json_value.h"
#include "project_test_support.h"
#include "tests/support/json_from_text.h"

namespace {

class ProjectState : public ProjectTest {
protected:
    KelvaneStateContext context{44100, {}};
    KelvaneState state;

    bool read(const std::string& text) { return kelvane_state_from_json(parse_json(text), context, state); }
};

TEST_F(ProjectState, IdCounterEndsAboveEveryEntityAndNeverBelowTheStoredValue) {
    struct Case {
        const char* counter;  // the "id_counter" member, or empty
        int expected;
    };
    const Case cases[] = {
        {"", 18}, {"\"id_counter\": 50,", 50}, {"\"id_counter\": 5,", 18}, {"\"id_counter\": -3,", 18}};
    for (const Case& c : cases) {
        KelvaneState fresh;
        const std::string text = std::string("{") + c.counter +
                                 R"("version": 4, "generators": [{"type": "generator_oscillator", "id": 9}],
            "transporters": [{"type": "transporter_ab", "id": 17}]})";
        ASSERT_TRUE(kelvane_state_from_json(parse_json(text), context, fresh)) << text;
        // The AB transporter's handles count too: they were created after it and keep fresh ids.
        std::vector<KelvaneEntity*> all;
        fresh.room.collect_contained_entities(all);
        int largest = 0;
        for (const KelvaneEntity* e : all) largest = std::max(largest, e->id);
        EXPECT_EQ(fresh.id_counter, std::max(c.expected, largest + 1)) << text;
        EXPECT_GT(fresh.id_counter, largest) << text;
    }
}

TEST_F(ProjectState, StoredIdsSurviveAndPassengersFollowThem) {
    ASSERT_TRUE(read(R"({"version": 4, "id_counter": 40,
        "generators": [{"type": "generator_oscillator", "id": 12}],
        "transporters": [{"type": "transporter_circle", "id": 30, "passengers": [12]}]})"));
    ASSERT_EQ(state.room.generators.size(), 1u);
    EXPECT_EQ(state.room.generators[0]->id, 12);
    auto* transporter = dynamic_cast<KelvaneTransporter*>(state.room.transporters.at(0));
    ASSERT_NE(transporter, nullptr);
    EXPECT_EQ(transporter->id, 30);
    EXPECT_TRUE(transporter->has_passenger(state.room.generators[0]));
    EXPECT_EQ(state.id_counter, 40);
}

TEST_F(ProjectState, ReadingLeavesTheLiveCounterAndSceneAlone) {
    KelvaneEntity::id_counter = 7;
    ASSERT_TRUE(read(R"({"version": 4, "generators": [{"type": "generator_oscillator"},
        {"type": "generator_oscillator", "id": 300}]})"));
    EXPECT_EQ(KelvaneEntity::id_counter, 7);
    EXPECT_TRUE(root_room.generators.empty());
    EXPECT_EQ(state.id_counter, 301);
}

TEST_F(ProjectState, MissingVersionWarnsWithZeroAndLoadsAnEmptyScene) {
    ASSERT_TRUE(read("{}"));
    EXPECT_TRUE(warned("state file version is 0, expected 4. attempting to load anyway."));
    EXPECT_TRUE(state.room.generators.empty());
    EXPECT_EQ(state.id_counter, 1);
    EXPECT_TRUE(state.view.play);
    EXPECT_FLOAT_EQ(state.view.scale, 1);
}

TEST_F(ProjectState, CurrentVersionGivesNoWarning) {
    ASSERT_TRUE(read(R"({"version": 4})"));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ProjectState, ViewIsReadWithItsRulesAndCopiedIntoTheRoom) {
    ASSERT_TRUE(read(R"({"version": 4, "view": {"pan": {"x": 12.5, "y": -3}, "scale": 0.01}})"));
    EXPECT_FLOAT_EQ(state.view.pan.x, 12.5f);
    EXPECT_FLOAT_EQ(state.view.pan.y, -3);
    EXPECT_FLOAT_EQ(state.view.pan.z, 0);
    EXPECT_FLOAT_EQ(state.view.scale, 0.1f);
    EXPECT_TRUE(state.view.play);
    EXPECT_FLOAT_EQ(state.room.view.pan.x, 12.5f);
    EXPECT_FLOAT_EQ(state.room.view.scale, 0.1f);

    KelvaneState stopped;
    ASSERT_TRUE(kelvane_state_from_json(parse_json(R"({"version": 4, "view": {"play": false}})"), context, stopped));
    EXPECT_FALSE(stopped.view.play);
    EXPECT_FALSE(stopped.room.view.play);
}

TEST_F(ProjectState, GlobalObjectIsAppliedOnlyWhenItIsAnObject) {
    ASSERT_TRUE(read(R"({"version": 4, "global": {"bpm": 10, "tune": 500, "scale": "NO_SUCH_SCALE"}})"));
    EXPECT_FLOAT_EQ(state.global.bpm, 20);
    EXPECT_FLOAT_EQ(state.global.tune, 480);
    EXPECT_TRUE(warned("unknown scale 'NO_SUCH_SCALE'. using default."));
    EXPECT_EQ(state.global.scale, KelvaneGlobalSettings{}.scale);

    KelvaneState other;
    ASSERT_TRUE(kelvane_state_from_json(parse_json(R"({"version": 4, "global": 3})"), context, other));
    EXPECT_FLOAT_EQ(other.global.bpm, 120);
}

TEST_F(ProjectState, UnknownEntityFailsBeforeSettingsAreRead) {
    EXPECT_FALSE(read(R"({"version": 4, "global": {"bpm": 200}, "id_counter": 99,
        "generators": [{"type": "generator_granular"}]})"));
    EXPECT_FLOAT_EQ(state.global.bpm, 120);
    EXPECT_EQ(state.id_counter, 1);
}

TEST_F(ProjectState, WriterProducesTheProjectKeysAndTheLiveCounter) {
    KelvaneRoom room;
    room.generators.push_back(new KelvaneGeneratorOscillator(44100));
    KelvaneEntity::id_counter = 23;
    RoomView view;
    view.pan = {4, 5, 6};
    view.scale = 2;
    view.play = false;
    ostrel::JSONObject document;
    kelvane_state_to_json(document, KelvaneGlobalSettings{}, view, room);

    EXPECT_EQ(document.getInt("version"), 4);
    EXPECT_EQ(document.getInt("id_counter"), 23);
    for (const char* key : {"generators", "listeners", "transporters", "comments", "manipulators"}) {
        ASSERT_NE(document.getJSONArray(key), nullptr) << key;
    }
    EXPECT_EQ(document.getJSONArray("generators")->size(), 1);
    const ostrel::JSONObject* v = document.getJSONObject("view");
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->getBoolean("play"));
    EXPECT_FLOAT_EQ(v->getFloat("scale"), 2);
    EXPECT_FLOAT_EQ(v->getJSONObject("pan")->getFloat("x"), 4);
    // No selected sample and an empty library: no "sample" key.
    EXPECT_FALSE(document.getJSONObject("global")->hasKey("sample"));
}

TEST_F(ProjectState, WritingAndReadingBackReproducesIdsSettingsAndView) {
    ASSERT_TRUE(read(R"({"version": 4, "id_counter": 60,
        "global": {"bpm": 97, "root": "F#", "quantize": 0.3, "master": 0.5},
        "view": {"pan": {"x": 1, "y": 2}, "scale": 3, "play": false},
        "generators": [{"type": "generator_oscillator", "id": 12}, {"type": "generator_sam", "id": 14}],
        "listeners": [{"type": "listener_stereo", "id": 20}],
        "transporters": [{"type": "transporter_circle", "id": 30, "passengers": [12, 20]}]})"));
    ostrel::JSONObject written;
    kelvane_state_to_json(written, state.global, state.view, state.room);

    KelvaneState back;
    ASSERT_TRUE(kelvane_state_from_json(written, context, back));
    std::vector<KelvaneEntity*> before, after;
    state.room.collect_contained_entities(before);
    back.room.collect_contained_entities(after);
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i]->id, after[i]->id);
        EXPECT_EQ(before[i]->type_name(), after[i]->type_name());
    }
    EXPECT_FLOAT_EQ(back.global.bpm, 97);
    EXPECT_EQ(back.global.root, state.global.root);
    EXPECT_EQ(back.global.quantize, state.global.quantize);
    EXPECT_FLOAT_EQ(back.global.master, 0.5f);
    EXPECT_FALSE(back.view.play);
    EXPECT_FLOAT_EQ(back.view.scale, 3);
    EXPECT_FLOAT_EQ(back.view.pan.y, 2);

    // Serialising both gives the same document text.
    std::string a, b;
    ostrel::JSONObject rewritten;
    kelvane_state_to_json(rewritten, back.global, back.view, back.room);
    EXPECT_EQ(written.serialize(2), rewritten.serialize(2));
}

}  // namespace
