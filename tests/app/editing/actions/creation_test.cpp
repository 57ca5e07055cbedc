// Creating entities from the keyboard and the mouse: the variants a CREATE key and its digit make,
// where they go, what they start with, and the undo step each records.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/editing/entity_label.h"
#include "app/editing/scene_actions.h"
#include "app/editing/undo_action.h"
#include "app/entities/generator_sam.h"
#include "app/entities/generator_sampler.h"
#include "app/entities/manipulator.h"
#include "app/media/sample_library.h"
#include "app/scene/musical_tables.h"
#include "framework/api/random.h"
#include "tests/app/editing/editing_harness.h"

namespace {

using namespace editing_test;

// Speech rendered while a test runs, and how much of it under the scene lock.
int spoken = 0;
int spoken_locked = 0;
bool count_speech(const KelvaneSamVoice&, float rate, KelvaneSamSample& out) {
    ++spoken;
    if (kelvane_mutex.try_lock()) {
        kelvane_mutex.unlock();
    } else {
        ++spoken_locked;
    }
    out.sample_rate = static_cast<int>(rate);
    out.frames.assign(8, 0.5f);
    return true;
}

class Creation : public EditingTest {
protected:
    void TearDown() override {
        KelvaneGeneratorSAM::renderer = &sam_render;
        free_samplers(kelvane_samplers);
        EditingTest::TearDown();
    }

