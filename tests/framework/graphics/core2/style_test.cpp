// Colour and style state: colour-mode conversions, packed colours and their channels, refused colour modes
// and ranges, the once-only range checks, the style and shader stacks with their depth warning, the round-join
// settings and the background calls.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "framework/graphics/pgraphics.h"
#include "tests/support/fresh_process.h"
#include "tests/support/recording_graphics.h"
#include "tests/support/warning_capture.h"

namespace {

using kelvane_test::in_a_fresh_process;

using namespace ostrel;
using kelvane_test::RecordingGraphics;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// Gives distinct non-null addresses that are only compared and must never be dereferenced. Pass 1
// or more: 0 would give null, which shader() takes as a reset.
PShader* fake_shader(int n) { return reinterpret_cast<PShader*>(static_cast<uintptr_t>(0x1000 * n)); }

// Compares RGBA in 0..1. The tolerance absorbs rounding such as 51/255 against 0.2f, and a NaN
// channel fails. The checks are non-fatal, so one run reports each wrong channel.
void expect_color(const glm::vec4& actual, const glm::vec4& expected) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "channel " << i;
}

// --- setters in colour-mode units ---

enum class Target { fill, stroke, tint };

// One setter call and what it must leave behind. `target` picks the colour field and the switch to
// look at; `expected` is RGBA in 0..1 whatever colour mode `act` sets.
struct SetterCase {
    const char* name;
    std::function<void(PGraphics&)> act;
    Target target;
    glm::vec4 expected;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SetterCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SetterCase& c, std::ostream* os) { *os << c.name; }

class ColorSetters : public testing::TestWithParam<SetterCase> {};

TEST_P(ColorSetters, StoreTheConvertedColourAndSwitchItOn) {
    PGraphics g(true);
    // Start with all three switches off, so that a switch found on afterwards can only have been
    // turned on by the setter under test.
    g.fill_enabled = g.stroke_enabled = g.tint_enabled = false;
    GetParam().act(g);
    switch (GetParam().target) {
        case Target::fill:
            EXPECT_TRUE(g.fill_enabled);
            expect_color(g.color_fill, GetParam().expected);
            break;
        case Target::stroke:
            EXPECT_TRUE(g.stroke_enabled);
            expect_color(g.color_stroke, GetParam().expected);
            break;
        case Target::tint:
            EXPECT_TRUE(g.tint_enabled);
            expect_color(g.color_tint, GetParam().expected);
            break;
    }
}

