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

    // A measure of a line's width (the graphics' textWidth when drawing).
    using Measure = std::function<float(const std::string&)>;

    // Where the box and the cursor go for the given text metrics.
    struct Layout {
        std::vector<std::string> lines;
        std::vector<size_t> starts;  // where each line begins in the shown text
        std::vector<float> widths;   // each line's width without its trailing spaces
        float widest = 0;            // the largest of the widths
        float line_height = 0;
        size_t cursor_line = 0;   // meaningful while editing
        float cursor_offset = 0;  // width of the cursor line's text before the cursor
    };
    // Lays the shown text out with `width` measuring a string and sets box_width and box_height.
    Layout layout(const Measure& width, float ascent, float descent);
    // The text shown: while editing the text and a blank for the cursor, else the text or "/* */" for none.
    std::string shown_text() const;
    // Lays `shown` out into `out` as split_lines does, measuring each line, but moves over the lines of `before`
    // (`before_shown` laid out with the same measure) that stay the same: those ahead of the first changed
    // character, and every line from the first one that starts where an old one did in the unchanged end.
    // A key typed into a long comment then measures the lines after it until the cuts meet the old ones again,
    // not all of them. `before` is left without its lines.
    static void relayout(const std::string& before_shown, Layout& before, const std::string& shown,
                         const Measure& width, Layout& out);
    // The cursor's line and offset for the text cursor `cursor` (clamped to the text).
    static void place_cursor(Layout& layout, size_t cursor, const Measure& width);
    // The cursor blinks: 30 frames on, 30 off.
    static bool cursor_visible(int frame) { return (frame / 30) % 2 == 0; }

    // The framed text: only the lines that can show are drawn. The layout is kept from frame to frame and
    // remade when the text, the editing state or the font changes; a cursor move only places the cursor.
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
        std::string shown;
        bool editing = false;
        size_t cursor = 0;  // the cursor placed, while editing
        ostrel::PFont* font = nullptr;
        float text_size = 0;
        int density = 0;
        float ascent = 0;
        float descent = 0;
        bool valid = false;
    };
    DrawnLayout drawn_;
    // The layout for g's current font, from the last frame when nothing changed; sets the box size.
    const Layout& drawn_layout(ostrel::PGraphics* g, float ascent, float descent);
    // Sets box_width and box_height from the layout.
    void frame_box(const Layout& l);
};
