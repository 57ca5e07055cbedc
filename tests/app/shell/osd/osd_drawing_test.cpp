// The on-screen display as drawn: the order of boxes and texts over both passes, which panels
// appear, and where the line boxes, meter bars and text cursor land.
#include "app/shell/osd_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/media/sample_library.h"
#include "app/shell/app_globals.h"
#include "app/shell/command_line.h"
#include "app/shell/display_text.h"
#include "app/shell/frame_state.h"
#include "app/shell/info_panel.h"
#include "app/shell/interface_fonts.h"
#include "app/shell/key_interactions.h"
#include "app/shell/osd_text.h"
#include "framework/api/loading.h"
#include "framework/graphics/pfont.h"
#include "framework/runtime/settings.h"
#include "tests/support/recording_graphics.h"

namespace {

const std::string font_folder = "/usr/share/fonts/truetype/jetbrains-mono/";

// A recorded shape read back: a text (textured), a plain filled box, or something else.
struct Mark {
    enum Kind { text, box, other } kind;
    float x0, y0, x1, y1;
    glm::vec4 color;
};

class OsdDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        build_key_interactions();
        if (std::filesystem::exists(font_folder + kelvane_font_regular_file)) {
            regular.reset(ostrel::loadFont(font_folder + kelvane_font_regular_file, 24));
            italic.reset(ostrel::loadFont(font_folder + kelvane_font_italic_file, 24));
        }
        font = regular.get();
        font_italic = italic.get();
        background_color_scene = 0xFF333333u;
        foreground_color_scene = 0xFFFFFFFFu;
        ostrel::frameCount = 0;
    }
    void TearDown() override {
        font = nullptr;
        font_italic = nullptr;
        show_osd_info = show_osd_ops = true;
        osd_backdrop_pass = false;
        render_cluster_info.clear();
        render_scope_bars.clear();
        render_parameter_rows.clear();
        render_parameter_cursor = -1;
        render_parameter_selected = 0;
        osd_console_lines.clear();
        ostrel::frameCount = 0;
        background_color_scene = saved_background;
        foreground_color_scene = saved_foreground;
    }

    std::vector<Mark> marks() const {
        std::vector<Mark> out;
        for (const ostrel::UShape& s : g.shapes()) {
            Mark m{Mark::other, 1e30f, 1e30f, -1e30f, -1e30f, s.vertices.empty() ? glm::vec4(0) : s.vertices[0].color};
            for (const ostrel::Vertex& v : s.vertices) {
                const glm::vec4 p = s.model_matrix * glm::vec4(v.position.x, v.position.y, v.position.z, 1.0f);
                m.x0 = std::min(m.x0, p.x);
                m.y0 = std::min(m.y0, p.y);
                m.x1 = std::max(m.x1, p.x);
                m.y1 = std::max(m.y1, p.y);
            }
            if (s.texture_id != 0) {
                m.kind = Mark::text;
            } else if (s.filled && s.vertices.size() == 4) {
                m.kind = Mark::box;
            }
            out.push_back(m);
        }
        return out;
    }
    std::vector<Mark> marks(Mark::Kind kind) const {
        std::vector<Mark> out;
        for (const Mark& m : marks()) {
            if (m.kind == kind) out.push_back(m);
        }
        return out;
    }

    kelvane_test::RecordingGraphics g{1024, 768};
    std::unique_ptr<ostrel::PFont> regular;
    std::unique_ptr<ostrel::PFont> italic;
    unsigned saved_background = background_color_scene;
    unsigned saved_foreground = foreground_color_scene;
};

