// The single undo step through cmd+z: undo, redo and undo again; cancelling what runs (a drag, a
// text edit, a rectangle, an armed kind, the value entry); what a restore keeps (mute flags,
// transporter motion, entered rooms, solo, fresh ids); an unreadable snapshot; and the audio pass
// rendering the restored scene alike on both its roads.
#include "app/editing/undo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "app/editing/interaction.h"
#include "app/editing/undo_action.h"
#include "app/entities/frame_lanes.h"
#include "app/entities/listener_stereo.h"
#include "app/entities/manipulator.h"
#include "app/scene/beat_clock.h"
#include "app/shell/benchmark.h"
#include "app/shell/benchmark_frames.h"
#include "framework/audio/audio_unit.h"
#include "framework/audio/audio_utilities.h"
#include "tests/app/editing/audio_roads.h"
#include "tests/app/editing/editing_harness.h"

namespace {

using namespace editing_test;

class Undo : public EditingTest {
protected:
    // Holds DRAG over the scene point `from` and lets go over `to`.
    void drag(ostrel::PVector from, ostrel::PVector to) {
        move_to(from.x, from.y);
        frame();
        press(ch('d'));
        frame();
        move_to(to.x, to.y);
        frame();
        release(ch('d'));
        frame();
    }
    void undo() { command(ch('z')); }
};

TEST_F(Undo, UndoRedoAndUndoAgain) {
    oscillator(0, 0);
    drag({0, 0, 0}, {100, 0, 0});
    undo();
    EXPECT_EQ(stored_position(world(), "generators", 0), ostrel::PVector(0, 0, 0));
    // Without an audio device the restored voices still get a real rate, the project's.
    EXPECT_EQ(static_cast<KelvaneGenerator*>(root_room.generators[0])->sample_rate, project_sample_rate());
    EXPECT_GT(project_sample_rate(), 0);
    undo();
    EXPECT_EQ(stored_position(world(), "generators", 0), ostrel::PVector(100, 0, 0));
    undo();
    EXPECT_EQ(stored_position(world(), "generators", 0), ostrel::PVector(0, 0, 0));
    EXPECT_EQ(notices(),
              (std::vector<std::string>{"DRAG Generator Oscillator[001]", "UNDO DRAG Generator Oscillator[001]",
                                        "REDO DRAG Generator Oscillator[001]", "UNDO DRAG Generator Oscillator[001]"}));
    // A new edit replaces the redo step; cmd+z then undoes the new edit.
    drag({0, 0, 0}, {0, 40, 0});
    undo();
    EXPECT_EQ(stored_position(world(), "generators", 0), ostrel::PVector(0, 0, 0));
    EXPECT_EQ(notices().back(), "UNDO DRAG Generator Oscillator[001]");
    EXPECT_TRUE(undo_stored_is_redo());
}

TEST_F(Undo, CmdZDuringADragCancelsItAndKeepsTheStep) {
    KelvaneGeneratorOscillator* a = oscillator(0, 0);
    oscillator(300, 0);
    drag({0, 0, 0}, {50, 50, 0});
    ASSERT_EQ(a->position(), ostrel::PVector(50, 50, 0));
    move_to(300, 0);
    frame();
    press(ch('d'));
    frame();
    move_to(350, 80);
    frame();
    const auto finished = std::count(lines.begin(), lines.end(), "DRAG operation finished");
    undo();
    EXPECT_EQ(stored_position(world(), "generators", 1), ostrel::PVector(300, 0, 0));
    EXPECT_EQ(stored_position(world(), "generators", 0), ostrel::PVector(50, 50, 0));
    EXPECT_EQ(notices().back(), "CANCEL DRAG Generator Oscillator[002]");
    ASSERT_NE(undo_stored_step(), nullptr);
    EXPECT_EQ(undo_stored_step()->label, "DRAG Generator Oscillator[001]");
    EXPECT_EQ(undo_pending_kind(), UNDO_PENDING_NONE);
    frame();  // the drag ended with its cancel
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "DRAG operation finished"), finished);
    // The stored step is still the first drag.
    undo();
    EXPECT_EQ(stored_position(world(), "generators", 0), ostrel::PVector(0, 0, 0));
}

