// Label padding counts UTF-8 characters, project names drop only a real extension, the notice list
// keeps the newest five, and names read from files are shown escaped and shortened.
#include "app/shell/display_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/editing/editing_state.h"
#include "app/entities/comment_box.h"
#include "app/entities/generator_oscillator.h"
#include "app/entities/generator_room.h"
#include "app/project/project_open.h"
#include "framework/console/console.h"

namespace {

TEST(DisplayText, FormatLabelString) {
    struct Case {
        std::string text;
        int width;
        std::string expected;
    };
    // The width is a number of characters, not bytes. Three é take six bytes, so padding them to 5
    // by bytes would add nothing where two spaces are due, and cutting them to 2 by bytes would
    // leave one. A width of zero or less gives an empty string.
    const Case cases[] = {
        {"PARAMETER1", 8, "PARAMETE"},
        {"", 4, "    "},
        {"\xc3\xa9\xc3\xa9\xc3\xa9", 5, "\xc3\xa9\xc3\xa9\xc3\xa9  "},  // three two-byte characters
        {"\xc3\xa9\xc3\xa9\xc3\xa9", 2, "\xc3\xa9\xc3\xa9"},
        {"ab", 0, ""},
        {"ab", -3, ""},
        {"\xe2\x80\x94x", 1, "\xe2\x80\x94"},  // a three-byte character is kept whole
    };
    for (const Case& c : cases) EXPECT_EQ(format_label_string(c.text, c.width), c.expected) << c.text;
}

TEST(DisplayText, ProjectName) {
    struct Case {
        std::string path;
        std::string expected;
    };
    // A name that consists of nothing but the extension keeps it, since dropping it would leave no
    // name to show. With the extension doubled, one is removed and the other stays.
    const Case cases[] = {
        {"/home/a/projects/night.kelvane", "night"},
        {"/home/a/projects/night", "night"},
        {"/home/a/projects/.kelvane", ".kelvane"},
        {"", ""},
        {"relative/song.kelvane", "song"},
        {"/home/a/night.kelvane/", ""},  // a trailing separator leaves an empty last component
        {"/x/a.kelvane.kelvane", "a.kelvane"},
    };
    for (const Case& c : cases) EXPECT_EQ(project_name(c.path), c.expected) << c.path;
}

TEST(DisplayText, NoticesKeepTheNewestFiveAndArePrinted) {
    std::vector<std::string> printed;
    // The lambda refers to the local vector, so the output function is replaced again before this
    // test returns.
    ostrel::set_console_output_function([&](const std::string& line) { printed.push_back(line); });
    osd_console_lines.clear();
    // Seven notices go into a list of five, so N1 and N2 fall off the front.
    for (int i = 1; i <= 7; ++i) add_osd_console_line("N" + std::to_string(i));
    ostrel::set_console_output_function({});
    EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()),
              (std::vector<std::string>{"N3", "N4", "N5", "N6", "N7"}));
    // All seven are printed, including the two the list has dropped.
    ASSERT_EQ(printed.size(), 7u);
    EXPECT_NE(printed.back().find("N7"), std::string::npos);
}

