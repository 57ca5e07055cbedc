/*
 * Walks a byte string from left to right and appends its escaped form to the caller's string.
 * append_escaped copies runs of plain ASCII whole and hands any other position to
 * append_escaped_piece, which decodes one character through utf8_character_bytes and chooses its
 * output. Each piece reports the input bytes it took, at least one, so the walk ends even on
 * malformed input.
 */
#include "framework/console/text_escape.h"

namespace ostrel {

namespace {

void append_escaped_byte(unsigned char byte, std::string& out) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out += '\\';
    out += 'x';
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

}  // namespace

// Needs i < text.size(), as the lead byte is read unchecked. After a return of 0, `code` may hold
// a partial value.
size_t utf8_character_bytes(std::string_view text, size_t i, char32_t& code) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    size_t bytes = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        bytes = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        bytes = 3;
        code = lead & 0x0F;
        // Narrowing the second byte rejects overlong forms (E0 80, F0 80), surrogates (ED A0) and
        // values past U+10FFFF (F4 90).
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        bytes = 4;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The length test comes first so that a character cut off at the end is never read past.
    if (text.size() - i < bytes || byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 1; k < bytes; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
        // Each continuation byte adds six bits: C2 9B gives 2, then (2 << 6) | 0x1B = 0x9B, a C1
        // control.
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    return bytes;
}

// Characters that change how a terminal or the text around them reads.
bool escaped_character(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x061C || code == 0x200E || code == 0x200F ||
           (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

size_t append_escaped_piece(std::string_view text, size_t i, std::string& out) {
    char32_t code = 0;
    const size_t bytes = utf8_character_bytes(text, i, code);
    if (bytes == 0) {
        append_escaped_byte(static_cast<unsigned char>(text[i]), out);
        return 1;
    }
    if (code == '\\') {
        out += "\\\\";
    } else if (escaped_character(code)) {
        for (size_t k = 0; k < bytes; ++k) append_escaped_byte(static_cast<unsigned char>(text[i + k]), out);
    } else {
        out.append(text, i, bytes);
    }
    return bytes;
}

void append_escaped(std::string_view text, std::string& out) {
    for (size_t i = 0; i < text.size();) {
        // Runs of plain ASCII, most of every log line, go over in one append.
        size_t plain = i;
        while (plain < text.size()) {
            const auto byte = static_cast<unsigned char>(text[plain]);
            // Must stop at every ASCII byte that append_escaped_piece would change.
            if (byte < 0x20 || byte >= 0x7F || byte == '\\') break;
            ++plain;
        }
        out.append(text, i, plain - i);
        i = plain;
        if (i < text.size()) i += append_escaped_piece(text, i, out);
    }
}

std::string escaped_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_escaped(text, out);
    return out;
}

}  // namespace ostrel