TEST_F(OsdDrawing, EveryBoxComesBeforeAnyText) {
    render_scope_bars = {0.5f, 1.0f};
    draw_osd(&g, 1024);
    const std::vector<Mark> all = marks();
    size_t first_text = all.size();
    size_t last_backdrop_box = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].kind == Mark::text && first_text == all.size()) first_text = i;
        // Backing boxes carry the background colour at three quarters opacity.
        if (all[i].kind == Mark::box && std::abs(all[i].color.a - 0.75f) < 1e-3f) last_backdrop_box = i;
    }
    ASSERT_LT(first_text, all.size());
    EXPECT_LT(last_backdrop_box, first_text);
    // Boxes of both panels, the legend's from the middle of the window.
    bool legend = false, info = false;
    for (const Mark& m : marks(Mark::box)) {
        if (std::abs(m.color.a - 0.75f) > 1e-3f) continue;
        EXPECT_NEAR(m.color.r, 0.2f, 1e-3f);
        legend = legend || m.x0 == 512;
        info = info || m.x0 == 10;
    }
    EXPECT_TRUE(legend);
    EXPECT_TRUE(info);
    EXPECT_FALSE(osd_backdrop_pass);
}

TEST_F(OsdDrawing, OnlyTheShownPanelIsDrawnInBothPasses) {
    struct Case {
        bool ops, info;
    };
    const Case cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (const Case& c : cases) {
        g.renderer.clear();
        show_osd_ops = c.ops;
        show_osd_info = c.info;
        draw_osd(&g, 1024);
        int at_middle = 0, at_left = 0, in_window = 0, texts = 0;
        for (const Mark& m : marks()) {
            if (m.kind == Mark::box && m.x0 == 512) ++at_middle;
            if (m.kind == Mark::box && m.x0 == 10) ++at_left;
            if (m.kind == Mark::box && (m.x0 == 512 || m.x0 == 10) && m.y0 < 768) ++in_window;
            if (m.kind == Mark::text) ++texts;
        }
        // The legend: its header and 42 rows; every line with a box in the window has its text in the second
        // pass (text below the window is left out).
        EXPECT_EQ(at_middle, c.ops ? 43 : 0) << c.ops << c.info;
        EXPECT_EQ(at_left > 0, c.info) << c.ops << c.info;
        EXPECT_EQ(texts, in_window) << c.ops << c.info;
    }
}

TEST_F(OsdDrawing, LineBoxesAndAdvance) {
    struct Case {
        bool backdrop;
        std::string label, value;
        Mark::Kind drawn;  // other: nothing drawn
    };
    const Case cases[] = {
        {true, "", "", Mark::other},       {false, "", "", Mark::other}, {true, "PLAY", "ON", Mark::box},
        {false, "PLAY", "ON", Mark::text}, {true, "OPS", "", Mark::box},
    };
    for (const Case& c : cases) {
        g.renderer.clear();
        g.textFont(font);
        osd_backdrop_pass = c.backdrop;
        float y = 100;
        draw_osd_line(&g, c.label, c.value, y, 10);
        EXPECT_EQ(y, 122) << c.label;
        const auto all = marks();
        if (c.drawn == Mark::other) {
            EXPECT_TRUE(all.empty()) << c.label;
            continue;
        }
        ASSERT_EQ(all.size(), 1u) << c.label;
        EXPECT_EQ(all[0].kind, c.drawn) << c.label;
        if (c.drawn == Mark::box) {
            // As wide as the text, one line high, centred on the text's middle.
            const std::string text = c.value.empty() ? c.label : c.label + " " + c.value;
            EXPECT_NEAR(all[0].x1 - all[0].x0, g.textWidth(text), 1e-3f);
            EXPECT_NEAR(all[0].y1 - all[0].y0, 22, 1e-3f);
            EXPECT_NEAR((all[0].y0 + all[0].y1) / 2, 100 + (g.textDescent() - g.textAscent()) / 2, 1e-3f);
        }
    }
}

TEST_F(OsdDrawing, HiddenRowsMoveLaterBoxesUp) {
    show_osd_ops = false;
    auto lowest_box = [&] {
        g.renderer.clear();
        draw_osd(&g, 1024);
        float y = 0;
        for (const Mark& m : marks(Mark::box)) y = std::max(y, m.y0);
        return y;
    };
    const float without = lowest_box();
    render_cluster_info = "2";
    EXPECT_NEAR(lowest_box(), without + 22, 1e-3f);
}

