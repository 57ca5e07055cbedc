/*
 * Cuts, pads and names text for display, and keeps two pieces of shared state in step with it: the
 * recent notices and the window title. Lengths are counted in UTF-8 characters rather than bytes,
 * and names are measured in their escaped form, because that is the form a row has to hold. The
 * shortening code returns the name unescaped, so whoever shows it still has to escape it. Finding
 * the active text field is more than a query, since it can close a value line whose target has
 * changed.
 */
#include "app/shell/display_text.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/editing/editing_state.h"
#include "app/entities/entity.h"
#include "app/project/project_open.h"
#include "app/shell/benchmark.h"
#include "framework/console/console.h"
#include "framework/console/text_escape.h"
#include "framework/runtime/app_entry.h"

std::deque<std::string> osd_console_lines;

namespace {
constexpr size_t max_notices = 5;
const std::string project_extension = ".kelvane";
const std::string ellipsis = "\u2026";

// Characters of the text as shown escaped.
int shown_characters(const std::string& text) { return character_count(ostrel::escaped_text(text)); }

}  // namespace

int character_count(const std::string& text) {
    return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x80 || byte > 0xBF;
    }));
}

std::string format_label_string(const std::string& text, int width) {
    const int w = width > 0 ? width : 0;
    int taken = 0;
    size_t end = 0;
    for (; end < text.size(); ++end) {
        const auto byte = static_cast<unsigned char>(text[end]);
        // Bytes 0x80 to 0xBF continue a character. The loop stops at the start of the first
        // character past the width, not right after the last one counted, so that one keeps all
        // its bytes. With width 4, "ab" gets two blanks and "abcdef" becomes "abcd".
        const bool starts_character = byte < 0x80 || byte > 0xBF;
        if (starts_character) {
            if (taken == w) break;
            ++taken;
        }
    }
    return text.substr(0, end) + std::string(static_cast<size_t>(w - taken), ' ');
}

std::string escaped_control_characters(const std::string& text) { return ostrel::escaped_text(text); }

std::string shown_name(const std::string& name) { return shown_text(name, shown_name_characters); }

std::string shown_text(const std::string& name, int characters) {
    if (characters <= 0) return name;
    // One character of the budget goes to the ellipsis and the tail gets the odd one out: 18 gives
    // 8 at the head and 9 at the tail. A budget of 1 leaves just the ellipsis.
    const int head_characters = (characters - 1) / 2;
    const int tail_characters = characters - 1 - head_characters;
    // A shown character takes at most 4 bytes, so this many bytes show more than the budget; the 3 more let
    // the walk that starts inside a character find the next one.
    const size_t window = 4 * static_cast<size_t>(characters) + 3;
    // The size test comes first, so a very long name is not escaped whole just to be measured. For
    // 18 characters the window is 75 bytes.
    if (name.size() <= window && shown_characters(name) <= characters) return name;
    std::string piece;
    size_t head_end = 0;
    for (int shown = 0; head_end < name.size();) {
        piece.clear();
        const size_t bytes = ostrel::append_escaped_piece(name, head_end, piece);
        shown += character_count(piece);
        // A piece is taken whole or not at all: an escaped byte such as "\x07" costs four
        // characters, and if they don't all fit the head ends before it.
        if (shown > head_characters) break;
        head_end += bytes;
    }
    struct Piece {
        size_t start;
        int characters;
    };
    // Pieces can only be found by walking forward, so the end of the name is first split into
    // pieces and then taken from the back until the tail's budget is used up.
    std::vector<Piece> pieces;
    for (size_t i = name.size() > window ? name.size() - window : 0; i < name.size();) {
        piece.clear();
        const size_t bytes = ostrel::append_escaped_piece(name, i, piece);
        pieces.push_back({i, character_count(piece)});
        i += bytes;
    }
    size_t tail_start = name.size();
    int shown = 0;
    for (auto it = pieces.rbegin(); it != pieces.rend() && shown + it->characters <= tail_characters; ++it) {
        shown += it->characters;
        tail_start = it->start;
    }
    // Cut between pieces, the parts escape as they did in the whole name: the ellipsis is a whole character
    // whose first byte continues nothing.
    return name.substr(0, head_end) + ellipsis + name.substr(tail_start);
}

std::string project_name(const std::string& path) {
    if (path.empty()) return "";
    std::string name = std::filesystem::path(path).filename().string();
    // The size must be greater, not equal, so a folder named just ".kelvane" keeps its name
    // instead of becoming empty.
    if (name.size() > project_extension.size() &&
        name.compare(name.size() - project_extension.size(), project_extension.size(), project_extension) == 0) {
        name.resize(name.size() - project_extension.size());
    }
    return name;
}

KelvaneTextEditable* active_text_field() {
    if (tweak_entry_text.editing) {
        // With no target at all, a null entity and a false global flag could equal the remembered
        // ones; this test keeps such a match from counting as an open field.
        const bool mode_on = parameter_tweak_entity != nullptr || tweak_global;
        if (mode_on && parameter_tweak_entity == tweak_entry_entity && tweak_global == tweak_entry_global) {
            return &tweak_entry_text;
        }
        // The flag is cleared before the notification, so text_changed already finds the field
        // closed.
        tweak_entry_text.editing = false;
        tweak_entry_text.text_changed();
    }
    if (tweak_global && project_name_text.editing) return &project_name_text;
    if (auto* editable = dynamic_cast<KelvaneTextEditable*>(parameter_tweak_entity)) {
        if (editable->editing) return editable;
    }
    return nullptr;
}

void add_osd_console_line(const std::string& message) {
    ostrel::console(message);
    osd_console_lines.push_back(message);
    while (osd_console_lines.size() > max_notices) osd_console_lines.pop_front();
}

void update_window_title() {
    if (benchmark.offline) return;
    const std::string name = project_path.empty() ? std::string("untitled") : project_name(project_path);
    // A folder's name may hold anything a file name can; the title is one line of it, read one way.
    ostrel::setTitle("kelvane \u2014 " + escaped_control_characters(name));
}
