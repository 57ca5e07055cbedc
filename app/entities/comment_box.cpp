#include "app/entities/comment_box.h"

#include <algorithm>
#include <cmath>

#include "framework/json/json_value.h"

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

// Text drawing needs the graphics core and a font; until they exist nothing is drawn.
void KelvaneCommentBox::draw(ostrel::PGraphics*) {}

float KelvaneCommentBox::radius() const { return 0.5f * std::sqrt(box_width * box_width + box_height * box_height); }

// The outline needs the graphics core.
void KelvaneCommentBox::draw_radius(ostrel::PGraphics*, float) {}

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
