// Reciter: letter-to-sound rules, punctuation and digits, and the limits of its buffers.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "tests/app/entities/speech/speech_test_support.h"

using speech_test::recite;

namespace {

// The expected text includes the blank that opens each word, as in " KAET", so spacing is checked
// along with the sounds.
struct ReciteCase {
    const char* input;
    const char* phonemes;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReciteCase. It makes a failing case print its input text.
void PrintTo(const ReciteCase& c, std::ostream* os) { *os << c.input; }

class ReciterCases : public testing::TestWithParam<ReciteCase> {};

TEST_P(ReciterCases, ConvertsTextToPhonemeText) {
    // Starts at a value other than the expected 1, so the check below passes only if recite() has
    // written the result.
    int result = -1;
    EXPECT_EQ(recite(GetParam().input, &result), GetParam().phonemes);
    EXPECT_EQ(result, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Words, ReciterCases,
    testing::Values(
        // Whole-word rules, prefix and suffix contexts, catch-alls; lower case folds to upper case.
        ReciteCase{"are", " AAR"}, ReciteCase{"finally", " FIHNULIY"}, ReciteCase{"make", " MEYK"},
        ReciteCase{"cat", " KAET"}, ReciteCase{"my", " MAY"}, ReciteCase{"gym", " JIHM"}, ReciteCase{"z", " ZIY4"},
        ReciteCase{"zoo", " ZUW5"}, ReciteCase{"the cat", " DHAX KAET"}, ReciteCase{"hello world", " /HEHLOW WERLD"},
        ReciteCase{"nation", " NEY5SHUN"}, ReciteCase{"phone", " FOW5N"}, ReciteCase{"knight", " NAY4T"},
        ReciteCase{"thing", " THIHNX"},
        // Punctuation: silent apostrophe, full stop kept, question mark, digits and ordinals.
        ReciteCase{"it's", " IHTS"}, ReciteCase{"isn't", " IHZUNT"}, ReciteCase{"go.", " GOW."},
        ReciteCase{"why?", " WHAY?"}, ReciteCase{"wow!", " WOW."}, ReciteCase{"64", " SIH4KSTIY FOHR"},
        ReciteCase{"1st", " FER4ST"}, ReciteCase{"0", "  ZIY4ROW"}, ReciteCase{"3.5", "  THRIY4 POYNT FAY4V"},
        ReciteCase{"a, b", " AX, BIY4"}),
    speech_test::CaseName{});

TEST(Reciter, BraceEndsTheConversionLikeTheEndMark) { EXPECT_EQ(recite("cat{dog"), recite("cat")); }

TEST(Reciter, LongTextIsCutAtTheFirstWordBoundaryAfter120Characters) {
    std::string text;
    // 160 characters, well over the limit of 120, with a blank after each three-letter word.
    for (int i = 0; i < 40; ++i) text += "cat ";
    const std::string out = recite(text);
    EXPECT_GT(out.size(), 120u);
    // One word comes out as five characters, " KAET", so the output may pass 120 by one word at
    // most.
    EXPECT_LE(out.size(), 120u + 5u);
    EXPECT_EQ(out.substr(out.size() - 5), " KAET");  // the cut falls on a blank, after a whole word
}

// Hostile input: words and texts far longer than the 256-byte buffers. Under AddressSanitizer a write
// past them fails the test; the output always stays inside what the phoneme buffer takes.
TEST(Reciter, NeverWritesPastItsBuffers) {
    // The inputs aim at different limits: one endless word, a long word before a short one, a run
    // of blanks, an end mark close to the 256-byte edge, and digits, each of which grows into
    // several phonemes.
    const std::string cases[] = {std::string(5000, 'w'), std::string(300, 'x') + " cat", std::string(600, ' ') + "a",
                                 std::string(253, 'b') + "{", std::string(1022, '9')};
    for (const std::string& text : cases) {
        std::vector<uint8_t> buffer(1023, 0);
        std::memcpy(buffer.data(), text.data(), std::min<size_t>(text.size(), 1022));
        // The end mark goes right after the text, at index 1022 at the latest, the last byte of
        // the buffer. Of the 5000-character word 1022 characters are therefore used.
        buffer[std::min<size_t>(text.size(), 1022)] = '[';
        sam::SamEngine e;
        sam::text_to_phonemes(e, buffer.data(), 1023);
        const auto end = std::find(buffer.begin(), buffer.end(), sam::kEndByte);
        // Without an end byte in the buffer, a reader of the phoneme text would have nowhere to
        // stop, so this is checked before measuring its length.
        ASSERT_NE(end, buffer.end()) << text.substr(0, 20);
        EXPECT_LE(end - buffer.begin(), 254) << text.substr(0, 20);
    }
}

}  // namespace

namespace {

// ARPAbet symbols for an engine phoneme ("" for glides the rules insert, pauses and punctuation).
std::string arpabet(uint8_t p) {
    static const std::map<std::string, std::string> kMap = {
        {"AX", "AH"}, {"IX", "IH"}, {"UX", "UW"}, {"OH", "AO"},   {"RX", "R"},    {"LX", "L"},   {"WX", ""},
        {"YX", ""},   {"WH", "W"},  {"NX", "NG"}, {"DX", "T"},    {"Q", ""},      {"/H", "HH"},  {"/X", "HH"},
        {"J", "JH"},  {"GX", "G"},  {"KX", "K"},  {"UL", "AH L"}, {"UM", "AH M"}, {"UN", "AH N"}};
    // Codes 0 to 4 are the pauses and punctuation, which have no counterpart in a dictionary
    // entry.
    if (p <= 4) return "";
    const std::string n = speech_test::name(p);
    const auto it = kMap.find(n);
    // Names not in the map are spelled alike in both systems and pass unchanged. Some entries give
    // two symbols, such as "AH L" for UL, so the result has to be split again before counting.
    return it == kMap.end() ? n : it->second;
}

// Splits at runs of white space and yields no empty entries. Silent phonemes, which add just a
// blank to the mapped text, therefore do not count as symbols.
std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}

// Levenshtein distance with insertion, deletion and substitution each costing 1, kept in a single
// row. K AE T against K AH T gives 1; if one side is empty, the result is the length of the other.
size_t edit_distance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Saved before row[j] is overwritten, because the next column needs this value of the
            // previous row as its diagonal.
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// Phoneme error rate of the letter rules on common words against their dictionary pronunciations.
TEST(Reciter, PhonemeErrorRateOnCommonWordsStaysLow) {
    const char* root = std::getenv("KELVANE_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    std::ifstream file(std::string(root) + "/tests/app/entities/speech/common_words.txt");
    ASSERT_TRUE(file.good());
    size_t errors = 0, total = 0, words = 0;
    std::string wrong;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> reference = split(line);
        // Each line holds the word and then its reference symbols, so the word is taken off the
        // front before the rest is compared.
        const std::string word = reference.front();
        reference.erase(reference.begin());
        bool ok = false;
        // The recited text also goes through the phoneme parser, so the score covers what the
        // engine would speak rather than the raw rule output.
        const sam::SamEngine e = speech_test::parsed(recite(word), &ok);
        ASSERT_TRUE(ok) << word;
        std::string mapped;
        for (int i = 0; e.phoneme[i] != sam::kEnd; ++i) mapped += " " + arpabet(e.phoneme[i]);
        const size_t d = edit_distance(split(mapped), reference);
        errors += d;
        total += reference.size();
        ++words;
        // Counts towards the rate either way; just words with two or more errors are listed, to
        // show where the rules fail.
        if (d > 1) wrong += " " + word;
    }
    // Errors are summed over the list before dividing by the reference symbols, so long words
    // weigh more than short ones. The cast keeps this from being an integer division, which would
    // give 0.
    const double rate = static_cast<double>(errors) / total;
    std::cout << words << " words, phoneme error rate " << rate * 100 << " %; words with more than one error:" << wrong
              << "\n";
    EXPECT_LT(rate, 0.25);
}

}  // namespace
