// The first draws of the generators that are never reseeded. Each case draws in a process of its own in which
// nothing has drawn yet, whatever ran before it in this one.
#include <gtest/gtest.h>

#include "framework/api/random.h"
#include "tests/support/fresh_process.h"

namespace {

using kelvane_test::in_a_fresh_process;

constexpr float twenty_four_bits = 16777216.0f;

TEST(FirstDrawsOfARun, PcgOutputsAreFixedAndUntouchedBySeeding) {
    in_a_fresh_process([] {
        ostrel::randomSeed(12345);
        EXPECT_EQ(ostrel::pcg32(), 355248013u);
        ostrel::randomSeed(0);
        EXPECT_EQ(ostrel::pcg32(), 4058022405u);
    });
}

TEST(FirstDrawsOfARun, PcgModeAndPcgRandom01ShareThePcgStream) {
    in_a_fresh_process([] {
        ostrel::_random_mode() = ostrel::RANDOM_PCG32;
        EXPECT_EQ(ostrel::random(1.0f), (355248013u & 0xFFFFFFu) / twenty_four_bits);
        EXPECT_EQ(ostrel::pcgRandom01(), (4058022405u & 0xFFFFFFu) / twenty_four_bits);
    });
}

TEST(FirstDrawsOfARun, CounterHashStartsTheSameWhateverTheSeed) {
    in_a_fresh_process([] {
        ostrel::randomSeed(987654321);
        ostrel::_random_mode() = ostrel::RANDOM_COUNTER_HASH;
        EXPECT_NEAR(ostrel::random(1.0f), 0.29633f, 1e-5);
    });
}

}  // namespace
