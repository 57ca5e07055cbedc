/*
 * Checks how a tweak parameter, a named value reached through get and set callables, is built,
 * stepped and turned into text. Most tests build a parameter over a local variable or a Knob, call
 * tweak_step with a direction and a coarse flag, then read the variable back. The step reads
 * through the getter and writes through the setter, so the variable shows the result and a call
 * counter shows whether a write took place. The later tests compare the exact text of the
 * formatters and of the curve parameter.
 */
#include "app/entities/tweak_parameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// A value owned by the test, reached by the parameter's callables as an entity's field would be.
struct Knob {
    float value = 0;
    // Tells a step that wrote the same value from one that wrote nothing; the value alone cannot.
    int set_calls = 0;

    // The callables capture this, so the Knob must stay alive and in place for as long as the
    // parameter is used.
    TweakParameter linear(float fine, float coarse, float min, float max) {
        return TweakParameter(
            "KNOB", [this] { return value; },
            [this](float v) {
                value = v;
                ++set_calls;
            },
            nullptr, fine, coarse, min, max);
    }
};

TEST(TweakParameterBuilders, EnumSetterRoundsHalvesAwayFromZero) {
    struct Case {
        float given;
        int stored;
    };
    // -0.5 is the telling case: rounding halves to even, or adding 0.5 and flooring, would give 0
    // instead of -1. 1e20 does not fit an int and must saturate.
    const Case cases[] = {{1.5f, 2}, {2.49f, 2}, {-0.5f, -1}, {-1.5f, -2}, {0.49f, 0}, {1e20f, INT32_MAX}};
    for (const Case& c : cases) {
        // No case expects 12345, so a setter that was not called fails the comparison.
        int stored = 12345;
        auto p = TweakParameter::make_enum(
            "E", {"A", "B", "C"}, [] { return 0; }, [&](int i) { stored = i; });
        p.set(c.given);
        EXPECT_EQ(stored, c.stored) << "given " << c.given;
    }
}

TEST(TweakParameterBuilders, BoolSetterThresholdAndExactGetter) {
    bool flag = false;
    auto p = TweakParameter::make_bool(
        "B", [&] { return flag; }, [&](bool b) { flag = b; });
    EXPECT_EQ(p.kind, TWEAK_BOOL);
    p.set(0.51f);
    EXPECT_TRUE(flag);
    EXPECT_EQ(p.get(), 1.0f);
    // Exactly 0.5 counts as off. The flag is true at this point, so the write has to change it.
    p.set(0.5f);
    EXPECT_FALSE(flag);
    EXPECT_EQ(p.get(), 0.0f);
    EXPECT_FALSE(p.format);
}

TEST(TweakStep, EnumWrapsAndRecoversFromOutOfRangeIndex) {
    struct Case {
        int start;
        int direction;
        int expected;
    };
    // Three names; an index outside them (a missing sample answers -1) steps to an end.
    const Case cases[] = {{2, +1, 0}, {0, -1, 2}, {1, +1, 2}, {1, -1, 0}, {-1, -1, 2}, {-1, +1, 0}, {7, +1, 0}};
    for (const Case& c : cases) {
        int index = c.start;
        auto p = TweakParameter::make_enum(
            "E", {"A", "B", "C"}, [&] { return index; }, [&](int i) { index = i; });
        // Plain modulo arithmetic would not pass: 7 + 1 modulo 3 is 2 where 0 is expected, and -1
        // - 1 wraps to 1 where 2 is expected. An index outside the names goes to the first name on
        // +1 and to the last on -1.
        tweak_step(p, c.direction, false);
        EXPECT_EQ(index, c.expected) << "from " << c.start << " by " << c.direction;
    }
}

TEST(TweakStep, EmptyEnumOrMissingCallableChangesNothing) {
    int index = 1;
    int calls = 0;
    auto empty = TweakParameter::make_enum(
        "E", {}, [&] { return index; }, [&](int i) { index = i, ++calls; });
    tweak_step(empty, +1, false);
    EXPECT_EQ(calls, 0);

    Knob knob;
    auto no_getter = knob.linear(1, 10, 0, 100);
    // The setter stays in place, so a step that went on without a getter would show up in
    // set_calls.
    no_getter.get = nullptr;
    tweak_step(no_getter, +1, false);
    EXPECT_EQ(knob.set_calls, 0);
}