// Small dots and the 2-wide bar of the cursor; 3-wide meter bars: none in the backdrop pass.
TEST_F(OsdDrawing, CursorAndMeterOnlyInTheTextPass) {
    show_osd_ops = false;
    render_scope_bars = {0.25f, 1.0f};
    render_parameter_rows = {"TUNE        440"};
    render_parameter_selected = 0;
    render_parameter_cursor = 40;  // past the end: the cursor sits after the row's last character
    struct Case {
        bool backdrop;
        int frame;
        bool cursor;
        bool bars;
    };
    const Case cases[] = {{true, 0, false, false}, {false, 0, true, true}, {false, 30, false, true}};
    for (const Case& c : cases) {
        g.renderer.clear();
        ostrel::frameCount = c.frame;
        osd_backdrop_pass = c.backdrop;
        draw_stats(&g, 10, 32, 512);
        std::vector<Mark> cursor_bars, meter_bars;
        for (const Mark& m : marks(Mark::box)) {
            if (std::abs(m.x1 - m.x0 - 2) < 1e-3f) cursor_bars.push_back(m);
            if (std::abs(m.x1 - m.x0 - 3) < 1e-3f) meter_bars.push_back(m);
        }
        EXPECT_EQ(meter_bars.size(), c.bars ? 2u : 0u) << c.backdrop << c.frame;
        ASSERT_EQ(cursor_bars.size(), c.cursor ? 1u : 0u) << c.backdrop << c.frame;
        if (!c.cursor) continue;
        g.textFont(font);
        const float end = 10 + g.textWidth("        *TUNE        440");
        EXPECT_NEAR((cursor_bars[0].x0 + cursor_bars[0].x1) / 2, end, 1e-3f);
        // It stands on the selected row's baseline: the panel's last line, 22 below the one before.
        const size_t lines = info_panel_lines(current_info_panel_inputs()).size();
        EXPECT_NEAR(cursor_bars[0].y1, 32 + 22 * static_cast<float>(lines - 1), 1e-3f);
    }
}

// On the default window of a 1366x768 display, notices naming a sample (a million characters, terminal
// escapes and a newline) stay left of the legend, drawn with the real font: two rows, the quoted name
// whole on one of them, the verdict on the last, every character drawable.
TEST_F(OsdDrawing, SampleNoticesStayLeftOfTheLegendAt1365) {
    if (!regular) GTEST_SKIP() << "JetBrains Mono is not installed";
    regular.reset(ostrel::loadFont(font_folder + kelvane_font_regular_file, kelvane_interface_font_size,
                                   kelvane_interface_characters()));
    font = regular.get();
    const std::string name = "start-" + std::string(999980, 'o') + "\x1b[2J\x07\n-end";
    std::vector<std::string> hundred(100, "other");
    hundred.front() = name;
    struct Case {
        std::string notice;
        std::string verdict;
    };
    const Case cases[] = {
        {"OPENED. " + samples_notice({name}, "MISSING"), "MISSING"},
        {"OPENED. " + samples_notice(hundred, "MISSING"), "AND 99 MORE MISSING"},
        {samples_notice({name}, "NOT SAVED. SCENE SAVED"), "NOT SAVED. SCENE SAVED"},
        {samples_notice(hundred, "NOT SAVED. SCENE SAVED"), "NOT SAVED. SCENE SAVED"},
    };
    const float legend = 1365 * 0.5f;
    const std::string quoted = "'" + escaped_control_characters(shown_name(name)) + "'";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        osd_console_lines = {c.notice};
        g.renderer.clear();
        draw_osd(&g, 1365);
        int info_texts = 0;
        for (const Mark& m : marks(Mark::text)) {
            if (m.x0 >= legend) continue;
            ++info_texts;
            EXPECT_LT(m.x1, legend);
        }
        EXPECT_GT(info_texts, 10);

        InfoPanelInputs inputs = current_info_panel_inputs();
        inputs.row_characters = info_row_characters(&g, 10, legend);
        std::vector<std::string> rows;
        for (const OsdLine& line : info_panel_lines(inputs)) {
            if (line.text.rfind("         ", 0) == 0 && line.text.find_first_not_of(' ') < line.text.size()) {
                rows.push_back(line.text);
            }
        }
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_TRUE(rows[0].find(quoted) != std::string::npos || rows[1].find(quoted) != std::string::npos);
        EXPECT_NE(rows[1].find(c.verdict), std::string::npos) << rows[1];
        g.textFont(font);
        const float advance = g.textWidth("0");
        for (const std::string& row : rows) {
            EXPECT_LT(10 + g.textWidth(row), legend) << row;
            // Nothing of the row is left out of the font's atlas.
            EXPECT_NEAR(g.textWidth(row), advance * static_cast<float>(character_count(row)), 0.01f) << row;
        }
    }
    g.textFont(nullptr);
}

