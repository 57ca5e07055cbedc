// Seeded sequences of the generators, the gaussian pairs and the bounds of `random`.
#include "framework/api/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "framework/graphics/simplex_noise.h"

namespace {

// Pins the sequences that `random` and `randomGaussian` give after `randomSeed`, then checks
// ranges, averages and overload choice. `_random_mode()` selects the generator behind `random`,
// and the `Random` fixture puts it back after each test. Dividing a 24-bit number by `two24` is
// exact in a float, so many draws are compared for equality and not within a tolerance. The noise
// test at the end only compares forwarded calls.
constexpr float two24 = 16777216.0f;

// Restores the generator selector, which is process-wide.
class Random : public testing::Test {
protected:
    // The current mode is saved but none is selected, so tests that set no mode expect the
    // selector to stand at the LCG already.
    void SetUp() override { saved_mode_ = ostrel::_random_mode(); }
    void TearDown() override { ostrel::_random_mode() = saved_mode_; }

private:
    int saved_mode_ = 0;
};

TEST_F(Random, SeededLcgGivesTheKnownSequence) {
    ostrel::randomSeed(0);
    // States 0x3C6EF35F, 0x47502932, 0xD1CCF6E9: the unit value is their low 24 bits.
    EXPECT_EQ(ostrel::random(1.0f), 0x6EF35F / two24);
    // Dropping the top byte of 0x47502932 leaves 0x502932, which is about 0.3131 after the
    // division.
    EXPECT_EQ(ostrel::random(1.0f), 0x502932 / two24);
    EXPECT_EQ(ostrel::random(1.0f), 0xCCF6E9 / two24);
    // Checks the expected constant itself, without drawing: 7271263 / 16777216 is about 0.43340.
    EXPECT_NEAR(0x6EF35F / two24, 0.43340, 1e-5);

    ostrel::randomSeed(0);
    // Elements of a braced list are evaluated left to right, so the two draws are stored in the
    // order they were made.
    std::vector<float> again{ostrel::random(10.0f), ostrel::random(10.0f)};
    EXPECT_EQ(again[0], 10.0f * (0x6EF35F / two24));
    EXPECT_EQ(again[1], 10.0f * (0x502932 / two24));
}

TEST_F(Random, UnlistedSelectorBehavesAsLcg) {
    ostrel::_random_mode() = 12345;
    ostrel::randomSeed(0);
    EXPECT_EQ(ostrel::random(1.0f), 0x6EF35F / two24);
}

TEST_F(Random, XorshiftStepsAndNeverSticksAtZero) {
    ostrel::_random_mode() = ostrel::RANDOM_XORSHIFT32;
    ostrel::randomSeed(1);
    // From 1, shifting left by 13 gives 8193, right by 17 changes nothing, and left by 5 gives
    // 8193 ^ 262176 = 270369.
    EXPECT_EQ(ostrel::random(1.0f), 270369 / two24);

    // Zero is xorshift's fixed point; a seed of 0 must still give a moving sequence.
    ostrel::randomSeed(0);
    std::vector<float> values;
    for (int i = 0; i < 100; ++i) values.push_back(ostrel::random(1.0f));
    float smallest = values[0], largest = values[0];
    for (float v : values) smallest = std::min(smallest, v), largest = std::max(largest, v);
    // A stuck sequence would have equal extremes, so needing both a low and a high value proves
    // that it moves.
    EXPECT_LT(smallest, 0.1f);
    EXPECT_GT(largest, 0.9f);
    // ... and the same moving sequence every time.
    ostrel::randomSeed(0);
    EXPECT_EQ(ostrel::random(1.0f), values[0]);
}

TEST_F(Random, CounterHashIsNotRestartedBySeeding) {
    ostrel::_random_mode() = ostrel::RANDOM_COUNTER_HASH;
    ostrel::randomSeed(0);
    float a = ostrel::random(1.0f);
    ostrel::randomSeed(0);
    float b = ostrel::random(1.0f);
    EXPECT_NE(a, b);  // its counter moves on, whatever the seed
}

TEST_F(Random, SelectedGeneratorsStayInTheUnitRange) {
    for (int mode :
         {ostrel::RANDOM_LCG, ostrel::RANDOM_XORSHIFT32, ostrel::RANDOM_PCG32, ostrel::RANDOM_COUNTER_HASH}) {
        ostrel::_random_mode() = mode;
        ostrel::randomSeed(7);
        double sum = 0.0;
        for (int i = 0; i < 20000; ++i) {
            float u = ostrel::random(1.0f);
            ASSERT_GE(u, 0.0f) << "mode " << mode;
            ASSERT_LT(u, 1.0f) << "mode " << mode;
            sum += u;
        }
        // The mean of 20000 uniform draws has a standard error near 0.002, so 0.02 leaves ample
        // room and still catches a skewed generator.
        EXPECT_NEAR(sum / 20000.0, 0.5, 0.02) << "mode " << mode;
    }
}

TEST_F(Random, BoundsAreNeitherOrderedNorChecked) {
    ostrel::randomSeed(3);
    EXPECT_EQ(ostrel::random(5.0f, 5.0f), 5.0f);
    EXPECT_EQ(ostrel::random(0.0f), 0.0f);
    for (int i = 0; i < 1000; ++i) {
        // The unit value can be 0 but not 1, so a negative bound is itself out of reach while 0 is
        // allowed.
        float negative = ostrel::random(-2.0f);
        EXPECT_GT(negative, -2.0f);
        EXPECT_LE(negative, 0.0f);
        // Here the span is -6, so the result starts at 10 and falls towards 4 without reaching it.
        float reversed = ostrel::random(10.0f, 4.0f);
        EXPECT_GT(reversed, 4.0f);
        EXPECT_LE(reversed, 10.0f);
        float ordered = ostrel::random(-1.0f, 1.0f);
        EXPECT_GE(ordered, -1.0f);
        EXPECT_LT(ordered, 1.0f);
    }
}

TEST_F(Random, TwoBoundFormRoundsOnce) {
    // For the first LCG value, -2 + 3u rounds differently when product and sum round separately.
    const float u = 0x6EF35F / two24;
    const float fused = std::fma(3.0f, u, -2.0f);
    // `volatile` forces the product to be rounded and stored, so the compiler cannot fuse it with
    // the addition below.
    volatile float product = 3.0f * u;
    // If both ways of rounding agreed for this value, the final comparison would prove nothing.
    ASSERT_NE(product + -2.0f, fused);
    ostrel::randomSeed(0);
    EXPECT_EQ(ostrel::random(-2.0f, 1.0f), fused);
}

TEST_F(Random, GaussianPairsFromTheSeed) {
    ostrel::randomSeed(0);
    EXPECT_NEAR(ostrel::randomGaussian(), -0.64554f, 1e-5);
    EXPECT_NEAR(ostrel::randomGaussian(), -1.81132f, 1e-5);  // the spare
    // The pair used two LCG steps, so `random` continues with the third.
    EXPECT_EQ(ostrel::random(1.0f), 0xCCF6E9 / two24);
}

TEST_F(Random, SeedingDropsAWaitingGaussianSpare) {
    ostrel::randomSeed(0);
    float first = ostrel::randomGaussian();
    ostrel::randomSeed(0);
    // With the spare still waiting, this call would return about -1.811 and not the first value,
    // about -0.646.
    EXPECT_EQ(ostrel::randomGaussian(), first);
}

TEST_F(Random, GaussianIgnoresTheSelector) {
    ostrel::randomSeed(0);
    float lcg = ostrel::randomGaussian();
    ostrel::_random_mode() = ostrel::RANDOM_PCG32;
    ostrel::randomSeed(0);
    // The same value under another mode shows that the gaussian keeps drawing from the LCG.
    EXPECT_EQ(ostrel::randomGaussian(), lcg);
}

TEST_F(Random, GaussianHasUnitSpread) {
    ostrel::randomSeed(11);
    double sum = 0.0, squares = 0.0;
    const int n = 40000;
    for (int i = 0; i < n; ++i) {
        double g = ostrel::randomGaussian();
        sum += g;
        squares += g * g;
    }
    double mean = sum / n;
    EXPECT_NEAR(mean, 0.0, 0.03);
    // The variance is the mean square less the squared mean. For 40000 draws its standard error is
    // about 0.007, and that of the mean 0.005, so both tolerances are wide.
    EXPECT_NEAR(squares / n - mean * mean, 1.0, 0.05);
}

TEST(RandomName, QualifiedCallsResolveToTheFrameworkFunctions) {
    static_assert(std::is_same_v<decltype(ostrel::random(1.0f)), float>);
    static_assert(std::is_same_v<decltype(ostrel::random(1.0f, 2.0f)), float>);
    // POSIX's ::random() takes no argument and returns long: it must not be the one chosen.
    static_assert(std::is_same_v<decltype(::random()), long>);
    ostrel::randomSeed(0);
    EXPECT_EQ(ostrel::random(1.0f), 0x6EF35F / two24);
}

TEST(RandomName, UsingDirectiveStillPicksTheFrameworkForms) {
    using namespace ostrel;
    static_assert(std::is_same_v<decltype(random(1.0f)), float>);
    // Integer arguments convert to the float form, so the result is a float and not a whole
    // number.
    static_assert(std::is_same_v<decltype(random(1, 2)), float>);
    randomSeed(0);
    EXPECT_EQ(random(2.0f), 2.0f * (0x6EF35F / two24));
}

TEST(Noise, ForwardsToSimplexNoiseAndIgnoresTheSeed) {
    const float x = 1.3f, y = -4.7f, z = 12.25f;
    float before[3] = {ostrel::noise(x), ostrel::noise(x, y), ostrel::noise(x, y, z)};
    // Seeding between the two rounds of calls shows that it leaves the noise unchanged.
    ostrel::noiseSeed(42);
    EXPECT_EQ(ostrel::noise(x), before[0]);
    EXPECT_EQ(ostrel::noise(x, y), before[1]);
    EXPECT_EQ(ostrel::noise(x, y, z), before[2]);
    EXPECT_EQ(before[0], ostrel::SimplexNoise::noise(x));
    EXPECT_EQ(before[1], ostrel::SimplexNoise::noise(x, y));
    EXPECT_EQ(before[2], ostrel::SimplexNoise::noise(x, y, z));
}

}  // namespace
