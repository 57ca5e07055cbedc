// Fixed examples of the number forms: rounding, zero fill, signs and the overloads callers hit.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>

#include "framework/api/format.h"

namespace {

// Checks number formatting against literal expected texts. Each case joins a printable label, a
// deferred call and the text it must give; one parameterized test body runs the call and compares.
// The suites below feed that body with groups of cases for rounding, zero fill, the plus sign and
// hexadecimal. Two plain tests at the end cover the choice between the float and double overloads
// and the angle conversions.
struct Case {
    const char* call;
    // The call runs inside the test and not while the table is built. The overload is picked
    // inside each lambda, so an f suffix or a cast there decides which form is tested.
    std::function<std::string()> format;
    const char* expected;
};

// GoogleTest finds this through the type of its argument, so it must stay in the namespace of
// Case. A failing case is then shown by its label instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.call; }

class NumberForms : public testing::TestWithParam<Case> {};

// One side is a std::string, so the texts are compared and not the pointers.
TEST_P(NumberForms, GiveTheExpectedText) { EXPECT_EQ(GetParam().format(), GetParam().expected); }

// At namespace scope, so the lambdas in the tables can use it without a capture.
const float nan_f = std::numeric_limits<float>::quiet_NaN();
const float inf_f = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(Fixed, NumberForms,
                         testing::Values(
                             // Exact value of the float, ties to even, no exponent.
                             Case{"nf(3.14159f, 2)", [] { return ostrel::nf(3.14159f, 2); }, "3.14"},
                             Case{"nf(2.5f, 0)", [] { return ostrel::nf(2.5f, 0); }, "2"},
                             Case{"nf(1.5f, 0)", [] { return ostrel::nf(1.5f, 0); }, "2"},
                             Case{"nf(0.125f, 2)", [] { return ostrel::nf(0.125f, 2); }, "0.12"},
                             Case{"nf(0.375f, 2)", [] { return ostrel::nf(0.375f, 2); }, "0.38"},
                             Case{"nf(-0.001f, 2)", [] { return ostrel::nf(-0.001f, 2); }, "-0.00"},
                             Case{"nf(0.1f, 10)", [] { return ostrel::nf(0.1f, 10); }, "0.1000000015"},
                             Case{"nf(1e20f, 0)", [] { return ostrel::nf(1e20f, 0); }, "100000002004087734272"},
                             Case{"nf(1.5f, -1)", [] { return ostrel::nf(1.5f, -1); }, "1.500000"},
                             // The double form keeps the double's precision.
                             Case{"nf(0.1, 10)", [] { return ostrel::nf(0.1, 10); }, "0.1000000000"},
                             Case{"nf(0.1, 20)", [] { return ostrel::nf(0.1, 20); }, "0.10000000000000000555"},
                             Case{"nf(16777217.0, 0)", [] { return ostrel::nf(16777217.0, 0); }, "16777217"},
                             Case{"nf(1e300, 0) length", [] { return std::to_string(ostrel::nf(1e300, 0).size()); },
                                  "301"},
                             // A long fraction beyond the float's own digits is exact and then zeros.
                             Case{"nf(0.1f, 70) tail", [] { return ostrel::nf(0.1f, 70).substr(62); }, "0000000000"}));

INSTANTIATE_TEST_SUITE_P(
    ZeroFill, NumberForms,
    testing::Values(Case{"nf(3.5f, 3, 2)", [] { return ostrel::nf(3.5f, 3, 2); }, "003.50"},
                    Case{"nf(-3.5f, 3, 2)", [] { return ostrel::nf(-3.5f, 3, 2); }, "-003.50"},
                    Case{"nf(3.7f, 3, 0)", [] { return ostrel::nf(3.7f, 3, 0); }, "004"},
                    Case{"nf(-3.7f, 3, 0)", [] { return ostrel::nf(-3.7f, 3, 0); }, "-004"},
                    Case{"nf(1234.5f, 2, 1)", [] { return ostrel::nf(1234.5f, 2, 1); }, "1234.5"},
                    Case{"nf(-0.001f, 2, 2)", [] { return ostrel::nf(-0.001f, 2, 2); }, "-00.00"},
                    Case{"nf(7, 3)", [] { return ostrel::nf(7, 3); }, "007"},
                    Case{"nf(-7, 3)", [] { return ostrel::nf(-7, 3); }, "-007"},
                    Case{"nf(1234, 2)", [] { return ostrel::nf(1234, 2); }, "1234"},
                    Case{"nf(-7, 0)", [] { return ostrel::nf(-7, 0); }, "-7"},
                    Case{"nf(INT_MIN, 12)", [] { return ostrel::nf(std::numeric_limits<int>::min(), 12); },
                         "-002147483648"},
                    Case{"nfs(-7, 3)", [] { return ostrel::nfs(-7, 3); }, "-007"},
                    Case{"formatNumber(-7, 3)", [] { return ostrel::formatNumber(-7, 3); }, "-007"},
                    Case{"formatNumber(42, 4)", [] { return ostrel::formatNumber(42, 4); }, "0042"},
                    Case{"nfs(3.5f, 3, 2)", [] { return ostrel::nfs(3.5f, 3, 2); }, "003.50"},
                    Case{"nfs(-3.5f, 3, 2)", [] { return ostrel::nfs(-3.5f, 3, 2); }, "-003.50"},
                    // The field counts a point even without decimals.
                    Case{"nfs(3.7f, 3, 0)", [] { return ostrel::nfs(3.7f, 3, 0); }, "0004"},
                    Case{"nfs(3.5f, 2)", [] { return ostrel::nfs(3.5f, 2); }, "3.50"},
                    // Not a number: blank-filled like printf, never zero-filled.
                    Case{"nf(nan, 3, 2)", [] { return ostrel::nf(nan_f, 3, 2); }, "   nan"},
                    Case{"nf(-inf, 3, 2)", [] { return ostrel::nf(-inf_f, 3, 2); }, "   -inf"}));

// The sign stands outside the digit field, so +003.50 and -003.50 have equal length. It follows
// the sign bit and not a comparison with zero: 0.0 gets a plus, while -0.0 keeps its minus.
// Infinity takes a plus but nan does not, and a padded +inf has its blanks before the sign.
INSTANTIATE_TEST_SUITE_P(PlusSign, NumberForms,
                         testing::Values(Case{"nfp(3.5f, 2)", [] { return ostrel::nfp(3.5f, 2); }, "+3.50"},
                                         Case{"nfp(-3.5f, 2)", [] { return ostrel::nfp(-3.5f, 2); }, "-3.50"},
                                         Case{"nfp(0.0f, 1)", [] { return ostrel::nfp(0.0f, 1); }, "+0.0"},
                                         // Negative zero is not "+-0.0".
                                         Case{"nfp(-0.0f, 1)", [] { return ostrel::nfp(-0.0f, 1); }, "-0.0"},
                                         Case{"nfp(nan, 1)", [] { return ostrel::nfp(nan_f, 1); }, "nan"},
                                         Case{"nfp(inf, 1)", [] { return ostrel::nfp(inf_f, 1); }, "+inf"},
                                         Case{"nfp(3.5f, 3, 2)", [] { return ostrel::nfp(3.5f, 3, 2); }, "+003.50"},
                                         Case{"nfp(-3.5f, 3, 2)", [] { return ostrel::nfp(-3.5f, 3, 2); }, "-003.50"},
                                         Case{"nfp(inf, 3, 2)", [] { return ostrel::nfp(inf_f, 3, 2); }, "   +inf"}));

// The width follows the argument's type, two digits per byte: eight for unsigned int, four for
// unsigned short, two for unsigned char. The casts are needed because a bare 10 or 48879 is an int
// and would not select the narrow forms.
INSTANTIATE_TEST_SUITE_P(
    Hex, NumberForms,
    testing::Values(Case{"to_hex(255u)", [] { return ostrel::to_hex(255u); }, "0x000000ff"},
                    Case{"to_hex(0xDEADBEEFu)", [] { return ostrel::to_hex(0xDEADBEEFu); }, "0xdeadbeef"},
                    Case{"to_hex(ushort 48879)", [] { return ostrel::to_hex(static_cast<unsigned short>(48879)); },
                         "0xbeef"},
                    Case{"to_hex(uchar 10)", [] { return ostrel::to_hex(static_cast<unsigned char>(10)); }, "0x0a"}));

TEST(NumberForms, DoubleArgumentPicksTheDoubleForm) {
    // Checked at compile time: a call with a double must resolve without ambiguity and return an
    // owning string.
    static_assert(std::is_same_v<decltype(ostrel::nf(0.1, 10)), std::string>);
    // Narrowing to float first would show the float's error in the tenth digit.
    EXPECT_NE(ostrel::nf(0.1, 10), ostrel::nf(0.1f, 10));
}

TEST(AngleConversion, RoundTripsThroughPi) {
    // Rounded to the nearest float. The comparisons below allow no tolerance, so a conversion that
    // rounds in a different order can fail here even though its result is nearly the same.
    const float pi_f = 3.14159265358979f;
    EXPECT_EQ(ostrel::degrees(pi_f), 180.0f);
    EXPECT_EQ(ostrel::radians(180.0f), pi_f);
    // Halving a float of this size is exact, so the result must be exactly -90.
    EXPECT_EQ(ostrel::degrees(-pi_f / 2), -90.0f);
    EXPECT_EQ(ostrel::radians(0.0f), 0.0f);
}

}  // namespace