TEST_F(Undo, MuteFlagsAndTransporterMotionAreNotUndone) {
    KelvaneGeneratorOscillator* g = oscillator(0, 0);
    KelvaneTransporterCircle* t = circle(400, 0);
    t->sync = true;
    drag({0, 0, 0}, {60, 0, 0});
    g->mute = true;
    t->phase = 0.3;
    t->travelled = 2.5;
    t->sync_origin = 8;
    t->sync_cycle = 3;
    undo();
    auto* g2 = static_cast<KelvaneGeneratorOscillator*>(root_room.generators[0]);
    auto* t2 = static_cast<KelvaneTransporterCircle*>(root_room.transporters[0]);
    ASSERT_NE(g2, g);
    EXPECT_EQ(g2->position(), ostrel::PVector(0, 0, 0));
    EXPECT_TRUE(g2->mute);
    EXPECT_DOUBLE_EQ(t2->phase, 0.3);
    EXPECT_DOUBLE_EQ(t2->travelled, 2.5);
    EXPECT_DOUBLE_EQ(t2->sync_origin, 8);
    EXPECT_DOUBLE_EQ(t2->sync_cycle, 3);
    EXPECT_TRUE(t2->moved);
}

class UndoInRooms : public Undo {
protected:
    KelvaneGeneratorRoom* outer = nullptr;
    KelvaneGeneratorRoom* inner = nullptr;

    void SetUp() override {
        Undo::SetUp();
        outer = add<KelvaneGeneratorRoom>(root_room.generators, 0, 0, 48000.0f);
        inner = add<KelvaneGeneratorRoom>(outer->room.generators, 10, 0, 48000.0f);
        oscillator(5, 5, inner->room);
        root_room.update_capacity();
    }
    void enter(std::initializer_list<KelvaneGeneratorRoom*> rooms) {
        room_path.clear();
        current_room = &root_room;
        for (KelvaneGeneratorRoom* r : rooms) {
            room_path.push_back(r);
            current_room = &r->room;
        }
    }
    std::vector<int32_t> path_ids() const {
        std::vector<int32_t> ids;
        for (const KelvaneGeneratorRoom* r : room_path) ids.push_back(r->id);
        return ids;
    }
};

TEST_F(UndoInRooms, ThePathStopsAtTheDeepestRoomStillThereAndSoloNeedsTheSamePath) {
    const int32_t outer_id = outer->id;
    const int32_t inner_id = inner->id;
    struct Case {
        const char* what;
        std::vector<int32_t> snapshot_path;
        std::vector<int32_t> expected_path;
        bool solo_after;
    };
    const Case cases[] = {
        {"same rooms", {outer_id, inner_id}, {outer_id, inner_id}, true},
        {"a room that is gone", {outer_id, 9999}, {outer_id}, false},
        {"the top level", {}, {}, false},
    };
    for (const Case& c : cases) {
        enter({static_cast<KelvaneGeneratorRoom*>(root_room.generators[0])});
        enter({static_cast<KelvaneGeneratorRoom*>(root_room.generators[0]),
               static_cast<KelvaneGeneratorRoom*>(current_room->generators[0])});
        solo = true;
        view_pan = {7, 8, 0};
        UndoSnapshot s;
        undo_capture(s);
        s.room_path_ids = c.snapshot_path;
        s.label = c.what;
        ASSERT_TRUE(undo_restore(s)) << c.what;
        EXPECT_EQ(path_ids(), c.expected_path) << c.what;
        EXPECT_EQ(solo, c.solo_after) << c.what;
        const KelvaneRoom* expected_room = room_path.empty() ? &root_room : &room_path.back()->room;
        EXPECT_EQ(current_room, expected_room) << c.what;
    }
    // The inner room kept the view it was left with.
    enter({static_cast<KelvaneGeneratorRoom*>(root_room.generators[0])});
    auto* restored_inner = static_cast<KelvaneGeneratorRoom*>(current_room->generators[0]);
    EXPECT_EQ(restored_inner->room.view.pan, ostrel::PVector(7, 8, 0));
}

TEST_F(Undo, IdsNeverRepeatAfterARestore) {
    UndoSnapshot before;
    undo_capture(before);
    const int32_t first = oscillator(0, 0)->id;
    undo_push(std::move(before), "CREATE");
    undo();
    EXPECT_TRUE(root_room.generators.empty());
    EXPECT_GT(oscillator(0, 0)->id, first);
}

