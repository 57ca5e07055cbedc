// The text forms: joining, splitting, trimming, prefix tests and regular-expression matches.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "framework/api/format.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Pieces = std::vector<std::string>;

// Checks the text helpers against literal results. `SplitCase` feeds two parameterized suites that
// read its delimiter differently: `split` looks for the whole string, while `splitTokens` treats
// each of its characters as a cut. The joining, trimming, prefix, suffix and regular-expression
// tests call their functions directly and carry no state from one to the next.
struct SplitCase {
    std::string text;
    std::string delimiter;
    Pieces expected;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside the struct;
// without it a failing case would print as raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << "\"" << c.text << "\" at \"" << c.delimiter << "\""; }

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, CutsAtEveryDelimiter) {
    EXPECT_EQ(ostrel::split(GetParam().text, GetParam().delimiter), GetParam().expected);
}

// The search runs left to right: "a---b" is cut at its first two hyphens, which leaves "-b" as the
// second piece.
INSTANTIATE_TEST_SUITE_P(Cases, Split,
                         testing::Values(SplitCase{"a,,b,", ",", {"a", "", "b"}},  // trailing: no piece
                                         SplitCase{",a", ",", {"", "a"}},          // leading: an empty piece
                                         SplitCase{"a--b", "--", {"a", "b"}}, SplitCase{"a---b", "--", {"a", "-b"}},
                                         SplitCase{"abc", "abcd", {"abc"}}, SplitCase{"", ",", {}},
                                         SplitCase{",", ",", {""}},
                                         // An empty delimiter must terminate: the whole text.
                                         SplitCase{"abc", "", {"abc"}}, SplitCase{"", "", {}}));

class SplitTokens : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTokens, DropsEmptyTokens) {
    EXPECT_EQ(ostrel::splitTokens(GetParam().text, GetParam().delimiter), GetParam().expected);
}

// "a,b;c" at ",;" gives three tokens, although the two-character string ",;" does not occur in it.
// Runs and outer delimiters add nothing, so text made only of delimiters gives an empty list.
INSTANTIATE_TEST_SUITE_P(Cases, SplitTokens,
                         testing::Values(SplitCase{"a  b", " ", {"a", "b"}}, SplitCase{"  a  b  ", " ", {"a", "b"}},
                                         SplitCase{"a,b;c", ",;", {"a", "b", "c"}}, SplitCase{"abc", "", {"abc"}},
                                         SplitCase{"", " ", {}}, SplitCase{" ,; ", " ,;", {}}));

TEST(Join, PutsTheSeparatorOnlyBetweenParts) {
    EXPECT_EQ(ostrel::join({"a", "b", "c"}, ", "), "a, b, c");
    EXPECT_EQ(ostrel::join({"a"}, ", "), "a");
    EXPECT_EQ(ostrel::join({}, ", "), "");
    // Empty parts are not skipped: two of them still have one separator between them.
    EXPECT_EQ(ostrel::join({"", ""}, "-"), "-");
}

TEST(Trim, RemovesOuterWhiteSpaceOnly) {
    EXPECT_EQ(ostrel::trim("\t a b \r\n"), "a b");
    EXPECT_EQ(ostrel::trim("\v\f"), "");
    EXPECT_EQ(ostrel::trim(""), "");
    EXPECT_EQ(ostrel::trim("x"), "x");
}

TEST(PrefixAndSuffix, CompareBytesExactly) {
    EXPECT_FALSE(ostrel::begins_with("ab", "abc"));
    EXPECT_TRUE(ostrel::begins_with("abc", "ab"));
    EXPECT_TRUE(ostrel::begins_with("abc", ""));
    EXPECT_TRUE(ostrel::ends_with("take.wav", ".wav"));
    EXPECT_FALSE(ostrel::ends_with("take.WAV", ".wav"));
    // The text is one byte shorter than the ending, so an unguarded size difference would wrap
    // around.
    EXPECT_FALSE(ostrel::ends_with("wav", ".wav"));
    EXPECT_TRUE(ostrel::ends_with("", ""));
}

TEST(Match, ReturnsTheGroupsOfTheFirstMatch) {
    EXPECT_THAT(ostrel::match("key=42 other=7", std::regex(R"((\w+)=(\d+))")), ElementsAre("key", "42"));
    // The whole match is not returned, so a match without groups looks the same as no match at
    // all.
    EXPECT_THAT(ostrel::match("key=42", std::regex(R"(\w+=\d+)")), IsEmpty());  // no groups
    EXPECT_THAT(ostrel::match("nothing", std::regex(R"((\d+))")), IsEmpty());
    // A group that took no part is an empty string, so positions stay put.
    EXPECT_THAT(ostrel::match("b", std::regex("(a)?(b)")), ElementsAre("", "b"));
}

TEST(MatchAll, ReturnsEveryMatchWithItsGroups) {
    auto all = ostrel::matchAll("a1 b2", std::regex(R"(([a-z])(\d))"));
    ASSERT_EQ(all.size(), 2u);
    // Unlike `match`, each entry here starts with the whole match, and the groups follow from
    // index 1.
    EXPECT_THAT(all[0], ElementsAre("a1", "a", "1"));
    EXPECT_THAT(all[1], ElementsAre("b2", "b", "2"));
    EXPECT_THAT(ostrel::matchAll("none", std::regex(R"(\d)")), IsEmpty());
    // An expression that can match empty text still ends.
    EXPECT_EQ(ostrel::matchAll("ab", std::regex("x*")).size(), 3u);
}

}  // namespace
