// Simplex noise: fixed, bounded, continuous, zero on the lattice and not degenerate.
#include "framework/graphics/simplex_noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>

namespace {

using Field = std::function<float(float, float, float)>;

struct Dimension {
    const char* name;
    Field noise;
};

void PrintTo(const Dimension& d, std::ostream* os) { *os << d.name; }

class SimplexNoiseField : public testing::TestWithParam<Dimension> {
protected:
    float at(float x, float y, float z) const { return GetParam().noise(x, y, z); }
};

INSTANTIATE_TEST_SUITE_P(
    Dimensions, SimplexNoiseField,
    testing::Values(Dimension{"1D", [](float x, float, float) { return ostrel::SimplexNoise::noise(x); }},
                    Dimension{"2D", [](float x, float y, float) { return ostrel::SimplexNoise::noise(x, y); }},
                    Dimension{"3D", [](float x, float y, float z) { return ostrel::SimplexNoise::noise(x, y, z); }}),
    [](const testing::TestParamInfo<Dimension>& info) { return std::string("d") + info.param.name; });

TEST_P(SimplexNoiseField, StaysNearUnitRangeAndUsesIt) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f);
    float lowest = 0.0f, highest = 0.0f;
    double sum = 0.0;
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        float v = at(coordinate(random), coordinate(random), coordinate(random));
        ASSERT_TRUE(std::isfinite(v));
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
        sum += v;
    }
    EXPECT_GE(lowest, -1.05f);
    EXPECT_LE(highest, 1.05f);
    // The scale factors stretch the field to about [-1, 1]; a wrong one shows here.
    EXPECT_LT(lowest, -0.6f);
    EXPECT_GT(highest, 0.6f);
    EXPECT_NEAR(sum / n, 0.0, 0.02);
}

TEST_P(SimplexNoiseField, IsContinuous) {
    // Bounded gradient: a step of 1e-3 moves the value by a few thousandths at most, including
    // across cell borders and at negative coordinates.
    std::mt19937 random(9);
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
    for (int i = 0; i < 20000; ++i) {
        float x = coordinate(random), y = coordinate(random), z = coordinate(random);
        float step = 1e-3f;
        EXPECT_LT(std::fabs(at(x + step, y, z) - at(x, y, z)), 0.02f) << x << " " << y << " " << z;
        EXPECT_LT(std::fabs(at(x, y + step, z + step) - at(x, y, z)), 0.03f) << x << " " << y << " " << z;
    }
}

TEST_P(SimplexNoiseField, VariesBetweenNeighbouringCells) {
    // Each lattice cell draws its own gradients: sampled cell centres must not repeat one value.
    int distinct = 0;
    float previous = at(0.5f, 0.5f, 0.5f);
    for (int i = 1; i < 256; ++i) {
        float v = at(i + 0.5f, 0.5f * i + 0.3f, 0.25f * i + 0.1f);
        if (v != previous) ++distinct;
        previous = v;
    }
    EXPECT_GT(distinct, 200);
}

TEST_P(SimplexNoiseField, HandlesHugeAndNonFiniteCoordinates) {
    EXPECT_TRUE(std::isfinite(at(1e30f, -1e30f, 2e30f)));
    EXPECT_TRUE(std::isfinite(at(-5e9f, 7e12f, 1e20f)));
    float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(std::isfinite(at(nan, nan, nan)));
}

TEST(SimplexNoise, IsZeroOnSimplexVertices) {
    // A vertex's own gradient is dotted with a zero offset and every other corner is out of reach.
    for (int i : {-7, 0, 3, 250}) {
        EXPECT_EQ(ostrel::SimplexNoise::noise(static_cast<float>(i)), 0.0f) << i;
        EXPECT_EQ(ostrel::SimplexNoise::noise(static_cast<float>(i), static_cast<float>(i), static_cast<float>(i)),
                  0.0f)
            << i;
        // Skewed lattice point (i, j) unskewed into the plane (its float position is a little off).
        const double g2 = (3.0 - std::sqrt(3.0)) / 6.0;
        int j = 2 * i + 1;
        double shift = (i + j) * g2;
        EXPECT_NEAR(ostrel::SimplexNoise::noise(static_cast<float>(i - shift), static_cast<float>(j - shift)), 0.0f,
                    1e-3)
            << i;
    }
}

TEST(SimplexNoise, RepeatsWithTheTablePeriod) {
    // The table has 256 entries: the 1D field repeats every 256 cells.
    for (float x : {0.3f, 17.75f, -3.2f}) {
        EXPECT_NEAR(ostrel::SimplexNoise::noise(x + 256.0f), ostrel::SimplexNoise::noise(x), 1e-4) << x;
    }
}

}  // namespace