// Packed values are laid out 0xAABBGGRR: 0xFF0000FF is opaque red and 0x80FF0000 is blue with
// alpha 128/255. The case names become test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorSetters,
    testing::Values(
        SetterCase{"rgb", [](PGraphics& g) { g.fill(255, 0, 0); }, Target::fill, {1, 0, 0, 1}},
        SetterCase{"gray", [](PGraphics& g) { g.fill(128); }, Target::fill, {128 / 255.f, 128 / 255.f, 128 / 255.f, 1}},
        SetterCase{"gray_alpha", [](PGraphics& g) { g.stroke(51, 102); }, Target::stroke, {0.2f, 0.2f, 0.2f, 0.4f}},
        SetterCase{"hsb_percent",
                   [](PGraphics& g) {
                       // Hue 120 of 360 is a third of the circle, pure green at full saturation
                       // and brightness. No alpha is given, so it must come out as 1.
                       g.colorMode(HSB, 360, 100, 100);
                       g.fill(120, 100, 100);
                   },
                   Target::fill,
                   {0, 1, 0, 1}},
        SetterCase{"hsb_255",
                   [](PGraphics& g) {
                       // A single range covers every channel, hue included: hue 0/255 is red, and
                       // 255/255 is full saturation and brightness.
                       g.colorMode(HSB, 255);
                       g.fill(0, 255, 255);
                   },
                   Target::fill,
                   {1, 0, 0, 1}},
        SetterCase{"hsb_hue_360_is_red",
                   [](PGraphics& g) {
                       // 360/360 puts the hue at exactly 1.0, the end of the circle, which must
                       // wrap round to the same red as hue 0.
                       g.colorMode(HSB, 360, 1, 1);
                       g.stroke(360, 1, 1);
                   },
                   Target::stroke,
                   {1, 0, 0, 1}},
        SetterCase{"range_1",
                   [](PGraphics& g) {
                       // The single range holds for alpha too, so 0.25 stays 0.25 and is not
                       // divided by 255.
                       g.colorMode(RGB, 1);
                       g.stroke(0.5f, 0.25f);
                   },
                   Target::stroke,
                   {0.5f, 0.5f, 0.5f, 0.25f}},
        SetterCase{"three_ranges_keep_alpha_range",
                   [](PGraphics& g) {
                       // Only the three colour ranges become 1. Alpha is still measured against
                       // 255, so 51 gives 51/255 = 0.2.
                       g.colorMode(RGB, 1, 1, 1);
                       g.fill(1, 0, 1, 51);
                   },
                   Target::fill,
                   {1, 0, 1, 0.2f}},
        SetterCase{"mode_1_is_rgb",
                   [](PGraphics& g) {
                       // Red proves the mode: read as HSB, the same three numbers would have
                       // brightness 0 and give black.
                       g.colorMode(static_cast<ColorMode>(1), 255);
                       g.fill(255, 0, 0);
                   },
                   Target::fill,
                   {1, 0, 0, 1}},
        SetterCase{"invalid_mode_field_keeps_colour",
                   [](PGraphics& g) {
                       g.color_fill = {0.1f, 0.2f, 0.3f, 0.4f};
                       // Written straight to the field because colorMode() refuses the value 5.
                       // fill() must then leave the colour alone, yet the shared check still
                       // expects it to switch filling on.
                       g.color_mode = static_cast<ColorMode>(5);
                       g.fill(10);
                   },
                   Target::fill,
                   {0.1f, 0.2f, 0.3f, 0.4f}},
        SetterCase{"tint_int", [](PGraphics& g) { g.tint(255); }, Target::tint, {1, 1, 1, 1}},
        SetterCase{"tint_double", [](PGraphics& g) { g.tint(51.0); }, Target::tint, {0.2f, 0.2f, 0.2f, 1}},
        SetterCase{"tint_rgba", [](PGraphics& g) { g.tint(0, 51, 255, 102); }, Target::tint, {0, 0.2f, 1, 0.4f}},
        SetterCase{"packed_fill", [](PGraphics& g) { g.fill_color(0xFF0000FFu); }, Target::fill, {1, 0, 0, 1}},
        SetterCase{
            "packed_stroke", [](PGraphics& g) { g.stroke_color(0x80FF0000u); }, Target::stroke, {0, 0, 1, 128 / 255.f}},
        SetterCase{"packed_tint", [](PGraphics& g) { g.tint(0xFF00FF00u); }, Target::tint, {0, 1, 0, 1}},
        SetterCase{
            "fill_f_gray", [](PGraphics& g) { g.fill_f(0.5f, 0.25f); }, Target::fill, {0.5f, 0.5f, 0.5f, 0.25f}}),
    [](const testing::TestParamInfo<SetterCase>& info) { return std::string(info.param.name); });

TEST(ColorSwitches, NoFillKeepsTheColourForTheNextSetter) {
    PGraphics g(true);
    g.fill(255, 0, 0);
    // Only the switch goes off. The red stays stored, so code that turns filling off for a while
    // need not save the colour.
    g.noFill();
    EXPECT_FALSE(g.fill_enabled);
    expect_color(g.color_fill, {1, 0, 0, 1});
    g.noFill();
    g.fill_color(0xFF0000FFu);
    EXPECT_TRUE(g.fill_enabled);
    g.noStroke();
    g.noTint();
    EXPECT_FALSE(g.stroke_enabled || g.tint_enabled);
}

// --- packed colours and their channels ---

