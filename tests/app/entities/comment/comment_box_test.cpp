/*
 * Checks how a comment's text becomes lines and a framed box, and how that box is picked and
 * stored. The layout tests pass in a fake measure that makes a character 10 units wide, so
 * expected sizes can be worked out by hand and no font is needed. layout both returns the lines
 * and writes box_width and box_height, which pick and radius then rely on, so it has to run before
 * the box has an area. The relayout tests take split_lines as their reference: an updated layout
 * must equal one split from nothing.
 */
#include "app/entities/comment_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/json/json_text.h"
#include "framework/json/json_value.h"

namespace {

TEST(CommentBox, LinesAreCutEveryFortyCharactersKeepingTheSpacesAfterACut) {
    const std::string forty(40, 'a');
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // The cut falls after the fortieth character even inside a word, as the last case shows: 5 +
    // 35 characters, then "w next". Spaces right after a cut stay with the line before it, which
    // can grow past forty that way: forty + "   b" gives a first line of 43. No character is
    // dropped, and empty text still gives one empty line.
    const Case cases[] = {
        {"", {""}},
        {"short note", {"short note"}},
        {forty, {forty}},
        {forty + "b", {forty, "b"}},
        {forty + "   b", {forty + "   ", "b"}},
        {forty + "   ", {forty + "   "}},
        {std::string(85, 'c'), {std::string(40, 'c'), std::string(40, 'c'), "ccccc"}},
        {"word " + std::string(36, 'w') + " next", {"word " + std::string(35, 'w'), "w next"}},
    };
    for (const Case& c : cases) EXPECT_EQ(KelvaneCommentBox::split_lines(c.text), c.lines) << '"' << c.text << '"';
}

// Every character 10 units wide; ascent 16, descent 4.
float measure(const std::string& s) { return 10.0f * static_cast<float>(s.size()); }

TEST(CommentBox, LayoutFramesTheShownTextAndTheCursor) {
    KelvaneCommentBox box;
    auto l = box.layout(measure, 16, 4);
    EXPECT_EQ(l.lines, std::vector<std::string>{"/* */"});
    // The box is the widest line plus 8 units of padding on each side: the five characters of the
    // placeholder give 50 + 16, one line of ascent and descent gives 20 + 16.
    EXPECT_FLOAT_EQ(box.box_width, 50 + 16);
    EXPECT_FLOAT_EQ(box.box_height, 20 + 16);

    box.editing = true;  // an empty comment being edited shows one space, cursor at its start
    l = box.layout(measure, 16, 4);
    EXPECT_EQ(l.lines, std::vector<std::string>{" "});
    EXPECT_EQ(l.cursor_line, 0u);
    EXPECT_FLOAT_EQ(l.cursor_offset, 0);
    // The one space counts as trailing and the cursor stands at 0, so only the padding is left.
    EXPECT_FLOAT_EQ(box.box_width, 16);

    // Trailing spaces do not widen the box, the cursor after them does.
    box.text = "ab   ";
    box.cursor = 5;
    l = box.layout(measure, 16, 4);
    EXPECT_FLOAT_EQ(l.cursor_offset, 50);
    EXPECT_FLOAT_EQ(box.box_width, 50 + 16);
    box.editing = false;
    // Called for its effect on the box alone: without editing the cursor no longer counts, and
    // "ab" gives 20.
    box.layout(measure, 16, 4);
    EXPECT_FLOAT_EQ(box.box_width, 20 + 16);

    // The cursor past the first cut sits on the second line; no metrics give 22 per line.
    box.editing = true;
    box.text = std::string(41, 'x');
    box.cursor = 41;
    l = box.layout(measure, 0, 0);
    EXPECT_EQ(l.cursor_line, 1u);
    EXPECT_FLOAT_EQ(l.cursor_offset, 10);
    EXPECT_FLOAT_EQ(box.box_height, 2 * 22 + 16);
}

// The layout split_lines gives, every line measured without its trailing spaces.
void expect_fresh_layout(const KelvaneCommentBox::Layout& l, const std::string& shown, const std::string& what) {
    const std::vector<std::string> lines = KelvaneCommentBox::split_lines(shown);
    // The sizes are asserted first, because starts or widths shorter than lines would be read past
    // their end below.
    ASSERT_EQ(l.lines, lines) << what;
    ASSERT_EQ(l.starts.size(), lines.size()) << what;
    ASSERT_EQ(l.widths.size(), lines.size()) << what;
    // Each start is the sum of the earlier line lengths, which works because split_lines drops
    // nothing.
    size_t start = 0;
    float widest = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(l.starts[i], start) << what << " line " << i;
        // A line that is empty or all spaces has no last character to find and counts as 0 wide.
        const size_t last = lines[i].find_last_not_of(' ');
        const float w = last == std::string::npos ? 0 : measure(lines[i].substr(0, last + 1));
        EXPECT_FLOAT_EQ(l.widths[i], w) << what << " line " << i;
        widest = std::max(widest, w);
        start += lines[i].size();
    }
    EXPECT_FLOAT_EQ(l.widest, widest) << what;
}

