// The window nests rooms no deeper than an open reads them: GROUP and a room created in the deepest room stop
// at the level an open refuses, with a notice and nothing changed, and a scene nested as deep as the window
// lets it saves and opens again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/editing/entity_label.h"
#include "app/project/project_save.h"
#include "app/scene/scene_bounds.h"
#include "app/shell/resource_paths.h"
#include "tests/app/editing/bounds/bound_harness.h"

namespace nesting_bound_test {

using namespace editing_test;
namespace fs = std::filesystem;

constexpr const char* too_deep = "ROOMS NESTED TOO DEEP. NOTHING CHANGES";

class RoomNesting : public EditingTest {
protected:
    void TearDown() override {
        reset_interaction_state();
        EditingTest::TearDown();
    }

    // GROUP of the world's one generator: the scene is a level deeper.
    void group_the_world() {
        ASSERT_EQ(root_room.generators.size(), 1u);
        selected_entities = {root_room.generators[0]};
        command(ch('g'));
    }

    // A refused change: the notice, the console's reason, and the world as it was.
    void expect_refused(const std::string& scene) {
        EXPECT_EQ(notices().back(), too_deep);
        EXPECT_EQ(warnings.empty() ? std::string() : warnings.back(),
                  "rooms would be nested deeper than 32 levels. nothing changes.");
        EXPECT_EQ(text_of(world()), scene);
        EXPECT_EQ(room_levels(root_room), KelvaneRoom::max_nesting);
    }
};

TEST_F(RoomNesting, TheWindowNestsNoDeeperThanAnOpenReads) {
    oscillator(0, 0);
    // Every room GROUP makes lies at the centre of what it holds: the origin, all the way down.
    while (room_levels(root_room) < KelvaneRoom::max_nesting) group_the_world();
    const std::vector<std::string> grouped = notices();
    EXPECT_EQ(std::count(grouped.begin(), grouped.end(), too_deep), 0);

    const std::string deepest = text_of(world());
    group_the_world();
    expect_refused(deepest);
    EXPECT_EQ(selected_entities, std::vector<KelvaneEntity*>{root_room.generators[0]});
    selected_entities.clear();

    // Down to the room above the deepest: a room made there is as deep as the deepest, and kept.
    for (int level = 1; level < KelvaneRoom::max_nesting - 1; ++level) {
        pick(0, 0);
        tap(ch('e'));
    }
    pick(300, 0);
    type("g3");
    EXPECT_EQ(notices().back(), "CREATE " + entity_label(*current_room->generators.back()));
    const std::string kept = text_of(world());
    // In the deepest room, a room is one level too many.
    pick(0, 0);
    tap(ch('e'));
    ASSERT_EQ(current_room->generators.size(), 1u);
    pick(300, 0);
    type("g3");
    expect_refused(kept);

    // As deep as the window lets it: saved, it opens again as it was.
    const ScratchFolder temp("kelvane-nesting");
    const fs::path folder = temp.path / "deep.kelvane";
    ASSERT_TRUE(save_project(folder.string()));
    EXPECT_EQ(notices().back(), "SAVED");
    ASSERT_TRUE(open_project(folder.string()));
    EXPECT_EQ(notices().back(), "OPENED");
    EXPECT_EQ(text_of(world()), kept);
}

}  // namespace nesting_bound_test
