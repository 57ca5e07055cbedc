// Text drawing: the current font, its size, leading and alignment, measuring, text at a point, text in a
// box, and debug text with the built-in font.
#include "framework/graphics/debug_font.h"
#include "framework/graphics/pfont.h"
#include "framework/graphics/pgraphics.h"
#include "framework/graphics/view_region.h"

namespace ostrel {

void PGraphics::textFont(PFont* font) { current_font = font; }

void PGraphics::textSize(float size) {
    if (current_font != nullptr) current_font->text_size = size;
}

void PGraphics::textLeading(float leading) {
    if (current_font != nullptr) current_font->leading = leading;
}

void PGraphics::textAlign(int horizontal, int vertical) {
    if (current_font == nullptr) return;
    current_font->horizontal_align = horizontal;
    current_font->vertical_align = vertical;
}

float PGraphics::textWidth(const std::string& text) {
    return current_font != nullptr ? current_font->textWidth(text, displayDensity()) : 0.0f;
}

float PGraphics::textAscent() { return current_font != nullptr ? current_font->textAscent(displayDensity()) : 0.0f; }

float PGraphics::textDescent() { return current_font != nullptr ? current_font->textDescent(displayDensity()) : 0.0f; }

float PGraphics::text_cap_height() {
    return current_font != nullptr ? current_font->text_cap_height(displayDensity()) : 0.0f;
}

void PGraphics::text_str(const std::string& text, float x, float y, float z) {
    if (current_font == nullptr) {
        debug_text(text, x, y);
    } else if (fill_enabled) {
        current_font->draw(this, text, x, y, z);
    }
}

void PGraphics::text(const char* text, float x, float y, float z) {
    if (text != nullptr) text_str(std::string(text), x, y, z);
}

namespace {

std::vector<std::string> split_words(const char* text) {
    std::vector<std::string> words;
    std::string word;
    for (const char* c = text; *c != '\0'; c++) {
        if (*c == ' ' || *c == '\t' || *c == '\n') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += *c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

}  // namespace

void PGraphics::text(const char* text, float x, float y, float width, float height, float z) {
    if (text == nullptr) return;
    if (current_font == nullptr) {
        debug_text(text, x, y);
        return;
    }
    if (!fill_enabled) return;
    const float extent = textAscent() + textDescent();
    const float line_height = extent == 0.0f ? 28.8f : 1.2f * extent;
    const float bottom = y + height;
    float baseline = y + textAscent();
    std::string line;
    // Every line, flushed by an overflow or the last, is drawn only when its baseline lies inside the box, and
    // an empty line (a first word wider than the box) is never drawn.
    for (const std::string& word : split_words(text)) {
        if (baseline > bottom) return;
        const std::string candidate = line.empty() ? word : line + " " + word;
        if (line.empty() || textWidth(candidate) <= width) {
            line = candidate;
            continue;
        }
        text_str(line, x, baseline, z);
        line = word;
        baseline += line_height;
    }
    if (!line.empty() && baseline <= bottom) text_str(line, x, baseline, z);
}

namespace {

// The code point of UTF-8 text starting at byte i, advancing i past it; a sequence cut short yields what it
// gathered and decoding resumes at the byte that cut it.
uint32_t next_code_point(const std::string& text, size_t& i) {
    const auto lead = static_cast<uint8_t>(text[i++]);
    int follow = 0;
    uint32_t code = lead;
    if (lead >= 0xF0) {
        follow = 3;
        code = lead & 0x07u;
    } else if (lead >= 0xE0) {
        follow = 2;
        code = lead & 0x0Fu;
    } else if (lead >= 0xC0) {
        follow = 1;
        code = lead & 0x1Fu;
    }
    for (; follow > 0 && i < text.size(); follow--) {
        const auto next = static_cast<uint8_t>(text[i]);
        if (next < 0x80 || next > 0xBF) break;
        code = (code << 6) | (next & 0x3Fu);
        i++;
    }
    return code;
}

constexpr float CELL_W = 8.0f;
constexpr float CELL_H = 12.0f;

glm::vec4 debug_uv_rect(uint32_t code_point) {
    const uint32_t m = debug_glyph_code(code_point) - 32;
    const float ua = (10.0f * static_cast<float>(m % 16) + 1.0f) / 160.0f;
    const float va = (14.0f * static_cast<float>(m / 16) + 1.0f) / 112.0f;
    return {ua, va, ua + 0.05f, va + 0.10714286f};
}

}  // namespace

void PGraphics::debug_text(const std::string& text, float x, float y) {
    if (shape_renderer == nullptr || debug_font == nullptr || debug_font->image == nullptr) return;
    const int texture = texture_update_and_bind(debug_font->image.get());
    std::vector<GlyphCell> cells;
    // Cells that cannot reach the view are left out, so a long text costs what shows of it: at most a cell per
    // byte to the right and a line per byte down bound where the text can go.
    const auto bytes = static_cast<float>(text.size());
    ModelRect view;
    const bool shown = visible_part(*this, {x, y, x + CELL_W * bytes, y + CELL_H * (bytes + 1.0f)}, view);
    glm::vec2 pen(x, y);
    for (size_t i = 0; shown && i < text.size();) {
        if (pen.y > view.y1) break;
        // Above or right of the view: on to the next line. A line feed never sits inside a sequence.
        if (pen.y + CELL_H < view.y0 || pen.x > view.x1) {
            i = text.find('\n', i);
            if (i == std::string::npos) break;
        }
        const uint32_t code = next_code_point(text, i);
        if (code == '\n') {
            pen = glm::vec2(x, pen.y + CELL_H);
            continue;
        }
        if (pen.x + CELL_W >= view.x0) cells.push_back({pen, debug_uv_rect(code)});
        pen.x += CELL_W;
    }
    shape_batcher.submit_glyph_cells(cells, glm::vec2(CELL_W, CELL_H), texture);
    if (render_mode == RENDER_MODE_IMMEDIATELY) flush();
}

}  // namespace ostrel
