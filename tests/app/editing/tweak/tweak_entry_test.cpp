// The typed value entry: which texts are read and to what, how the value reaches the parameter, and
// the start text the entry opens with.
#include "app/editing/tweak_entry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "app/entities/tweak_parameter.h"
#include "tests/app/editing/tweak/value_slot.h"

namespace {

// Tables of typed texts go through parse_tweak_entry and tables of numbers through
// format_tweak_value, with a ValueSlot behind the parameter's getter and setter. A new slot holds
// -99 and a set count of 0, so a refused text shows as an untouched slot. Infinite bounds switch
// clamping off where a case is about reading or formatting alone.
const float inf = std::numeric_limits<float>::infinity();

TEST(TweakEntryParse, ReadsTheExpressionGrammar) {
    struct Case {
        std::string text;
        int result;
        float value;  // stored when the result is TWEAK_ENTRY_SET
    };
    // Signs stack in front of a number: in 2*-+-3 the two minuses cancel, giving 2*3 = 6, and 2--3
    // is 2-(-3) = 5.
    const Case cases[] = {
        {"2*3+1", TWEAK_ENTRY_SET, 7},
        {"-4/2", TWEAK_ENTRY_SET, -2},
        {"5.", TWEAK_ENTRY_SET, 5},
        {".5", TWEAK_ENTRY_SET, 0.5f},
        {"2+3*4", TWEAK_ENTRY_SET, 14},
        {"8-2-1", TWEAK_ENTRY_SET, 5},  // left to right
        {"8/2/2", TWEAK_ENTRY_SET, 2},
        {"  1 +  2  ", TWEAK_ENTRY_SET, 3},
        {"- 3", TWEAK_ENTRY_SET, -3},
        {"2*-+-3", TWEAK_ENTRY_SET, 6},
        {"2--3", TWEAK_ENTRY_SET, 5},
        {"007.50", TWEAK_ENTRY_SET, 7.5f},
        {"0.1+0.2", TWEAK_ENTRY_SET, 0.3f},       // double sum, then float
        {"16777217", TWEAK_ENTRY_SET, 16777216},  // rounded to the nearest float
        {"", TWEAK_ENTRY_EMPTY, 0},
        {"   ", TWEAK_ENTRY_EMPTY, 0},
        {"1.2.3", TWEAK_ENTRY_INVALID, 0},
        {"4-", TWEAK_ENTRY_INVALID, 0},
        {".", TWEAK_ENTRY_INVALID, 0},
        {"-", TWEAK_ENTRY_INVALID, 0},
        {"1 2", TWEAK_ENTRY_INVALID, 0},
        {"2**3", TWEAK_ENTRY_INVALID, 0},
        {"*2", TWEAK_ENTRY_INVALID, 0},
        {"(1)", TWEAK_ENTRY_INVALID, 0},
        {"1e5", TWEAK_ENTRY_INVALID, 0},  // no exponent
        {"1,5", TWEAK_ENTRY_INVALID, 0},
        {"\t1", TWEAK_ENTRY_INVALID, 0},  // only the space is a blank
        {std::string("1\0", 2), TWEAK_ENTRY_INVALID, 0},
        {"1/0", TWEAK_ENTRY_INVALID, 0},
        {"-1/0", TWEAK_ENTRY_INVALID, 0},
        {"0/0", TWEAK_ENTRY_INVALID, 0},
        {"1/0*0", TWEAK_ENTRY_INVALID, 0},
        {"340282350000000000000000000000000000000*2", TWEAK_ENTRY_INVALID, 0},  // beyond the float range
        {std::string(400, '9'), TWEAK_ENTRY_INVALID, 0},                        // beyond the double range
        {"0." + std::string(400, '0') + "1", TWEAK_ENTRY_INVALID, 0},           // below it
    };
    for (const Case& c : cases) {
        // A new slot for each case starts the count at 0, so one setter call can be told from none
        // or several.
        ValueSlot slot;
        EXPECT_EQ(parse_tweak_entry(slot.parameter, c.text), c.result) << "'" << c.text << "'";
        if (c.result == TWEAK_ENTRY_SET) {
            // Exact equality holds even for 0.1+0.2: the double sum 0.30000000000000004 rounds to
            // the same float as 0.3f.
            EXPECT_EQ(slot.value, c.value) << "'" << c.text << "'";
            EXPECT_EQ(slot.sets, 1) << "'" << c.text << "'";
        } else {
            EXPECT_EQ(slot.sets, 0) << "'" << c.text << "'";
        }
    }
}

TEST(TweakEntryParse, LongSignRunsDoNotExhaustTheStack) {
    // The count is odd, so the minuses leave 5 negative. A reader that called itself once per sign
    // would need about a million nested calls here.
    const std::string signs(1000001, '-');
    ValueSlot slot;
    EXPECT_EQ(parse_tweak_entry(slot.parameter, signs + "5"), TWEAK_ENTRY_SET);
    EXPECT_EQ(slot.value, -5);
    EXPECT_EQ(parse_tweak_entry(slot.parameter, signs), TWEAK_ENTRY_INVALID);
    // The first plus is the operator and the other 999999 are signs of the second 1, so the sum is
    // 2.
    EXPECT_EQ(parse_tweak_entry(slot.parameter, "1" + std::string(1000000, '+') + "1"), TWEAK_ENTRY_SET);
    EXPECT_EQ(slot.value, 2);
}

TEST(TweakEntryParse, ScaleBoundsAndMissingSetter) {
    struct Case {
        const char* what;
        float min, max, scale;
        const char* text;
        int result;
        float value;
    };
    // The typed number is divided by the scale before the bounds apply: 24/12 = 2, which a max of
    // 1 then cuts to 1. In the last row 1000000000/1e-30 is about 1e39, past the largest float of
    // about 3.4e38, so the text is refused and the slot keeps -99.
    const Case cases[] = {
        {"typed in display units", -inf, inf, 12, "24", TWEAK_ENTRY_SET, 2},
        {"scaled, then clamped", 0, 1, 12, "24", TWEAK_ENTRY_SET, 1},
        {"above max", 0, 10, 1, "50", TWEAK_ENTRY_SET, 10},
        {"below min", 0, 10, 1, "-3", TWEAK_ENTRY_SET, 0},
        {"a scale that overflows the float", -inf, inf, 1e-30f, "1000000000", TWEAK_ENTRY_INVALID, -99},
    };
    for (const Case& c : cases) {
        ValueSlot slot(c.min, c.max, c.scale);
        EXPECT_EQ(parse_tweak_entry(slot.parameter, c.text), c.result) << c.what;
        EXPECT_EQ(slot.value, c.value) << c.what;
    }

    ValueSlot read_only;
    // Without a setter a valid number is refused, yet a blank text still counts as empty.
    read_only.parameter.set = nullptr;
    EXPECT_EQ(parse_tweak_entry(read_only.parameter, "5"), TWEAK_ENTRY_INVALID);
    EXPECT_EQ(parse_tweak_entry(read_only.parameter, "  "), TWEAK_ENTRY_EMPTY);
}

TEST(TweakEntryStartText, SixDigitsWithoutExponentOrTrailingZeros) {
    struct Case {
        float value, scale;
        const char* text;
    };
    // The text shows value times scale, so 2 at scale 12 reads 24. Rounding to six digits touches
    // only the fraction: 1234.5678 becomes 1234.57, but 1234567 keeps all seven digits. Decimals
    // also stop at six places, so 0.00001234 becomes 0.000012 and -1e-7 becomes 0 without its
    // minus.
    const Case cases[] = {
        {1e-7f, 1, "0"},
        {-1e-7f, 1, "0"},
        {1234567, 1, "1234567"},
        {-0.0f, 1, "0"},
        {2.5f, 1, "2.5"},
        {100, 1, "100"},  // zeros before the point stay
        {0.31f, 1, "0.31"},
        {1234.5678f, 1, "1234.57"},
        {0.0001f, 1, "0.0001"},
        {0.00001234f, 1, "0.000012"},
        {1e20f, 1, "100000002004087734272"},
        {2, 12, "24"},
        {1.0f / 3, 12, "4"},
        {0.5f, 0.001f, "0.0005"},
        {-440, 1, "-440"},
    };
    for (const Case& c : cases) {
        ValueSlot slot(-inf, inf, c.scale);
        // Written straight to the field the getter reads, so the setter plays no part.
        slot.value = c.value;
        EXPECT_EQ(format_tweak_value(slot.parameter), c.text) << c.value << " x " << c.scale;
    }
    ValueSlot no_getter;
    // Without a getter the start text is empty, not 0.
    no_getter.parameter.get = nullptr;
    EXPECT_EQ(format_tweak_value(no_getter.parameter), "");
}

}  // namespace
