#include "app/entities/comment_box.h"

#include <algorithm>
#include <cmath>

#include "app/entities/entity_drawing.h"
#include "framework/graphics/pgraphics.h"
#include "framework/json/json_value.h"
#include "framework/runtime/settings.h"

ostrel::PFont* KelvaneCommentBox::font = nullptr;

KelvaneCommentBox::KelvaneCommentBox() = default;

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

KelvaneCommentBox::Layout KelvaneCommentBox::layout(const std::function<float(const std::string&)>& width, float ascent,
                                                    float descent) {
    const std::string shown = editing ? text + " " : (text.empty() ? std::string("/* */") : text);
    Layout l{split_lines(shown), ascent + descent, 0, 0};
    if (!(l.line_height > 0)) l.line_height = 22;
    float w = 0;
    for (const std::string& line : l.lines) {
        const size_t last = line.find_last_not_of(' ');
        w = std::max(w, width(last == std::string::npos ? std::string() : line.substr(0, last + 1)));
    }
    if (editing) {
        size_t c = clamped_cursor();
        while (l.cursor_line + 1 < l.lines.size() && c >= l.lines[l.cursor_line].size()) {
            c -= l.lines[l.cursor_line].size();
            ++l.cursor_line;
        }
        l.cursor_offset = width(l.lines[l.cursor_line].substr(0, c));
        w = std::max(w, l.cursor_offset);
    }
    box_width = w + 16;
    box_height = l.line_height * static_cast<float>(l.lines.size()) + 16;
    return l;
}

void KelvaneCommentBox::draw(ostrel::PGraphics* g) {
    const float x = display_position.x;
    const float y = display_position.y;
    g->pushStyle();
    g->textFont(font);
    const float asc = g->textAscent();
    const Layout& l = drawn_layout(g, asc, g->textDescent());
    g->strokeWeight(1);
    g->stroke_color(get_foreground_color(1));
    g->fill_color(get_background_color());
    g->rect(x, y, box_width, box_height);
    g->noStroke();
    g->fill_color(get_foreground_color(1));
    const bool cursor = editing && cursor_visible(ostrel::frameCount);
    for (size_t i = 0; i < l.lines.size(); ++i) {
        const float baseline = y + 8 + l.line_height * static_cast<float>(i) + asc;
        if (cursor && i == l.cursor_line) draw_text_cursor(g, x + 8 + l.cursor_offset, baseline);
        g->text_str(l.lines[i], x + 8, baseline, 0);
    }
    g->textFont(nullptr);
    g->popStyle();
}

const KelvaneCommentBox::Layout& KelvaneCommentBox::drawn_layout(ostrel::PGraphics* g, float ascent, float descent) {
    DrawnLayout& d = drawn_;
    const size_t c = editing ? clamped_cursor() : 0;
    if (d.valid && d.text == text && d.editing == editing && d.cursor == c && d.font == g->current_font &&
        d.ascent == ascent && d.descent == descent) {
        box_width = d.box_width;
        box_height = d.box_height;
        return d.layout;
    }
    d.layout = layout([g](const std::string& s) { return g->textWidth(s); }, ascent, descent);
    d.text = text;
    d.editing = editing;
    d.cursor = c;
    d.font = g->current_font;
    d.ascent = ascent;
    d.descent = descent;
    d.box_width = box_width;
    d.box_height = box_height;
    d.valid = true;
    return d.layout;
}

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
    const ostrel::PVector& o = position_;
    if (p.x < o.x || p.x > o.x + box_width || p.y < o.y || p.y > o.y + box_height) return nullptr;
    const ostrel::PVector centre{o.x + box_width / 2, o.y + box_height / 2, 0};
    const float d = centre.dist(p);
    if (d >= best) return nullptr;
    best = d;
    return this;
}
