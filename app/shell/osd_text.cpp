/*
 * Builds the strings of the key legend and the box of one display line, without a graphics object.
 * legend_lines measures the key column once over the legend rows, then legend_row_text pads each
 * key_label to that width, so the descriptions start in the same column. The functions keep
 * nothing between calls.
 */
#include "app/shell/osd_text.h"

#include <algorithm>

#include "app/shell/display_text.h"

namespace {

std::string scancode_name(int32_t scancode) {
    switch (scancode) {
        case 40:
            return "RETURN";
        case 41:
            return "ESC";
        case 42:
            return "BACKSPACE";
        case 79:
            return "RIGHT";
        case 80:
            return "LEFT";
        case 81:
            return "DOWN";
        case 82:
            return "UP";
        case 88:
            return "ENTER";
        // A code without a name shows as its number: 58 gives "58".
        default:
            return std::to_string(scancode);
    }
}

const std::string shift_symbol = "\u21E7+";
const std::string option_symbol = control_is_command ? "alt+" : "\u2325+";
const std::string command_symbol = control_is_command ? "ctrl+" : "\u2318+";

}  // namespace

std::string osd_line_text(const std::string& label, const std::string& value) {
    return value.empty() ? label : label + " " + value;
}

OsdRect osd_line_box(float x, float y, float text_width, float ascent, float descent) {
    // Text reaches from y - ascent to y + descent. With y = 32, ascent 12 and descent 4 its middle
    // is 28, so the box runs from 17 to 39.
    return {x, y + (descent - ascent) * 0.5f - osd_line_height / 2, text_width, osd_line_height};
}

std::string key_label(const KeyInteraction& row) {
    const auto key = static_cast<unsigned char>(row.key);
    std::string label;
    // An upper-case key counts as shifted whatever its modifier.
    bool shifted = row.modifier == KEY_MODIFIER_SHIFT;
    if (key >= 'A' && key <= 'Z') {
        label = std::string(1, static_cast<char>(key - 'A' + 'a'));
        shifted = true;
    } else if (key == ' ') {
        label = "SPACE";
    } else if (key != 0) {
        label = std::string(1, row.key);
    } else {
        label = scancode_name(row.scancode);
    }
    if (shifted) label = shift_symbol + label;
    // Each symbol goes in front of what is there, so 'S' with KEY_MODIFIER_COMMAND reads command,
    // shift, s.
    if (row.modifier == KEY_MODIFIER_OPTION) label = option_symbol + label;
    if (row.modifier == KEY_MODIFIER_COMMAND) label = command_symbol + label;
    return label;
}

int legend_key_width(const std::vector<KeyInteraction>& rows) {
    int width = 0;
    for (const KeyInteraction& row : rows) {
        // The extra character keeps a blank after the widest label; without legend rows the width
        // stays 0.
        if (row.group == KEY_GROUP_LEGEND) width = std::max(width, character_count(key_label(row)) + 1);
    }
    return width;
}

std::string legend_row_text(const KeyInteraction& row, int width) {
    return format_label_string(key_label(row), width) + row.description;
}

std::vector<OsdLine> legend_lines(const std::vector<KeyInteraction>& rows) {
    const int width = legend_key_width(rows);
    std::vector<OsdLine> lines{{.text = "OPS", .header = true}};
    for (const KeyInteraction& row : rows) {
        if (row.group == KEY_GROUP_LEGEND) lines.push_back({.text = legend_row_text(row, width)});
    }
    return lines;
}