TEST(TweakStep, BoolTogglesWhateverTheDirection) {
    bool flag = false;
    auto p = TweakParameter::make_bool(
        "B", [&] { return flag; }, [&](bool b) { flag = b; });
    tweak_step(p, -1, false);
    EXPECT_TRUE(flag);
    // Same direction, now coarse: the flag still flips back, so neither argument picks the state.
    tweak_step(p, -1, true);
    EXPECT_FALSE(flag);
}

// One float step from `start` on a parameter built from the other fields.
struct FloatStep {
    const char* what;
    float start, fine, coarse, min, max;
    bool exponential, coarse_step;
    int direction;

    // The parameter refers to the local knob and is not used after the step; the caller gets only
    // the final value and the write count.
    Knob run() const {
        Knob knob{start};
        auto p = knob.linear(fine, coarse, min, max);
        p.exponential = exponential;
        tweak_step(p, direction, coarse_step);
        return knob;
    }
};

TEST(TweakStep, FloatStepsSnapAndStayWithinBounds) {
    struct Case {
        FloatStep step;
        float expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Linear results are clamped: 299.5 + 1 gives 300.5, held at 300. In exponential mode a coarse
    // size of 1 means one doubling or halving, so 20000 would become 40000 and stops at 22000.
    const Case cases[] = {
        {{"fine decimal step snaps", 0.3f, 0.01f, 0.1f, 0, 1, false, false, +1}, 0.31f},
        {{"many fine steps do not drift", 0.31f, 0.01f, 0.1f, 0, 1, false, false, -1}, 0.30f},
        {{"coarse linear step", 32, 1, 10, 1, 1000, false, true, +1}, 42},
        {{"linear step below min gives min", 0.005f, 0.01f, 0.1f, 0, 1, false, true, -1}, 0},
        {{"linear step above max gives max", 299.5f, 0.1f, 1, 20, 300, false, true, +1}, 300},
        {{"exponential coarse doubles", 1000, 0.1f, 1, 20, 22000, true, true, +1}, 2000},
        {{"exponential coarse stops at max", 20000, 0.1f, 1, 20, 22000, true, true, +1}, 22000},
        {{"exponential coarse halves", 1000, 0.1f, 1, 20, 22000, true, true, -1}, 500},
        {{"unbounded fine step", -3, 1, 10, -inf, inf, false, false, -1}, -4},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(c.step.run().value, c.expected) << c.step.what;
}

TEST(TweakStep, LandsExactlyAndNeverOnANonFiniteValue) {
    struct Case {
        FloatStep step;
        float expected;
        // 0 where the step has no finite result and must leave the value untouched, otherwise 1.
        int set_calls;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Twice 3e38 is past the largest float, about 3.4e38. Without bounds the result is infinite
    // and is not written; with a max of 3.1e38 the clamp makes it finite again, so it is written.
    const Case cases[] = {
        {{"0.3 plus 0.01 is 0.31", 0.3f, 0.01f, 0.1f, -inf, inf, false, false, +1}, 0.31f, 1},
        {{"exponential coarse doubles", 440, 0.1f, 1, -inf, inf, true, true, +1}, 880, 1},
        {{"and halves back", 880, 0.1f, 1, -inf, inf, true, true, -1}, 440, 1},
        {{"doubling past the float range", 3e38f, 0.1f, 1, -inf, inf, true, true, +1}, 3e38f, 0},
        {{"doubling a negative past it", -3e38f, 0.1f, 1, -inf, inf, true, true, +1}, -3e38f, 0},
        {{"an overflow clamped to a finite max", 3e38f, 0.1f, 1, 0, 3.1e38f, true, true, +1}, 3.1e38f, 1},
        {{"a huge exponent", 1, 0.1f, 200, -inf, inf, true, true, +1}, 1, 0},
        {{"a sum past the float range", 3.4e38f, 1e38f, 1e38f, -inf, inf, false, false, +1}, 3.4e38f, 0},
        {{"a NaN passes the clamp", nan, 1, 10, 0, 100, false, false, +1}, nan, 0},
    };
    for (const Case& c : cases) {
        const Knob knob = c.step.run();
        // NaN is unequal to itself, so EXPECT_EQ would fail even when the value was kept.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(knob.value)) << c.step.what;
        } else {
            // Exact on purpose: EXPECT_FLOAT_EQ accepts a few units in the last place and would
            // hide a result just beside 0.31f.
            EXPECT_EQ(knob.value, c.expected) << c.step.what;
        }
        EXPECT_EQ(knob.set_calls, c.set_calls) << c.step.what;
    }
}

TEST(TweakStep, CoarseHookReplacesTheCoarseStepOnly) {
    Knob knob{110};
    std::vector<int> hook_calls;
    auto p = knob.linear(1, 10, 0, 20000);
    p.coarse_hook = [&](int direction) { hook_calls.push_back(direction); };
    tweak_step(p, -1, true);
    EXPECT_EQ(hook_calls, std::vector<int>{-1});
    EXPECT_EQ(knob.set_calls, 0);
    // A fine step bypasses the hook and adds the fine size: 110 + 1.
    tweak_step(p, +1, false);
    EXPECT_FLOAT_EQ(knob.value, 111);
}

TEST(TweakStep, TextIsNotStepped) {
    Knob knob{5};
    auto p = knob.linear(1, 10, 0, 100);
    // Getter and setter still work, so only the kind can hold the step back.
    p.kind = TWEAK_TEXT;
    tweak_step(p, +1, false);
    EXPECT_EQ(knob.set_calls, 0);
}

TEST(TweakFormatters, VolumeInDecibels) {
    struct Case {
        float base, effective;
        const char* text;
    };
    // The decibels follow the effective volume: 20 * log10(0.5) is -6.02, shown as -6.0. 1 and
    // 1.001 both print as 1.00, so the arrow is left out although the numbers differ.
    const Case cases[] = {
        {1, 1, "1.00 ( 0.0dB )"},           {1, 0.5f, "1.00->0.50 ( -6.0dB )"}, {0, 0, "0.00 ( -INFdB )"},
        {2, 2, "2.00 ( 6.0dB )"},           {1, 0, "1.00->0.00 ( -INFdB )"},    {1, 1.001f, "1.00 ( 0.0dB )"},
        {0.25f, 0.25f, "0.25 ( -12.0dB )"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_volume_db(c.base, c.effective), c.text);
}

TEST(TweakFormatters, BaseAndEffective) {
    EXPECT_EQ(format_base_effective("110.00", "110.00", ""), "110.00");
    EXPECT_EQ(format_base_effective("110.00", "110.00", "Hz"), "110.00Hz");
    // The unit appears once, after the effective text.
    EXPECT_EQ(format_base_effective("110.00", "220.00", "Hz"), "110.00->220.00Hz");
    EXPECT_EQ(int_to_string(-42), "-42");
    EXPECT_EQ(int_to_string(1234567), "1234567");
}

TEST(TweakCurve, TextBoundsAndSteps) {
    float curve = 0;
    auto p = kelvane_curve_tweak_parameter([&] { return curve; }, [&](float v) { curve = v; });
    EXPECT_EQ(p.name, "CURVE");
    struct Case {
        float value;
        const char* text;
    };
    for (const Case& c : {Case{-10, "-10.0"}, Case{3, "3.0"}, Case{0, "0.0"}, Case{-2.5f, "-2.5"}}) {
        // Changed after the parameter was built: format has to read the current value at each
        // call.
        curve = c.value;
        EXPECT_EQ(p.format(), c.text);
    }
    // Coarse from 9.5 stops at the upper bound 10, the fine step down is 0.1, and -9.95 less 0.1
    // would pass the lower bound -10.
    curve = 9.5f;
    tweak_step(p, +1, true);
    EXPECT_FLOAT_EQ(curve, 10);
    tweak_step(p, -1, false);
    EXPECT_FLOAT_EQ(curve, 9.9f);
    curve = -9.95f;
    tweak_step(p, -1, false);
    EXPECT_FLOAT_EQ(curve, -10);
}

}  // namespace
