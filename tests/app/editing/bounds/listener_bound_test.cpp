// The window holds the live scene to the bound an open holds a project's listener tables to: every road that
// adds pairs of listener and generator (a listener or generator of any kind created, one copied, a room copied,
// a selection grouped into a room, a room ungrouped into its parent) is refused one byte past the bound with a
// notice and changes nothing, and kept at the bound itself; a scene built in the window up to the bound saves
// and opens again.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/editing/undo_action.h"
#include "app/entities/generator_sam.h"
#include "app/entities/listener_stereo.h"
#include "app/media/sample_library.h"
#include "app/project/project_save.h"
#include "app/scene/scene_bounds.h"
#include "app/shell/resource_paths.h"
#include "tests/app/editing/bounds/bound_harness.h"
#include "tests/support/sample_bound.h"

namespace listener_bound_test {

using namespace editing_test;
namespace fs = std::filesystem;

constexpr const char* refused = "TOO MANY LISTENERS AND GENERATORS. NOTHING CHANGES";

class ListenerBound : public BoundTest {
protected:
    const uint64_t bound_before = project_listener_bound;

    void SetUp() override {
        EditingTest::SetUp();
        KelvaneGeneratorSAM::renderer = &eight_frames;
        // One library sample, for the sampler's creation.
        std::shared_ptr<float[]> frames(new float[4]{0.1f, 0.2f, 0.3f, 0.4f});
        auto* kick = new ostrel::SamplerT<float>(std::move(frames), 4, 48000);
        kick->name = "kick";
        kelvane_samplers.push_back(kick);
    }
    void TearDown() override {
        project_listener_bound = bound_before;
        KelvaneGeneratorSAM::renderer = &sam_render;
        reset_interaction_state();
        EditingTest::TearDown();
        free_samplers(kelvane_samplers);
    }

    template <typename T = KelvaneListenerStereo>
    T* listener(float x, float y, KelvaneRoom& room = root_room) {
        return add<T>(room.listeners, x, y);
    }
    KelvaneGeneratorRoom* room_at(float x, float y) {
        return add<KelvaneGeneratorRoom>(root_room.generators, x, y, 48000.0f);
    }

    void create_at(float x, float y, const char* keys) {
        pick(x, y);
        type(keys);
    }

