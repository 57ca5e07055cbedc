// The number forms against glibc's printf on many random values: every width, sign, tie and
// special value printf handles, the nf family must write the same way (with the sign counted
// outside the digits' field, so printf's width gets one more for a '-').
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "framework/api/format.h"

namespace {

// Formats the same pseudo-random numbers through the library and through snprintf and demands
// identical text. Each test draws a value and its field sizes, works out the width printf needs
// for the same layout, and hands both texts to a collector. The collector reports when it goes out
// of scope at the end of the test, so one wrong value does not stop the run. The generators start
// from fixed seeds, so a failure can be repeated with the same build.
template <typename... Args>
std::string printf_text(const char* format, Args... args) {
    char small[512];
    int length = std::snprintf(small, sizeof small, format, args...);
    // snprintf returns the full length without the terminator, even when it had to cut the text. A
    // length of 511 therefore fits the 512 bytes, and 512 does not.
    if (length < static_cast<int>(sizeof small)) return std::string(small, static_cast<size_t>(length));
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(static_cast<size_t>(length));
    return text;
}

// Values that exercise rounding: wide magnitudes, exact binary ties at the chosen decimals,
// integers, values that round to zero, and the specials.
class ValueSource {
public:
    explicit ValueSource(uint64_t seed) : random_(seed) {}

    float next() {
        // pick(6) gives 0 to 5, and 5 lands in the default branch. A new case needs a larger count
        // here to be reached.
        switch (pick(6)) {
            case 0: {  // any magnitude from 2^-40 to 2^60
                float mantissa = std::uniform_real_distribution<float>(1.0f, 2.0f)(random_);
                return sign() * std::ldexp(mantissa, static_cast<int>(pick(101)) - 40);
            }
            case 1:  // n / 2^k: ties at k - 1 decimals and fewer
                // The whole number stays below 2^20 and fits a float exactly, so the division by a
                // power of two loses nothing. For example 1 / 2^3 is 0.125, a true tie at two
                // decimals.
                return sign() * std::ldexp(static_cast<float>(pick(1 << 20)), -static_cast<int>(pick(12)));
            case 2:  // whole numbers and their halves
                // An odd number times 0.5 is a tie at zero decimals, as 7 gives 3.5; an even one
                // stays whole.
                return sign() * static_cast<float>(pick(100000)) * (pick(2) ? 0.5f : 1.0f);
            case 3:  // small values that round to zero at most decimals
                return sign() * std::uniform_real_distribution<float>(0.0f, 1e-6f)(random_);
            case 4: {
                // 9.5 and -99.5 gain a digit when rounded to no decimals, giving 10 and -100,
                // which tests the field width after a carry. 0.005f looks like a tie but has no
                // exact binary form.
                static const float specials[] = {0.0f,
                                                 -0.0f,
                                                 std::numeric_limits<float>::infinity(),
                                                 -std::numeric_limits<float>::infinity(),
                                                 std::numeric_limits<float>::quiet_NaN(),
                                                 -std::numeric_limits<float>::quiet_NaN(),
                                                 std::numeric_limits<float>::max(),
                                                 -std::numeric_limits<float>::max(),
                                                 std::numeric_limits<float>::denorm_min(),
                                                 0.5f,
                                                 -0.5f,
                                                 9.5f,
                                                 -99.5f,
                                                 0.005f};
                // The count comes from the array itself, so values can be added without touching
                // this line.
                return specials[pick(sizeof specials / sizeof specials[0])];
            }
            default:  // everyday values
                return std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(random_);
        }
    }

