// The sampler voice's per-sample path must not allocate.
#include <gtest/gtest.h>

#include <memory>

#include "app/entities/generator_sampler.h"
#include "tests/support/allocation_counter.h"

namespace {

TEST(SamplerVoicePath, ProcessAllocatesNothing) {
    constexpr int32_t frames = 4800;
    std::shared_ptr<float[]> buffer(new float[frames]);
    // A ramp repeating every 100 frames, from 0 to 0.99.
    for (int32_t i = 0; i < frames; ++i) buffer[i] = (i % 100) / 100.0f;
    auto make = [&](int32_t playback) {
        auto g = std::make_unique<KelvaneGeneratorSampler>(nullptr, "", 48000);
        g->playback = playback;
        g->replace_sample(std::make_unique<ostrel::SamplerT<float>>(buffer, frames, 48000.0f));
        g->set_in(0.1f);
        return g;
    };
    auto loop = make(CONTINUOUS);
    auto once = make(TRIGGERED);

    // Opened after both voices are built, so the allocations made by the factory above stay out of
    // the count.
    kelvane_test::AllocationScope scope;
    for (int n = 0; n < 48000; ++n) {
        // Retriggers (fade and restart), one-shot ends, speed modulation with sign flips, mute.
        once->trigger_count = (n / 1200) % 2;
        // Bit 0 follows the count, which alternates between 0 and 1 in blocks of 1200 frames. A
        // trigger therefore rises at frame 1200, at 3600 and so on, 2400 frames apart.
        once->trigger_mask = static_cast<uint64_t>(once->trigger_count);
        // The offset, sign and mute blocks last 3000, 7000 and 11000 frames, so their changes
        // overlap in varying combinations.
        loop->speed.offset = (n / 3000) % 2 ? 1.0f : 0.0f;
        loop->speed.value = (n / 7000) % 2 ? -1.0f : 1.0f;
        loop->mute = (n / 11000) % 2 == 1;
        loop->process();
        once->process();
    }
    EXPECT_EQ(scope.count(), 0);
}

}  // namespace
