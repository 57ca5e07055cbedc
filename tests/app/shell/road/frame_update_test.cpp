// The locked half of a frame, run without a window: the frame's entities, the cursor, the draw
// lists and the benchmark stamps, with the scene lock free again afterwards.
#include "app/shell/frame_update.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "app/editing/editing_state.h"
#include "app/project/project_open.h"
#include "app/scene/global_settings.h"
#include "app/shell/benchmark.h"
#include "app/shell/frame_state.h"
#include "framework/runtime/settings.h"
#include "tests/app/editing/pointer/pointer_test_support.h"

namespace {

class FrameUpdate : public PointerRoom {
protected:
    float saved_mouse[4] = {ostrel::mouseX, ostrel::mouseY, ostrel::width, ostrel::height};

    void TearDown() override {
        ostrel::mouseX = saved_mouse[0];
        ostrel::mouseY = saved_mouse[1];
        ostrel::width = saved_mouse[2];
        ostrel::height = saved_mouse[3];
        selected_entities.clear();
        PointerRoom::TearDown();
    }
};

TEST_F(FrameUpdate, PreparesTheFrameAndReleasesTheLock) {
    // Far enough apart that nothing stacks: the stack step would move the icons.
    KelvaneTransporterAB* ab = segment({110, 0, 0}, {210, 0, 0});
    KelvaneEntity* g = generator(3, 4);
    ostrel::width = 200;
    ostrel::height = 100;
    ostrel::mouseX = 100 + 3;
    ostrel::mouseY = 50 + 4;
    view_pan = {};
    view_scale = 1;
    selected_entities = {g, ab};

    std::vector<KelvaneEntity*> frame_entities{nullptr};
    KelvaneFrameTimes times;
    frame_locked_update(frame_entities, &times);

    EXPECT_EQ(frame_entities, (std::vector<KelvaneEntity*>{g, ab}));  // generators before transporters
    EXPECT_EQ(entity_count, 2);
    EXPECT_EQ(mouse_position_pan, ostrel::PVector(3, 4, 0));
    EXPECT_EQ(ab->handle_a.icon_position, ostrel::PVector(110, 0, 0));
    EXPECT_EQ(render_selected_info, "2 ENTITIES");
    EXPECT_EQ(render_scope_bars.size(), 48u);
    EXPECT_GT(times.lock_acquired, 0u);
    EXPECT_LE(times.lock_acquired, times.update_done);
    EXPECT_LE(times.update_done, times.lock_released);
    EXPECT_EQ(times.frame_start, 0u);  // the road's own stamps are left alone
    EXPECT_EQ(times.scene_done, 0u);

    EXPECT_FALSE(draw_waits_for_lock.load());
    std::unique_lock<std::mutex> free(kelvane_mutex, std::try_to_lock);
    EXPECT_TRUE(free.owns_lock());
}

TEST_F(FrameUpdate, AHoveredStackOpensAndGetsItsRing) {
    KelvaneEntity* a = generator(0, 0);
    KelvaneEntity* b = generator(8, 0);
    ostrel::width = 200;
    ostrel::height = 100;
    ostrel::mouseX = 100;
    ostrel::mouseY = 50;
    view_pan = {};
    view_scale = 1;
    global_settings.explode_on_hover = true;

    std::vector<KelvaneEntity*> frame_entities;
    frame_locked_update(frame_entities, nullptr);

    EXPECT_EQ(open_cluster.size(), 2u);
    EXPECT_NE(a->icon_position, a->position());  // laid out on the ring
    EXPECT_NE(b->icon_position, b->position());
    EXPECT_EQ(render_cluster_rings.size(), 1u);
    open_cluster.clear();
}

TEST_F(FrameUpdate, WithoutARoomTheFrameIsEmpty) {
    current_room = nullptr;
    std::vector<KelvaneEntity*> frame_entities{nullptr, nullptr};
    frame_locked_update(frame_entities, nullptr);
    EXPECT_TRUE(frame_entities.empty());
    EXPECT_EQ(entity_count, 0);
}

}  // namespace