    // The distribution includes both ends, hence count - 1. The count must be at least 1, since 0
    // would wrap round to the largest uint32_t.
    uint32_t pick(uint32_t count) { return std::uniform_int_distribution<uint32_t>(0, count - 1)(random_); }
    // Applied by multiplication, so a drawn zero can become -0.0 and must then keep its minus
    // sign.
    float sign() { return pick(2) ? -1.0f : 1.0f; }

private:
    // Every draw advances this one state, so adding or removing a draw changes the values that
    // follow.
    std::mt19937_64 random_;
};

// Collects the first few disagreements so a failure shows the inputs, not thousands of lines.
class Mismatches {
public:
    // `call` describes the call; it is only built for a mismatch.
    template <typename Describe>
    void check(const Describe& call, const std::string& ours, const std::string& printf_says) {
        if (ours == printf_says) return;
        // Counts each mismatch, while the next line stops storing texts at twelve.
        ++count_;
        if (shown_.size() < 12) shown_.push_back(call() + " gave \"" + ours + "\", printf \"" + printf_says + "\"");
    }
    // Failures added here are non-fatal, so all stored lines are reported. With 20 mismatches that
    // is twelve lines and then "8 more mismatches".
    ~Mismatches() {
        for (const std::string& line : shown_) ADD_FAILURE() << line;
        if (count_ > shown_.size()) ADD_FAILURE() << (count_ - shown_.size()) << " more mismatches";
    }

private:
    size_t count_ = 0;
    std::vector<std::string> shown_;
};

// Hexadecimal floating point shows the exact bits of the value, so a failing input can be typed
// back in without rounding.
std::string hex_of(float x) { return printf_text("%a", static_cast<double>(x)); }

TEST(NumberFormsAgainstPrintf, FloatForms) {
    ValueSource source(0x6b656c76616e65ULL);
    Mismatches mismatches;
    for (int i = 0; i < 40000; ++i) {
        float x = source.next();
        // Widening a float to double is exact, so printf sees the same value as the float forms.
        double xd = x;
        int decimals = static_cast<int>(source.pick(10));
        int left = static_cast<int>(source.pick(9));
        // Takes the sign bit and not x < 0, because printf also writes a minus for -0.0 and for a
        // nan with its sign bit set.
        int minus = std::signbit(x) ? 1 : 0;
        auto call = [&](const char* name, bool with_left) {
            // Copies everything, since the name and the flag are parameters of the outer lambda
            // and are gone once it returns.
            return [=] {
                return std::string(name) + "(" + hex_of(x) + ", " + (with_left ? std::to_string(left) + ", " : "") +
                       std::to_string(decimals) + ")";
            };
        };

        mismatches.check(call("nf", false), ostrel::nf(x, decimals), printf_text("%.*f", decimals, xd));
        mismatches.check(call("nfs", false), ostrel::nfs(x, decimals), printf_text("%.*f", decimals, xd));
        // The point counts only when decimals follow. With left 3, decimals 2 and a minus sign the
        // width is 3 + 3 + 1 = 7, as in -003.50.
        int nf_width = left + (decimals > 0 ? decimals + 1 : 0) + minus;
        mismatches.check(call("nf", true), ostrel::nf(x, left, decimals),
                         printf_text("%0*.*f", nf_width, decimals, xd));
        // Here the point is counted even without decimals: left 3 and decimals 0 give width 4, so
        // 3.7 becomes 0004.
        int nfs_width = left + decimals + 1 + minus;
        mismatches.check(call("nfs", true), ostrel::nfs(x, left, decimals),
                         printf_text("%0*.*f", nfs_width, decimals, xd));
        // printf writes "+nan"; a NaN gets no '+' here.
        if (!std::isnan(x)) {
            mismatches.check(call("nfp", false), ostrel::nfp(x, decimals), printf_text("%+.*f", decimals, xd));
            // The 2 stands for the point and the sign, which the plus flag prints for positive
            // values too.
            mismatches.check(call("nfp", true), ostrel::nfp(x, left, decimals),
                             printf_text("%+0*.*f", left + decimals + 2, decimals, xd));
        }
    }
}

TEST(NumberFormsAgainstPrintf, DoubleForm) {
    std::mt19937_64 random(0x646f75626c65ULL);
    Mismatches mismatches;
    for (int i = 0; i < 20000; ++i) {
        double mantissa = std::uniform_real_distribution<double>(-2.0, 2.0)(random);
        double x = std::ldexp(mantissa, std::uniform_int_distribution<int>(-60, 80)(random));
        // Every fourth value becomes a whole number divided by a power of two, such as 5 / 2 =
        // 2.5, because a random mantissa would hardly ever hit a tie.
        if (i % 4 == 0) x = std::ldexp(std::round(x), -std::uniform_int_distribution<int>(0, 12)(random));  // ties
        int decimals = std::uniform_int_distribution<int>(0, 9)(random);
        auto call = [&] { return "nf(" + printf_text("%a", x) + ", " + std::to_string(decimals) + ")"; };
        mismatches.check(call, ostrel::nf(x, decimals), printf_text("%.*f", decimals, x));
    }
}

TEST(NumberFormsAgainstPrintf, IntForms) {
    std::mt19937_64 random(0x696e74ULL);
    Mismatches mismatches;
    for (int i = 0; i < 20000; ++i) {
        int n = static_cast<int>(static_cast<uint32_t>(random()));
        // Half the numbers stay below 100000 in size, so that the field, up to 12 digits wide,
        // often needs zeros; the remainder keeps the sign.
        if (i % 2 == 0) n %= 100000;
        // Set after the remainder, so the smallest int is tried in every run and not left to
        // chance.
        if (i == 0) n = std::numeric_limits<int>::min();
        int digits = std::uniform_int_distribution<int>(-1, 12)(random);
        // For -7 and 3 digits the width is 4, giving -007. A width of -1 means left-justified in
        // one column to printf, which changes nothing, as each number has at least one character.
        int width = digits + (n < 0 ? 1 : 0);
        std::string expected = printf_text("%0*d", width, n);
        auto call = [&](const char* name) {
            return [=] { return std::string(name) + "(" + std::to_string(n) + ", " + std::to_string(digits) + ")"; };
        };
        mismatches.check(call("nf"), ostrel::nf(n, digits), expected);
        mismatches.check(call("nfs"), ostrel::nfs(n, digits), expected);
        mismatches.check(call("formatNumber"), ostrel::formatNumber(n, digits), expected);
    }
}

}  // namespace
