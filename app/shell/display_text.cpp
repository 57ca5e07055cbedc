#include "app/shell/display_text.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/editing/editing_state.h"
#include "app/entities/entity.h"
#include "app/project/project_open.h"
#include "app/shell/benchmark.h"
#include "framework/console/console.h"
#include "framework/runtime/app_entry.h"

std::deque<std::string> osd_console_lines;

namespace {
constexpr size_t max_notices = 5;
const std::string project_extension = ".kelvane";
const std::string ellipsis = "\u2026";

// Bytes of the valid UTF-8 character at text[i] (none past end); 0 when no valid character starts there
// (overlong forms, surrogates and code points past U+10FFFF are not valid).
size_t utf8_character_bytes(const std::string& text, size_t i, size_t end) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    size_t bytes = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        bytes = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        bytes = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        bytes = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (end - i < bytes || byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < bytes; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return bytes;
}

void append_escaped_byte(unsigned char byte, std::string& out) {
    const char* digits = "0123456789ABCDEF";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

// Appends the character or stray byte at text[i] as shown: itself, or an escape per byte. Returns the
// bytes it took.
size_t append_shown(const std::string& text, size_t i, size_t end, std::string& out) {
    const size_t bytes = utf8_character_bytes(text, i, end);
    const auto lead = static_cast<unsigned char>(text[i]);
    const bool control = bytes == 0 || (bytes == 1 && (lead < 0x20 || lead == 0x7F)) ||
                         (bytes == 2 && lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F);
    if (!control) {
        out.append(text, i, bytes);
        return bytes;
    }
    const size_t taken = bytes == 0 ? 1 : bytes;
    for (size_t k = 0; k < taken; ++k) append_escaped_byte(static_cast<unsigned char>(text[i + k]), out);
    return taken;
}

// The shown pieces of text[from, text.size()), one per character or stray byte.
std::vector<std::string> shown_pieces(const std::string& text, size_t from) {
    std::vector<std::string> pieces;
    for (size_t i = from; i < text.size();) {
        std::string piece;
        i += append_shown(text, i, text.size(), piece);
        pieces.push_back(std::move(piece));
    }
    return pieces;
}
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
        const bool starts_character = byte < 0x80 || byte > 0xBF;
        if (starts_character) {
            if (taken == w) break;
            ++taken;
        }
    }
    return text.substr(0, end) + std::string(static_cast<size_t>(w - taken), ' ');
}

std::string escaped_control_characters(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) i += append_shown(text, i, text.size(), out);
    return out;
}

std::string shown_name(const std::string& name) {
    constexpr int head_characters = (shown_name_characters - 1) / 2;
    constexpr int tail_characters = shown_name_characters - 1 - head_characters;
    // A character is at most 4 bytes and a byte's escape 4 characters, so this many bytes hold more than
    // the budget; the 3 more let a decoder that starts inside a character find the next one.
    constexpr size_t window = 4 * shown_name_characters + 3;
    if (name.size() <= window) {
        std::string whole = escaped_control_characters(name);
        if (character_count(whole) <= shown_name_characters) return whole;
    }
    std::string head;
    for (size_t i = 0; i < name.size();) {
        std::string piece;
        const size_t bytes = append_shown(name, i, name.size(), piece);
        if (character_count(head) + character_count(piece) > head_characters) break;
        head += piece;
        i += bytes;
    }
    const std::vector<std::string> pieces = shown_pieces(name, name.size() > window ? name.size() - window : 0);
    std::string tail;
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        if (character_count(tail) + character_count(*it) > tail_characters) break;
        tail.insert(0, *it);
    }
    return head + ellipsis + tail;
}

std::string project_name(const std::string& path) {
    if (path.empty()) return "";
    std::string name = std::filesystem::path(path).filename().string();
    if (name.size() > project_extension.size() &&
        name.compare(name.size() - project_extension.size(), project_extension.size(), project_extension) == 0) {
        name.resize(name.size() - project_extension.size());
    }
    return name;
}

KelvaneTextEditable* active_text_field() {
    if (tweak_entry_text.editing) {
        const bool mode_on = parameter_tweak_entity != nullptr || tweak_global;
        if (mode_on && parameter_tweak_entity == tweak_entry_entity && tweak_global == tweak_entry_global) {
            return &tweak_entry_text;
        }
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
    ostrel::setTitle("kelvane \u2014 " + name);
}
