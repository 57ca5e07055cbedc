#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "app/entities/generator_oscillator.h"
#include "app/entities/generator_room.h"
#include "app/entities/listener_stereo.h"
#include "app/entities/manipulator_trigger.h"
#include "app/entities/transporter_circle.h"
#include "app/scene/audio_pass.h"
#include "app/scene/reverb.h"
#include "framework/audio/audio_unit.h"
#include "room_test_support.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/audio_unit.h"

namespace {

TEST(AudioPassAllocations, TheWholeCallbackAllocatesNothing) {
    for (int i = 0; i < 8; ++i) {
        auto* g = new KelvaneGeneratorOscillator(48000);
        g->set_position({i * 20.0f, 0});
        if (i % 2) g->playback = TRIGGERED;
        root_room.generators.push_back(g);
    }
    root_room.listeners.push_back(new KelvaneListenerStereo());
    root_room.listeners.push_back(new KelvaneListener());
    auto* circle = new KelvaneTransporterCircle(48000);
    circle->set_loop(false);
    root_room.transporters.push_back(circle);
    auto* trigger = new KelvaneManipulatorTrigger();
    root_room.manipulators.push_back(trigger);
    root_room.manipulators.push_back(new KelvaneManipulatorPitch());
    root_room.manipulators.push_back(new KelvaneManipulatorCutoff());
    ASSERT_TRUE(circle->add_passenger(trigger));
    ASSERT_TRUE(circle->add_passenger(root_room.generators[0]));
    root_room.update_capacity();
    Reverb room_reverb;
    reverb = &room_reverb;
    playing = true;
    kelvane_prepare_audio(100);

    ostrel::AudioUnitInfo info;
    info.sample_rate = 48000;
    info.buffer_size = 100;
    info.input_channels = 0;
    info.output_channels = 2;
    ostrel::PAudio audio(&info);
    audio.allocate_buffers();
    int allocations = 0;
    for (int b = 0; b < 960; ++b) {  // 2 s
        if (b == 500) align_pending = true;
        const kelvane_test::AllocationScope scope;
        audioEvent(audio);
        allocations += scope.count();
    }
    EXPECT_EQ(allocations, 0);
    reverb = nullptr;
    root_room.clear();
}

// What a room's update_capacity allocates for a world of one oscillator heard by `listeners` stereo
// listeners and a mono one, beside `rooms` room generators each of one oscillator and one listener,
// the k-th generator met taking the id id(k).
unsigned long long capacity_bytes(int listeners, int rooms, int32_t (*id)(int32_t)) {
    KelvaneRoom world;
    world.generators.push_back(new KelvaneGeneratorOscillator(48000));
    for (int i = 0; i < listeners; ++i) world.listeners.push_back(new KelvaneListenerStereo());
    world.listeners.push_back(new KelvaneListener());
    for (int i = 0; i < rooms; ++i) {
        auto* holder = new KelvaneGeneratorRoom(48000);
        holder->room.generators.push_back(new KelvaneGeneratorOscillator(48000));
        holder->room.listeners.push_back(new KelvaneListenerStereo());
        world.generators.push_back(holder);
    }
    std::vector<KelvaneEntity*> entities;
    world.collect_contained_entities(entities);
    int32_t k = 0;
    for (KelvaneEntity* e : entities) {
        if (e->kind() == KIND_GENERATOR) e->id = id(k++);
    }
    const kelvane_test::AllocationScope scope;
    world.update_capacity();
    return scope.bytes();
}

// The tables of a room and of its listeners cost what the room holds: ids near a million, or past
// what a file may hold, take the memory small ones take.
TEST(RoomTables, CostWhatTheRoomHoldsWhateverTheIds) {
    struct Case {
        const char* what;
        int listeners, rooms;
    };
    const Case cases[] = {
        {"one listener", 1, 0},
        {"seventeen stereo listeners", 17, 0},
        {"rooms of one oscillator", 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const unsigned long long small = capacity_bytes(c.listeners, c.rooms, [](int32_t k) { return k + 1; });
        EXPECT_EQ(capacity_bytes(c.listeners, c.rooms, [](int32_t k) { return KelvaneEntity::max_id - k; }), small);
        EXPECT_EQ(capacity_bytes(c.listeners, c.rooms, [](int32_t k) { return INT32_MAX - k; }), small);
    }
}

// A listener's smoothing of a generator follows the generator, not its place in the list: one
// removed mid-glide, a silent one added in front and the others swapped, the two left sound
// exactly as they do when the removed one merely falls silent. The audio callback allocates
// nothing for it: the tables are laid out anew with the edit.
TEST(RoomTables, HeardStateFollowsItsGeneratorAcrossAnEdit) {
    for (const bool blocks : {true, false}) {
        SCOPED_TRACE(blocks ? "block road" : "frame road");
        kelvane_block_road = blocks;
        std::vector<float> renders[2];
        int allocations = 0;
        for (const bool edit : {true, false}) {
            auto* a = new ConstantGenerator(20, 0, 100);
            auto* b = new ConstantGenerator(-10, 30, 100);
            auto* c = new ConstantGenerator(-40, -20, 100);
            a->value = 0.5f;
            b->value = 0.25f;
            c->value = -0.75f;
            root_room.generators = {a, b, c};
            root_room.listeners.push_back(new KelvaneListenerStereo());
            root_room.listeners.push_back(new KelvaneListener());
            root_room.update_capacity();
            playing = true;
            kelvane_prepare_audio(100);
            const kelvane_test::AudioUnit unit(100, 2);
            const ostrel::PAudio& audio = *unit.audio;
            std::vector<float>& out = renders[edit ? 0 : 1];
            for (int buffer = 0; buffer < 40; ++buffer) {
                if (buffer == 3) {  // gains a quarter of the way to their targets
                    if (edit) {
                        ASSERT_TRUE(root_room.delete_entity(b, root_room));
                        auto* silent = new ConstantGenerator(5, 5, 100);
                        silent->value = 0;
                        root_room.generators = {silent, c, a};
                        root_room.update_capacity();
                    } else {
                        b->value = 0;
                    }
                }
                const kelvane_test::AllocationScope scope;
                audioEvent(audio);
                allocations += scope.count();
                out.insert(out.end(), audio.output_buffer, audio.output_buffer + 200);
            }
            root_room.clear();
        }
        ASSERT_EQ(renders[0].size(), renders[1].size());
        EXPECT_EQ(std::memcmp(renders[0].data(), renders[1].data(), renders[0].size() * sizeof(float)), 0);
        EXPECT_EQ(allocations, 0);
    }
    kelvane_block_road = true;
    playing = false;
}

}  // namespace
