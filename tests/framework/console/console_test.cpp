/*
 * Checks the console logger from call to finished line: how arguments are joined, headed and
 * escaped, and where the line goes. Most tests use a fixture that installs an output function per
 * level and collects what arrives in one vector, each entry prefixed with C, W or E for the
 * function that received it. Tests of stream output give the level an empty function, or skip the
 * fixture, and read captured stdout or stderr instead. The timestamp switches and output functions
 * are process-wide, so the fixture resets them after each test.
 */
#include "framework/console/console.h"

#include <gtest/gtest.h>

#include <functional>
#include <ios>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/fresh_process.h"

namespace {

using kelvane_test::in_a_fresh_process;

// Captures every level's lines; restores the streams afterwards.
class ConsoleCapture : public ::testing::Test {
protected:
    void SetUp() override {
        ostrel::set_console_output_function([this](const std::string& l) { lines.push_back("C" + l); });
        ostrel::set_warning_output_function([this](const std::string& l) { lines.push_back("W" + l); });
        ostrel::set_error_output_function([this](const std::string& l) { lines.push_back("E" + l); });
    }
    // The installed lambdas hold this, so they must be removed before the fixture object goes
    // away. The switches return to true, not to a saved value.
    void TearDown() override {
        ostrel::set_console_output_function({});
        ostrel::set_warning_output_function({});
        ostrel::set_error_output_function({});
        ostrel::console_emit_timestamp = ostrel::warning_emit_timestamp = ostrel::error_emit_timestamp = true;
    }
    // Entries share one vector, so order across levels is visible too. The lambdas push without a
    // lock; the test that logs from several threads therefore stays outside this fixture.
    std::vector<std::string> lines;
};

// ERROR carries two padding spaces so all three labels are equally wide. That permits fixed
// offsets: 24 characters of timestamp and space, then 17 for the label and its separator.
const std::regex kHeader(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} OSTREL\.(CONSOLE|WARNING|ERROR  ) : )");

TEST_F(ConsoleCapture, LevelsComposeOneLineWithHeaderAndNoNewline) {
    // Arguments are joined with nothing between them and true prints as 1, hence "a1 2.5 1".
    ostrel::console("a", 1, ' ', 2.5, ' ', true);
    ostrel::warning("'validate_sample_rate' :: ", "sample_rate <= 0 is invalid; clamping to ", 48000, ".");
    ostrel::error("x");
    // Must be fatal: the loop below uses the same index into expected, which has three entries.
    ASSERT_EQ(lines.size(), 3u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"C", "OSTREL.CONSOLE : a1 2.5 1"},
        {"W", "OSTREL.WARNING : 'validate_sample_rate' :: sample_rate <= 0 is invalid; clamping to 48000."},
        {"E", "OSTREL.ERROR   : x"},
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string body = lines[i].substr(1);
        EXPECT_EQ(lines[i].substr(0, 1), expected[i].first);
        EXPECT_TRUE(std::regex_search(body, kHeader)) << body;
        EXPECT_EQ(body.substr(24), expected[i].second);  // after "YYYY-MM-DD HH:MM:SS.mmm "
        EXPECT_EQ(body.find('\n'), std::string::npos);
    }
}

TEST_F(ConsoleCapture, NumbersUseClassicFormatting) {
    ostrel::console_emit_timestamp = false;
    // Floating values show six significant digits at most, so 1.0 / 3.0 gives 0.333333, and the
    // integer gets no digit grouping.
    ostrel::console(1234567, " ", 0.1f, " ", 1.0 / 3.0, " ", 1e20);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "C1234567 0.1 0.333333 1e+20");
}

// Each level has its own switch: turning off the warning header must leave the console header in
// place.
TEST_F(ConsoleCapture, TimestampSwitchDropsHeaderPerLevel) {
    ostrel::warning_emit_timestamp = false;
    ostrel::warning("plain");
    ostrel::console("kept");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Wplain");
    EXPECT_TRUE(std::regex_search(lines[1].substr(1), kHeader));
}

