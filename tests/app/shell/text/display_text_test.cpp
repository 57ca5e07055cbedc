// Label padding counts UTF-8 characters, project names drop only a real extension, and the notice
// list keeps the newest five.
#include "app/shell/display_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/console.h"

namespace {

TEST(DisplayText, FormatLabelString) {
    struct Case {
        std::string text;
        int width;
        std::string expected;
    };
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
    ostrel::set_console_output_function([&](const std::string& line) { printed.push_back(line); });
    osd_console_lines.clear();
    for (int i = 1; i <= 7; ++i) add_osd_console_line("N" + std::to_string(i));
    ostrel::set_console_output_function({});
    EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()),
              (std::vector<std::string>{"N3", "N4", "N5", "N6", "N7"}));
    ASSERT_EQ(printed.size(), 7u);
    EXPECT_NE(printed.back().find("N7"), std::string::npos);
}

}  // namespace
