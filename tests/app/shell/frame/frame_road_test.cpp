// The frame's own decisions without a window: when a counted run ends, and the order and colours
// of the entity rings that entity drawing puts around hovered, outlined and tweaked entities.
#include "app/shell/frame_road.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/editing/editing_state.h"
#include "app/entities/entity.h"
#include "app/shell/frame_state.h"
#include "app/shell/scene_drawing.h"
#include "tests/support/recording_graphics.h"

namespace {

TEST(QuitAfterFrames, EndsInTheFrameThatFollowsTheCountedFrames) {
    struct Case {
        int quit_after;
        int frame_count;
        bool due;
    };
    // A limit of zero or less is never due, even at frame 1000. With a limit of 3 the counts 2, 3
    // and 4 give false, true and true, so the decision is "reached or passed" and not equality.
    const Case cases[] = {
        {0, 0, false}, {0, 1000, false}, {-5, 1000, false}, {3, 2, false},
        {3, 3, true},  {3, 4, true},     {1, 0, false},     {1, 1, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quit_after_frames_due(c.quit_after, c.frame_count), c.due)
            << "quit after " << c.quit_after << ", frame count " << c.frame_count;
    }
    EXPECT_EQ(quit_after_frames_message(120), "rendered 120 frames, quitting ( `--quit-after-frames` )");
}

// What drawing asked of one entity, in order: "draw", or a ring with its colour and margin.
struct Call {
    int entity;
    std::string what;
    glm::vec4 stroke{0.0f};
    float margin = 0;
};

// Stands in for a real entity and writes each drawing call to a log shared with the other
// entities, so the log's order is the drawing order. It keeps a reference, so the log has to
// outlive it.
class RingEntity : public KelvaneEntity {
public:
    RingEntity(int tag, std::vector<Call>& log) : tag_(tag), log_(log) {}
    void draw(ostrel::PGraphics*) override { log_.push_back({tag_, "draw"}); }
    // The ring's colour is no argument. It is read from the stroke set on `g` at this moment, so
    // drawing code must set the stroke before it asks for the ring.
    void draw_radius(ostrel::PGraphics* g, float margin) override {
        log_.push_back({tag_, "ring", g->color_stroke, margin});
    }
    const ostrel::PVector& position() const override { return position_; }
    void set_position(const ostrel::PVector& p) override { position_ = p; }
    float radius() const override { return 10; }
    void set_radius(float) override {}
    std::string type_name() const override { return "ring"; }
    int kind() const override { return KIND_GENERATOR; }

private:
    int tag_;
    std::vector<Call>& log_;
    ostrel::PVector position_;
};

class EntityRings : public ::testing::Test {
protected:
    // These globals hold plain pointers to the fixture's own entities, which are destroyed after
    // each test. Left in place they would dangle into the next one.
    void TearDown() override {
        current_picked_entity = nullptr;
        parameter_tweak_entity = nullptr;
        render_outlined_entities.clear();
    }
    // Declared before the entities because members are built in this order and both bind a
    // reference to it.
    std::vector<Call> log;
    RingEntity a{1, log};
    RingEntity b{2, log};
    kelvane_test::RecordingGraphics g{200, 200};
};

const glm::vec4 green{0, 1, 0, 1};
const glm::vec4 yellow{1, 1, 0, 1};

TEST_F(EntityRings, EntitiesDrawInListOrderSkippingNulls) {
    // The second entity stands first so that list order cannot be mistaken for tag order. With
    // nothing hovered, outlined or tweaked there are no rings, hence two entries.
    draw_entites({&b, nullptr, &a}, &g);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].entity, 2);
    EXPECT_EQ(log[1].entity, 1);
}

TEST_F(EntityRings, TheTweakTargetRingLiesOutsideAGreenRingOfTheSameEntity) {
    struct Case {
        const char* name;
        bool hovered;
        bool outlined;
        std::vector<float> green_margins;
        float yellow_margin;
    };
    // Margins step by 4. Alone, the yellow ring sits at 4; any green ring takes that place and
    // moves yellow to 8. Two green rings both stay at 4 and do not stack, so yellow is still at 8.
    const Case cases[] = {
        {"tweaked only", false, false, {}, 4},
        {"tweaked and hovered", true, false, {4}, 8},
        {"tweaked and outlined", false, true, {4}, 8},
        {"tweaked, outlined and hovered", true, true, {4, 4}, 8},
    };
    for (const Case& c : cases) {
        log.clear();
        current_picked_entity = c.hovered ? &a : nullptr;
        render_outlined_entities.clear();
        if (c.outlined) render_outlined_entities.push_back(&a);
        parameter_tweak_entity = &a;
        draw_entites({&a}, &g);
        std::vector<float> greens;
        std::vector<float> yellows;
        for (const Call& call : log) {
            if (call.what != "ring") continue;
            if (call.stroke == green) greens.push_back(call.margin);
            if (call.stroke == yellow) yellows.push_back(call.margin);
        }
        EXPECT_EQ(greens, c.green_margins) << c.name;
        ASSERT_EQ(yellows.size(), 1u) << c.name;
        EXPECT_EQ(yellows[0], c.yellow_margin) << c.name;
        // The yellow ring comes last, over the green ones.
        EXPECT_EQ(log.back().stroke, yellow) << c.name;
    }
}

}  // namespace