// A notice that wraps on the default window of a 1366x768 display (and on a full 1366 one) reads as one: its
// continuation rows are drawn one indent (nine characters) right of its first row, so that "SAVED" alone
// never reads as the verdict. Drawn with the real font.
TEST_F(OsdDrawing, WrappedNoticesIndentTheirContinuationRows) {
    if (!regular) GTEST_SKIP() << "JetBrains Mono is not installed";
    regular.reset(ostrel::loadFont(font_folder + kelvane_font_regular_file, kelvane_interface_font_size,
                                   kelvane_interface_characters()));
    font = regular.get();
    g.textFont(font);
    const float advance = g.textWidth("0");
    g.textFont(nullptr);
    const std::string notice = "SAVED WITHOUT THE OLD PROJECT'S FILES";
    for (const float width : {1365.0f, 1366.0f}) {
        SCOPED_TRACE(width);
        osd_console_lines = {"NEW PROJECT", notice, "RECORD ON"};
        g.renderer.clear();
        draw_osd(&g, width);
        // The notices' texts, top to bottom: they are the last texts of the panel before "PARAM".
        std::vector<Mark> info;
        for (const Mark& m : marks(Mark::text)) {
            if (m.x0 < width * 0.5f) info.push_back(m);
        }
        InfoPanelInputs inputs = current_info_panel_inputs();
        inputs.row_characters = info_row_characters(&g, 10, width * 0.5f);
        const std::vector<OsdLine> lines = info_panel_lines(inputs);
        ASSERT_EQ(info.size(), lines.size());
        std::vector<std::string> rows;
        std::vector<float> drawn_at;  // where each notice row's text begins on the screen
        g.textFont(font);
        for (size_t i = 0; i < lines.size(); ++i) {
            const size_t start = lines[i].text.find_first_not_of(' ');
            if (lines[i].text.rfind("         ", 0) != 0 || start == std::string::npos) continue;
            rows.push_back(lines[i].text.substr(start));
            // The blanks in front draw empty quads at the row's left edge: the text begins its width left of
            // where the drawing ends.
            drawn_at.push_back(info[i].x1 - g.textWidth(rows.back()));
        }
        g.textFont(nullptr);
        ASSERT_EQ(rows,
                  (std::vector<std::string>{"NEW PROJECT", "SAVED WITHOUT", "THE OLD PROJECT'S FILES", "RECORD ON"}));
        // In characters right of the notice's first row; glyphs differ in their left bearing by a pixel or two.
        const auto indent = [&](size_t row) { return std::lround((drawn_at[row] - drawn_at[1]) / advance); };
        EXPECT_EQ(indent(0), 0);
        EXPECT_EQ(indent(2), 9);
        EXPECT_EQ(indent(3), 0);
        for (const Mark& m : info) EXPECT_LT(m.x1, width * 0.5f);
    }
}

}  // namespace