// Which text receives typing, given the parameter target and what is being edited.
TEST(DisplayText, ActiveTextField) {
    KelvaneGeneratorOscillator plain(48000);
    KelvaneCommentBox comment;
    KelvaneGeneratorRoom room(48000);
    // The answers index the expected array in the loop below, so the two must keep the same order.
    enum Answer { NONE, ENTRY, PROJECT_NAME, COMMENT, ROOM };
    struct Case {
        const char* what;
        KelvaneEntity* target;
        bool global;
        bool entry_open;
        KelvaneEntity* entry_entity;
        bool entry_global;
        bool name_editing;
        bool comment_editing;
        bool room_editing;
        Answer answer;
        bool entry_still_open;
    };
    // An open entry counts only while what it was opened for is still the target. Otherwise it is
    // closed, and the choice falls to the project name in global mode, or to the targeted comment
    // or room if that is being edited. In the last case all three other fields are being edited,
    // yet none is chosen, because the target has no text of its own.
    const Case cases[] = {
        {"entry of the target", &plain, false, true, &plain, false, false, false, false, ENTRY, true},
        {"entry of the settings", nullptr, true, true, nullptr, true, true, false, false, ENTRY, true},
        {"entry left for another entity", &comment, false, true, &plain, false, false, true, false, COMMENT, false},
        {"entry left, nothing else edited", &comment, false, true, &plain, false, false, false, false, NONE, false},
        {"entry of an entity, now the settings", nullptr, true, true, &plain, false, true, false, false, PROJECT_NAME,
         false},
        {"entry of the settings, now an entity", &room, false, true, nullptr, true, false, false, true, ROOM, false},
        {"entry left after parameter mode ended", nullptr, false, true, nullptr, false, false, false, false, NONE,
         false},
        {"project name in global mode", nullptr, true, false, nullptr, false, true, false, false, PROJECT_NAME, false},
        {"project name outside global mode", nullptr, false, false, nullptr, false, true, false, false, NONE, false},
        {"room name", &room, false, false, nullptr, false, false, false, true, ROOM, false},
        {"room not being edited", &room, false, false, nullptr, false, false, false, false, NONE, false},
        {"target without text", &plain, false, false, nullptr, false, true, true, true, NONE, false},
    };
    for (const Case& c : cases) {
        // Every input is set anew for each case, because active_text_field may itself close the
        // entry and so change what the next case would start from.
        parameter_tweak_entity = c.target;
        tweak_global = c.global;
        tweak_entry_text.editing = c.entry_open;
        tweak_entry_entity = c.entry_entity;
        tweak_entry_global = c.entry_global;
        project_name_text.editing = c.name_editing;
        comment.editing = c.comment_editing;
        room.editing = c.room_editing;
        // Built inside the loop from the addresses of the real fields; nullptr stands for no
        // field.
        KelvaneTextEditable* const expected[] = {nullptr, &tweak_entry_text, &project_name_text, &comment, &room};
        EXPECT_EQ(active_text_field(), expected[c.answer]) << c.what;
        // Asking has a side effect: an entry left behind is closed by the call, and one still in
        // use must stay open.
        EXPECT_EQ(tweak_entry_text.editing, c.entry_still_open) << c.what;
    }
    // The entities are locals of this test, so the globals must not go on pointing at them after
    // it ends.
    parameter_tweak_entity = tweak_entry_entity = nullptr;
    tweak_global = tweak_entry_global = tweak_entry_text.editing = project_name_text.editing = false;
}

