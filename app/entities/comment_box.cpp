/*
 * Breaks a note's text into display lines, sizes a frame around them and draws, picks and stores
 * the result. Drawing goes through drawn_layout, which keeps the last layout and has relayout
 * rebuild only the lines an edit touched; place_cursor and frame_box then finish it. The box size
 * is a by-product of laying out, so picking and radius() work with the size last computed and see
 * an empty box before that.
 */
#include "app/entities/comment_box.h"

#include <algorithm>
#include <cmath>

#include "app/entities/entity_drawing.h"
#include "framework/graphics/pfont.h"
#include "framework/graphics/pgraphics.h"
#include "framework/graphics/view_region.h"
#include "framework/json/json_value.h"
#include "framework/runtime/settings.h"

ostrel::PFont* KelvaneCommentBox::font = nullptr;

KelvaneCommentBox::KelvaneCommentBox() = default;

// Cuts at a fixed count, not at words: 100 characters without blanks give lines of 40, 40 and 20.
// Blanks right after a cut stay on the line before, so with blanks at 40 and 41 the first line
// holds 42 characters and the next starts at 42. Empty text still gives one empty line.
std::vector<std::string> KelvaneCommentBox::split_lines(const std::string& text) {
    std::vector<std::string> lines;
    const size_t n = text.size();
    size_t pos = 0;
    while (pos < n) {
        size_t end = std::min(n, pos + line_length);
        if (pos + line_length < n) {
            while (end < n && text[end] == ' ') ++end;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    if (lines.empty()) lines.emplace_back();
    return lines;
}

std::string KelvaneCommentBox::shown_text() const {
    // The extra blank gives a cursor behind the last character a place in the shown text.
    if (editing) return text + " ";
    return text.empty() ? std::string("/* */") : text;
}

void KelvaneCommentBox::relayout(const std::string& before_shown, Layout& before, const std::string& shown,
                                 const Measure& width, Layout& out) {
    const size_t n = shown.size();
    const size_t m = before_shown.size();
    const size_t common = std::min(n, m);
    // Length of the unchanged beginning, compared only as far as the shorter text reaches.
    const size_t same_head = static_cast<size_t>(
        std::mismatch(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(common), before_shown.begin()).first -
        shown.begin());
    // Length of the unchanged end. It may not overlap the unchanged beginning: from "aa" to "aaa"
    // the head takes 2, which leaves 0 for the tail.
    size_t same_tail = 0;
    while (same_tail < common - same_head && shown[n - 1 - same_tail] == before_shown[m - 1 - same_tail]) ++same_tail;

    out.lines.clear();
    out.starts.clear();
    out.widths.clear();
    // Trailing blanks do not count towards a line's width, and a line of blanks is 0 wide without
    // being measured.
    const auto measured = [&width](const std::string& line) {
        const size_t last = line.find_last_not_of(' ');
        return last == std::string::npos ? 0.0f : width(line.substr(0, last + 1));
    };
    // A line whose end and the character there lie ahead of the change, and that was cut (not ended by the
    // text), comes out the same.
    size_t k = 0;
    for (; k < before.lines.size(); ++k) {
        const size_t start = before.starts[k];
        const size_t end = start + before.lines[k].size();
        // The character at `end` stopped the run of blanks, so it must be unchanged too. With
        // lines starting at 0, 40 and 80 and a change at 100, the first two are kept and work
        // resumes at 80.
        if (end >= same_head || start + line_length >= common) break;
        out.lines.push_back(std::move(before.lines[k]));
        out.starts.push_back(start);
        out.widths.push_back(before.widths[k]);
    }
    // The last line ends with the text, so some line always comes after those taken over.
    size_t pos = k < before.lines.size() ? before.starts[k] : 0;
    // How far the unchanged end has moved: 1 for one inserted character, negative after a
    // deletion.
    const ptrdiff_t shift = static_cast<ptrdiff_t>(n) - static_cast<ptrdiff_t>(m);
    while (pos < n) {
        // From a start inside the unchanged end that an old line also had, the old lines follow as they were:
        // a cut depends only on the text after the start and how far the end is.
        if (pos >= n - same_tail) {
            // The same place in the old text. Insert one character at 100, with the only nearby
            // blanks at old 119 and 120: the old line after the cut began at 121, the new one
            // begins at 122, and 122 - 1 matches, so the remaining lines are moved over.
            const size_t old_pos = static_cast<size_t>(static_cast<ptrdiff_t>(pos) - shift);
            const auto found = std::lower_bound(before.starts.begin(), before.starts.end(), old_pos);
            if (found != before.starts.end() && *found == old_pos) {
                // These lines cannot have been moved out already by the first loop, because the
                // unchanged end starts at or after the unchanged beginning stops.
                for (auto j = static_cast<size_t>(found - before.starts.begin()); j < before.lines.size(); ++j) {
                    out.lines.push_back(std::move(before.lines[j]));
                    out.starts.push_back(static_cast<size_t>(static_cast<ptrdiff_t>(before.starts[j]) + shift));
                    out.widths.push_back(before.widths[j]);
                }
                break;
            }
        }
        size_t end = std::min(n, pos + line_length);
        if (pos + line_length < n) {
            while (end < n && shown[end] == ' ') ++end;
        }
        out.lines.push_back(shown.substr(pos, end - pos));
        out.starts.push_back(pos);
        out.widths.push_back(measured(out.lines.back()));
        pos = end;
    }
    // An empty shown text still gets one line, which place_cursor needs to index and frame_box
    // needs for the height.
    if (out.lines.empty()) {
        out.lines.emplace_back();
        out.starts.push_back(0);
        out.widths.push_back(0);
    }
    out.widest = 0;
    for (const float w : out.widths) out.widest = std::max(out.widest, w);
}

void KelvaneCommentBox::place_cursor(Layout& l, size_t cursor, const Measure& width) {
    // The line holding the cursor: the last one starting at or before it.
    const auto after = std::upper_bound(l.starts.begin(), l.starts.end(), cursor);
    l.cursor_line = after == l.starts.begin() ? 0 : static_cast<size_t>(after - l.starts.begin()) - 1;
    const std::string& line = l.lines[l.cursor_line];
    const size_t column = std::min(cursor - std::min(cursor, l.starts[l.cursor_line]), line.size());
    l.cursor_offset = width(line.substr(0, column));
}

void KelvaneCommentBox::frame_box(const Layout& l) {
    // Blanks typed at the end of a line move the cursor but not `widest`, so the cursor's offset
    // counts too. The 16 is a margin of 8 on each side: 3 lines of height 22 make a box 82 high.
    box_width = std::max(l.widest, editing ? l.cursor_offset : 0.0f) + 16;
    box_height = l.line_height * static_cast<float>(l.lines.size()) + 16;
}

KelvaneCommentBox::Layout KelvaneCommentBox::layout(const Measure& width, float ascent, float descent) {
    Layout l, none;
    // Starting from an empty earlier layout measures every line and leaves the kept drawn_ alone.
    relayout(std::string(), none, shown_text(), width, l);
    l.line_height = ascent + descent;
    // Written as a negation so that a NaN height is replaced as well as zero or a negative one.
    if (!(l.line_height > 0)) l.line_height = 22;
    if (editing) place_cursor(l, clamped_cursor(), width);
    frame_box(l);
    return l;
}

void KelvaneCommentBox::draw(ostrel::PGraphics* g) {
    const float x = display_position.x;
    const float y = display_position.y;
    g->pushStyle();
    g->textFont(font);
    const float asc = g->textAscent();
    // Comes after textFont, because the kept layout is matched against g's current font, and
    // before the rectangle, because it sets the box size.
    const Layout& l = drawn_layout(g, asc, g->textDescent());
    g->strokeWeight(1);
    g->stroke_color(get_foreground_color(1));
    g->fill_color(get_background_color());
    g->rect(x, y, box_width, box_height);
    g->noStroke();
    g->fill_color(get_foreground_color(1));
    // The lines that can show, with one more on each side for glyphs that reach beyond their line.
    const float h = l.line_height;
    const float top = y + 8;
    size_t first = 0, last = l.lines.size();
    ostrel::ModelRect view;
    if (!ostrel::visible_part(*g, {x - h, y, x + box_width + h, y + box_height}, view)) {
        last = 0;
    } else {
        const double lines = static_cast<double>(last);
        first = static_cast<size_t>(std::clamp(std::floor((view.y0 - top) / h) - 1.0, 0.0, lines));
        last = static_cast<size_t>(std::clamp(std::floor((view.y1 - top) / h) + 2.0, 0.0, lines));
    }
    const bool cursor = editing && cursor_visible(ostrel::frameCount);
    for (size_t i = first; i < last; ++i) {
        const float baseline = top + h * static_cast<float>(i) + asc;
        if (cursor && i == l.cursor_line) draw_text_cursor(g, x + 8 + l.cursor_offset, baseline);
        g->text_str(l.lines[i], x + 8, baseline, 0);
    }
    g->textFont(nullptr);
    g->popStyle();
}

const KelvaneCommentBox::Layout& KelvaneCommentBox::drawn_layout(ostrel::PGraphics* g, float ascent, float descent) {
    DrawnLayout& d = drawn_;
    ostrel::PFont* f = g->current_font;
    const float text_size = f != nullptr ? f->text_size : 0.0f;
    const int density = g->displayDensity();
    const Measure width = [g](const std::string& s) { return g->textWidth(s); };
    const bool same_metrics = d.valid && d.font == f && d.text_size == text_size && d.density == density &&
                              d.ascent == ascent && d.descent == descent;
    // Comparing the text itself notices every change, including one made by deserialize, without
    // anyone having to mark the layout stale.
    const bool same_text = same_metrics && d.editing == editing && d.text == text;
    if (!same_text) {
        const std::string shown = shown_text();
        Layout next;
        // Other metrics measure every line anew.
        if (!same_metrics) {
            d.shown.clear();
            d.layout = Layout{};
        }
        // Takes lines out of d.layout, so the result is built in `next` and replaces it
        // afterwards.
        relayout(d.shown, d.layout, shown, width, next);
        next.line_height = ascent + descent;
        if (!(next.line_height > 0)) next.line_height = 22;
        d.layout = std::move(next);
        d.shown = shown;
        d.text = text;
        d.editing = editing;
        d.font = f;
        d.text_size = text_size;
        d.density = density;
        d.ascent = ascent;
        d.descent = descent;
        d.valid = true;
    }
    const size_t c = editing ? clamped_cursor() : 0;
    // A fresh layout has no cursor position yet, so it is placed again even if the cursor index
    // stayed the same.
    if (editing && (!same_text || d.cursor != c)) place_cursor(d.layout, c, width);
    d.cursor = c;
    // Needed for a kept layout too: a cursor move alone can change the width, and layout() writes
    // the same two fields.
    frame_box(d.layout);
    return d.layout;
}

// A box of 30 by 40 gives 25. The value is saved with the position, but reading it back has no
// effect because set_radius is empty.
float KelvaneCommentBox::radius() const { return 0.5f * std::sqrt(box_width * box_width + box_height * box_height); }

void KelvaneCommentBox::draw_radius(ostrel::PGraphics* g, float margin) {
    g->rect(display_position.x - margin, display_position.y - margin, box_width + 2 * margin, box_height + 2 * margin);
}

void KelvaneCommentBox::serialize(ostrel::JSONObject& json) const {
    KelvaneEntity::serialize(json);
    serialize_position(json);
    json.setString("text", text);
}

void KelvaneCommentBox::deserialize(const ostrel::JSONObject& json) {
    KelvaneEntity::deserialize(json);
    deserialize_position(json);
    if (json.hasKey("text")) text = json.getString("text");
}

KelvaneEntity* KelvaneCommentBox::pick(const ostrel::PVector& p, float& best) {
    if (!pickable) return nullptr;
    // The position is the top-left corner and the edges count as inside. Distance is taken from
    // the centre, so a smaller thing lying on a large box can win, and on a tie the earlier
    // candidate stays.
    const ostrel::PVector& o = position_;
    if (p.x < o.x || p.x > o.x + box_width || p.y < o.y || p.y > o.y + box_height) return nullptr;
    const ostrel::PVector centre{o.x + box_width / 2, o.y + box_height / 2, 0};
    const float d = centre.dist(p);
    if (d >= best) return nullptr;
    best = d;
    return this;
}