    static uint64_t tables() { return listener_table_bytes(root_room); }
};

TEST_F(ListenerBound, EveryRoadThatAddsPairsStopsAtTheBound) {
    // Two generators and a listener in the world, for creations and copies.
    const auto pairs = [&] {
        oscillator(0, 0);
        oscillator(100, 0);
        listener(0, 200);
    };
    const auto create = [&](const char* keys) { return [this, keys] { create_at(300, 300, keys); }; };
    const std::vector<BoundRoad> roads = {
        {"create a listener", pairs, create("l1")},
        {"create a stereo listener", pairs, create("l2")},
        {"create an oscillator", pairs, create("g1")},
        {"create a sampler", pairs, create("g2")},
        {"create a room", pairs, create("g3")},
        {"create a voice", pairs, create("g4")},
        {"copy a listener", pairs, [&] { copy_at(0, 200); }},
        {"copy an oscillator", pairs, [&] { copy_at(0, 0); }},
        {"copy a room of listeners and generators",
         [&] {
             listener(0, 200);
             KelvaneGeneratorRoom* room = room_at(0, 0);
             oscillator(0, 0, room->room);
             oscillator(50, 0, room->room);
             listener<KelvaneListener>(0, 50, room->room);
         },
         [&] { copy_at(0, 0); }},
        {"group a transporter into a room: the world hears one generator more",
         [&] {
             pairs();
             listener<KelvaneListener>(100, 200);
             selected_entities = {circle(400, 0)};
         },
         [&] { command(ch('g')); }},
        {"ungroup a room: its generators meet the world's listeners and its listeners the world's generators",
         [&] {
             pairs();
             KelvaneGeneratorRoom* room = room_at(400, 0);
             oscillator(0, 0, room->room);
             oscillator(50, 0, room->room);
             listener(0, 50, room->room);
             KelvaneTransporterCircle* carrier = circle(0, 400);
             carrier->add_passenger(room);
             auto* inner = new KelvaneTransporterCircle(48000);
             room->room.transporters.push_back(inner);
             inner->add_passenger(room->room.generators[0]);
             inner->add_passenger(room->room.listeners[0]);
             root_room.update_capacity();
             pick(400, 0);
         },
         [&] { command(ch('G')); }},
    };
    walk(roads, project_listener_bound, tables, {refused, "the tables of "}, [this] {
        // Nothing was recorded: cmd+z has no step to undo.
        command(ch('z'));
        EXPECT_EQ(notices().back(), "NOTHING TO UNDO");
    });
}

// A scene grown in the window until it refuses: rooms copied one after another, then a listener that fills the
// bound exactly. Saved, it opens again as it was; undo and redo of a step at the bound are taken too.
// The tables a listener would add are weighed against what the process has left beside what it holds.
TEST_F(ListenerBound, AListenerThatWouldNotFitBesideWhatTheProcessHoldsIsRefused) {
    oscillator(0, 0);
    for (const bool room : {false, true}) {
        SCOPED_TRACE(room ? "with room" : "without room");
        warnings.clear();
        std::optional<ProcessMemoryLimit> limit;
        if (!room) limit.emplace(resident_bytes() + memory_headroom_bytes);
        create_at(300, 300, "l1");
        EXPECT_EQ(root_room.listeners.size(), room ? 1u : 0u);
        EXPECT_EQ(!notices().empty() && notices().back() == "TOO MANY LISTENERS AND GENERATORS. NOTHING CHANGES",
                  !room);
        EXPECT_EQ(!warnings.empty() && warnings.back().starts_with("the listeners' tables would not fit beside what "
                                                                   "this process holds: it would take "),
                  !room);
    }
}

TEST_F(ListenerBound, AFullSceneSavesAndOpensAgain) {
    const ScratchFolder temp("kelvane-listeners");

    create_at(0, 0, "g1");
    create_at(100, 0, "g1");
    create_at(0, 100, "l2");
    const uint64_t room_tables = tables();  // one stereo listener hearing two generators
    ASSERT_EQ(room_tables, 2 * KelvaneListenerStereo().table_bytes_per_generator());
    const uint64_t mono = KelvaneListener().table_bytes_per_generator();
    // Three such rooms and a mono listener hearing them.
    project_listener_bound = 3 * room_tables + 3 * mono;
    selected_entities = {root_room.generators[0], root_room.generators[1], root_room.listeners[0]};
    command(ch('g'));
    ASSERT_EQ(root_room.generators.size(), 1u);
    for (int copies = 0; copies < 5 && notices().back() != refused; ++copies) copy_at(0, 0);
    EXPECT_EQ(notices().back(), refused);
    ASSERT_EQ(root_room.generators.size(), 3u);
    create_at(0, 300, "l1");
    ASSERT_EQ(tables(), project_listener_bound);
    create_at(300, 300, "g1");
    EXPECT_EQ(notices().back(), refused);
    EXPECT_EQ(tables(), project_listener_bound);

    // Undo and redo bring back no more than was live, and the restore reads what the window made.
    pick(0, 300);
    tap(ch('x'));
    ASSERT_EQ(root_room.listeners.size(), 0u);
    command(ch('z'));
    EXPECT_EQ(tables(), project_listener_bound);
    command(ch('z'));
    EXPECT_EQ(root_room.listeners.size(), 0u);
    command(ch('z'));
    ASSERT_EQ(tables(), project_listener_bound);

    const std::string made = text_of(world());
    const fs::path folder = temp.path / "full.kelvane";
    ASSERT_TRUE(save_project(folder.string()));
    EXPECT_EQ(notices().back(), "SAVED");
    ASSERT_TRUE(open_project(folder.string()));
    EXPECT_EQ(notices().back(), "OPENED");
    EXPECT_EQ(tables(), project_listener_bound);
    EXPECT_EQ(text_of(world()), made);
}

}  // namespace listener_bound_test
