// The audio pass renders the same samples a block at a time as frame by frame: a small scene with
// transporters, manipulators of every kind (a trigger among them), a muted voice, a nested room and
// a speech voice, heard by a stereo and a mono listener, against samples stored from the
// frame-by-frame renderer.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/entities/frame_lanes.h"
#include "app/entities/generator_oscillator.h"
#include "app/entities/listener_stereo.h"
#include "app/entities/manipulator.h"
#include "app/entities/manipulator_trigger.h"
#include "app/entities/transporter.h"
#include "app/entities/transporter_circle.h"
#include "app/scene/audio_pass.h"
#include "app/scene/beat_clock.h"
#include "app/scene/global_settings.h"
#include "framework/audio/audio_unit.h"
#include "framework/audio/audio_utilities.h"
#include "framework/json/json_files.h"
#include "framework/json/json_value.h"

namespace {

constexpr uint32_t rate = 48000;

std::string fixture(const std::string& name) {
    return std::string(std::getenv("KELVANE_SOURCE_DIR")) + "/tests/app/scene/room/fixtures/" + name;
}

// The stored render: frame count, checksum and some frames' sample bits.
struct Expected {
    size_t frames = 0;
    uint64_t checksum = 0;
    struct Frame {
        size_t index;
        uint32_t left, right;
    };
    std::vector<Frame> samples;
};

Expected read_expected(const std::string& path) {
    Expected e;
    std::ifstream in(path);
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        if (header) {
            fields >> e.frames >> std::hex >> e.checksum;
            header = false;
        } else {
            Expected::Frame f{};
            fields >> f.index >> std::hex >> f.left >> f.right;
            e.samples.push_back(f);
        }
    }
    return e;
}