TEST_F(ConsoleCapture, NoNewlineFormAndContinuation) {
    ostrel::console_no_newline("begin ");
    ostrel::console_continue("end", "\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_search(lines[0].substr(1), kHeader));
    // 25 is the level letter plus the 24 characters of timestamp and space.
    EXPECT_EQ(lines[0].substr(25), "OSTREL.CONSOLE : begin ");
    // A continuation arrives as a separate call without a header, and its closing newline is
    // passed on to the function.
    EXPECT_EQ(lines[1], "Cend\n");
}

TEST_F(ConsoleCapture, ThrowingOutputFunctionDoesNotEscape) {
    ostrel::set_warning_output_function([](const std::string&) { throw std::runtime_error("sink broken"); });
    // Capture has to begin before the call, because the fallback line is written to stderr while
    // warning runs.
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(ostrel::warning("still reported"));
    const std::string err = testing::internal::GetCapturedStderr();
    // The line falls back to the stream.
    EXPECT_NE(err.find("OSTREL.WARNING : still reported\n"), std::string::npos) << err;
}

struct Unprintable {};
std::ostream& operator<<(std::ostream&, const Unprintable&) { throw std::runtime_error("cannot print"); }

// The exception comes from formatting an argument, before any output function is involved. Only
// its containment is checked, not what gets logged.
TEST_F(ConsoleCapture, ThrowingInsertionDoesNotEscape) { EXPECT_NO_THROW(ostrel::error("value: ", Unprintable{})); }

TEST_F(ConsoleCapture, EmptyFunctionSendsLinesBackToTheStream) {
    ostrel::set_console_output_function({});
    testing::internal::CaptureStdout();
    ostrel::console("to stdout");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::regex_search(out, kHeader));
    EXPECT_EQ(out.substr(24), "OSTREL.CONSOLE : to stdout\n");
}

// Held lines keep their order, and go where their levels go once released.
TEST_F(ConsoleCapture, HeldLinesComeOutInOrderOnRelease) {
    ostrel::hold_lines();
    ostrel::warning("first");
    ostrel::console_no_newline("second ");
    ostrel::console_continue("goes on", "\n");
    ostrel::error("third");
    EXPECT_TRUE(lines.empty());
    // Removing the console function while lines are held shows that the destination is chosen at
    // release: the held console line goes to stdout, the warning and error to their functions.
    ostrel::set_console_output_function({});
    testing::internal::CaptureStdout();
    ostrel::release_held_lines();
    ostrel::console("after");
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(25), "OSTREL.WARNING : first");
    EXPECT_EQ(lines[1].substr(25), "OSTREL.ERROR   : third");
    // Offset 24 means the held line opens the output right after its timestamp. The continuation
    // was joined to it without a second header.
    EXPECT_EQ(out.find("OSTREL.CONSOLE : second goes on\n"), 24u) << out;
    EXPECT_LT(out.find("second goes on\n"), out.find("OSTREL.CONSOLE : after\n")) << out;
}

TEST_F(ConsoleCapture, OncePerCallSite) {
    // A call site that has fired stays quiet for the rest of the process, so repeating this test
    // in the same process would count 0 lines rather than 2.
    in_a_fresh_process([&] {
        for (int i = 0; i < 1000; ++i) OSTREL_ONCE(ostrel::warning("same text"));
        for (int i = 0; i < 1000; ++i) OSTREL_ONCE(ostrel::warning("same text"));
        EXPECT_EQ(lines.size(), 2u);  // two sites, one line each
    });
}

struct Shouting {};
std::ostream& operator<<(std::ostream& out, const Shouting&) { return out << "\x1b[1mLOUD\x1b[0m"; }

// Whatever an argument holds reaches the line escaped, however it is passed; only `verbatim` text and the
// newline that ends a continued line pass as they are.
TEST_F(ConsoleCapture, ArgumentsReachTheLineEscaped) {
    ostrel::console_emit_timestamp = false;
    // Control bytes and non-ASCII bytes become \x and two uppercase hex digits, and a backslash is
    // doubled so it can't be mistaken for an escape. U+202E is escaped as its three UTF-8 bytes,
    // E2 80 AE.
    const std::string name = "a\x1b]52;c;aGk=\x07\\\u202E\n... SAVED";
    const char* const null_text = nullptr;
    // The array is longer than its text; output must stop at the terminator, not include the
    // remaining zero bytes.
    char buffer[8] = "x\ty";
    struct Case {
        const char* what;
        std::function<void()> log;
        std::string line;
    };
    const Case cases[] = {
        {"a string", [&] { ostrel::console("name '", name, "'"); },
         "Cname 'a\\x1B]52;c;aGk=\\x07\\\\\\xE2\\x80\\xAE\\x0A... SAVED'"},
        {"a literal", [] { ostrel::console("tab\there"); }, "Ctab\\x09here"},
        {"a character array", [&] { ostrel::console(buffer); }, "Cx\\x09y"},
        {"a string view",
         [] {
             // The literal is split because a hex escape takes every hex digit that follows:
             // unsplit, the 2 would become part of \x9b.
             ostrel::console(
                 std::string_view("\xc2\x9b"
                                  "2J"));
         },
         "C\\xC2\\x9B2J"},
        {"a null C string", [&] { ostrel::console("[", null_text, "]"); }, "C[]"},
        {"a character", [] { ostrel::console('\r', 'x'); }, "C\\x0Dx"},
        {"a streamed value", [] { ostrel::console(Shouting{}); }, "C\\x1B[1mLOUD\\x1B[0m"},
        {"numbers", [] { ostrel::console(-1.5, " ", 42u); }, "C-1.5 42"},
        {"manipulators carry over", [] { ostrel::console(std::hex, 255, " ", 16); }, "Cff 10"},
        {"verbatim tabs", [&] { ostrel::console(ostrel::verbatim("+++\t"), 3, ostrel::verbatim(":\t"), name); },
         "C+++\t3:\ta\\x1B]52;c;aGk=\\x07\\\\\\xE2\\x80\\xAE\\x0A... SAVED"},
        {"a line begun", [] { ostrel::console_no_newline("a\n"); }, "Ca\\x0A"},
        {"a line ended", [] { ostrel::console_continue("a\nb", "\n"); }, "Ca\\x0Ab\n"},
        {"a newline alone ends it", [] { ostrel::console_continue("\n"); }, "C\n"},
        {"only the last argument's", [] { ostrel::console_continue("x\n", "y"); }, "Cx\\x0Ay"},
        {"only one newline", [] { ostrel::console_continue("z\n\n"); }, "Cz\\x0A\n"},
        {"only a literal's", [] { ostrel::console_continue(std::string("name\n")); }, "Cname\\x0A"},
        {"warnings", [&] { ostrel::warning(name); }, "Wa\\x1B]52;c;aGk=\\x07\\\\\\xE2\\x80\\xAE\\x0A... SAVED"},
        {"errors", [] { ostrel::error("\x7f\xff"); }, "E\\x7F\\xFF"},
    };
    ostrel::warning_emit_timestamp = ostrel::error_emit_timestamp = false;
    for (const Case& c : cases) {
        lines.clear();
        c.log();
        // Comparing the whole vector also catches a call that yields no line or more than one.
        EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.what;
    }
    // The header the line adds itself is not escaped.
    ostrel::console_emit_timestamp = true;
    lines.clear();
    ostrel::console("\x1b");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_search(lines[0].substr(1), kHeader)) << lines[0];
    EXPECT_EQ(lines[0].substr(25), "OSTREL.CONSOLE : \\x1B");
}

