// Phoneme parser, rewrite rules, lengths, stop expansion and breath insertion.
#include <gtest/gtest.h>

#include "tests/app/entities/speech/speech_test_support.h"

using speech_test::names;
using speech_test::parsed;

namespace {

TEST(PhonemeParser, ReadsNamesAndStressDigits) {
    bool ok = false;
    // The blank becomes a pause entry, printed as "_", and the lone star becomes an entry of its
    // own, printed as "**".
    sam::SamEngine e = parsed("/HEH4LOW DHAX*.", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(names(e), "/H EH L OW _ DH AX ** .");
    // A digit marks the phoneme before it and takes no entry itself: the 4 after EH lands on entry
    // 1. /H stays at 0 because parsed() does not run copy_stress, which would hand the vowel's
    // stress to the consonant.
    EXPECT_EQ(e.stress[1], 4);
    EXPECT_EQ(e.stress[0], 0);
}

TEST(PhonemeParser, RejectsUnknownText) {
    for (const char* text : {"HEHLOX", "hello", "AA9", "AA0", "XYZ", "AA\tB"}) {
        // Starts out true so that only a reported parse failure can satisfy the check below.
        bool ok = true;
        parsed(text, &ok);
        EXPECT_FALSE(ok) << text;
    }
}

TEST(PhonemeParser, ADigitBeforeAnyPhonemeIsIgnored) {
    bool ok = false;
    sam::SamEngine e = parsed("4AA", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(names(e), "AA");
    EXPECT_EQ(e.stress[0], 0);
}

struct RuleCase {
    const char* input;
    const char* output;
};

// GoogleTest finds this by argument-dependent lookup and prints the input text for a failing case
// instead of the struct's raw bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.input; }

class RewriteRules : public testing::TestWithParam<RuleCase> {};

TEST_P(RewriteRules, RewriteTheList) {
    // Stress is not part of names(), so it shows in the expected lists only through the rule it
    // selects: T turns into DX in AATAX but stays T before the stressed vowel of AATAA4.
    sam::SamEngine e = parsed(GetParam().input);
    sam::apply_phoneme_rules(e);
    EXPECT_EQ(names(e), GetParam().output);
}

// CaseName drops blanks and appends the case index, which keeps the names valid and unique: "AAT
// AA" becomes AATAA_26.
INSTANTIATE_TEST_SUITE_P(
    Cases, RewriteRules,
    testing::Values(RuleCase{"EY", "EY YX"}, RuleCase{"OW", "OW WX"},        // glide after a diphthong
                    RuleCase{"NUW", "N UX WX"}, RuleCase{"MUW", "M UW WX"},  // UW after an alveolar
                    RuleCase{"UL", "AX LX"}, RuleCase{"UM", "AX M"}, RuleCase{"UN", "AX N"},
                    RuleCase{"AA4 AA4", "AA _ Q AA"}, RuleCase{"AA AA4", "AA _ AA"},  // glottal stop
                    RuleCase{"TRIY", "CH R IY"}, RuleCase{"DRIY", "J R IY"}, RuleCase{"AAR", "AA RX"},
                    RuleCase{"AAL", "AA LX"}, RuleCase{"GOH", "GX OH"}, RuleCase{"GIY", "G IY"},
                    RuleCase{"KOH", "KX OH"}, RuleCase{"KAA", "K AA"}, RuleCase{"K", "KX"}, RuleCase{"SPAA", "S B AA"},
                    RuleCase{"STAA", "S D AA"}, RuleCase{"SKIY", "S G IY"}, RuleCase{"SKOH", "S GX OH"},
                    RuleCase{"CHIY", "CH ** IY"}, RuleCase{"JIY", "J ** IY"}, RuleCase{"AATAX", "AA DX AX"},
                    RuleCase{"AATAA4", "AA T AA"}, RuleCase{"AAT AA", "AA DX _ AA"}, RuleCase{"AADAX", "AA DX AX"}),
    speech_test::CaseName{});

// Lengths of the entries after stress copying, length setting and adjustment.
std::vector<int> lengths(const char* text) {
    // The order matters: the rules add and replace entries that then need lengths, the copied
    // stress decides between the stressed and unstressed length, and the adjustments start from
    // the lengths already set.
    sam::SamEngine e = parsed(text);
    sam::apply_phoneme_rules(e);
    sam::copy_stress(e);
    sam::set_phoneme_lengths(e);
    sam::adjust_lengths(e);
    std::vector<int> out;
    for (int i = 0; e.phoneme[i] != sam::kEnd; ++i) out.push_back(e.length[i]);
    return out;
}

TEST(Lengths, FollowStressNeighboursAndPunctuation) {
    const auto& a = sam::kPhonemes[9];  // AA
    EXPECT_EQ(lengths("AA")[0], a.length_unstressed);
    EXPECT_EQ(lengths("AA4")[0], a.length_stressed);
    EXPECT_EQ(lengths("MAA4")[0], sam::kPhonemes[sam::M].length_stressed);            // stress copied to the consonant
    // Integer division: a length of 11 would give 11 + 2 + 1 = 14 here and 11 - 1 = 10 in the next
    // case.
    EXPECT_EQ(lengths("AAZ")[0], a.length_unstressed + a.length_unstressed / 4 + 1);  // before a voiced consonant
    EXPECT_EQ(lengths("AAP")[0], a.length_unstressed - a.length_unstressed / 8);      // before an unvoiced stop
    const std::vector<int> nasal = lengths("AAMB");
    // A nasal followed by a stop gets fixed lengths, M 5 and B 6, whatever the table holds.
    EXPECT_EQ(nasal[1], 5);
    EXPECT_EQ(nasal[2], 6);
    // Before punctuation the syllable is lengthened by half, plus one.
    const int plain = lengths("MAAM AA")[1];
    // Entry 1 is the vowel in both runs, and the same word before a pause serves as the baseline,
    // so only the full stop makes the difference.
    EXPECT_EQ(lengths("MAAM.")[1], plain + plain / 2 + 1);
}

TEST(ExpandStops, InsertsReleasePartsUnlessBlocked) {
    // A following N or /H blocks the release parts, while the end of the list does not. In "AAP
    // TAA" the T blocks the P even across the pause, yet gets its own parts before the vowel.
    struct Case {
        const char* input;
        const char* output;
    } cases[] = {{"AAPAA", "AA P ** ** AA"}, {"AABAA", "AA B ** ** AA"}, {"AAPNAA", "AA P N AA"},
                 {"AAT/HAA", "AA T /H AA"},  {"AAT", "AA T ** **"},      {"AAP TAA", "AA P _ T ** ** AA"}};
    for (const Case& c : cases) {
        // The rewrite rules are left out, so the stops reach expand_stops exactly as written.
        sam::SamEngine e = parsed(c.input);
        sam::set_phoneme_lengths(e);
        sam::expand_stops(e);
        EXPECT_EQ(names(e), c.output) << c.input;
    }
}

TEST(InsertBreaths, BreaksAfterPunctuationAndAtAPauseOnLongRuns) {
    sam::SamEngine e = parsed("AA, AA");
    sam::set_phoneme_lengths(e);
    sam::insert_breaths(e);
    EXPECT_EQ(names(e), "AA , | _ AA");

    std::string text;
    // Thirty vowels and thirty pauses without punctuation, so a break can only come from the
    // length of the run. The 120 characters fit parsed()'s limit of 254.
    for (int i = 0; i < 30; ++i) text += "AA4 ";
    e = parsed(text);
    sam::set_phoneme_lengths(e);
    sam::insert_breaths(e);
    const std::string list = names(e);
    const size_t first_break = list.find('|');
    ASSERT_NE(first_break, std::string::npos);
    // Names are joined by one blank, so the entry before "|" starts two characters earlier.
    EXPECT_EQ(list.substr(first_break - 2, 3), "Q |");  // the last pause before the limit becomes a glottal stop
}

// A full list loses its last entry on insertion but keeps its end, so every later walk stops.
TEST(InsertPhoneme, KeepsTheEndMarkerOfAFullList) {
    // Fills entries 0 to 253 and puts the end at 254. The first insertion moves the end to 255,
    // the last slot; the other nine each push out the last phoneme instead.
    sam::SamEngine e = parsed(std::string(254, 'S'));
    EXPECT_EQ(e.phoneme[254], sam::kEnd);
    for (int i = 0; i < 10; ++i) sam::insert_phoneme(e, 3, sam::AX, 0);
    EXPECT_EQ(e.phoneme[255], sam::kEnd);
    EXPECT_EQ(e.phoneme[3], sam::AX);
    sam::expand_stops(e);
    sam::insert_breaths(e);
    EXPECT_EQ(e.phoneme[255], sam::kEnd);
}

TEST(MouthThroat, ScaleTheVowelFormants) {
    // Both results fit multiplying, dropping the low eight bits and doubling: 128 * 27 = 3456
    // gives 13, then 26; 255 * 84 = 21420 gives 83, then 166.
    EXPECT_EQ(sam::scale_formant(128, 27), 26);  // 128 keeps a formant but for its lowest bit
    EXPECT_EQ(sam::scale_formant(255, 84), 166);
    sam::SamEngine e;
    // Both settings must be in place before set_mouth_throat, which derives the engine's formant
    // tables from them.
    e.mouth = 0;
    e.throat = 0;
    sam::set_mouth_throat(e);
    for (int p : {5, 9, 29, 48, 53}) {
        EXPECT_EQ(e.freq1_table[p], 0) << p;
        EXPECT_EQ(e.freq2_table[p], 0) << p;
    }
    EXPECT_EQ(e.freq2_table[sam::S], sam::kPhonemes[sam::S].freq2);  // fricatives keep theirs
}

}  // namespace

namespace {

TEST(DebugTrace, PrintsTheListTheRulesAndTheFramesOnlyWhenSwitchedOn) {
    testing::internal::CaptureStdout();
    sam::SamEngine quiet;
    sam::prepare(quiet, "hello world", false);
    sam::render_phrases(quiet);
    // Ends the capture as well as reading it; GoogleTest allows only one stdout capture at a time,
    // so this must come before the next one starts.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    testing::internal::CaptureStdout();
    sam::SamEngine e;
    // Set before prepare, since the rule and parser traces are printed while the text is being
    // prepared.
    e.debug = 1;
    ASSERT_TRUE(sam::prepare(e, "hello world.", false));
    sam::render_phrases(e);
    const std::string trace = testing::internal::GetCapturedStdout();
    // Each piece is searched for on its own, so the test pins the wording of the trace but not its
    // order.
    for (const char* line : {"Applying rule: ", "Parser2\n", "0:  *\n", "RULE: ", "PRE\nphoneme ", "POST\n",
                             "Internal Phoneme presentation:\n", " idx    phoneme  length  stress",
                             "Final data for speech output:\n", " flags ampl1 freq1 ampl2 freq2 ampl3 freq3 pitch"})
        EXPECT_NE(trace.find(line), std::string::npos) << line;
}

}  // namespace
