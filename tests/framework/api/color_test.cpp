// Packing, unpacking and HSB conversion of colours.
#include "framework/api/color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// A packed colour holds red in bits 0 to 7, green in 8 to 15, blue in 16 to 23 and alpha in 24 to
// 31, so the hex literals here read AABBGGRR. An omitted alpha means 255, and a lone first
// argument is a grey copied to all three colour channels.
TEST(ColorPacking, PlacesChannelsRedLowAlphaHigh) {
    EXPECT_EQ(ostrel::color_8(128), 0xFF808080u);
    EXPECT_EQ(ostrel::color_8(128, 64), 0x40808080u);
    EXPECT_EQ(ostrel::color_8(1, 2, 3), 0xFF030201u);
    EXPECT_EQ(ostrel::color_8(1, 2, 3, 4), 0x04030201u);
    EXPECT_EQ(ostrel::color_pack_i(1, 2, 3, 4), 0x04030201u);
    EXPECT_EQ(ostrel::color_pack_i(1, 2, 3), 0xFF030201u);
}

TEST(ColorPacking, BytesRoundTrip) {
    for (uint32_t c : {0u, 0xFFFFFFFFu, 0x04030201u, 0x80FF007Fu, 0xDEADBEEFu}) {
        uint8_t r, g, b, a;
        ostrel::color_unpack_i(c, r, g, b, a);
        EXPECT_EQ(ostrel::color_pack_i(r, g, b, a), c);
        float rf, gf, bf, af;
        ostrel::color_unpack_f(c, rf, gf, bf, af);
        // Exact equality: unpacking all channels at once and reading one channel must give the
        // identical float, not merely a close one.
        EXPECT_EQ(rf, ostrel::red_f(c));
        EXPECT_EQ(gf, ostrel::green_f(c));
        EXPECT_EQ(bf, ostrel::blue_f(c));
        EXPECT_EQ(af, ostrel::alpha_f(c));
        // Every byte / 255 times 255 lands back on the byte under truncation.
        EXPECT_EQ(ostrel::color_pack_f(rf, gf, bf, af), c) << std::hex << c;
    }
}

// 0xFF007FFF splits into alpha 0xFF, blue 0x00, green 0x7F and red 0xFF. The exact compares hold
// the result to the float nearest byte / 255.
TEST(ColorPacking, FloatChannelsReadBackAsBytesOver255) {
    float r, g, b, a;
    ostrel::color_unpack_f(0xFF007FFFu, r, g, b, a);
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 127.0f / 255.0f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(ostrel::alpha_f(0x80000000u), 128.0f / 255.0f);
}

TEST(ColorPacking, FloatsTruncateAndClampPerChannel) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(ostrel::color_pack_f(1.0f, 0.5f, 0.0f, 1.0f), 0xFF007FFFu);  // 127.5 truncates
    // Out-of-range channels saturate in their own byte; nothing spills into a neighbour.
    EXPECT_EQ(ostrel::color_pack_f(1.5f, 0.0f, 0.0f, 0.0f), 0x000000FFu);
    EXPECT_EQ(ostrel::color_pack_f(0.0f, 2.0f, 0.0f, 0.0f), 0x0000FF00u);
    // Negatives become 0, 1.0 becomes 0xFF and 0.5 truncates to 0x7F, giving A=7F B=00 G=FF R=00.
    EXPECT_EQ(ostrel::color_pack_f(-0.5f, 1.0f, -3.0f, 0.5f), 0x7F00FF00u);
    // NaN packs as 0 and the infinities saturate. C++ leaves converting such floats to an integer
    // undefined, so they must be handled before the cast.
    EXPECT_EQ(ostrel::color_pack_f(nan, inf, -inf, 1e30f), 0xFF00FF00u);
}

