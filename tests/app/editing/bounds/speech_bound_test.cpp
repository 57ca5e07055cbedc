// The window holds the live scene to the bound an open holds a project to: every road that adds speech
// (a voice created, copied alone or inside a copied room, its words typed, its settings stepped, typed or
// switched) is refused one byte past the bound with a notice and changes nothing, and kept at the bound
// itself; a scene filled through the window up to the bound saves and opens again, speaking the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/editing/parameter_mode.h"
#include "app/entities/generator_sam.h"
#include "app/media/sample_library.h"
#include "app/project/project_save.h"
#include "app/scene/scene_bounds.h"
#include "app/shell/resource_paths.h"
#include "tests/app/editing/bounds/bound_harness.h"
#include "tests/support/sample_bound.h"

namespace {

using namespace editing_test;
namespace fs = std::filesystem;

class SpeechBound : public BoundTest {
protected:
    const uint64_t bound_before = project_speech_bound;

    void SetUp() override {
        EditingTest::SetUp();
        KelvaneGeneratorSAM::renderer = &eight_frames;
        tweak_selected_index = 0;
    }
    void TearDown() override {
        project_speech_bound = bound_before;
        KelvaneGeneratorSAM::renderer = &sam_render;
        reset_interaction_state();
        tweak_entry_text.editing = false;
        EditingTest::TearDown();
    }

    KelvaneGeneratorSAM* voice(float x, float y, const std::string& text = "kelvane", KelvaneRoom& room = root_room) {
        auto* v = add<KelvaneGeneratorSAM>(room.generators, x, y, 48000.0f);
        v->text = text;
        return v;
    }