TEST(PackedColors, ColorFollowsTheModeAndPacksClamped) {
    PGraphics g(true);
    EXPECT_EQ(g.color(255, 0, 0), 0xFF0000FFu);
    // Alpha 0 clears only the top byte; the red in the low byte is kept and not multiplied away.
    EXPECT_EQ(g.color(255, 0, 0, 0), 0x000000FFu);
    EXPECT_EQ(g.color(255), 0xFFFFFFFFu);
    EXPECT_EQ(g.color(255, 0), 0x00FFFFFFu);
    EXPECT_EQ(PGraphics::color_f(1, 0, 0), 0xFF0000FFu);
    // Channels are truncated, not rounded: 0.5 * 255 = 127.5 becomes 127, which is 0x7F. The
    // second argument is alpha, here 0xFF.
    EXPECT_EQ(PGraphics::color_f(0.5f, 1.0f), 0xFF7F7F7Fu);
    // Out of range saturates instead of wrapping into another colour.
    EXPECT_EQ(PGraphics::color_f(1.5f, 0, 0, 1), 0xFF0000FFu);
    EXPECT_EQ(PGraphics::color_f(-1.0f, 0, 0, 1), 0xFF000000u);

    g.colorMode(HSB, 360, 100, 100);
    // Hue 240 of 360 is blue, which sits in bits 16 to 23.
    EXPECT_EQ(g.color(240, 100, 100), 0xFFFF0000u);
    // An invalid mode in the field: `color` reads HSB (saturation 0 is grey) where fill would do nothing.
    g.colorMode(RGB, 255);
    // The ranges were set back to 255 just before, so only the mode is odd. Read as HSB, (0, 0,
    // 255) is saturation 0 at full brightness, hence white; read as RGB it would be blue,
    // 0xFFFF0000.
    g.color_mode = static_cast<ColorMode>(5);
    EXPECT_EQ(g.color(0, 0, 255), 0xFFFFFFFFu);
}

TEST(PackedColors, ChannelsAreScaledToTheCurrentRanges) {
    PGraphics g(true);
    // Each byte of the value differs, so a swapped channel shows: red is the lowest byte, 0x10 =
    // 16, and alpha the highest, 0x80 = 128. With ranges of 255 the bytes come back unscaled.
    EXPECT_FLOAT_EQ(g.red(0x80402010u), 16);
    EXPECT_FLOAT_EQ(g.green(0x80402010u), 32);
    EXPECT_FLOAT_EQ(g.blue(0x80402010u), 64);
    EXPECT_FLOAT_EQ(g.alpha(0x80402010u), 128);
    // Green lies a third of the way round the hue circle, and 255 / 3 = 85.
    EXPECT_FLOAT_EQ(g.hue(0xFF00FF00u), 85);
    EXPECT_FLOAT_EQ(g.saturation(0xFF808080u), 0);
    EXPECT_FLOAT_EQ(g.brightness(0xFF0000FFu), 255);
    g.colorMode(RGB, 1);
    EXPECT_FLOAT_EQ(g.red(0xFF0000FFu), 1);
    // Ranges apply whatever the mode.
    g.colorMode(HSB, 360, 100, 100, 1);
    EXPECT_FLOAT_EQ(g.hue(0xFFFF0000u), 240);
    // red() is scaled by the first range, which here is the hue's: 255/255 * 360 = 360.
    EXPECT_FLOAT_EQ(g.red(0xFF0000FFu), 360);
    EXPECT_FLOAT_EQ(g.alpha(0xFF0000FFu), 1);
}

// Both ends and the result are packed 0xAABBGGRR values, compared exactly, so a change from
// truncation to rounding would fail.
struct LerpCase {
    uint32_t from, to;
    float amount;
    uint32_t expected;
};

class LerpColor : public testing::TestWithParam<LerpCase> {};

TEST_P(LerpColor, MixesInRgbWithTheAmountClamped) {
    const LerpCase& c = GetParam();
    EXPECT_EQ(PGraphics::lerpColor(c.from, c.to, c.amount), c.expected);
}

// The last case mixes alpha as well: a quarter of the way, alpha and red rise to 63.75 and are cut
// to 0x3F, while blue falls to 191.25 and is cut to 0xBF. Amounts 2 and -1 must give the end
// colours themselves.
INSTANTIATE_TEST_SUITE_P(Cases, LerpColor,
                         testing::Values(LerpCase{0xFF000000u, 0xFFFFFFFFu, 0.5f, 0xFF7F7F7Fu},
                                         LerpCase{0xFF000000u, 0xFFFFFFFFu, 2.0f, 0xFFFFFFFFu},
                                         LerpCase{0xFF000000u, 0xFFFFFFFFu, -1.0f, 0xFF000000u},
                                         LerpCase{0x00FF0000u, 0xFF0000FFu, 0.25f, 0x3FBF003Fu}));

// --- refused colour modes and ranges ---

class ColorModeRefusal : public WarningCapture {};