TEST(DisplayText, EscapedControlCharacters) {
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    // Each byte of an escaped character is shown as \\x and two capital hex digits, so the
    // two-byte control U+009B becomes \\xC2\\x9B. Bytes that do not form valid UTF-8 are escaped
    // one at a time and the valid text after them is kept. Some literals are split in two because
    // a C++ hex escape takes in all hex digits that follow: \\x07b would be the single character
    // 0x7B.
    const Case cases[] = {
        {"plain", "kick 808", "kick 808"},
        {"empty", "", ""},
        {"terminal clear and bell",
         "a\x1b[2J\x07"
         "b",
         "a\\x1B[2J\\x07b"},
        {"newline, tab, return", "x\ny\tz\r", "x\\x0Ay\\x09z\\x0D"},
        {"nul", std::string("a\0b", 3), "a\\x00b"},
        {"DEL", "\x7f", "\\x7F"},
        {"C1 CSI and NEL",
         "\xc2\x9b"
         "2J\xc2\x85",
         "\\xC2\\x9B2J\\xC2\\x85"},
        {"no-break space after the C1 range", "\xc2\xa0", "\xc2\xa0"},
        {"two-, three- and four-byte characters",
         "caf\xc3\xa9 Stra\xc3\x9f"
         "e \xe2\x82\xac \xf0\x9f\x8e\xb5",
         "caf\xc3\xa9 Stra\xc3\x9f"
         "e \xe2\x82\xac \xf0\x9f\x8e\xb5"},
        // A name holding the text \x1B reads apart from one holding ESC.
        {"backslash doubled", "a\\x1B\\", "a\\\\x1B\\\\"},
        {"right-to-left override", "abc\u202Edcba", "abc\\xE2\\x80\\xAEdcba"},
        {"every direction control", "\u061C\u200E\u200F\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069",
         "\\xD8\\x9C\\xE2\\x80\\x8E\\xE2\\x80\\x8F\\xE2\\x80\\xAA\\xE2\\x80\\xAB\\xE2\\x80\\xAC\\xE2\\x80\\xAD"
         "\\xE2\\x81\\xA6\\xE2\\x81\\xA7\\xE2\\x81\\xA8\\xE2\\x81\\xA9"},
        {"their neighbours stay", "\u061B\u200D\u2029\u202F\u2065\u206A", "\u061B\u200D\u2029\u202F\u2065\u206A"},
        {"stray continuation byte", "a\x80z", "a\\x80z"},
        {"cut character at the end", "a\xc3", "a\\xC3"},
        {"cut three-byte character", "\xe2\x82x", "\\xE2\\x82x"},
        {"overlong slash", "\xc0\xaf", "\\xC0\\xAF"},
        {"overlong three-byte", "\xe0\x80\xaf", "\\xE0\\x80\\xAF"},
        {"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"bytes never in UTF-8", "\xfe\xff", "\\xFE\\xFF"},
    };
    for (const Case& c : cases) EXPECT_EQ(escaped_control_characters(c.text), c.expected) << c.what;
}

// Random byte strings, heavy in the bytes where UTF-8 decoders go wrong and in the characters next to the
// escaped ones, escaped as Python's own decoder reads them (escape_oracle.py).
TEST(DisplayText, EscapingAgreesWithPythonsDecoder) {
    // The values sit on both sides of the borders that matter: control and printable (1F, 20),
    // ASCII and continuation bytes (7F, 80), the end of the C1 range (9F, A0), continuation and
    // lead bytes (BF, C0), and the lead bytes with special rules such as E0, ED and F4.
    const unsigned char tricky[] = {0x00, 0x07, 0x0A, 0x1B, 0x1F, 0x20, 0x41, 0x5C, 0x7E, 0x7F, 0x80,
                                    0x85, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xDF, 0xE0, 0xE1,
                                    0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xF8, 0xFE, 0xFF};
    // Whole characters: the direction controls, their neighbours, and pieces of them.
    const std::vector<std::string> characters = {
        "\u061B", "\u061C", "\u061D", "\u200D", "\u200E", "\u200F",   "\u2010",   "\u2029", "\u202A", "\u202E",
        "\u202F", "\u2065", "\u2066", "\u2069", "\u206A", "\xe2\x80", "\xe2\x81", "\xd8",   "\\x1B",  "\\\\"};
    // The seed is fixed, so a failing case number leads to the same text on the next run.
    std::mt19937 random(20260512);
    // Both ends of these distributions are included, hence the - 1. sizeof gives the number of
    // entries because each is one byte.
    std::uniform_int_distribution<size_t> pick(0, sizeof tricky - 1), pick_character(0, characters.size() - 1);
    // The coin has six sides: 0 takes any byte, 1 and 2 take a listed character, and 3 to 5 take a
    // tricky byte. The length counts these pieces, not bytes, and may be 0.
    std::uniform_int_distribution<int> any_byte(0, 255), length(0, 12), coin(0, 5);
    // A folder of this run's own: suites running side by side must not take each other's files.
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvane_escape_oracle.XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so the folder is read from the
    // pattern afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    const std::filesystem::path folder = pattern;
    // Used as a scope guard: the folder is removed however the test ends, also when a failed
    // ASSERT returns early. It points at the local above, which is declared first and so outlives
    // it.
    const std::unique_ptr<const std::filesystem::path, void (*)(const std::filesystem::path*)> removed(
        &folder, [](const std::filesystem::path* f) { std::filesystem::remove_all(*f); });
    std::vector<std::string> texts;
    {
        // The inner block closes the file at its end, so everything is on disk before the script
        // reads it.
        std::ofstream hex(folder / "in.txt");
        for (int i = 0; i < 5000; ++i) {
            std::string text;
            for (int n = length(random); n > 0; --n) {
                const int kind = coin(random);
                if (kind == 0) {
                    text += static_cast<char>(any_byte(random));
                } else if (kind <= 2) {
                    // Some of these are cut characters, which may be completed or broken by the
                    // piece that follows.
                    text += characters[pick_character(random)];
                } else {
                    text += static_cast<char>(tricky[pick(random)]);
                }
            }
            texts.push_back(text);
            for (const char c : text) {
                // Two digits and the terminating NUL.
                char digits[3];
                // Without the cast a negative char would be widened with its sign and 0x80 would
                // no longer print as 80.
                std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
                hex << digits;
            }
            // One text per line, in hex, so that NUL and newline bytes in the texts cannot break
            // the format. An empty text gives an empty line.
            hex << "\n";
        }
    }
    const std::string script =
        std::string(std::getenv("KELVANE_SOURCE_DIR")) + "/tests/app/shell/text/escape_oracle.py";
    // A missing interpreter or a failing script gives a status other than 0 and stops the test
    // here, before any results are read.
    ASSERT_EQ(std::system(("python3 '" + script + "' '" + (folder / "in.txt").string() + "' '" +
                           (folder / "out.txt").string() + "'")
                              .c_str()),
              0);
    std::ifstream out(folder / "out.txt");
    std::string line;
    size_t i = 0;
    for (; std::getline(out, line) && i < texts.size(); ++i) {
        std::string expected;
        // Two digits make one byte: 5c becomes 0x5C. The bound k + 1 keeps a lone last digit from
        // being read as a pair.
        for (size_t k = 0; k + 1 < line.size(); k += 2) {
            expected += static_cast<char>(std::stoi(line.substr(k, 2), nullptr, 16));
        }
        ASSERT_EQ(escaped_control_characters(texts[i]), expected) << "case " << i;
    }
    // The loop also ends when the output runs out, so this catches a script that answered fewer
    // lines than it was given.
    EXPECT_EQ(i, texts.size());
}

// Names of up to 18 characters as shown are whole; longer ones keep 8 before an ellipsis and 9 after it,
// never half an escape or half a character. The row escapes what shown_name gives, so it gives the name's
// own bytes: its start and its end.
TEST(DisplayText, ShownNameKeepsBothEndsWithinTheBudget) {
    // Gives n characters in 2n bytes, so counting bytes instead of characters shows up.
    const auto e_acute = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += "\xc3\xa9";
        return text;
    };
    struct Case {
        const char* what;
        std::string name;
        std::string shown;  // as the row shows it, escaped
    };
    // Length is judged on the escaped form. The bell name with one \\x07 shows as 4 + 4 + 3 + 4 =
    // 15 characters and stays whole; with two and a '!' it shows as 20 and is cut. An escape is
    // kept or dropped as a unit: after abcdefg one place of the 8 is left, too little for the four
    // of \\x1B, so the start ends at 7. The backslash name has 13 characters but shows as 7 + 6 *
    // 2 = 19.
    const Case cases[] = {
        {"short", "kick", "kick"},
        {"empty", "", ""},
        {"18 characters", "abcdefghijklmnopqr", "abcdefghijklmnopqr"},
        {"19 characters", "abcdefghijklmnopqrs", "abcdefgh\u2026klmnopqrs"},
        {"a million characters", "start-" + std::string(999990, 'o') + "-end", "start-oo\u2026ooooo-end"},
        {"escapes counted as shown", "bell\x1b[2J\x07", "bell\\x1B[2J\\x07"},
        {"escapes push it over", "bell\x1b[2J\x07\x07!", "bell\\x1B\u2026\\x07\\x07!"},
        {"an escape that does not fit is left out", "abcdefg\x1b" + std::string(30, 'z') + "\x1byyyyy",
         "abcdefg\u2026\\x1Byyyyy"},
        {"backslashes counted doubled", "a\\b\\c\\d\\e\\f\\g", "a\\\\b\\\\c\u2026\\\\e\\\\f\\\\g"},
        {"an override counts as its escape", std::string(10, 'r') + "\u202E" + std::string(10, 'l'),
         "rrrrrrrr\u2026lllllllll"},
        // The tail is read from a window that starts inside a character.
        {"a million bytes of two-byte characters", e_acute(500000), e_acute(8) + "\u2026" + e_acute(9)},
        {"invalid bytes at the end of a long name", std::string(100, 'a') + "\xff\xfe", "aaaaaaaa\u2026a\\xFF\\xFE"},
        {"a character cut at the end", std::string(100, 'a') + "\xe2\x80", "aaaaaaaa\u2026a\\xE2\\x80"},
    };
    for (const Case& c : cases) {
        const std::string raw = shown_name(c.name);
        const std::string shown = escaped_control_characters(raw);
        EXPECT_EQ(shown, c.shown) << c.what;
        // The budget is 8 + 1 + 9 = 18 characters, the ellipsis included.
        EXPECT_LE(character_count(shown), shown_name_characters) << c.what;
        // None of the names above contains an ellipsis itself, so finding one means the name was
        // shortened.
        const size_t cut = raw.find("\u2026");
        if (cut == std::string::npos) {
            EXPECT_EQ(raw, c.name) << c.what;
        } else {
            // The part before the ellipsis must be the name's own first bytes, not yet escaped;
            // otherwise the row would escape them twice.
            EXPECT_EQ(c.name.compare(0, cut, raw, 0, cut), 0) << c.what;
            // The ellipsis takes three bytes in UTF-8.
            const std::string tail = raw.substr(cut + 3);
            EXPECT_TRUE(c.name.ends_with(tail)) << c.what;
        }
    }
}

}  // namespace