TEST_F(Undo, CmdZCancelsWhatRunsBeforeItUndoes) {
    undo();
    EXPECT_EQ(notices(), (std::vector<std::string>{"NOTHING TO UNDO"}));
    tap(ch('r'));
    undo();
    EXPECT_FALSE(op_rect_in_progress);
    tap(ch('g'));
    undo();
    EXPECT_EQ(create_armed, nullptr);
    KelvaneGeneratorOscillator* g = oscillator(0, 0);
    parameter_tweak_entity = g;
    tweak_entry_entity = g;
    tweak_entry_label = "FREQ";
    tweak_entry_text.editing = true;
    undo();
    EXPECT_FALSE(tweak_entry_text.editing);
    EXPECT_EQ(notices(), (std::vector<std::string>{"NOTHING TO UNDO", "CANCEL SELECT", "CANCEL CREATE GENERATOR",
                                                   "CANCEL TWEAK FREQ"}));
    // An entry left open for an earlier target is only closed; cmd+z goes on.
    tweak_entry_text.editing = true;
    parameter_tweak_entity = nullptr;
    undo();
    EXPECT_FALSE(tweak_entry_text.editing);
    EXPECT_EQ(notices().back(), "NOTHING TO UNDO");
}

TEST_F(Undo, CmdZDuringATextEdit) {
    // A comment created with the edit goes again.
    auto* created = add<KelvaneCommentBox>(root_room.comments, 0, 0);
    undo_begin_text_edit("CREATE Comment[001]", "", true);
    parameter_tweak_entity = created;
    created->editing = true;
    type("hi");
    undo();
    EXPECT_TRUE(root_room.comments.empty());
    EXPECT_EQ(parameter_tweak_entity, nullptr);

    // An existing one gets its text back.
    auto* kept = add<KelvaneCommentBox>(root_room.comments, 0, 0);
    kept->text = "ab";
    undo_begin_text_edit("EDIT Comment[002]", "ab", false);
    parameter_tweak_entity = kept;
    kept->editing = true;
    kept->cursor = 0;
    type("xy");
    undo();
    EXPECT_EQ(kept->text, "ab");
    EXPECT_EQ(kept->cursor, 2u);
    EXPECT_FALSE(kept->editing);
    EXPECT_EQ(parameter_tweak_entity, nullptr);
    EXPECT_EQ(notices(), (std::vector<std::string>{"CANCEL CREATE Comment[001]", "CANCEL EDIT Comment[002]"}));
    EXPECT_EQ(undo_stored_step(), nullptr);
}

// A document the reader refuses: an entity of a type it does not know.
void spoil(UndoSnapshot& s) {
    ostrel::JSONObject bogus;
    bogus.setString("type", "generator_granular");
    s.project->getJSONArray("generators")->appendJSONObject(&bogus);
}

// A generator the reader does not know: captured with it, a snapshot cannot be read back.
class UnknownGenerator : public KelvaneGeneratorOscillator {
public:
    UnknownGenerator() : KelvaneGeneratorOscillator(48000) {}
    std::string type_name() const override { return "generator_granular"; }
};

TEST_F(Undo, AnUnreadableSnapshotChangesNothing) {
    oscillator(0, 0);
    drag({0, 0, 0}, {100, 0, 0});
    // The stored step replaced by an unreadable one of the same name.
    UndoSnapshot step;
    undo_capture(step);
    spoil(step);
    undo_push(std::move(step), "DRAG Generator Oscillator[001]");
    const std::vector<KelvaneEntity*> before = root_room.generators;
    const int32_t counter = KelvaneEntity::id_counter;
    const std::vector<std::string> shown = notices();
    undo();
    EXPECT_TRUE(warned("could not restore 'DRAG Generator Oscillator[001]'. nothing changes."));
    EXPECT_EQ(root_room.generators, before);
    EXPECT_EQ(stored_position(world(), "generators", 0), ostrel::PVector(100, 0, 0));
    EXPECT_EQ(KelvaneEntity::id_counter, counter);
    EXPECT_NE(undo_stored_step(), nullptr);
    EXPECT_FALSE(undo_stored_is_redo());
    EXPECT_EQ(notices(), shown);
}

// A cancelled path whose snapshot cannot be read is taken out, not left half drawn.
TEST_F(Undo, AFailedCancelLeavesNoPathBehind) {
    KelvaneTransporterPath* drawn = path({{0, 0, 0}});
    // The pending step is captured with a generator the reader refuses, which then goes.
    auto* unknown = new UnknownGenerator();
    root_room.generators.push_back(unknown);
    undo_begin_pending(UNDO_PENDING_OPERATION, "CREATE TransporterPath[001]");
    std::erase(root_room.generators, unknown);
    delete unknown;
    path_in_creation = drawn;
    undo();
    EXPECT_TRUE(root_room.transporters.empty());
    EXPECT_EQ(path_in_creation, nullptr);
    EXPECT_EQ(undo_pending_kind(), UNDO_PENDING_NONE);
    EXPECT_TRUE(notices().empty());
    frame();
    EXPECT_FALSE(printed("CREATE PATH aborted: a path needs at least 2 points"));
}