TEST_F(ColorModeRefusal, BadRangesAndUnknownModesChangeNothingAndWarnOncePerKind) {
    // Each kind of warning is given once, so a refusal made earlier in the same process by another
    // test would upset the count below.
    in_a_fresh_process([&] {
        PGraphics g(true);
        // A mode and ranges unlike those in the refused calls, so that a call which took effect
        // even partly would show.
        g.colorMode(HSB, 360, 100, 100, 1);
        // Five bad ranges (zero, negative, NaN, infinite in the middle channel, zero for alpha
        // alone), then three unknown modes. They go through the one-, three- and four-range forms,
        // since each form has to refuse by itself.
        const std::vector<std::function<void()>> refused = {
            [&] { g.colorMode(RGB, 0.0f); },
            [&] { g.colorMode(RGB, -255.0f); },
            [&] { g.colorMode(RGB, NaN); },
            [&] { g.colorMode(RGB, 255, INF, 255); },
            [&] { g.colorMode(RGB, 255, 255, 255, 0.0f); },
            [&] { g.colorMode(static_cast<ColorMode>(5), 255); },
            [&] { g.colorMode(static_cast<ColorMode>(3), 1, 1, 1); },
            [&] { g.colorMode(static_cast<ColorMode>(-1), 1, 1, 1, 1); },
        };
        for (const auto& call : refused) {
            call();
            // Checked after each call, not once at the end, so a later call cannot hide a change
            // made by an earlier one.
            EXPECT_EQ(g.color_mode, HSB);
            EXPECT_EQ(g.color_range, glm::vec4(360, 100, 100, 1));
        }
        // Eight refusals, two kinds. The mode warning names 5 because that was the first unknown
        // mode; 3 and -1 stay silent.
        ASSERT_EQ(warnings.size(), 2u);
        EXPECT_TRUE(warned("'colorMode' :: color ranges must be finite and above 0. nothing changes."));
        EXPECT_TRUE(warned("'colorMode' :: unknown color mode 5"));
        // Colours stay finite.
        g.fill(100, 50, 50, 0.5f);
        // Had a range of 0 or NaN been let through, dividing by it would give infinity or NaN
        // here.
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(g.color_fill[i]));
    });
}

// --- once-only range checks of the float setters ---

class FloatSetterCheck : public WarningCapture {};

TEST_F(FloatSetterCheck, OnlyTheFirstCallOfEachSetterIsTestedAndValuesAreStored) {
    in_a_fresh_process([&] {
        PGraphics g(true);  // the constructor made the first fill_f and stroke_f(gray, alpha) calls
        // The constructor's call has used up the check for this form, so the 2 draws no warning,
        // and it is stored without clamping.
        g.fill_f(2, 0, 0, 1);
        EXPECT_FALSE(warned("fill_f"));
        expect_color(g.color_fill, {2, 0, 0, 1});

        // The first call is tested and warns; the second is just as far out of range but silent.
        // Both store their value, so the 3 is what remains.
        g.tint_f(2, 0, 0, 1);
        g.tint_f(3, 0, 0, 1);
        expect_color(g.color_tint, {3, 0, 0, 1});
        EXPECT_EQ(warnings.size(), 1u);
        EXPECT_TRUE(warned("'tint_f' :: values should be in range [0, 1]."));

        // Each form has its own check; a NaN passes.
        g.tint_f(NaN, 0.5f);
        // An in-range call goes first. The 7 after it is out of range, yet the count stays at the
        // one warning from tint_f.
        g.background_f(0.5f, 0.5f, 0.5f, 1.0f);
        g.background_f(7.0f);
        EXPECT_EQ(warnings.size(), 1u);
    });
}

// --- style and shader stacks ---

TEST(StyleStack, RestoresColoursSwitchesAndWeightOnly) {
    PGraphics g(true);
    g.fill(255, 0, 0);
    g.noStroke();
    g.strokeWeight(2);
    g.pushStyle();
    // What changes from here to the pop falls in two groups: fill, stroke and weight must go back,
    // while tint, join and blend mode must outlive the pop.
    g.fill(0, 255, 0);
    g.stroke(0, 0, 255);
    g.strokeWeight(4);
    g.tint(0);
    g.strokeJoin(MITER);
    g.blendMode(ADD);
    g.popStyle();
    expect_color(g.color_fill, {1, 0, 0, 1});
    EXPECT_FALSE(g.stroke_enabled);
    // Black is what the constructor left: before the push only noStroke() was called, which does
    // not touch the colour. The blue set after the push must be gone.
    expect_color(g.color_stroke, {0, 0, 0, 1});
    EXPECT_EQ(g.stroke_state.stroke_weight, 2.0f);
    // tint(0) switched this on after the push, and the pop does not undo it.
    EXPECT_TRUE(g.tint_enabled);
    EXPECT_EQ(g.stroke_state.stroke_join, MITER);
    EXPECT_EQ(g.get_blend_mode(), ADD);

    g.popStyle();  // empty: nothing
    expect_color(g.color_fill, {1, 0, 0, 1});
}

