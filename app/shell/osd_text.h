// The texts of the on-screen display: the line rule shared by both panels, the names of keys with
// their modifier symbols, and the key legend. Drawing reads these lines and only adds fonts, the
// backing boxes and the level meter.
#pragma once

#include <string>
#include <vector>

#include "app/shell/key_interactions.h"

// Every OSD line is this many pixels below the one before.
inline constexpr float osd_line_height = 22;
// Opacity of the background-coloured box behind each line.
inline constexpr float osd_backdrop_alpha = 0.75f;

// One line of a panel.
struct OsdLine {
    // What is drawn; an empty text draws nothing (no box either) but still takes its 22 pixels.
    std::string text;
    // Drawn in the italic font ("OPS", "INFO").
    bool header = false;
    // The first of the meter's two lines: the level bars go over it and the next in the text pass.
    bool meter = false;
    // The parameter cursor sits after this many bytes of text; -1: no cursor on this line.
    int cursor_bytes = -1;
};

// A box in window pixels.
struct OsdRect {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
};

// label, or label + " " + value when there is a value.
std::string osd_line_text(const std::string& label, const std::string& value);
// The box behind a line whose baseline is at y: as wide as its text, one line high, centred on the
// text's vertical middle (ascent and descent of the current font).
OsdRect osd_line_box(float x, float y, float text_width, float ascent, float descent);

// The legend name of a row's key: upper-case letters as the lower-case letter with shift, blank as
// "SPACE", scancode rows by name (or number), with the shift, option and command symbols in front.
std::string key_label(const KeyInteraction& row);
// Characters of the legend's key column: one more than the widest label of the legend rows.
int legend_key_width(const std::vector<KeyInteraction>& rows);
// One legend line: the key label padded to the column, then the row's description.
std::string legend_row_text(const KeyInteraction& row, int width);
// The legend: the header "OPS", then one line per legend row in table order.
std::vector<OsdLine> legend_lines(const std::vector<KeyInteraction>& rows);
