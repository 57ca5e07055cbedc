// The per-sample voice path (generator process, listener mix) must not allocate.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/entities/generator_oscillator.h"
#include "app/entities/listener.h"
#include "app/entities/listener_stereo.h"
#include "tests/support/allocation_counter.h"

namespace {

// Runs one second of frames with both kinds of playback and both kinds of listener, changing
// triggers, pitch, cutoff and position on the way so that notes, glides and turns all fall inside
// the counted stretch.
TEST(VoicePath, ProcessAndMixAllocateNothing) {
    std::vector<KelvaneGeneratorOscillator*> owned;
    std::vector<KelvaneGenerator*> generators;
    for (int i = 0; i < 8; ++i) {
        auto* g = new KelvaneGeneratorOscillator(48000);
        g->set_position({static_cast<float>(i * 10), 0, 0});
        g->playback = i % 2 ? TRIGGERED : CONTINUOUS;
        owned.push_back(g);
        generators.push_back(g);
    }
    KelvaneListener mono;
    KelvaneListenerStereo stereo;
    mono.update_capacity(generators);
    stereo.update_capacity(generators);
    // A generator without a place in the tables takes the unsmoothed road; it must not allocate either.
    auto* late = new KelvaneGeneratorOscillator(48000);
    owned.push_back(late);
    generators.push_back(late);

    // Counting starts after the generators, the tables and the two lists are built, since those do
    // allocate. The count is read before the deletes.
    kelvane_test::AllocationScope scope;
    float left, right;
    for (int n = 0; n < 48000; ++n) {
        for (KelvaneGeneratorOscillator* g : owned) {
            // Toggles every 4800 frames, which gives five notes of 0.1 s in the second.
            g->trigger_count = (n / 4800) % 2;
            g->trigger_mask = static_cast<uint64_t>(g->trigger_count);
            g->frequency.offset = 0.5f * static_cast<float>((n / 1000) % 3);
            g->cutoff.offset = -static_cast<float>((n / 700) % 4);
            g->process();
        }
        mono.mix(generators, left, right);
        // One unit per frame is enough travel to update the heading, and the jump back from 99 to
        // 0 adds a long step.
        stereo.set_position({static_cast<float>(n % 100), 0, 0});
        stereo.mix(generators, left, right);
    }
    EXPECT_EQ(scope.count(), 0);
    for (auto* g : owned) delete g;
}

}  // namespace
