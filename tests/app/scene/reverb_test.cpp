/*
 * Checks the reverb against values worked out by hand, and against itself where two ways of
 * running it must agree. Audio goes in one stereo frame at a time through process or as two
 * channel arrays through process_block, and both overwrite their input with the output. Settings
 * move from a current value towards a target, so a test that wants no glide must set both. The
 * tests build their own reverbs and share no state.
 */
#include "app/scene/reverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "tests/support/allocation_counter.h"

namespace {

// Runs an impulse on one input channel through a fresh reverb and returns both outputs.
std::vector<std::array<float, 2>> impulse_response(int channel, int frames) {
    Reverb reverb;
    std::vector<std::array<float, 2>> out(static_cast<size_t>(frames));
    for (int n = 0; n < frames; ++n) {
        float io[2] = {0, 0};
        if (n == 0) io[channel] = 1;
        reverb.process(io);
        out[static_cast<size_t>(n)] = {io[0], io[1]};
    }
    return out;
}

TEST(Reverb, ImpulseReturnsFirstAtTheShortestCombOfEachSide) {
    // The mix expected of a reverb whose settings were left alone, since impulse_response sets
    // none.
    const float wet = 0.3333f;
    // Both banks hear the mono sum, so the arrival does not depend on the input side.
    for (int input : {0, 1}) {
        const auto out = impulse_response(input, 1200);
        for (int side : {0, 1}) {
            const int first = side == 0 ? 1116 : 1139;
            // Frame 0 holds the direct sound alone: 1 - 0.3333 = 0.6667 on the side that got the
            // impulse and 0 on the other.
            const float dry = side == input ? (1 - wet) : 0.0f;
            EXPECT_FLOAT_EQ(out[0][static_cast<size_t>(side)], dry) << "input " << input << " side " << side;
            if (first >= static_cast<int>(out.size())) continue;
            for (int n = 1; n < first; ++n) {
                ASSERT_EQ(out[static_cast<size_t>(n)][static_cast<size_t>(side)], 0.0f)
                    << "early output at " << n << " input " << input << " side " << side;
            }
            EXPECT_FLOAT_EQ(out[static_cast<size_t>(first)][static_cast<size_t>(side)], 0.015f * wet)
                << "input " << input << " side " << side;
        }
    }
}

TEST(Reverb, RightSideArrivesTwentyThreeSamplesLater) {
    const auto out = impulse_response(0, 1200);
    for (int n = 1; n < 1139; ++n) ASSERT_EQ(out[static_cast<size_t>(n)][1], 0.0f) << n;
    EXPECT_FLOAT_EQ(out[1139][1], 0.015f * 0.3333f);
}

TEST(Reverb, DryOnlyWhenWetIsZero) {
    Reverb reverb;
    // Setting the target alone would let the starting wet value glide down and colour the first
    // frames. Room and damp still glide behind a mix that must return the input exactly.
    reverb.wet = reverb.wet_target = 0;
    reverb.room_target = 1;
    reverb.damp_target = 0;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> sample(-1, 1);
    for (int n = 0; n < 5000; ++n) {
        const float l = sample(random), r = sample(random);
        float io[2] = {l, r};
        reverb.process(io);
        ASSERT_EQ(io[0], l) << n;
        ASSERT_EQ(io[1], r) << n;
    }
}

TEST(Reverb, GlidesLandExactlyOnTheirTargets) {
    struct Case {
        const char* what;
        float Reverb::*current;
        float Reverb::*target;
        float from, to;
        int samples;  // until the value first equals the target
    };
    // A hundred float steps of 0.01 fall just short of 1, so a full-range glide lands on the 101st.
    const Case cases[] = {
        {"wet down", &Reverb::wet, &Reverb::wet_target, 0.3333f, 0, 34},
        {"wet up", &Reverb::wet, &Reverb::wet_target, 0.3333f, 1, 67},
        {"room full range up", &Reverb::room, &Reverb::room_target, 0, 1, 101},
        {"damp full range down", &Reverb::damp, &Reverb::damp_target, 1, 0, 101},
        {"damp to an off-grid target", &Reverb::damp, &Reverb::damp_target, 0.5f, 0.4349f, 7},
    };
    // The sample counts are the distance over the 0.01 step, rounded up: 0.3333 / 0.01 gives 34,
    // 0.6667 / 0.01 gives 67, and 0.5 - 0.4349 = 0.0651 gives 7 with a shortened last step.
    for (const Case& c : cases) {
        Reverb reverb;
        reverb.*c.current = c.from;
        reverb.*c.target = c.to;
        int landed = -1;
        for (int n = 1; n <= 200; ++n) {
            float io[2] = {0, 0};
            reverb.process(io);
            const float v = reverb.*c.current;
            // The allowed range runs from start to target in either direction, so a step past the
            // target fails at once.
            const bool inside = c.to > c.from ? (v >= c.from && v <= c.to) : (v <= c.from && v >= c.to);
            ASSERT_TRUE(inside) << c.what << ": overshoot to " << v << " at " << n;
            // Equality is exact: a value that only hovers near its target leaves landed at -1,
            // which fails the count below.
            if (landed < 0 && v == c.to) landed = n;
            if (landed > 0) {
                ASSERT_EQ(v, c.to) << c.what << ": left the target at " << n;
            }
        }
        EXPECT_EQ(landed, c.samples) << c.what;
    }
}

TEST(Reverb, CounterWrapIsSeamless) {
    Reverb fresh;
    Reverb wrapping;
    wrapping.position = 0xFFFFFFFFu - 700;  // wraps while the first echoes come back
    for (int n = 0; n < 6000; ++n) {
        // The two periods are primes, so after the shared impulse at frame 0 the left and right
        // impulses do not coincide again within the 6000 frames.
        float a[2] = {n % 997 == 0 ? 1.0f : 0.0f, n % 389 == 0 ? -0.5f : 0.0f};
        float b[2] = {a[0], a[1]};
        fresh.process(a);
        wrapping.process(b);
        ASSERT_EQ(a[0], b[0]) << n;
        ASSERT_EQ(a[1], b[1]) << n;
    }
}

// A block at a time gives the samples of a frame at a time, whatever the blocks' lengths (longer
// than a pass takes among them), while the glides move and after the counter wraps.
TEST(Reverb, BlocksRenderTheFrameBySampleSamples) {
    const struct Case {
        const char* what;
        std::vector<unsigned> blocks;  // lengths, repeated
        uint32_t position;
    } cases[] = {
        {"single frames", {1}, 0},
        {"full passes", {64}, 0},
        {"uneven", {37, 3, 64, 11}, 0},
        {"longer than a pass", {100, 200}, 0},
        {"across the counter wrap", {64, 36}, 0xFFFFFFFFu - 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reverb by_frame, by_block;
        for (Reverb* r : {&by_frame, &by_block}) {
            r->position = c.position;
            r->room_target = 0.9f;
            r->damp_target = 0.1f;
            r->wet_target = 0.8f;
        }
        std::mt19937 random(11);
        std::uniform_real_distribution<float> sample(-1, 1);
        std::vector<float> left(9000), right(9000);
        for (size_t n = 0; n < left.size(); ++n) {
            left[n] = n % 500 < 40 ? sample(random) : 0.0f;
            right[n] = n % 700 < 25 ? sample(random) : 0.0f;
        }
        // Copied before the frame loop below overwrites left and right with its output.
        std::vector<float> block_left = left, block_right = right;
        for (size_t n = 0; n < left.size(); ++n) {
            float io[2] = {left[n], right[n]};
            by_frame.process(io);
            left[n] = io[0];
            right[n] = io[1];
        }
        size_t done = 0;
        for (size_t b = 0; done < left.size(); ++b) {
            // The last block is cut to what remains: with blocks of 64, 140 of them cover 8960
            // frames and the 141st takes 40.
            const auto n = static_cast<unsigned>(std::min<size_t>(c.blocks[b % c.blocks.size()], left.size() - done));
            by_block.process_block(block_left.data() + done, block_right.data() + done, n);
            done += n;
        }
        // A byte comparison is stricter than float equality, which would let 0 and -0 pass as the
        // same.
        ASSERT_EQ(std::memcmp(left.data(), block_left.data(), left.size() * sizeof(float)), 0);
        ASSERT_EQ(std::memcmp(right.data(), block_right.data(), right.size() * sizeof(float)), 0);
        EXPECT_EQ(by_block.position, by_frame.position);
    }
}

TEST(Reverb, ProcessAllocatesNothing) {
    Reverb reverb;
    reverb.room_target = 1;
    reverb.wet_target = 0.9f;
    // Opened once the reverb is built, so that its construction is not counted.
    kelvane_test::AllocationScope scope;
    for (int n = 0; n < 10000; ++n) {
        float io[2] = {n % 100 == 0 ? 1.0f : 0.0f, 0};
        reverb.process(io);
    }
    float left[100] = {1}, right[100] = {};
    // The arrays hold the output of the previous call, so the reverb is fed its own result from
    // the second call on.
    for (int n = 0; n < 100; ++n) reverb.process_block(left, right, 100);
    EXPECT_EQ(scope.count(), 0);
}

}  // namespace