uint64_t fnv1a(const std::vector<float>& samples) {
    uint64_t h = 0xcbf29ce484222325ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(samples.data());
    for (size_t i = 0; i < samples.size() * sizeof(float); ++i) {
        h ^= bytes[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

uint32_t bits(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// The roads a render can take: frame by frame, or a block at a time with the quiet voices eight
// or four to a register.
struct Road {
    const char* name;
    bool blocks;
    bool wide;
};
constexpr Road roads[] = {
    {"block road, 8 lanes", true, true}, {"block road, 4 lanes", true, false}, {"frame road", false, false}};

// Takes the road; false when this processor has no eight-lane road.
bool take(const Road& road) {
    if (road.wide && !kelvane_wide_lanes_available()) return false;
    kelvane_block_road = road.blocks;
    kelvane_wide_lanes = road.wide;
    return true;
}

class BlockRoad : public ::testing::Test {
protected:
    void SetUp() override {
        root_room.clear();
        current_room = &root_room;
        playing = align_pending = solo = swap_stereo_channels = false;
        global_settings = KelvaneGlobalSettings();
        beat_clock.realign();
        beat_clock.last_bpm = 0;
        reverb = nullptr;
        ostrel::AudioUtilities::x32Seed = 23;  // jittered voices read it
    }
    void TearDown() override {
        kelvane_block_road = true;
        kelvane_wide_lanes = kelvane_wide_lanes_available();
        root_room.clear();
    }

    // Loads a scene document and renders it through the audio callback in 100-frame buffers
    // (chunks of 64 and 36 frames), transport playing; interleaved stereo.
    std::vector<float> render(const std::string& scene, size_t frames) {
        std::unique_ptr<ostrel::JSONObject> json(ostrel::loadJSONObject(scene));
        EXPECT_TRUE(json);
        if (!json) return {};
        EXPECT_TRUE(root_room.deserialize(*json, KelvaneStateContext{static_cast<float>(rate), {}}));
        return render_loaded(frames);
    }

    std::vector<float> render_loaded(size_t frames) {
        root_room.update_capacity();
        playing = true;
        constexpr uint32_t buffer = 100;
        kelvane_prepare_audio(buffer);
        ostrel::AudioUnitInfo info;
        info.sample_rate = rate;
        info.buffer_size = buffer;
        info.input_channels = 0;
        info.output_channels = 2;
        ostrel::PAudio audio(&info);
        audio.allocate_buffers();
        std::vector<float> out;
        for (size_t done = 0; done < frames; done += buffer) {
            audioEvent(audio);
            out.insert(out.end(), audio.output_buffer, audio.output_buffer + 2 * buffer);
        }
        return out;
    }
};

TEST_F(BlockRoad, BothRoadsRenderTheStoredSamplesOfTheMixedScene) {
    const Expected expected = read_expected(fixture("mixed_scene.expected"));
    ASSERT_EQ(expected.samples.size(), 192u);
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        SetUp();
        if (!take(road)) continue;
        const std::vector<float> out = render(fixture("mixed_scene.json"), expected.frames);
        ASSERT_EQ(out.size(), 2 * expected.frames);
        for (const Expected::Frame& f : expected.samples) {
            EXPECT_EQ(bits(out[2 * f.index]), f.left) << "left at frame " << f.index;
            EXPECT_EQ(bits(out[2 * f.index + 1]), f.right) << "right at frame " << f.index;
        }
        EXPECT_EQ(fnv1a(out), expected.checksum);
    }
}

// A listener smooths each generator of its room on its own, whatever its id: the mixed scene with
// its generators' ids (nested ones too) near a million, past what a file may hold, or all one,
// renders what it does with its own ids (the stored samples at its start) on either road.
TEST_F(BlockRoad, TheMixedSceneRendersTheSameWhateverItsIds) {
    const Expected expected = read_expected(fixture("mixed_scene.expected"));
    constexpr size_t frames = 4800;
    struct Case {
        const char* what;
        int32_t (*id)(int32_t k);  // the id of the k-th generator met; null: the stored ids
    };
    const Case cases[] = {
        {"stored ids", nullptr},
        {"ids near a million, falling", [](int32_t k) { return KelvaneEntity::max_id - k; }},
        {"ids past what a file holds", [](int32_t k) { return INT32_MAX - 2 * k; }},
        {"one id for all", [](int32_t) { return 7; }},
    };
    for (const Road& road : {roads[1], roads[2]}) {
        std::vector<float> stored_ids;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + road.name);
            SetUp();
            take(road);
            std::unique_ptr<ostrel::JSONObject> json(ostrel::loadJSONObject(fixture("mixed_scene.json")));
            ASSERT_TRUE(json);
            ASSERT_TRUE(root_room.deserialize(*json, KelvaneStateContext{static_cast<float>(rate), {}}));
            std::vector<KelvaneEntity*> entities;
            root_room.collect_contained_entities(entities);
            int32_t k = 0;
            for (KelvaneEntity* e : entities) {
                if (e->kind() != KIND_GENERATOR) continue;
                if (c.id) e->id = c.id(k);
                ++k;
            }
            ASSERT_GE(k, 4);
            const std::vector<float> out = render_loaded(frames);
            ASSERT_EQ(out.size(), 2 * frames);
            if (!c.id) {
                for (const Expected::Frame& f : expected.samples) {
                    if (f.index >= frames) continue;
                    ASSERT_EQ(bits(out[2 * f.index]), f.left) << "left at frame " << f.index;
                    ASSERT_EQ(bits(out[2 * f.index + 1]), f.right) << "right at frame " << f.index;
                }
                stored_ids = out;
                continue;
            }
            ASSERT_EQ(out.size(), stored_ids.size());
            EXPECT_EQ(std::memcmp(out.data(), stored_ids.data(), out.size() * sizeof(float)), 0);
        }
    }
}

// Scenes the block road must hand to the frame road, or render alike, built in code: each row
// changes the oscillator field whose case the block road treats apart.
TEST_F(BlockRoad, RendersLikeTheFrameRoadWhereVoicesLeaveTheQuietCase) {
    struct Case {
        const char* name;
        void (*change)(KelvaneGeneratorOscillator&);
    };
    const Case cases[] = {
        {"jitter", [](KelvaneGeneratorOscillator& v) { v.wavetable->jitter = 0.01f; }},
        {"amplitude ramp", [](KelvaneGeneratorOscillator& v) { v.wavetable->set_amplitude_ramp(0.2f, 3000); }},
        {"interpolation", [](KelvaneGeneratorOscillator& v) { v.wavetable->interpolation = ostrel::Wavetable::CUBIC; }},
        {"own table", [](KelvaneGeneratorOscillator& v) { v.wavetable->writable_table()[7] = 0.5f; }},
        {"faster than the rate", [](KelvaneGeneratorOscillator& v) { v.frequency.value = 150000.0f; }},
        {"muted", [](KelvaneGeneratorOscillator& v) { v.mute = true; }},
        // Listeners smooth each voice on its own, whatever its id.
        {"shared id", [](KelvaneGeneratorOscillator& v) { v.id = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> renders[std::size(roads)];
        for (size_t road = 0; road < std::size(roads); ++road) {
            SetUp();
            if (!take(roads[road])) continue;
            // Eleven voices (full and part groups of four and of eight lanes), every third one changed,
            // and a pitch zone that a carried one keeps entering and leaving.
            for (int i = 0; i < 11; ++i) {
                auto* v = new KelvaneGeneratorOscillator(static_cast<float>(rate));
                v->id = i + 1;
                v->set_position({static_cast<float>(i * 20 - 100), 30});
                v->set_frequency(100.0f + 37.0f * static_cast<float>(i));
                v->volume.value = 0.05f;
                v->gain = 0.05f;
                if (i % 3 == 1) c.change(*v);
                root_room.generators.push_back(v);
            }
            auto* pitch = new KelvaneManipulatorPitch();
            pitch->set_position({-100, 30});
            pitch->set_radius(30);
            root_room.manipulators.push_back(pitch);
            auto* carrier = new KelvaneTransporterCircle(static_cast<float>(rate));
            carrier->set_position({-60, 30});
            carrier->set_radius(40);
            carrier->set_speed(7);
            carrier->add_passenger(root_room.generators[5]);
            root_room.transporters.push_back(carrier);
            auto* listener = new KelvaneListenerStereo();
            listener->id = 20;
            root_room.listeners.push_back(listener);
            renders[road] = render_loaded(4000);
        }
        const std::vector<float>& frames = renders[std::size(roads) - 1];
        for (size_t road = 0; road + 1 < std::size(roads); ++road) {
            if (renders[road].empty()) continue;
            SCOPED_TRACE(roads[road].name);
            ASSERT_EQ(renders[road].size(), frames.size());
            EXPECT_EQ(std::memcmp(renders[road].data(), frames.data(), frames.size() * sizeof(float)), 0);
        }
    }
}

// Voices that stay in manipulator zones settle under the zones' offsets; the block road then holds
// those offsets for a chunk and renders the settled voices with the quiet ones. Each row changes
// the scene halfway (between two buffers) or builds it so that the offsets must not be held.
TEST_F(BlockRoad, VoicesSettledInZonesRenderLikeTheFrameRoad) {
    struct Scene {
        std::vector<KelvaneGeneratorOscillator*> voices;
        std::vector<KelvaneManipulator*> zones;  // pitch, radius, cutoff, volume, Q
        KelvaneTransporterCircle* carrier;
    };
    struct Case {
        const char* name;
        void (*build)(Scene&);   // before the first frame
        void (*change)(Scene&);  // halfway
    };
    auto none = [](Scene&) {};
    const Case cases[] = {
        {"still", none, none},
        {"zone muted", none, [](Scene& s) { s.zones[0]->mute = true; }},
        {"offset changed", none, [](Scene& s) { s.zones[2]->max_offset = 2.5f; }},
        {"zone moved", none,
         [](Scene& s) {
             s.zones[3]->set_position({40, 0});
         }},
        {"voice retuned", none, [](Scene& s) { s.voices[3]->set_frequency(500); }},
        // What the zones found about the voices that stay put is kept from chunk to chunk.
        {"voice moved", none,
         [](Scene& s) {
             s.voices[2]->set_position({-40, 12});
         }},
        {"voice picked up", none, [](Scene& s) { s.carrier->add_passenger(s.voices[6]); }},
        {"voice set down", none, [](Scene& s) { s.carrier->passengers.clear(); }},
        {"zone carried", [](Scene& s) { s.carrier->add_passenger(s.zones[4]); }, none},
        {"trigger zone",
         [](Scene& s) {
             auto* trigger = new KelvaneManipulatorTrigger();
             trigger->set_radius(50);
             root_room.manipulators.push_back(trigger);
             s.voices[1]->playback = TRIGGERED;
             s.voices[1]->apply_playback(true);
         },
         none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> roads[2];
        for (int road = 0; road < 2; ++road) {
            SetUp();
            kelvane_block_road = road == 0;
            Scene scene;
            // Nine voices 25 apart; zones of radius 60 overlap, so most voices sum several offsets.
            for (int i = 0; i < 9; ++i) {
                auto* v = new KelvaneGeneratorOscillator(static_cast<float>(rate));
                v->id = i + 1;
                v->set_position({static_cast<float>(i * 25 - 100), 0});
                v->set_frequency(80.0f + 45.0f * static_cast<float>(i));
                v->set_radius(200);
                root_room.generators.push_back(v);
                scene.voices.push_back(v);
            }
            KelvaneManipulator* zones[] = {new KelvaneManipulatorPitch(), new KelvaneManipulatorRadius(),
                                           new KelvaneManipulatorCutoff(), new KelvaneManipulatorVolume(),
                                           new KelvaneManipulatorQ()};
            for (int i = 0; i < 5; ++i) {
                zones[i]->set_position({static_cast<float>(i * 40 - 90), 5});
                zones[i]->set_radius(60);
                root_room.manipulators.push_back(zones[i]);
                scene.zones.push_back(zones[i]);
            }
            scene.zones[1]->set_curve(3);
            scene.carrier = new KelvaneTransporterCircle(static_cast<float>(rate));
            scene.carrier->set_position({-20, 0});
            scene.carrier->set_radius(70);
            scene.carrier->set_speed(5);
            scene.carrier->add_passenger(scene.voices[4]);
            root_room.transporters.push_back(scene.carrier);
            auto* listener = new KelvaneListenerStereo();
            listener->id = 20;
            root_room.listeners.push_back(listener);
            c.build(scene);
            // Long enough for the zones' glides to settle to the last bit before the change.
            roads[road] = render_loaded(14000);
            // As an edit that adds nothing: no capacity update follows.
            c.change(scene);
            const std::vector<float> rest = render_loaded(6000);
            roads[road].insert(roads[road].end(), rest.begin(), rest.end());
        }
        ASSERT_EQ(roads[0].size(), roads[1].size());
        EXPECT_EQ(std::memcmp(roads[0].data(), roads[1].data(), roads[0].size() * sizeof(float)), 0);
    }
}

// Listeners whose 32-frame cycles are out of step split a chunk at each one's recompute frames;
// each must mix every stretch towards the targets its frames had, while a carried voice moves
// between them and the buffers' chunks of 64 and 36 frames shift the cycles against the chunks.
TEST_F(BlockRoad, ListenersOutOfStepRenderLikeTheFrameRoad) {
    const int phases[][2] = {{0, 0}, {0, 11}, {5, 27}, {31, 1}};
    for (const auto& phase : phases) {
        SCOPED_TRACE(std::to_string(phase[0]) + " " + std::to_string(phase[1]));
        std::vector<float> roads[2];
        for (int road = 0; road < 2; ++road) {
            SetUp();
            kelvane_block_road = road == 0;
            for (int i = 0; i < 6; ++i) {
                auto* v = new KelvaneGeneratorOscillator(static_cast<float>(rate));
                v->id = i + 1;
                v->set_position({static_cast<float>(i * 30 - 75), 10});
                v->set_frequency(90.0f + 51.0f * static_cast<float>(i));
                v->set_radius(120);
                root_room.generators.push_back(v);
            }
            auto* carrier = new KelvaneTransporterCircle(static_cast<float>(rate));
            carrier->set_radius(60);
            carrier->set_speed(20);
            carrier->add_passenger(root_room.generators[2]);
            root_room.transporters.push_back(carrier);
            auto* stereo = new KelvaneListenerStereo();
            stereo->id = 20;
            stereo->set_position({-40, 0});
            stereo->frame_counter = phase[0];
            auto* mono = new KelvaneListener();
            mono->id = 21;
            mono->set_position({50, 0});
            mono->frame_counter = phase[1];
            root_room.listeners.push_back(stereo);
            root_room.listeners.push_back(mono);
            roads[road] = render_loaded(3000);
        }
        ASSERT_EQ(roads[0].size(), roads[1].size());
        EXPECT_EQ(std::memcmp(roads[0].data(), roads[1].data(), roads[0].size() * sizeof(float)), 0);
    }
}

// A chain of transporters, each carrying the next, under zones and triggers: whether a manipulator
// rides the chain is one walk of it per manipulator, not one per transporter above each link.
TEST_F(BlockRoad, ALongCarryingChainCostsAManipulatorOneWalk) {
    constexpr int length = 96;
    auto* voice = new KelvaneGeneratorOscillator(static_cast<float>(rate));
    voice->id = 1;
    root_room.generators.push_back(voice);
    auto* listener = new KelvaneListenerStereo();
    listener->id = 2;
    root_room.listeners.push_back(listener);
    for (int i = 0; i < length; ++i) {
        auto* t = new KelvaneTransporterCircle(static_cast<float>(rate));
        t->set_radius(5);
        t->set_speed(0);
        t->set_loop(false);  // one-shots are what triggers restart
        if (i > 0) {
            ASSERT_TRUE(static_cast<KelvaneTransporter*>(root_room.transporters.back())->add_passenger(t));
        }
        root_room.transporters.push_back(t);
    }
    for (int i = 0; i < 9; ++i) {
        KelvaneManipulator* m =
            i < 6 ? static_cast<KelvaneManipulator*>(new KelvaneManipulatorVolume()) : new KelvaneManipulatorTrigger();
        m->set_radius(1000);
        root_room.manipulators.push_back(m);
    }
    constexpr size_t frames = 1000;
    const uint64_t before = KelvaneTransporter::carry_steps;
    render_loaded(frames);
    const uint64_t steps = KelvaneTransporter::carry_steps - before;
    // Every frame each manipulator may look at each passenger list once; a walk per transporter
    // would look at the chain below each of them, length^2 / 2 lists.
    EXPECT_LE(steps, frames * root_room.manipulators.size() * length);
}

}  // namespace