TEST(ShaderStack, PopStoresTheSavedShaderAndShaderNullResets) {
    PGraphics g(true);
    // No shader is set yet, so null is what gets saved. The pop must put that null back instead of
    // leaving the shader set in between.
    g.pushShader();
    g.shader(fake_shader(1));
    EXPECT_EQ(g.current_shader, fake_shader(1));
    g.popShader();
    EXPECT_EQ(g.current_shader, nullptr);
    g.popShader();  // empty: nothing
    g.shader(fake_shader(2));
    g.pushShader();
    // Null clears the current shader but leaves the stack alone, so the pop below still finds the
    // second shader.
    g.shader(nullptr);
    EXPECT_EQ(g.current_shader, nullptr);
    g.popShader();
    EXPECT_EQ(g.current_shader, fake_shader(2));
    EXPECT_EQ(g.loadShader("v", "f"), nullptr);
}

// `push` and `pop` must work on the same stack, and `warning` is the text expected once that stack
// grows too deep.
struct StackCase {
    const char* name;
    std::function<void(PGraphics&)> push;
    std::function<void(PGraphics&)> pop;
    const char* warning;
};

void PrintTo(const StackCase& c, std::ostream* os) { *os << c.name; }

// WarningCapture is already a googletest fixture, so only the parameter interface is added.
// TestWithParam would bring in a second testing::Test base.
class StackDepth : public WarningCapture, public testing::WithParamInterface<StackCase> {};

