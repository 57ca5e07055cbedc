#include <gtest/gtest.h>

#include "app/entities/generator_oscillator.h"
#include "app/entities/listener_stereo.h"
#include "app/entities/manipulator_trigger.h"
#include "app/entities/transporter_circle.h"
#include "app/scene/audio_pass.h"
#include "app/scene/reverb.h"
#include "framework/audio/audio_unit.h"
#include "tests/support/allocation_counter.h"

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

}  // namespace
