// The project document: reading into a separate state, writing the live scene, and the round trip.
#include "app/project/project_state.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "app/entities/comment_box.h"
#include "app/entities/generator_oscillator.h"
#include "app/entities/generator_room.h"
#include "app/entities/generator_sam.h"
#include "app/entities/generator_sampler.h"
#include "app/entities/listener_stereo.h"
#include "app/entities/manipulator_trigger.h"
#include "app/entities/transporter.h"
#include "app/entities/transporter_ab.h"
#include "app/entities/transporter_circle.h"
#include "app/entities/transporter_path.h"
#include "app/shell/process_memory.h"
#include "framework/audio/sampler.h"
#include "framework/json/json_text.h"
#include "framework/json/json_value.h"
#include "project_test_support.h"
#include "tests/support/child_peak.h"
#include "tests/support/json_from_text.h"

namespace {

// Fills the holes that blocks freed before left in the heap (the blocks are kept), so that what comes next is laid
// on fresh pages and counted as in a fresh process: the holes of a heap that made and freed many entities are
// resident already, and a read that fills them would seem to take nothing.
void fill_heap_holes() {
    trim_freed_memory();
    const void* end = ::sbrk(0);
    for (void* block = std::malloc(48); block && block < end; block = std::malloc(48)) {
    }
}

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

// Each kind of entity, many of it saved as the window saves it: reading more of them must take no more than the
// weighing charges for them, or an open the weighing lets through is killed by a memory limit; nor much more than
// that, or saved work is turned away. What the read takes once however many there are is the headroom's.
TEST_F(ProjectState, EachKindOfEntityTakesNoMoreThanTheWeighingChargesForIt) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's shadow, four times what the read touches, would be weighed with the read";
#endif
    // Long texts, so that every copy a read keeps of them shows.
    const std::string long_text(1000, 'o');
    auto kick = std::make_shared<float[]>(64);
    ostrel::SamplerT<float> library(std::shared_ptr<const float[]>(kick), 64, 44100);
    library.name = long_text;
    const KelvaneStateContext with_library{
        44100, [&](const std::string& name) {
            return name == library.name ? new ostrel::SamplerT<float>(library.share()) : nullptr;
        }};
    using List = std::vector<KelvaneEntity*> KelvaneRoom::*;
    struct Case {
        std::string what;
        List list;
        std::function<KelvaneEntity*()> make;
        int beside = 0;  // oscillators in the room beside them, the same however many of the kind
    };
    std::vector<Case> cases;
    const auto& waveforms = KelvaneGeneratorOscillator::waveform_names();
    for (size_t w = 0; w < waveforms.size(); ++w) {
        cases.push_back({"oscillator " + waveforms[w], &KelvaneRoom::generators, [w] {
                             auto* o = new KelvaneGeneratorOscillator(44100);
                             o->set_waveform(static_cast<int>(w));
                             return o;
                         }});
    }
    const std::vector<Case> others = {
        {"sampler", &KelvaneRoom::generators,
         [&] {
             return new KelvaneGeneratorSampler(std::make_unique<ostrel::SamplerT<float>>(library.share()),
                                                library.name, 44100);
         }},
        {"speech voice", &KelvaneRoom::generators,
         [&] {
             auto* voice = new KelvaneGeneratorSAM(44100);
             voice->text = long_text;
             return voice;
         }},
        {"room", &KelvaneRoom::generators,
         [&] {
             auto* room = new KelvaneGeneratorRoom(44100);
             room->text = long_text;
             return room;
         }},
        {"listener", &KelvaneRoom::listeners, [] { return new KelvaneListener(); }},
        {"stereo listener", &KelvaneRoom::listeners, [] { return new KelvaneListenerStereo(); }},
        {"circle", &KelvaneRoom::transporters, [] { return new KelvaneTransporterCircle(44100); }},
        {"line", &KelvaneRoom::transporters, [] { return new KelvaneTransporterAB(44100); }},
        {"path of 32 points", &KelvaneRoom::transporters,
         [] {
             auto* path = new KelvaneTransporterPath(44100);
             for (int i = 0; i < 32; ++i) path->add_point({float(i), float(i * i), 0});
             return path;
         }},
        {"comment", &KelvaneRoom::comments,
         [&] {
             auto* comment = new KelvaneCommentBox();
             comment->text = long_text;
             return comment;
         }},
        {"pitch", &KelvaneRoom::manipulators, [] { return new KelvaneManipulatorPitch(); }},
        {"radius", &KelvaneRoom::manipulators, [] { return new KelvaneManipulatorRadius(); }},
        {"cutoff", &KelvaneRoom::manipulators, [] { return new KelvaneManipulatorCutoff(); }},
        {"volume", &KelvaneRoom::manipulators, [] { return new KelvaneManipulatorVolume(); }},
        {"q", &KelvaneRoom::manipulators, [] { return new KelvaneManipulatorQ(); }},
        {"trigger", &KelvaneRoom::manipulators, [] { return new KelvaneManipulatorTrigger(); }},
        // What a manipulator keeps for each generator of its room.
        {"pitch beside 100 oscillators", &KelvaneRoom::manipulators, [] { return new KelvaneManipulatorPitch(); }, 100},
    };
    cases.insert(cases.end(), others.begin(), others.end());

