// The first draws of the generators that are never reseeded. Each case needs a process of its own
// in which nothing has drawn yet; ctest runs every case that way.
#include <gtest/gtest.h>

#include "framework/api/random.h"

namespace {

constexpr float twenty_four_bits = 16777216.0f;

TEST(FirstDrawsOfARun, PcgOutputsAreFixedAndUntouchedBySeeding) {
    ostrel::randomSeed(12345);
    EXPECT_EQ(ostrel::pcg32(), 355248013u);
    ostrel::randomSeed(0);
    EXPECT_EQ(ostrel::pcg32(), 4058022405u);
}

TEST(FirstDrawsOfARun, PcgModeAndPcgRandom01ShareThePcgStream) {
    ostrel::_random_mode() = ostrel::RANDOM_PCG32;
    EXPECT_EQ(ostrel::random(1.0f), (355248013u & 0xFFFFFFu) / twenty_four_bits);
    EXPECT_EQ(ostrel::pcgRandom01(), (4058022405u & 0xFFFFFFu) / twenty_four_bits);
    ostrel::_random_mode() = ostrel::RANDOM_LCG;
}

TEST(FirstDrawsOfARun, CounterHashStartsTheSameWhateverTheSeed) {
    ostrel::randomSeed(987654321);
    ostrel::_random_mode() = ostrel::RANDOM_COUNTER_HASH;
    EXPECT_NEAR(ostrel::random(1.0f), 0.29633f, 1e-5);
    ostrel::_random_mode() = ostrel::RANDOM_LCG;
}

}  // namespace