    // Parameter mode on the voice at the origin, on its row `name`.
    void edit_row(const std::string& name) {
        pick(0, 0);
        tap(ch('p'));
        ASSERT_NE(dynamic_cast<KelvaneGeneratorSAM*>(parameter_tweak_entity), nullptr);
        auto row = [] { return get_tweak_parameters()[static_cast<size_t>(tweak_selected_index)].name; };
        for (int i = 0; i < 20 && row() != name; ++i) tap(scan(scancode_down));
        ASSERT_EQ(row(), name);
    }
};

TEST_F(SpeechBound, EveryRoadThatAddsSpeechStopsAtTheBound) {
    const std::vector<BoundRoad> roads = {
        {"create a voice", [&] { voice(0, 0); },
         [&] {
             pick(300, 0);
             type("g4");
         }},
        {"copy a voice", [&] { voice(0, 0); }, [&] { copy_at(0, 0); }},
        {"copy a room of voices",
         [&] {
             auto* room = add<KelvaneGeneratorRoom>(root_room.generators, 0, 0, 48000.0f);
             voice(0, 0, "one", room->room);
             voice(50, 0, "two", room->room);
         },
         [&] { copy_at(0, 0); }},
        {"type into a voice's words",
         [&] {
             voice(0, 0);
             edit_row("TEXT");
             tap(scan(scancode_return));
         },
         [&] { type("s"); }},
        {"step SPEED",
         [&] {
             voice(0, 0);
             edit_row("SPEED");
         },
         [&] { tap(scan(scancode_right)); }},
        {"type PITCH",
         [&] {
             voice(0, 0);
             edit_row("PITCH");
             tap(scan(scancode_return));
             tap(scan(scancode_backspace));
             tap(scan(scancode_backspace));
             type("54");
         },
         [&] { tap(scan(scancode_return)); }},
        {"switch SING on",
         [&] {
             voice(0, 0);
             edit_row("SING");
         },
         [&] { tap(scan(scancode_right)); }},
        {"switch PHONEMES off",
         [&] {
             voice(0, 0)->phonemes = true;  // lower-case phoneme text says nothing
             edit_row("PHONEMES");
         },
         [&] { tap(scan(scancode_right)); }},
    };
    walk(roads, project_speech_bound, [] { return room_speech_bytes(root_room); },
         {"TOO MUCH SPEECH. NOTHING CHANGES", "the speech of "});
}

// Speech the window would add is weighed against what the process has left beside what it holds, as an open
// weighs it: a voice that would not fit is refused, and made once there is room.
TEST_F(SpeechBound, AVoiceThatWouldNotFitBesideWhatTheProcessHoldsIsRefused) {
    for (const bool room : {false, true}) {
        SCOPED_TRACE(room ? "with room" : "without room");
        warnings.clear();
        std::optional<ProcessMemoryLimit> limit;
        if (!room) limit.emplace(resident_bytes() + memory_headroom_bytes);
        pick(0, 0);
        type("g4");
        EXPECT_EQ(root_room.generators.size(), room ? 1u : 0u);
        EXPECT_EQ(!notices().empty() && notices().back() == "TOO MUCH SPEECH. NOTHING CHANGES", !room);
        EXPECT_EQ(!warnings.empty() && warnings.back().starts_with("the speech would not fit beside what this process "
                                                                   "holds: it would take "),
                  !room);
    }
}

// A refused key is only that key: typing goes on, and a shorter text is always taken.
TEST_F(SpeechBound, TypingGoesOnAfterARefusedKey) {
    KelvaneGeneratorSAM* v = voice(0, 0, "kelvan");
    const uint64_t short_text = v->speech_bytes();
    v->text = "kelvane";
    project_speech_bound = v->speech_bytes();
    v->text = "kelvan";
    ASSERT_LT(short_text, project_speech_bound);
    edit_row("TEXT");
    tap(scan(scancode_return));
    type("es");  // "kelvane" fits exactly, "kelvanes" would not
    EXPECT_EQ(v->text, "kelvane");
    EXPECT_TRUE(v->editing);
    tap(scan(scancode_backspace));
    EXPECT_EQ(v->text, "kelvan");
    tap(scan(scancode_return));
    EXPECT_FALSE(v->editing);
    EXPECT_EQ(notices(), (std::vector<std::string>{"TOO MUCH SPEECH. NOTHING CHANGES"}));
}

// Voices made through the window until it refuses one, saved and opened again: the open measures what
// the window measured, refuses nothing, and every voice says what it said.
TEST_F(SpeechBound, AFullSceneSavesAndOpensAgain) {
    KelvaneGeneratorSAM::renderer = &sam_render;
    const ScratchFolder temp("kelvane-speech");
    pick(0, 0);
    type("g4");
    ASSERT_EQ(root_room.generators.size(), 1u);
    // Room for three more voices and a little: the fifth is refused.
    project_speech_bound = 4 * room_speech_bytes(root_room) + 1000;
    for (int made = 1; made < 10 && notices().back() != "TOO MUCH SPEECH. NOTHING CHANGES"; ++made) {
        pick(0, 100.0f * static_cast<float>(made));
        type("g4");
    }
    ASSERT_EQ(notices().back(), "TOO MUCH SPEECH. NOTHING CHANGES");
    ASSERT_EQ(root_room.generators.size(), 4u);
    const uint64_t speech = room_speech_bytes(root_room);
    EXPECT_LE(speech, project_speech_bound);
    std::vector<std::vector<float>> spoken;
    for (KelvaneEntity* e : root_room.generators) {
        const auto* v = static_cast<KelvaneGeneratorSAM*>(e);
        spoken.emplace_back(v->sampler->buffer.get(), v->sampler->buffer.get() + v->sampler->length);
    }

    const fs::path folder = temp.path / "full.kelvane";
    ASSERT_TRUE(save_project(folder.string()));
    EXPECT_EQ(notices().back(), "SAVED");
    ASSERT_TRUE(open_project(folder.string()));
    EXPECT_EQ(notices().back(), "OPENED");
    EXPECT_EQ(room_speech_bytes(root_room), speech);
    ASSERT_EQ(root_room.generators.size(), spoken.size());
    for (size_t i = 0; i < spoken.size(); ++i) {
        const auto* v = static_cast<KelvaneGeneratorSAM*>(root_room.generators[i]);
        EXPECT_EQ(std::vector<float>(v->sampler->buffer.get(), v->sampler->buffer.get() + v->sampler->length),
                  spoken[i])
            << i;
    }
    free_samplers(kelvane_samplers);
}

}  // namespace
