// A note placed in a room: a framed block of text, edited in place, with no sound of its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/entities/entity.h"
#include "app/entities/text_editable.h"

namespace ostrel {
class PFont;
}

class KelvaneCommentBox : public KelvaneEntity, public KelvaneTextEditable {
public:
    // Font of every comment box, set once by the application's setup.
    static ostrel::PFont* font;
    // Characters per display line before a hard cut.
    static constexpr size_t line_length = 40;

    ostrel::PVector position_;  // top-left corner
    float box_width = 0;        // as last drawn
    float box_height = 0;

    KelvaneCommentBox();

    // The display lines: hard cuts every 40 characters, the spaces after a cut kept on its line.
    static std::vector<std::string> split_lines(const std::string& text);

    // Where the box and the cursor go for the given text metrics.
    struct Layout {
        std::vector<std::string> lines;
        float line_height;
        size_t cursor_line;   // meaningful while editing
        float cursor_offset;  // width of the cursor line's text before the cursor
    };
    // Lays the shown text out with `width` measuring a string and sets box_width and box_height.
    Layout layout(const std::function<float(const std::string&)>& width, float ascent, float descent);
    // The cursor blinks: 30 frames on, 30 off.
    static bool cursor_visible(int frame) { return (frame / 30) % 2 == 0; }

    // The framed text, laid out anew only when the text, the editing state, the cursor or the font
    // changed since the last frame.
    void draw(ostrel::PGraphics* g) override;
    const ostrel::PVector& position() const override { return position_; }
    void set_position(const ostrel::PVector& p) override { position_ = p; }
    // Half the diagonal of the last drawn box.
    float radius() const override;
    void set_radius(float) override {}
    std::string type_name() const override { return "comment_box"; }
    std::string display_name() const override { return "Comment"; }
    int kind() const override { return KIND_COMMENT; }
    void draw_radius(ostrel::PGraphics* g, float margin) override;
    void serialize(ostrel::JSONObject& json) const override;
    void deserialize(const ostrel::JSONObject& json) override;
    // Inside the last drawn box, by distance from its centre.
    KelvaneEntity* pick(const ostrel::PVector& point, float& best) override;

private:
    // The last drawn layout and what it was made from.
    struct DrawnLayout {
        Layout layout;
        std::string text;
        bool editing = false;
        size_t cursor = 0;
        ostrel::PFont* font = nullptr;
        float ascent = 0;
        float descent = 0;
        float box_width = 0;  // the box it gave
        float box_height = 0;
        bool valid = false;
    };
    DrawnLayout drawn_;
    // The layout for g's current font, from the last frame when nothing changed.
    const Layout& drawn_layout(ostrel::PGraphics* g, float ascent, float descent);
};
