/*
 * Pins the table that ties keys to actions: which rows exist, in what order, and which key,
 * scancode and modifier each one answers to. Other code reaches rows by position through the
 * `KEY_ROW_` constants, and the create kinds store such positions too, so inserting or moving a
 * row shifts everything behind it. The tests therefore check both fixed positions and rules that
 * hold for the whole table. The table is a global, built anew before each test.
 */
#include "app/shell/key_interactions.h"

#include <SDL3/SDL_scancode.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>

#include "app/editing/create_kinds.h"

namespace {

class KeyTable : public ::testing::Test {
protected:
    void SetUp() override { build_key_interactions(); }
};

// Positions 0 to 41 are the 42 legend rows and 42 to 54 the 13 context rows. `KEY_ROW_COUNT` has
// to grow with the table, or the second size check fails.
TEST_F(KeyTable, FiftyFiveRowsLegendFirstThenContextKeys) {
    ASSERT_EQ(key_interactions.size(), 55u);
    ASSERT_EQ(key_interactions.size(), static_cast<size_t>(KEY_ROW_COUNT));
    for (size_t i = 0; i < key_interactions.size(); ++i) {
        EXPECT_EQ(key_interactions[i].group, i <= 41 ? KEY_GROUP_LEGEND : KEY_GROUP_CONTEXT) << i;
        EXPECT_FALSE(key_interactions[i].id.empty()) << i;
        EXPECT_FALSE(key_interactions[i].description.empty()) << i;
    }
}

TEST_F(KeyTable, BuildingAgainKeepsTheSameRows) {
    // `SetUp` has already built the table once, so this is at least the second build. A build that
    // appended without clearing would leave 110 rows or more.
    build_key_interactions();
    EXPECT_EQ(key_interactions.size(), 55u);
}

// The rows other code names by position.
TEST_F(KeyTable, RowsNamedByPosition) {
    // A row found by character has scancode 0, and a row found by scancode has character 0. The
    // ids compare by content, since the table holds strings.
    struct Case {
        int row;
        char key;
        int scancode;
        int modifier;
        const char* id;
    } cases[] = {
        {KEY_ROW_CREATE_LISTENER, 'l', 0, KEY_MODIFIER_NONE, "CREATE(LISTENER)"},
        {KEY_ROW_CREATE_TRANSPORTER, 't', 0, KEY_MODIFIER_NONE, "CREATE(TRANSPORTER)"},
        {KEY_ROW_SELECT, ' ', 0, KEY_MODIFIER_NONE, "SELECT"},
        {KEY_ROW_SELECT_RECT_SUBTRACT, 'r', 0, KEY_MODIFIER_OPTION, "SELECT_RECT_SUBTRACT"},
        {KEY_ROW_PLAY, ' ', 0, KEY_MODIFIER_SHIFT, "PLAY"},
        {KEY_ROW_UNSTACK, 'u', 0, KEY_MODIFIER_NONE, "UNSTACK"},
        {KEY_ROW_ABORT, 0, SDL_SCANCODE_ESCAPE, KEY_MODIFIER_NONE, "ABORT"},
        {KEY_ROW_RELOAD_SAMPLES, 'r', 0, KEY_MODIFIER_COMMAND, "RELOAD(SAMPLES)"},
        {KEY_ROW_QUIT, 'q', 0, KEY_MODIFIER_COMMAND, "QUIT"},
        {KEY_ROW_SELECT_PREVIOUS, 0, SDL_SCANCODE_UP, KEY_MODIFIER_NONE, "SELECT_PREVIOUS"},
        {KEY_ROW_SELECT_NEXT, 0, SDL_SCANCODE_DOWN, KEY_MODIFIER_NONE, "SELECT_NEXT"},
        {KEY_ROW_PARAM_PREVIOUS, 0, SDL_SCANCODE_UP, KEY_MODIFIER_NONE, "PARAM_PREVIOUS"},
        {KEY_ROW_PARAM_NEXT, 0, SDL_SCANCODE_DOWN, KEY_MODIFIER_NONE, "PARAM_NEXT"},
        {KEY_ROW_PARAM_DECREASE, 0, SDL_SCANCODE_LEFT, KEY_MODIFIER_NONE, "PARAM_DECREASE"},
        {KEY_ROW_PARAM_INCREASE, 0, SDL_SCANCODE_RIGHT, KEY_MODIFIER_NONE, "PARAM_INCREASE"},
        {KEY_ROW_PARAM_DECREASE_COARSE, 0, SDL_SCANCODE_LEFT, KEY_MODIFIER_SHIFT, "PARAM_DECREASE_COARSE"},
        {KEY_ROW_PARAM_INCREASE_COARSE, 0, SDL_SCANCODE_RIGHT, KEY_MODIFIER_SHIFT, "PARAM_INCREASE_COARSE"},
        {KEY_ROW_COMMENT_FINISH, 0, SDL_SCANCODE_RETURN, KEY_MODIFIER_NONE, "COMMENT_FINISH"},
        {KEY_ROW_COMMENT_FINISH_KEYPAD, 0, SDL_SCANCODE_KP_ENTER, KEY_MODIFIER_NONE, "COMMENT_FINISH"},
        {KEY_ROW_COMMENT_DELETE_CHARACTER, 0, SDL_SCANCODE_BACKSPACE, KEY_MODIFIER_NONE, "COMMENT_DELETE_CHARACTER"},
        {KEY_ROW_COMMENT_CURSOR_LEFT, 0, SDL_SCANCODE_LEFT, KEY_MODIFIER_NONE, "COMMENT_CURSOR_LEFT"},
        {KEY_ROW_COMMENT_CURSOR_RIGHT, 0, SDL_SCANCODE_RIGHT, KEY_MODIFIER_NONE, "COMMENT_CURSOR_RIGHT"},
    };
    for (const auto& c : cases) {
        const KeyInteraction& row = key_interactions[c.row];
        EXPECT_EQ(row.key, c.key) << c.row;
        EXPECT_EQ(row.scancode, c.scancode) << c.row;
        EXPECT_EQ(row.modifier, c.modifier) << c.row;
        EXPECT_EQ(row.id, c.id) << c.row;
    }
    EXPECT_EQ(key_interactions[KEY_ROW_COMMENT_FINISH].description,
              key_interactions[KEY_ROW_COMMENT_FINISH_KEYPAD].description);
}

// Only RETURN and the keypad ENTER share an id; every other action has its own.
TEST_F(KeyTable, IdsAreUniqueButForTheTwoFinishKeys) {
    std::map<std::string, std::vector<int>> rows_by_id;
    // Positions are added in rising order, so each id ends up with a sorted list. That lets the
    // comparison with 50 and 51 pin where the two finish rows stand as well as how many there are.
    for (size_t i = 0; i < key_interactions.size(); ++i) rows_by_id[key_interactions[i].id].push_back(int(i));
    for (const auto& [id, rows] : rows_by_id) {
        if (id == "COMMENT_FINISH") {
            EXPECT_EQ(rows, (std::vector<int>{50, 51}));
        } else {
            EXPECT_EQ(rows.size(), 1u) << id;
        }
    }
}

// A row matches by character or by scancode, never by both; shift rows are only space and the
// left and right arrows; option rows hold the plain character.
TEST_F(KeyTable, RowsAreWellFormed) {
    for (size_t i = 0; i < key_interactions.size(); ++i) {
        const KeyInteraction& row = key_interactions[i];
        // Comparing the two tests for inequality is an exclusive or. For 'l' with scancode 0 they
        // are false and true, which passes; a row with both set, or with neither, gives equal
        // sides and fails.
        EXPECT_NE(row.key == 0, row.scancode == 0) << i;
        // The range check relies on `KEY_MODIFIER_NONE` being the lowest modifier value and
        // `KEY_MODIFIER_OPTION` the highest. A modifier added outside that range needs these
        // bounds moved.
        EXPECT_GE(row.modifier, KEY_MODIFIER_NONE) << i;
        EXPECT_LE(row.modifier, KEY_MODIFIER_OPTION) << i;
        if (row.modifier == KEY_MODIFIER_SHIFT) {
            EXPECT_TRUE(row.key == ' ' || row.scancode == SDL_SCANCODE_LEFT || row.scancode == SDL_SCANCODE_RIGHT) << i;
        }
        if (row.modifier == KEY_MODIFIER_OPTION) {
            EXPECT_TRUE(row.key >= 'a' && row.key <= 'z') << i;
        }
        if (row.key != 0) {
            // 32 to 126 are the printable ASCII characters, space included. Keys such as RETURN or
            // BACKSPACE must come in as scancodes.
            EXPECT_TRUE(row.key >= 32 && row.key < 127) << i;
        }
    }
}

// Legend keys that share a character are told apart by their modifier.
TEST_F(KeyTable, NoTwoLegendRowsShareKeyAndModifier) {
    std::set<std::tuple<char, int, int>> seen;
    // Context rows are left out because they may repeat a key: SELECT_PREVIOUS and PARAM_PREVIOUS
    // are both UP without a modifier. Within the legend such a pair would be ambiguous, and the
    // set's refusal to insert a duplicate reveals it.
    for (size_t i = 0; i <= 41; ++i) {
        const KeyInteraction& row = key_interactions[i];
        EXPECT_TRUE(seen.insert({row.key, row.scancode, row.modifier}).second) << i << " " << row.id;
    }
    // All three of these rows use 'r', which passes the check above only because their modifiers
    // differ.
    EXPECT_EQ(key_interactions[KEY_ROW_SELECT_RECT].key, key_interactions[KEY_ROW_SELECT_RECT_SUBTRACT].key);
    EXPECT_EQ(key_interactions[KEY_ROW_SELECT_RECT].key, key_interactions[KEY_ROW_RELOAD_SAMPLES].key);
}

TEST_F(KeyTable, CreateKindsArmFromTheirCreateRows) {
    // The counts stand in the order of the create kinds. Each kind's row equals its own index, so
    // the create rows must remain the first rows of the table, in this same order.
    const std::vector<size_t> variant_counts = {2, 4, 6, 2};
    for (size_t i = 0; i < create_kinds.size(); ++i) {
        const CreateKind& kind = create_kinds[i];
        EXPECT_EQ(kind.row, static_cast<int>(i));
        EXPECT_EQ(key_interactions[kind.row].id, "CREATE(" + kind.name + ")");
        EXPECT_EQ(kind.variants.size(), variant_counts[i]) << kind.name;
    }
    // Digit 5 of the manipulators is the trigger, digit 6 the Q manipulator.
    EXPECT_EQ(create_kinds[2].variants[4], "TRIGGER");
    EXPECT_EQ(create_kinds[2].variants[5], "Q");
    EXPECT_EQ(create_kinds[1].variants[3], "SAM");
}

}  // namespace
