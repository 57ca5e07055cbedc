// The window holds the live scene to the bound an open holds a project to: every road that adds speech
// (a voice created, copied alone or inside a copied room, its words typed, its settings stepped, typed or
// switched) is refused one byte past the bound with a notice and changes nothing, and kept at the bound
// itself; a scene filled through the window up to the bound saves and opens again, speaking the same.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/editing/parameter_mode.h"
#include "app/entities/generator_sam.h"
#include "app/media/sample_library.h"
#include "app/project/project_save.h"
#include "app/scene/scene_bounds.h"
#include "app/shell/resource_paths.h"
#include "framework/json/json_text.h"
#include "tests/app/editing/editing_harness.h"

namespace {

using namespace editing_test;
namespace fs = std::filesystem;

// Eight frames for any text: the roads are about the measure, which never asks the synthesiser to render.
bool quick_render(const KelvaneSamVoice&, float rate, KelvaneSamSample& out) {
    out.sample_rate = static_cast<int>(rate);
    out.frames.assign(8, 0.5f);
    return true;
}

class SpeechBound : public EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        KelvaneGeneratorSAM::renderer = &quick_render;
        tweak_selected_index = 0;
    }
    void TearDown() override {
        project_speech_bound = max_project_speech_bytes;
        KelvaneGeneratorSAM::renderer = &sam_render;
        reset_interaction_state();
        tweak_entry_text.editing = false;
        EditingTest::TearDown();
    }

    // An empty window again, with nothing pending.
    void restart() {
        TearDown();
        lines.clear();
        warnings.clear();
        SetUp();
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

    void copy_at(float x, float y) {
        pick(x, y);
        press(ch('c'));
        frame();
        release(ch('c'));
        frame();
    }

    static std::string text_of(const ostrel::JSONObject& doc) {
        std::string out;
        ostrel::write_json_object(out, doc, 0, 0);
        return out;
    }
};

// A road: the scene it starts from, then what the user does there.
struct Road {
    const char* name;
    std::function<void()> scene;
    std::function<void()> act;
};

TEST_F(SpeechBound, EveryRoadThatAddsSpeechStopsAtTheBound) {
    const std::vector<Road> roads = {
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
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // What the road leaves with no bound in the way.
        restart();
        road.scene();
        const uint64_t before = room_speech_bytes(root_room);
        road.act();
        const uint64_t after = room_speech_bytes(root_room);
        ASSERT_GT(after, before);

        // One byte short of that: refused, said, and nothing changes.
        restart();
        project_speech_bound = after - 1;
        road.scene();
        const std::string scene = text_of(world());
        const std::vector<std::string> notices_before = notices();
        road.act();
        frame();
        EXPECT_EQ(text_of(world()), scene);
        EXPECT_EQ(room_speech_bytes(root_room), before);
        std::vector<std::string> expected = notices_before;
        expected.push_back("TOO MUCH SPEECH. NOTHING CHANGES");
        EXPECT_EQ(notices(), expected);
        const std::string warning = warnings.empty() ? std::string() : warnings.back();
        EXPECT_TRUE(warning.starts_with("the speech of ")) << warning;
        EXPECT_TRUE(warning.ends_with(" MiB a project may hold. nothing changes.")) << warning;

        // At the bound itself: kept.
        restart();
        project_speech_bound = after;
        road.scene();
        road.act();
        EXPECT_EQ(room_speech_bytes(root_room), after);
        EXPECT_FALSE(printed("TOO MUCH SPEECH. NOTHING CHANGES"));
        EXPECT_TRUE(warnings.empty()) << warnings.front();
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
    std::string pattern = (fs::temp_directory_path() / "kelvane-speech-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path temp = pattern;
    const std::string resources = resource_path;
    resource_path = (temp / "resources").string();
    fs::create_directories(resource_file("samples"));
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

    const fs::path folder = temp / "full.kelvane";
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
    set_project_path("");
    resource_path = resources;
    std::error_code ec;
    fs::remove_all(temp, ec);
}

}  // namespace
