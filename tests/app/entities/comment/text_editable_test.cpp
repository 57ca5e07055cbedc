/*
 * Drives the editing of a text with a cursor: which characters each kind of text lets in, and how
 * typing, deleting and moving keep the cursor within the text.
 */
#include "app/entities/text_editable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds every character of `typed` through insert_char.
void type(KelvaneTextEditable& t, const std::string& typed) {
    // Going through unsigned char keeps a byte above 127 from being sign-extended into a huge
    // character code.
    for (unsigned char c : typed) t.insert_char(c);
}

TEST(TextEditable, PlainTextTakesPrintableAsciiOnly) {
    KelvaneTextEditable t;
    for (uint32_t c : {9u, 10u, 31u, 127u, 0xE9u, 0x20ACu}) EXPECT_FALSE(t.accepts_char(c)) << c;
    type(t, "a\tb\x7f~ ");
    for (uint32_t c : {0xE9u, 0x20ACu}) t.insert_char(c);
    EXPECT_EQ(t.text, "ab~ ");
    // Refused characters do not move the cursor.
    EXPECT_EQ(t.cursor, 4u);
}

TEST(TextEditable, ExpressionTextTakesDigitsAndOperators) {
    KelvaneExpressionText t;
    type(t, "12.5*2");
    EXPECT_EQ(t.text, "12.5*2");
    t.text.clear();
    t.cursor = 0;
    type(t, "a(1 + 2)=x/4-3");
    // The spaces pass; letters, parentheses and the equals sign are dropped.
    EXPECT_EQ(t.text, "1 + 2/4-3");
}

TEST(TextEditable, CursorEditsAndClampsToTheText) {
    KelvaneTextEditable t;
    type(t, "helo");
    t.move_cursor(-1);
    type(t, "l");
    EXPECT_EQ(t.text, "hello");
    EXPECT_EQ(t.cursor, 4u);
    t.move_cursor(1);
    t.move_cursor(1);  // at the end: nothing
    EXPECT_EQ(t.cursor, 5u);
    t.delete_char();
    EXPECT_EQ(t.text, "hell");

    t.cursor = 0;
    t.delete_char();  // at the start: nothing
    t.move_cursor(-1);
    EXPECT_EQ(t.text, "hell");
    EXPECT_EQ(t.cursor, 0u);

    // A cursor left beyond a shortened text is clamped at its next use.
    t.text = "ab";
    t.cursor = 10;
    t.delete_char();
    EXPECT_EQ(t.text, "a");
    EXPECT_EQ(t.cursor, 1u);
    t.cursor = 10;
    type(t, "z");
    EXPECT_EQ(t.text, "az");
    t.cursor = 10;
    // Clamped to 2 before the step, hence 1 and not 9.
    t.move_cursor(-1);
    EXPECT_EQ(t.cursor, 1u);
}

}  // namespace
