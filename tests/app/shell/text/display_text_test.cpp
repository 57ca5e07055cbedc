// Label padding counts UTF-8 characters, project names drop only a real extension, and the notice
// list keeps the newest five.
#include "app/shell/display_text.h"

#include <gtest/gtest.h>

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

// Which text receives typing, given the parameter target and what is being edited.
TEST(DisplayText, ActiveTextField) {
    KelvaneGeneratorOscillator plain(48000);
    KelvaneCommentBox comment;
    KelvaneGeneratorRoom room(48000);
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
        parameter_tweak_entity = c.target;
        tweak_global = c.global;
        tweak_entry_text.editing = c.entry_open;
        tweak_entry_entity = c.entry_entity;
        tweak_entry_global = c.entry_global;
        project_name_text.editing = c.name_editing;
        comment.editing = c.comment_editing;
        room.editing = c.room_editing;
        KelvaneTextEditable* const expected[] = {nullptr, &tweak_entry_text, &project_name_text, &comment, &room};
        EXPECT_EQ(active_text_field(), expected[c.answer]) << c.what;
        EXPECT_EQ(tweak_entry_text.editing, c.entry_still_open) << c.what;
    }
    parameter_tweak_entity = tweak_entry_entity = nullptr;
    tweak_global = tweak_entry_global = tweak_entry_text.editing = project_name_text.editing = false;
}

}  // namespace
