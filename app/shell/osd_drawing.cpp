/*
 * Draws the key legend and the info panel by running the same layout code twice, first for the
 * boxes behind the lines and then for the text. draw_osd sets osd_backdrop_pass before each run,
 * and draw_osd_line reads it to choose between box and text. Both runs must measure with the same
 * fonts and advance y alike, or the boxes no longer sit behind their lines.
 */
#include "app/shell/osd_drawing.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/shell/app_globals.h"
#include "app/shell/command_line.h"
#include "app/shell/frame_state.h"
#include "app/shell/info_panel.h"
#include "app/shell/interface_fonts.h"
#include "app/shell/osd_text.h"
#include "framework/api/color.h"
#include "framework/graphics/pgraphics.h"
#include "framework/runtime/settings.h"

// False outside draw_osd, so a line drawn on its own comes out as text.
bool osd_backdrop_pass = false;

namespace {

constexpr float osd_top = 32;
constexpr float info_left = 10;

// The alpha packed in the color is dropped in favor of the argument.
void fill_with_alpha(ostrel::PGraphics* g, uint32_t color, float alpha) {
    float r = 0, gr = 0, b = 0, a = 0;
    ostrel::color_unpack_f(color, r, gr, b, a);
    g->fill_f(r, gr, b, alpha);
}

// The blinking text cursor after the first `bytes` bytes of the line whose baseline is at y.
void draw_parameter_cursor(ostrel::PGraphics* g, const std::string& text, int bytes, float x, float y) {
    // The count must not be negative: the cast would turn it into a huge length and measure the
    // whole line.
    const float cx = x + g->textWidth(text.substr(0, static_cast<size_t>(bytes)));
    const float cap = g->text_cap_height();
    g->pushStyle();
    g->noStroke();
    g->fill_color(ostrel::PGraphics::lerpColor(background_color_scene, foreground_color_scene, 0.5f));
    g->rect(cx - 1, y - cap, 2, cap);
    g->circle(cx, y - cap, 2);
    g->circle(cx, y, 2);
    g->popStyle();
}

// The meter's bars over its two lines, the first with its baseline at y0; text pass only.
void draw_scope_bars(ostrel::PGraphics* g, float x, float y0) {
    if (osd_backdrop_pass || render_scope_bars.empty()) return;
    const float w_label = g->textWidth(scope_label);
    const float w_bars = g->textWidth(scope_blanks);
    // The widths come from the font in use, so this has to run before the caller changes it.
    const auto rects = scope_bar_rects(render_scope_bars, x, y0, w_label, w_bars, g->textAscent(), g->textDescent());
    g->pushStyle();
    g->noStroke();
    for (const OsdRect& r : rects) g->rect(r.x, r.y, r.w, r.h);
    g->popStyle();
}

}  // namespace

void draw_osd_line(ostrel::PGraphics* g, const std::string& label, const std::string& value, float& y, float x) {
    const std::string text = osd_line_text(label, value);
    if (osd_backdrop_pass) {
        if (!text.empty()) {
            const OsdRect box = osd_line_box(x, y, g->textWidth(text), g->textAscent(), g->textDescent());
            g->pushStyle();
            g->noStroke();
            fill_with_alpha(g, background_color_scene, osd_backdrop_alpha);
            g->rect(box.x, box.y, box.w, box.h);
            g->popStyle();
        }
    } else if (!text.empty()) {
        g->text_str(text, x, y);
    }
    // Empty text gets no box but still takes up its row, in both passes.
    y += osd_line_height;
}

void draw_osd_text(ostrel::PGraphics* g, const KeyInteraction& row, int width, float x, float& y) {
    draw_osd_line(g, legend_row_text(row, width), "", y, x);
}

// y is a local copy that draw_osd_line moves down, so the next pass starts from the same top.
void draw_ops(ostrel::PGraphics* g, float x, float y) {
    const int width = legend_key_width(key_interactions);
    g->fill_color(foreground_color_scene);
    g->textFont(font_italic);
    draw_osd_line(g, "OPS", "", y, x);
    g->textFont(font);
    for (const KeyInteraction& row : key_interactions) {
        if (row.group == KEY_GROUP_LEGEND) draw_osd_text(g, row, width, x, y);
    }
    g->textFont(nullptr);
}

int info_row_characters(ostrel::PGraphics* g, float x, float right) {
    g->textFont(font);
    const float advance = g->textWidth("0");
    // With 470 units of room and an advance of 8, 58 characters fit and 57 are allowed.
    g->textFont(nullptr);
    // A blank's width keeps the panel's rows apart from the legend's.
    return advance > 0 ? std::max(0, static_cast<int>((right - x) / advance) - 1) : 0;
}

void draw_stats(ostrel::PGraphics* g, float x, float y, float right) {
    InfoPanelInputs inputs = current_info_panel_inputs();
    inputs.row_characters = info_row_characters(g, x, right);
    const std::vector<OsdLine> lines = info_panel_lines(inputs);
    g->fill_color(foreground_color_scene);
    // -1 means that no meter is waiting for its bars.
    float meter_top = -1;
    for (const OsdLine& line : lines) {
        g->textFont(line.header ? font_italic : font);
        if (line.cursor_bytes >= 0 && parameter_cursor_visible(ostrel::frameCount, osd_backdrop_pass)) {
            draw_parameter_cursor(g, line.text, line.cursor_bytes, x, y);
        }
        if (line.meter) meter_top = y;
        draw_osd_line(g, line.text, "", y, x);
        // The bars go over both meter lines, once the second is down.
        if (meter_top >= 0 && !line.meter) {
            draw_scope_bars(g, x, meter_top);
            meter_top = -1;
        }
    }
    g->textFont(nullptr);
}

void draw_osd(ostrel::PGraphics* g, float window_width) {
    if (g == nullptr || (!show_osd_ops && !show_osd_info)) return;
    const float legend_left = window_width * 0.5f;
    // All boxes go down before any text, so no box can cover the text of a neighboring line.
    for (const bool backdrop : {true, false}) {
        osd_backdrop_pass = backdrop;
        if (show_osd_ops) draw_ops(g, legend_left, osd_top);
        // The panel's rows end where the legend starts, or at the window's edge when the legend is
        // hidden.
        if (show_osd_info) draw_stats(g, info_left, osd_top, show_osd_ops ? legend_left : window_width);
    }
    osd_backdrop_pass = false;
}
