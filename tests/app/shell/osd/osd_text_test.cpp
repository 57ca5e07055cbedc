/*
 * Checks the text side of the on-screen display without drawing anything: how a key row becomes a
 * label, how the legend pads those labels into a column, and how a line's text and backing box are
 * worked out. Expected strings are built from the modifier names below, which follow
 * control_is_command, so the same tests hold on each platform. One test fills the shared key table
 * before reading it and empties it at the end; the others supply their own input.
 */
#include "app/shell/osd_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/key_interactions.h"

namespace {

// One character on screen but three bytes in UTF-8, so padding computed from byte length would
// misalign the legend.
const std::string shift = "\u21E7";
// Linux and Windows name the keys; macOS shows their symbols.
const std::string option = control_is_command ? "alt" : "\u2325";
const std::string command = control_is_command ? "ctrl" : "\u2318";

TEST(OsdText, KeyLabel) {
    struct Case {
        char key;
        int32_t scancode;
        int32_t modifier;
        std::string label;
    };
    // A non-zero key supplies the label; with key 0 the scancode does, and one without a name,
    // such as 43, is printed as its number. A capital letter implies shift by itself: 'G' without
    // a modifier gives the same label as 'g' with shift.
    const Case cases[] = {
        {'g', 0, KEY_MODIFIER_NONE, "g"},
        {'G', 0, KEY_MODIFIER_NONE, shift + "+g"},
        {'G', 0, KEY_MODIFIER_COMMAND, command + "+" + shift + "+g"},  // command first
        {'g', 0, KEY_MODIFIER_COMMAND, command + "+g"},
        {'g', 0, KEY_MODIFIER_SHIFT, shift + "+g"},
        {' ', 0, KEY_MODIFIER_NONE, "SPACE"},
        {' ', 0, KEY_MODIFIER_SHIFT, shift + "+SPACE"},
        {'r', 0, KEY_MODIFIER_OPTION, option + "+r"},
        {'R', 0, KEY_MODIFIER_OPTION, option + "+" + shift + "+r"},
        {'?', 0, KEY_MODIFIER_NONE, "?"},
        {'\xE9', 0, KEY_MODIFIER_NONE, "\xE9"},  // a high byte is no letter
        {0, 41, KEY_MODIFIER_NONE, "ESC"},
        {0, 40, KEY_MODIFIER_NONE, "RETURN"},
        {0, 42, KEY_MODIFIER_NONE, "BACKSPACE"},
        {0, 79, KEY_MODIFIER_SHIFT, shift + "+RIGHT"},
        {0, 80, KEY_MODIFIER_NONE, "LEFT"},
        {0, 81, KEY_MODIFIER_NONE, "DOWN"},
        {0, 82, KEY_MODIFIER_NONE, "UP"},
        {0, 88, KEY_MODIFIER_NONE, "ENTER"},
        {0, 43, KEY_MODIFIER_NONE, "43"},
    };
    for (const Case& c : cases) {
        const KeyInteraction row{c.key, c.scancode, "ID", "DESCRIPTION", KEY_GROUP_LEGEND, c.modifier};
        EXPECT_EQ(key_label(row), c.label) << "key " << static_cast<int>(c.key) << " scancode " << c.scancode;
    }
}

TEST(OsdText, LegendOfTheKeyTable) {
    build_key_interactions();
    const std::vector<OsdLine> lines = legend_lines(key_interactions);
    // The header plus 42 rows. It stops the test on a mismatch because the fixed indexes below
    // reach up to 31.
    ASSERT_EQ(lines.size(), 43u);
    EXPECT_EQ(lines[0].text, "OPS");
    EXPECT_TRUE(lines[0].header);
    if (control_is_command) {
        // The widest label is ctrl+shift+g, eight characters (the shift symbol counts as one).
        EXPECT_EQ(legend_key_width(key_interactions), 9);
        EXPECT_EQ(lines[1].text, "l        CREATE LISTENER ( + NUMBER )");
        EXPECT_EQ(lines[29].text, "ctrl+g   GROUP SELECTION INTO ROOM");
        EXPECT_EQ(lines[30].text, "ctrl+" + shift + "+g UNGROUP ROOM");
        EXPECT_EQ(lines[10].text, "alt+r    REMOVE RECTANGLE FROM SELECTION ( HOLD + MOVE )");
        EXPECT_EQ(lines[19].text, shift + "+SPACE  PLAY / PAUSE TRANSPORTERS");
        EXPECT_EQ(lines[31].text, "ESC      ABORT PENDING OPERATIONS");
    } else {
        // The widest label here is shift+SPACE at seven characters, and one separating blank makes
        // eight.
        EXPECT_EQ(legend_key_width(key_interactions), 8);
        EXPECT_EQ(lines[1].text, "l       CREATE LISTENER ( + NUMBER )");
        // Symbols count as one character each: three characters and five blanks.
        EXPECT_EQ(lines[29].text, command + "+g     GROUP SELECTION INTO ROOM");
        EXPECT_EQ(lines[19].text, shift + "+SPACE PLAY / PAUSE TRANSPORTERS");
        EXPECT_EQ(lines[31].text, "ESC     ABORT PENDING OPERATIONS");
    }
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_FALSE(lines[i].header) << i;
    key_interactions.clear();
}

TEST(OsdText, LegendWithoutLegendRowsIsTheHeaderAlone) {
    // A row outside the legend group adds neither a line nor any width, even though it has a
    // label.
    const std::vector<KeyInteraction> rows{{0, 82, "SELECT_PREVIOUS", "UP", KEY_GROUP_CONTEXT, KEY_MODIFIER_NONE}};
    EXPECT_EQ(legend_key_width(rows), 0);
    const std::vector<OsdLine> lines = legend_lines(rows);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "OPS");
}

TEST(OsdText, LineTextAndBox) {
    // The value follows one extra blank after the padded label, so ON starts after nine
    // characters; an empty value adds no blank.
    EXPECT_EQ(osd_line_text("PLAY    ", "ON"), "PLAY     ON");
    EXPECT_EQ(osd_line_text("PLAY    ", ""), "PLAY    ");
    EXPECT_EQ(osd_line_text("", ""), "");
    // Ascent 12, descent 4: the text's middle is 4 above the baseline, the box 22 high around it.
    const OsdRect box = osd_line_box(10, 32, 55, 12, 4);
    EXPECT_FLOAT_EQ(box.x, 10);
    // The middle is (12 - 4) / 2 = 4 above baseline 32, at 28; half the height further up puts the
    // top at 17.
    EXPECT_FLOAT_EQ(box.y, 32 - 4 - 11);
    EXPECT_FLOAT_EQ(box.w, 55);
    EXPECT_FLOAT_EQ(box.h, 22);
}

}  // namespace
