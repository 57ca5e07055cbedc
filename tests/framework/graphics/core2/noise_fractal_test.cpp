// Fractal sums of simplex noise: octave frequencies and weights, and the sums that have no octaves or no
// weight.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "framework/graphics/simplex_noise.h"

namespace {

using ostrel::SimplexNoise;

// One dimension's plain noise at the point (0.83, 1.2, -2.9) scaled by a frequency, and its fractal sum.
struct Dimension {
    const char* name;
    std::function<float(float)> noise;
    std::function<float(const SimplexNoise&, size_t)> fractal;
};

void PrintTo(const Dimension& d, std::ostream* os) { *os << d.name; }

class Fractal : public testing::TestWithParam<Dimension> {};

INSTANTIATE_TEST_SUITE_P(
    Dimensions, Fractal,
    testing::Values(Dimension{"1D", [](float f) { return SimplexNoise::noise(0.83f * f); },
                              [](const SimplexNoise& n, size_t o) { return n.fractal(o, 0.83f); }},
                    Dimension{"2D", [](float f) { return SimplexNoise::noise(0.83f * f, 1.2f * f); },
                              [](const SimplexNoise& n, size_t o) { return n.fractal(o, 0.83f, 1.2f); }},
                    Dimension{"3D", [](float f) { return SimplexNoise::noise(0.83f * f, 1.2f * f, -2.9f * f); },
                              [](const SimplexNoise& n, size_t o) { return n.fractal(o, 0.83f, 1.2f, -2.9f); }}),
    [](const testing::TestParamInfo<Dimension>& info) { return std::string("d") + info.param.name; });

TEST_P(Fractal, OneOctaveIsNoiseAtTheScaledCoordinates) {
    SimplexNoise n;
    n.frequency = 2.5f;
    n.amplitude = 0.7f;
    EXPECT_FLOAT_EQ(GetParam().fractal(n, 1), GetParam().noise(2.5f));
    EXPECT_NE(GetParam().noise(2.5f), 0.0f);  // the point is not on the lattice
}

TEST_P(Fractal, EachOctaveHasHalfTheWeightAndTwiceTheFrequency) {
    SimplexNoise n;
    n.frequency = 0.9f;
    n.amplitude = 2.0f;
    n.lacunarity = 2.0f;
    n.persistence = 0.5f;
    const auto& noise = GetParam().noise;
    float expected = (2.0f * noise(0.9f) + 1.0f * noise(1.8f) + 0.5f * noise(3.6f) + 0.25f * noise(7.2f)) / 3.75f;
    EXPECT_NEAR(GetParam().fractal(n, 4), expected, 1e-6f);
}

TEST_P(Fractal, NoOctavesOrNoWeightGiveZeroNotNaN) {
    SimplexNoise n;
    n.frequency = 1.3f;
    EXPECT_EQ(GetParam().fractal(n, 0), 0.0f);

    n.amplitude = 0.0f;
    EXPECT_EQ(GetParam().fractal(n, 5), 0.0f);

    // Weights that cancel: 1 - 1.
    n.amplitude = 1.0f;
    n.persistence = -1.0f;
    EXPECT_EQ(GetParam().fractal(n, 2), 0.0f);
}

}  // namespace