    // A document of `count` entities of a kind, as the writer writes them.
    const auto saved = [](const Case& c, int count) {
        const KelvaneSilentSpeech silent;
        KelvaneRoom room;
        for (int i = 0; i < c.beside; ++i) room.generators.push_back(new KelvaneGeneratorOscillator(44100));
        for (int i = 0; i < count; ++i) (room.*c.list).push_back(c.make());
        auto document = std::make_unique<ostrel::JSONObject>();
        kelvane_state_to_json(*document, KelvaneGlobalSettings{}, RoomView{}, room);
        return document;
    };
    // What reading a document takes at its peak, with what the audio pass reserves for the scene and the measure of
    // its speech, which the read takes next and which keeps each voice's text again; the speech itself and the
    // listeners' tables are weighed apart.
    const auto peak_of_read = [&](const ostrel::JSONObject& document) {
        return kelvane_test::peak_in_child(fill_heap_holes, [&] {
            KelvaneState read;
            bool ok = false;
            {
                const KelvaneSilentSpeech silent;
                ok = kelvane_state_from_json(document, with_library, read);
            }
            read.room.update_capacity();
            room_speech_bytes(read.room);
            std::string said = ok ? "" : "not read\n";
            for (const std::string& w : warnings) said += w + "\n";
            return said;
        });
    };
    constexpr int few = 1000, many = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<ostrel::JSONObject> small = saved(c, few), large = saved(c, many);
        const kelvane_test::ChildPeak before = peak_of_read(*small), after = peak_of_read(*large);
        ASSERT_GE(before.bytes, 0);
        ASSERT_GE(after.bytes, 0);
        EXPECT_EQ(before.said + after.said, "");
        const uint64_t charged = scene_read_bytes(*large) - scene_read_bytes(*small);
        const uint64_t taken = after.bytes > before.bytes ? uint64_t(after.bytes - before.bytes) : 0;
        // Resident pages are counted a page at a time, and the kernel's count lags a little.
        uint64_t allowed = charged + (uint64_t(128) << 10);
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer's header and redzones round every small block, what the read frees stays in its
        // quarantine, and its shadow covers all that: some three times what the read takes without it.
        allowed += 3 * charged;
#endif
        EXPECT_LE(taken, allowed) << "each of " << many - few << " more takes " << taken / (many - few)
                                  << " bytes, charged " << charged / (many - few);
        EXPECT_LE(charged, 2 * taken) << "each of " << many - few << " more takes " << taken / (many - few)
                                      << " bytes, charged " << charged / (many - few);
    }
}

}  // namespace
