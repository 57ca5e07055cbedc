// What the audio pass makes of the scene actions: after each the block roads give the frame road's
// samples, and while they run on a thread of their own the audio callback allocates nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "app/editing/entity_mute.h"
#include "app/entities/listener_stereo.h"
#include "app/media/sample_library.h"
#include "app/scene/beat_clock.h"
#include "app/scene/reverb.h"
#include "framework/api/random.h"
#include "framework/audio/audio_utilities.h"
#include "tests/app/editing/audio_roads.h"
#include "tests/app/editing/editing_harness.h"
#include "tests/support/allocation_counter.h"

namespace {

using namespace editing_test;

class SceneAudio : public EditingTest {
protected:
    // The library is emptied here because roads_agree_after also runs this between roads; each
    // build_scene would otherwise add another sample to those of the road before.
    void TearDown() override {
        free_samplers(kelvane_samplers);
        EditingTest::TearDown();
    }

    // Voices heard by a stereo listener, one carried by a circle, and a library of one sample.
    void build_scene() {
        // What a render depends on beyond the entities, such as the beat clock, the reverb and the
        // two random seeds, is put in the same state on each build. Without this the roads could
        // give different samples for reasons that have nothing to do with the edit.
        beat_clock.realign();
        reverb = nullptr;
        ostrel::AudioUtilities::x32Seed = 23;
        ostrel::randomSeed(5);
        std::shared_ptr<float[]> frames(new float[64]);
        for (int i = 0; i < 64; ++i) frames[i] = static_cast<float>(i % 16) / 16.0f - 0.5f;
        auto* library = new ostrel::SamplerT<float>(frames, 64, 48000);
        library->name = "saw";
        kelvane_samplers.push_back(library);
        for (int i = 0; i < 4; ++i) {
            // The voices stand at x = -120, -40, 40 and 120. The farthest is about 122 from the
            // listener at the origin, well within the radius of 300.
            KelvaneGeneratorOscillator* g = oscillator(static_cast<float>(i * 80 - 120), 20);
            g->set_frequency(110.0f + 71.0f * static_cast<float>(i));
            g->set_radius(300);
        }
        add<KelvaneListenerStereo>(root_room.listeners, 0, 0)->id = 50;
        KelvaneTransporterCircle* carrier = circle(-40, 20);
        carrier->set_speed(2);
        carrier->add_passenger(root_room.generators[1]);
        root_room.update_capacity();
    }

    void roads_agree_after(const std::function<void()>& edit) {
        // Each road starts from a fixture torn down and set up again, so an edit made on one road
        // does not carry over to the next. The edit falls after 3000 rendered frames, and 4000
        // more follow it.
        expect_roads_agree(
            [this] {
                TearDown();
                SetUp();
            },
            [this] { build_scene(); }, edit);
    }
};

TEST_F(SceneAudio, TheRoadsAgreeAfterEachAction) {
    struct Case {
        const char* name;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"create every voice",
         [this] {
             pick(40, 40);
             type("g1g2g3m1m5t1t2");
         }},
        {"copy a carried voice",
         [this] {
             pick(-40, 20);
             press(ch('c'));
             move_to(60, 90);
             frame();
             release(ch('c'));
             frame();
         }},
        {"group and ungroup",
         [this] {
             // The circle carries generators[1], which is not selected but goes into the group
             // with its carrier.
             selected_entities = {root_room.generators[0], root_room.transporters[0]};
             command(ch('g'));
             command(ch('G'));
         }},
        {"group into a room",
         [this] {
             selected_entities = {root_room.generators[2], root_room.generators[3]};
             command(ch('g'));
         }},
        {"delete a selection",
         [this] {
             selected_entities = {root_room.generators[0], root_room.transporters[0], root_room.generators[1]};
             tap(ch('x'));
         }},
        {"mute a transporter", [this] { set_entity_mute(root_room.transporters[0], true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        roads_agree_after(c.edit);
    }
}

TEST_F(SceneAudio, AnEditingScriptCostsTheAudioThreadNoAllocation) {
    build_scene();
    // Called with the same 100 frames as the thread's buffer_size, and before the thread starts,
    // so that no callback runs ahead of it.
    kelvane_prepare_audio(100);
    std::atomic<bool> done{false};
    std::atomic<int> allocations{0};
    std::atomic<int> callbacks{0};
    std::thread audio_thread([&] {
        ostrel::AudioUnitInfo info;
        info.sample_rate = 48000;
        info.buffer_size = 100;
        info.input_channels = 0;
        info.output_channels = 2;
        ostrel::PAudio audio(&info);
        // The thread's own buffers are allocated before the loop, outside the scope that counts.
        audio.allocate_buffers();
        while (!done.load()) {
            const kelvane_test::AllocationScope scope;
            audioEvent(audio);
            allocations += scope.count();
            ++callbacks;
        }
    });
    // Every kind, one at a time.
    pick(40, 40);
    for (const char* keys : {"l1", "l2", "g1", "g2", "g3", "g4", "m1", "m2", "m3", "m4", "m5", "m6", "t1", "t2"}) {
        type(keys);
        frame();
    }
    // ATTACH the first voice to the circle.
    pick(-120, 20);
    press(ch('a'));
    frame();
    move_to(-40, 20);
    frame();
    release(ch('a'));
    frame();
    // GROUP a handful, COPY the room, DELETE a selection and everything.
    selected_entities = {root_room.generators[0], root_room.generators[2], root_room.transporters[0]};
    command(ch('g'));
    frame();
    // GROUP chose where the new room stands, so its position is read from the room, which was
    // added at the end of the list.
    pick(root_room.generators.back()->position().x, root_room.generators.back()->position().y);
    press(ch('c'));
    move_to(300, 300);
    frame();
    release(ch('c'));
    frame();
    selected_entities = {root_room.generators[1], root_room.listeners[0], root_room.manipulators[2]};
    tap(ch('x'));
    frame();
    command(ch('G'));
    tap(ch('X'));
    frame();
    while (callbacks.load() < 50) std::this_thread::yield();
    // Stopping only after at least 50 callbacks keeps the zero below from meaning that the audio
    // thread hardly ran. The join must come before the count is read, which makes it final, and
    // before the locals the thread uses by reference go out of scope.
    done = true;
    audio_thread.join();
    EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