TEST_P(StackDepth, PushesWithoutPopsWarnOnceAndStillBalance) {
    // The depth warning comes once, so it needs a process in which no other test has used it up.
    in_a_fresh_process([&] {
        PGraphics g(true);
        g.resetMatrix();
        g.strokeWeight(3);
        // 3000 is past 1024 and past 2048 too, so a warning repeated every 1024 pushes would be
        // caught.
        for (int i = 0; i < 3000; ++i) GetParam().push(g);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_TRUE(warned(GetParam().warning));
        for (int i = 0; i < 3000; ++i) GetParam().pop(g);
        // Sizes are unsigned and cannot cancel out, so a sum of 0 means all three stacks are
        // empty. Pushes beyond the warning depth must therefore have been stored and popped like
        // the others.
        EXPECT_EQ(g.style_stack.size() + g.shader_stack.size() + g.matrix_stack.size(), 0u);
        EXPECT_EQ(warnings.size(), 1u);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Stacks, StackDepth,
    testing::Values(StackCase{"style", [](PGraphics& g) { g.pushStyle(); }, [](PGraphics& g) { g.popStyle(); },
                              "'pushStyle' :: 1024 styles pushed and not popped."},
                    StackCase{"shader", [](PGraphics& g) { g.pushShader(); }, [](PGraphics& g) { g.popShader(); },
                              "'pushShader' :: 1024 shaders pushed and not popped."},
                    StackCase{"matrix", [](PGraphics& g) { g.pushMatrix(); }, [](PGraphics& g) { g.popMatrix(); },
                              "'pushMatrix' :: 1024 matrices pushed and not popped."}),
    [](const testing::TestParamInfo<StackCase>& info) { return std::string(info.param.name); });

// --- round-join settings ---

class StrokeProperties : public WarningCapture {};

// No fresh process is needed here: this warning comes with every bad call, so earlier tests cannot
// use it up.
TEST_F(StrokeProperties, NonPositiveResolutionsWarnEachCallAndFallBackToTwentyDegrees) {
    PGraphics g(true);
    g.stroke_properties(0.0f, 0.5f, 100.0f);
    // 20 degrees in radians: 20 * pi / 180 = 0.349066. Only the bad value is replaced; the cap
    // resolution and the miter limit of the same call are stored as given.
    EXPECT_FLOAT_EQ(g.stroke_state.join_resolution, 0.349066f);
    EXPECT_FLOAT_EQ(g.stroke_state.cap_resolution, 0.5f);
    EXPECT_EQ(g.stroke_state.miter_limit, 100.0f);
    // NaN is not above 0, so it must get the fallback as well. A test written as `value <= 0`
    // would let it through.
    g.stroke_properties(0.3f, NaN, 90.0f);
    EXPECT_FLOAT_EQ(g.stroke_state.join_resolution, 0.3f);
    EXPECT_FLOAT_EQ(g.stroke_state.cap_resolution, 0.349066f);
    EXPECT_EQ(warnings.size(), 2u);
    EXPECT_TRUE(
        warned("'stroke_properties' :: round join/cap resolution must be > 0; clamping non-positive value(s)."));

    // Valid values replace the fallback and add no warning, so the count stays at 2.
    g.stroke_properties(0.1f, 0.2f, 150.0f);
    EXPECT_FLOAT_EQ(g.stroke_state.join_resolution, 0.1f);
    EXPECT_FLOAT_EQ(g.stroke_state.cap_resolution, 0.2f);
    EXPECT_EQ(g.stroke_state.miter_limit, 150.0f);
    EXPECT_EQ(warnings.size(), 2u);
}

// --- background ---

// Notes every background colour a back end would clear with.
class BackgroundGraphics : public RecordingGraphics {
public:
    BackgroundGraphics() : RecordingGraphics(200, 100) {}
    // The other background and clear forms are observed through this virtual four-value form. The
    // base version still runs first, so its own behaviour is kept.
    void background_f(float r, float g, float b, float a) override {
        PGraphics::background_f(r, g, b, a);
        cleared.emplace_back(r, g, b, a);
    }
    std::vector<glm::vec4> cleared;
};

TEST(Background, ConvertsLikeColorAndClearsTransparentBlack) {
    BackgroundGraphics g;
    g.background(51.0f);
    g.background(255.0f, 0.0f, 0.0f, 102.0f);
    g.colorMode(HSB, 360, 100, 100);
    g.background(120.0f, 100.0f, 50.0f);
    g.background_color(0x80FF0000u);
    g.clear();
    g.clear(0xFF00FF00u);
    // One entry per call above, in order. The HSB one has brightness 50 of 100, hence green at
    // 0.5, and the plain clear() leaves alpha at 0.
    const std::vector<glm::vec4> expected = {{0.2f, 0.2f, 0.2f, 1},  {1, 0, 0, 0.4f}, {0, 0.5f, 0, 1},
                                             {0, 0, 1, 128 / 255.f}, {0, 0, 0, 0},    {0, 1, 0, 1}};
    // Must be fatal: the loop below indexes `cleared` by the expected count.
    ASSERT_EQ(g.cleared.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) expect_color(g.cleared[i], expected[i]);
}

TEST(Background, ImageClearsDrawsTheImageOverTheFramebufferAndKeepsTheFill) {
    BackgroundGraphics g;
    // Twice the 200 x 100 the graphics was made with, so the corner checked below tells the
    // framebuffer's size from the sketch's and from the 16 x 8 picture's.
    g.framebuffer.width = 400;
    g.framebuffer.height = 200;
    PImage picture;
    picture.width = 16;
    picture.height = 8;
    // A half-transparent red that is then switched off: the image must be drawn in opaque white
    // regardless, and both the colour and the switch must be as before afterwards.
    g.fill(255, 0, 0, 128);
    g.noFill();
    g.background(&picture);
    ASSERT_EQ(g.cleared.size(), 1u);
    expect_color(g.cleared[0], {0, 0, 0, 0});
    ASSERT_EQ(g.shapes().size(), 1u);
    const UShape& drawn = g.shapes()[0];
    ASSERT_EQ(drawn.vertices.size(), 4u);
    EXPECT_EQ(drawn.vertices[2].position, glm::vec4(400, 200, 0, 1));
    expect_color(drawn.vertices[0].color, {1, 1, 1, 1});
    EXPECT_FALSE(g.fill_enabled);
    expect_color(g.color_fill, {1, 0, 0, 128 / 255.f});
    // An entry left here would mean the fill saved around the drawing was never taken back.
    EXPECT_TRUE(g.fill_save_stack.empty());

    // The cast picks the image overload. A null image must not even clear, so the count stays at
    // 1.
    g.background(static_cast<PImage*>(nullptr));
    EXPECT_EQ(g.cleared.size(), 1u);
}

}  // namespace