TEST(CommentBox, ALayoutRedoneAfterAnEditIsTheOneSplitAfresh) {
    std::string words, blanks, letters;
    // Three kinds of text: words of 1 to 9 letters, runs parted by up to five spaces that can fall
    // on a cut, and letters without a blank, where an early edit shifts the content of the later
    // lines.
    for (int i = 0; words.size() < 2000; ++i) words += std::string(1 + i % 9, static_cast<char>('a' + i % 26)) + " ";
    for (int i = 0; blanks.size() < 2000; ++i) blanks += std::string(1 + i % 13, 'x') + std::string(1 + i % 5, ' ');
    for (int i = 0; letters.size() < 2000; ++i) letters += static_cast<char>('a' + i % 26);
    // An edit: replace `count` characters at `at` (counted from the end when negative) with `with`.
    struct Edit {
        const char* name;
        long at;
        size_t count;
        std::string with;
    };
    const Edit edits[] = {
        {"a key at the start", 0, 0, "k"},
        {"a key in the middle", 1000, 0, "k"},
        {"a blank in the middle", 1000, 0, " "},
        {"a key at the end", -1, 0, "k"},
        {"a blank at the end", -1, 0, " "},
        {"a deletion in the middle", 999, 1, ""},
        {"a deletion at the end", -2, 1, ""},
        {"blanks over a cut", 38, 0, "     "},
        {"a run replaced", 500, 300, "new words here"},
        {"all but one character gone", 1, 100000, ""},
        {"everything replaced", 0, 100000, "short"},
    };
    for (const std::string* text : {&words, &blanks, &letters}) {
        for (const Edit& e : edits) {
            // -1 means the end itself: for 2000 characters, 2000 + 1 - 1 = 2000, an append; -2 is
            // the last character. The cast wraps a negative number round, and the unsigned sum
            // wraps it back.
            const size_t at = e.at >= 0 ? static_cast<size_t>(e.at) : text->size() + 1 + static_cast<size_t>(e.at);
            std::string after = *text;
            // replace throws for a position beyond the end but cuts an oversized count down, which
            // lets 100000 mean all the rest.
            after.replace(std::min(at, after.size()), e.count, e.with);
            const std::string what = std::string(e.name) + " of \"" + text->substr(0, 12) + "...\"";
            KelvaneCommentBox::Layout before, none, redone;
            // An empty old text with an empty layout makes relayout lay out the whole text; the
            // second call starts from that result.
            KelvaneCommentBox::relayout("", none, *text, measure, before);
            KelvaneCommentBox::relayout(*text, before, after, measure, redone);
            expect_fresh_layout(redone, after, what);
        }
    }
}