    // A library sample of a few frames.
    static void add_sample(const std::string& name) {
        std::shared_ptr<float[]> frames(new float[4]{0.1f, 0.2f, 0.3f, 0.4f});
        auto* s = new ostrel::SamplerT<float>(std::move(frames), 4, 48000);
        s->name = name;
        kelvane_samplers.push_back(s);
    }
};

// The index of the scale whose steps are these semitones.
int scale_with(std::initializer_list<uint8_t> steps) {
    const auto& scales = kelvane_scales();
    for (size_t i = 0; i < scales.size(); ++i) {
        if (std::equal(scales[i].intervals.begin(), scales[i].intervals.end(), steps.begin(), steps.end())) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TEST_F(Creation, AnOscillatorSitsOnTheGridAtAScaleDegree) {
    global_settings.snap = true;
    global_settings.grid = 32;
    global_settings.root = 0;
    global_settings.tune = 440;
    global_settings.scale = scale_with({0, 4, 7, 11});
    ASSERT_GE(global_settings.scale, 0);
    std::vector<float> degrees;
    for (int n : {28, 31, 35, 36, 40, 43, 47, 48, 52}) degrees.push_back(440.0f * std::exp2((n - 69) / 12.0f));
    ostrel::randomSeed(7);
    move_to(5, -3);  // near the window centre: snaps to (0, 0)
    frame();
    for (int i = 0; i < 24; ++i) {
        type("g1");
        ASSERT_EQ(root_room.generators.size(), static_cast<size_t>(i + 1));
        auto* g = dynamic_cast<KelvaneGeneratorOscillator*>(root_room.generators.back());
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->position(), ostrel::PVector(0, 0, 0));
        EXPECT_EQ(g->radius(), 100);
        EXPECT_EQ(g->sample_rate, project_sample_rate());  // a real rate without an audio device
        const float f = g->frequency.value;
        EXPECT_TRUE(std::any_of(degrees.begin(), degrees.end(), [f](float d) { return std::abs(f - d) < 1e-3f; })) << f;
        EXPECT_EQ(create_armed, nullptr);
        EXPECT_EQ(notices().back(), "CREATE " + entity_label(*g));
    }
    EXPECT_TRUE(printed("creating oscillator generator"));
}

// Events are handled after the frame: a key typed right after a move, with no frame between them
// (a slow first frame, a large scene), still creates where the pointer is.
TEST_F(Creation, AKeyTypedBeforeTheNextFrameCreatesWhereThePointerIsNow) {
    global_settings.snap = true;
    global_settings.grid = 32;
    move_to(0, 0);
    frame();
    move_to(97, -62);
    type("l1");
    ASSERT_EQ(root_room.listeners.size(), 1u);
    EXPECT_EQ(root_room.listeners.back()->position(), ostrel::PVector(96, -64, 0));
}

TEST_F(Creation, ScaleDegreesWalkBothWaysFromTheRoot) {
    KelvaneGlobalSettings s;
    s.root = 2;
    s.tune = 440;
    s.scale = scale_with({0, 4, 7, 11});
    ASSERT_GE(s.scale, 0);
    struct Case {
        int degree;
        int note;  // counted from the base note 60 plus the root
    };
    for (const Case& c : {Case{0, 62}, Case{1, 66}, Case{4, 74}, Case{-1, 61}, Case{-4, 50}, Case{-5, 49}}) {
        EXPECT_FLOAT_EQ(scale_note_frequency(s, 60, c.degree), 440.0f * std::exp2((c.note - 69) / 12.0f)) << c.degree;
    }
    s.scale = -1;  // no scale: the note itself
    EXPECT_FLOAT_EQ(scale_note_frequency(s, 69, 5), 440.0f * std::exp2(2 / 12.0f));
}

TEST_F(Creation, EachDigitMakesItsVariantWithItsDefaults) {
    struct Case {
        const char* keys;
        const char* type;
        std::vector<KelvaneEntity*>* list;
        float max_offset;  // manipulators only
    };
    const Case cases[] = {
        {"l1", "listener", &root_room.listeners, 0},
        {"l2", "listener_stereo", &root_room.listeners, 0},
        {"g3", "generator_room", &root_room.generators, 0},
        {"g4", "generator_sam", &root_room.generators, 0},
        {"m1", "manipulator_pitch", &root_room.manipulators, 0.2f},
        {"m3", "manipulator_cutoff", &root_room.manipulators, -4.0f},
        {"m4", "manipulator_volume", &root_room.manipulators, -0.5f},
        {"m5", "manipulator_trigger", &root_room.manipulators, 0.2f},
        {"m6", "manipulator_q", &root_room.manipulators, 2.0f},
        {"t1", "transporter_circle", &root_room.transporters, 0},
    };
    spoken = spoken_locked = 0;
    KelvaneGeneratorSAM::renderer = count_speech;
    move_to(40, 60);
    frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const size_t before = c.list->size();
        type(c.keys);
        ASSERT_EQ(c.list->size(), before + 1);
        KelvaneEntity* e = c.list->back();
        EXPECT_EQ(e->type_name(), c.type);
        EXPECT_EQ(e->position(), ostrel::PVector(40, 60, 0));
        if (auto* m = dynamic_cast<KelvaneManipulator*>(e)) {
            EXPECT_FLOAT_EQ(m->max_offset, c.max_offset);
            EXPECT_FALSE(m->mute);
        }
        EXPECT_EQ(notices().back(), "CREATE " + entity_label(*e));
    }
    // The speech voice was made silent under the lock and spoke once it was let go.
    EXPECT_EQ(spoken, 1);
    EXPECT_EQ(spoken_locked, 0);
    // A digit beyond the kind's variants leaves it armed.
    type("g7");
    EXPECT_EQ(create_armed, &create_kinds[1]);
}

TEST_F(Creation, ABEndsAreAWholeNumberOfGridStepsApart) {
    struct Case {
        bool snap;
        float grid;
        float spacing;
    };
    for (const Case& c : {Case{true, 32, 192}, Case{true, 500, 500}, Case{false, 32, 200}}) {
        SCOPED_TRACE(c.grid);
        root_room.clear();
        global_settings.snap = c.snap;
        global_settings.grid = c.grid;
        move_to(0, 0);
        frame();
        type("t2");
        ASSERT_EQ(root_room.transporters.size(), 1u);
        auto* t = static_cast<KelvaneTransporterAB*>(root_room.transporters[0]);
        EXPECT_EQ(t->handle_a.position(), ostrel::PVector(0, 0, 0));
        EXPECT_EQ(t->handle_b.position(), ostrel::PVector(c.spacing, 0, 0));
    }
}

TEST_F(Creation, ASamplerNeedsALibraryAndFallsBackToItsFirstSample) {
    oscillator(300, 300);
    type("g1");
    ASSERT_NE(undo_stored_step(), nullptr);
    const std::vector<std::string> before = notices();
    type("g2");
    EXPECT_TRUE(warned("no sample loaded: cannot create a sampler generator"));
    EXPECT_EQ(root_room.generators.size(), 2u);
    EXPECT_EQ(notices(), before);  // the oscillator's step is still the one in the slot
    EXPECT_EQ(create_armed, nullptr);

    add_sample("kick");
    add_sample("snare");
    for (const auto& [setting, played] : {std::pair{"snare", "snare"}, std::pair{"missing", "kick"}}) {
        global_settings.sample = setting;
        type("g2");
        auto* s = dynamic_cast<KelvaneGeneratorSampler*>(root_room.generators.back());
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->sampler, nullptr);
        EXPECT_EQ(s->sample_name, played);
        const auto* library = kelvane_samplers[std::string(played) == "kick" ? 0 : 1];
        EXPECT_EQ(s->sampler->buffer.get(), library->buffer.get());  // shared, not copied
        EXPECT_NE(s->sampler.get(), library);
    }
}