// A generator that takes long to write: capturing a scene that holds it keeps the scene lock that long.
class SlowToWrite : public KelvaneGeneratorOscillator {
public:
    static constexpr int write_ms = 200;
    SlowToWrite() : KelvaneGeneratorOscillator(48000) {}
    void serialize(ostrel::JSONObject& json) const override {
        std::this_thread::sleep_for(std::chrono::milliseconds(write_ms));
        KelvaneGeneratorOscillator::serialize(json);
    }
};

// The audio waits for every hold of the scene lock, so the benchmark report's lock_held counts the key
// handlers' holds, not only the frame's own.
TEST_F(Undo, KeyHandlerHoldsCountInTheBenchmarkReport) {
    auto* slow = add<SlowToWrite>(root_room.generators, 0, 0);
    pick(0, 0);
    ASSERT_EQ(current_picked_entity, slow);
    benchmark.offline = true;  // every frame is measured
    benchmark.prepare();
    const size_t frames_before = benchmark.frame_lock_held.count.load();
    tap(ch('x'));  // the deletion captures its step under the lock
    ASSERT_EQ(notices().back(), "DELETE Generator Oscillator[001]");
    KelvaneFrameTimes times;
    times.frame_start = kelvane_now_ns();
    frame_locked_update(frame_entities, &times);
    benchmark_frame_ended(benchmark, times, kelvane_now_ns());
    benchmark.offline = false;
    ASSERT_EQ(benchmark.frame_lock_held.count.load(), frames_before + 1);
    EXPECT_GE(benchmark.frame_lock_held.samples[frames_before], static_cast<float>(SlowToWrite::write_ms));
}

class UndoAudio : public Undo {
protected:
    void TearDown() override {
        kelvane_block_road = true;
        kelvane_wide_lanes = kelvane_wide_lanes_available();
        Undo::TearDown();
    }

    // A scene of oscillators heard by a stereo listener, one of them carried by a circle through a
    // pitch zone.
    void build_scene() {
        beat_clock.realign();
        reverb = nullptr;
        ostrel::AudioUtilities::x32Seed = 23;
        for (int i = 0; i < 6; ++i) {
            KelvaneGeneratorOscillator* g = oscillator(static_cast<float>(i * 60 - 150), 20);
            g->set_frequency(110.0f + 57.0f * static_cast<float>(i));
            g->set_radius(250);
        }
        auto* listener = add<KelvaneListenerStereo>(root_room.listeners, 0, 0);
        listener->id = 50;
        // A zone on the carrier's round.
        auto* zone = add<KelvaneManipulatorPitch>(root_room.manipulators, -30, 120);
        zone->set_radius(60);
        KelvaneTransporterCircle* carrier = circle(-30, 20);
        carrier->set_speed(3);
        carrier->add_passenger(root_room.generators[2]);
        root_room.update_capacity();
    }

    // The road comparison over this fixture's scene.
    void expect_roads_agree(const std::function<void()>& edit) {
        editing_test::expect_roads_agree(
            [this] {
                TearDown();
                SetUp();
            },
            [this] { build_scene(); }, edit);
    }

    void drag_and_undo() {
        drag({-150, 20, 0}, {90, -40, 0});
        render_audio(1000);
        undo();
    }

    // A voice deleted and another made in one locked step, now carried through the zone: the
    // allocator tends to put the new one where the old one was.
    void replace_a_voice() {
        const auto lock = kelvane_lock_for_draw();
        KelvaneEntity* old = root_room.generators.back();
        ASSERT_TRUE(remove_entity(root_room.generators, old));
        auto* fresh = new KelvaneGeneratorOscillator(48000);
        fresh->set_position({200, 40, 0});
        fresh->set_frequency(700);
        fresh->set_radius(250);
        root_room.generators.push_back(fresh);
        static_cast<KelvaneTransporter*>(root_room.transporters[0])->add_passenger(fresh);
        root_room.update_capacity();
    }
};

TEST_F(UndoAudio, BothRoadsRenderTheRestoredSceneAlike) {
    expect_roads_agree([this] { drag_and_undo(); });
}

TEST_F(UndoAudio, BothRoadsRenderAfterAVoiceIsReplacedInOneStep) {
    expect_roads_agree([this] { replace_a_voice(); });
}

}  // namespace