TEST_F(ConsoleCapture, LogLinesGivesALinePerLine) {
    ostrel::error_emit_timestamp = false;
    // The blank line in the middle gives an empty entry, but the final newline adds none, so this
    // text makes three lines. The empty text below makes none and "last" makes one, four in total.
    ostrel::log_lines(ostrel::LogLevel::error, "0(3) : error C0000: syntax\n\n\tnext\x1b\n");
    ostrel::log_lines(ostrel::LogLevel::error, "");
    ostrel::log_lines(ostrel::LogLevel::error, "last");
    EXPECT_EQ(lines, (std::vector<std::string>{"E0(3) : error C0000: syntax", "E", "E\\x09next\\x1B", "Elast"}));
}

TEST(ConsoleStreams, ConcurrentLinesNeverInterleave) {
    testing::internal::CaptureStdout();
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([t] {
                // Each thread repeats a single letter, so a line with two different letters after
                // its header proves that two writes were mixed.
                const std::string payload(200, static_cast<char>('a' + t));
                for (int i = 0; i < 200; ++i) ostrel::console(payload);
            });
        }
        // All writers must finish before the captured output is fetched.
        for (auto& th : threads) th.join();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    size_t count = 0, start = 0;
    while (start < out.size()) {
        const size_t end = out.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = out.substr(start, end - start);
        ASSERT_EQ(line.size(), 24u + 17u + 200u) << line;
        // 41 skips the timestamp and label (24 + 17), leaving just the payload.
        EXPECT_EQ(std::set<char>(line.begin() + 41, line.end()).size(), 1u);
        ++count;
        start = end + 1;
    }
    EXPECT_EQ(count, 8u * 200u);
}

TEST(ConsoleLayout, FormatLabelAndSeparator) {
    struct Case {
        std::string label;
        size_t width;
        std::string expected;
    };
    // Labels are padded to the width and never cut: "video driver" has 12 characters and gets 27
    // spaces to reach 39, while 45 characters stay 45.
    const std::vector<Case> cases = {
        {"", 39, std::string(39, ' ') + " : "},
        {std::string(45, 'x'), 39, std::string(45, 'x') + " : "},
        {std::string(39, 'y'), 39, std::string(39, 'y') + " : "},
        {"video driver", 39, "video driver" + std::string(27, ' ') + " : "},
        {"ab", 0, "ab : "},
    };
    for (const Case& c : cases) EXPECT_EQ(ostrel::format_label(c.label, c.width), c.expected) << c.label;
    // 42 is a default width of 39 plus the three characters of " : ".
    EXPECT_EQ(ostrel::fl("audio").size(), 42u);
    EXPECT_EQ(ostrel::separator(true, 78), std::string(78, '='));
    EXPECT_EQ(ostrel::separator(false, 3), "---");
    EXPECT_EQ(ostrel::separator(true, 0), "");
}

// The timestamp itself is 23 characters; the space that makes it 24 belongs to the header.
TEST(ConsoleLayout, TimestampShape) {
    const std::string t = ostrel::timestamp();
    EXPECT_TRUE(std::regex_match(t, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})"))) << t;
}

}  // namespace