TEST(CommentBox, AKeyTypedIntoALongCommentMeasuresTheLinesAboutIt) {
    std::string text;
    for (int i = 0; text.size() < 400000; ++i) text += std::string(1 + i % 9, static_cast<char>('a' + i % 26)) + " ";
    int measured = 0;
    const KelvaneCommentBox::Measure counting = [&measured](const std::string& s) {
        ++measured;
        return measure(s);
    };
    KelvaneCommentBox::Layout layout, none;
    KelvaneCommentBox::relayout("", none, text, counting, layout);
    // Typing at the end, and deleting there, measures the last lines only.
    std::string shown = text;
    // "\b" is only a mark for this loop, which then takes the last character off; it never enters
    // the text.
    for (const char* key : {"k", "e", "y", "\b", "\b"}) {
        std::string next = shown;
        if (*key == '\b') {
            next.pop_back();
        } else {
            next += key;
        }
        measured = 0;
        KelvaneCommentBox::Layout redone;
        KelvaneCommentBox::relayout(shown, layout, next, counting, redone);
        // A key at the end changes the last line and at most starts another, however many thousand
        // lines come before.
        EXPECT_LE(measured, 2) << "key " << key;
        // layout and shown advance together, since relayout needs the layout of exactly the old
        // text it is given. An error in one step is carried on to the check after the loop.
        layout = std::move(redone);
        shown = next;
    }
    expect_fresh_layout(layout, shown, "after the keys");
}

TEST(CommentBox, CursorBlinksEveryThirtyFrames) {
    // The frame number divided by 30 and rounded down is even while the cursor shows: 89 gives 2
    // and shows, 59 gives 1 and does not.
    for (int f : {0, 29, 60, 89}) EXPECT_TRUE(KelvaneCommentBox::cursor_visible(f)) << f;
    for (int f : {30, 59, 90}) EXPECT_FALSE(KelvaneCommentBox::cursor_visible(f)) << f;
}

TEST(CommentBox, PicksInsideTheDrawnBoxOnly) {
    KelvaneCommentBox box;
    box.set_position({100, 100, 0});
    float best = 1e9f;
    EXPECT_EQ(box.pick({101, 100, 0}, best), nullptr);  // never drawn: no area
    box.layout(measure, 16, 4);                         // 66 x 36
    EXPECT_FLOAT_EQ(box.radius(), 0.5f * std::sqrt(66.0f * 66 + 36 * 36));
    EXPECT_EQ(box.pick({100, 100, 0}, best), &box);
    // The position is the box's top left corner, so its centre is (133, 118); best receives the
    // distance from the point to that centre.
    EXPECT_FLOAT_EQ(best, std::sqrt(33.0f * 33 + 18 * 18));
    best = 1e9f;
    // The right edge lies at 100 + 66 = 166; y = 120 is inside, so x alone rules this point out.
    EXPECT_EQ(box.pick({167, 120, 0}, best), nullptr);
    EXPECT_EQ(box.pick({133, 118, 0}, best), &box);
    EXPECT_EQ(box.pick({134, 118, 0}, best), nullptr);  // not nearer than the best so far
    box.pickable = false;
    best = 1e9f;
    EXPECT_EQ(box.pick({133, 118, 0}, best), nullptr);
}

TEST(CommentBox, JsonKeepsTextAndPositionAndIgnoresTheStoredRadius) {
    const std::string stored =
        R"({"type": "comment_box", "id": 7, "pickable": false, "position": {"x": 12.5, "y": -3}, "radius": 999,)"
        R"( "text": "a \"quoted\" note"})";
    ostrel::JsonCursor cursor{stored};
    const auto in = ostrel::parse_json_document_object(cursor);
    KelvaneCommentBox box;
    box.deserialize(*in);
    EXPECT_EQ(box.text, "a \"quoted\" note");
    EXPECT_EQ(box.id, 7);
    EXPECT_FALSE(box.pickable);
    EXPECT_EQ(box.position(), ostrel::PVector(12.5f, -3, 0));
    // The radius follows from the box size, and this box was never laid out, so the stored 999
    // leaves no trace.
    EXPECT_FLOAT_EQ(box.radius(), 0);

    ostrel::JSONObject out;
    box.serialize(out);
    std::string text;
    ostrel::write_json_object(text, out, 0, 0);
    // The keys come out in alphabetical order, and whole floats keep a decimal: -3 is written as
    // -3.0.
    EXPECT_EQ(text, R"({"id":7,"pickable":false,"position":{"x":12.5,"y":-3.0},"radius":0.0,)"
                    R"("text":"a \"quoted\" note","type":"comment_box"})");
}

}  // namespace