// Hue is in degrees, the other fields run from 0 to 1. Greys have no hue of their own; the table
// expects 0 for them.
struct HsbCase {
    float r, g, b;
    float hue, saturation, brightness;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of HsbCase;
// without it a failing case prints as raw bytes.
void PrintTo(const HsbCase& c, std::ostream* os) {
    *os << "rgb(" << c.r << ", " << c.g << ", " << c.b << ") hsb(" << c.hue << ", " << c.saturation << ", "
        << c.brightness << ")";
}

class HsbConversion : public testing::TestWithParam<HsbCase> {};

// Expected values from Python's colorsys (hue × 360).
INSTANTIATE_TEST_SUITE_P(Colorsys, HsbConversion,
                         testing::Values(HsbCase{1, 0, 0, 0, 1, 1}, HsbCase{1, 1, 0, 60, 1, 1},
                                         HsbCase{0, 1, 0, 120, 1, 1}, HsbCase{0, 1, 1, 180, 1, 1},
                                         HsbCase{0, 0, 1, 240, 1, 1}, HsbCase{1, 0, 1, 300, 1, 1},
                                         HsbCase{0.5f, 0.5f, 0.5f, 0, 0, 0.5f}, HsbCase{0, 0, 0, 0, 0, 0},
                                         HsbCase{0.2f, 0.4f, 0.6f, 210, 0.666666667f, 0.6f},
                                         HsbCase{0.9f, 0.1f, 0.3f, 345, 0.888888889f, 0.9f},
                                         HsbCase{0.3f, 0.8f, 0.25f, 114.545454545f, 0.6875f, 0.8f},
                                         HsbCase{0.75f, 0.5f, 0.25f, 30, 0.666666667f, 0.75f}));

// For (0.2, 0.4, 0.6) the largest channel is blue and the spread 0.4: saturation is 0.4 / 0.6, hue
// 60 * (4 + (0.2 - 0.4) / 0.4) = 210.
TEST_P(HsbConversion, RgbToHsb) {
    const HsbCase& c = GetParam();
    float h, s, v;
    ostrel::rgb_to_hsb_f(c.r, c.g, c.b, h, s, v);
    // Hue gets a wider tolerance because it runs to 360, where neighbouring floats lie much
    // further apart than below 1.
    EXPECT_NEAR(h, c.hue, 1e-3);
    EXPECT_NEAR(s, c.saturation, 1e-6);
    EXPECT_NEAR(v, c.brightness, 1e-6);
}

TEST_P(HsbConversion, HsbToRgb) {
    const HsbCase& c = GetParam();
    float r, g, b;
    ostrel::hsb_to_rgb_f(c.hue, c.saturation, c.brightness, r, g, b);
    EXPECT_NEAR(r, c.r, 1e-5);
    EXPECT_NEAR(g, c.g, 1e-5);
    EXPECT_NEAR(b, c.b, 1e-5);
}

// The table-driven tests register as Colorsys/HsbConversion, so this plain TEST can share the name
// without mixing fixtures in one suite.
TEST(HsbConversion, HueEdges) {
    float r, g, b;
    ostrel::hsb_to_rgb_f(360.0f, 1.0f, 1.0f, r, g, b);
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 0.0f);
    EXPECT_EQ(b, 0.0f);
    // With saturation 0 the hue has no effect: each channel equals the brightness.
    ostrel::hsb_to_rgb_f(123.0f, 0.0f, 0.25f, r, g, b);
    EXPECT_EQ(r, 0.25f);
    EXPECT_EQ(g, 0.25f);
    EXPECT_EQ(b, 0.25f);

    EXPECT_EQ(ostrel::hsb_to_rgba32(0, 1, 1, 1), 0xFF0000FFu);
    EXPECT_EQ(ostrel::hsb_to_rgba32(-120, 1, 1, 1), 0xFFFF0000u);  // wraps to 240
    EXPECT_EQ(ostrel::hsb_to_rgba32(720, 1, 1, 1), 0xFF0000FFu);
    // Grey rounds to 128 here where color_pack_f truncates to 127.
    EXPECT_EQ(ostrel::hsb_to_rgba32(0, 0, 0.5f, 1), 0xFF808080u);
    EXPECT_EQ(ostrel::color_pack_f(0.5f, 0.5f, 0.5f, 1.0f), 0xFF7F7F7Fu);
    // A hue a hair below 0 wraps to 360.0f after rounding: still red, not magenta.
    EXPECT_EQ(ostrel::hsb_to_rgba32(-1e-6f, 1, 1, 1), 0xFF0000FFu);
    // A NaN hue gives the same red as hue 0.
    EXPECT_EQ(ostrel::hsb_to_rgba32(std::numeric_limits<float>::quiet_NaN(), 1, 1, 1), 0xFF0000FFu);
}

TEST(HsbConversion, PackedChannelsClampInsteadOfSpilling) {
    // Brightness 2 would be 510 in red, running into green without the clamp.
    EXPECT_EQ(ostrel::hsb_to_rgba32(0, 1, 2, 1), 0xFF0000FFu);
    // Brightness -1 clamps to 0 and alpha 3 to 255, which leaves opaque black.
    EXPECT_EQ(ostrel::hsb_to_rgba32(0, 0, -1, 3), 0xFF000000u);
}

// Steps of 7 run from 0 to 252, so 37 levels per channel and 50653 colours; 255 itself is not
// visited.
TEST(HsbConversion, PackedRoundTripThroughHsb) {
    // Every 7th level of each channel: RGB → HSB → packed gives the same bytes back.
    for (int r = 0; r < 256; r += 7) {
        for (int g = 0; g < 256; g += 7) {
            for (int b = 0; b < 256; b += 7) {
                float h, s, v;
                ostrel::rgb_to_hsb_f(r / 255.0f, g / 255.0f, b / 255.0f, h, s, v);
                uint32_t expected = ostrel::color_pack_i(static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                                         static_cast<uint8_t>(b), 255);
                // ASSERT stops at the first mismatch instead of reporting thousands.
                ASSERT_EQ(ostrel::hsb_to_rgba32(h, s, v, 1.0f), expected) << r << " " << g << " " << b;
            }
        }
    }
}

}  // namespace