TEST_F(Creation, ACommentOpensForTypingAndRecordsItsStepUnchanged) {
    move_to(10, 20);
    frame();
    tap(ch('?'));
    ASSERT_EQ(root_room.comments.size(), 1u);
    auto* comment = static_cast<KelvaneCommentBox*>(root_room.comments[0]);
    EXPECT_TRUE(comment->editing);
    EXPECT_EQ(parameter_tweak_entity, comment);
    EXPECT_TRUE(printed("EDIT COMMENT started"));
    tap(scan(scancode_return));
    EXPECT_FALSE(comment->editing);
    EXPECT_EQ(notices(), (std::vector<std::string>{"CREATE Comment[001]"}));
    undo_action();
    EXPECT_TRUE(root_room.comments.empty());
}

TEST_F(Creation, APathNeedsTwoClicksAndGrowsAtTheEndItWasStartedFrom) {
    // One click: gone on release, no step.
    press(ch('n'));
    click();
    release(ch('n'));
    frame();
    EXPECT_TRUE(root_room.transporters.empty());
    EXPECT_EQ(undo_stored_step(), nullptr);

    press(ch('n'));
    pick(0, 0);
    click();
    pick(100, 0);
    click();
    release(ch('n'));
    frame();
    ASSERT_EQ(root_room.transporters.size(), 1u);
    auto* route = static_cast<KelvaneTransporterPath*>(root_room.transporters[0]);
    ASSERT_EQ(route->points.size(), 2u);
    EXPECT_EQ(route->points[0]->position(), ostrel::PVector(0, 0, 0));
    EXPECT_EQ(notices().back(), "CREATE " + entity_label(*route));

    // The key pressed over the first point of an open path: new points go in front.
    route->closed = false;
    move_to(0, 0);
    frame();
    ASSERT_EQ(current_picked_entity, route->points[0]);
    press(ch('n'));
    pick(-100, 0);
    click();
    pick(-200, 0);
    click();
    release(ch('n'));
    frame();
    ASSERT_EQ(route->points.size(), 4u);
    EXPECT_EQ(route->points[0]->position(), ostrel::PVector(-200, 0, 0));
    EXPECT_EQ(route->points[1]->position(), ostrel::PVector(-100, 0, 0));
    EXPECT_EQ(notices().back(), "EXTEND " + entity_label(*route));
}

}  // namespace
