// Text that comes from files, paths or other programs, as the console, the display's rows and the window
// title show it: every output of it has one reading, and none of it acts on a terminal.
//
// Escaped, each byte of its UTF-8 form as "\xNN" (two capital hex digits): the C0 controls, DEL, the C1
// controls U+0080-U+009F, the direction controls U+061C, U+200E, U+200F, U+202A-U+202E and U+2066-U+2069,
// and every byte that is not part of valid UTF-8 (overlong forms, surrogates and code points past U+10FFFF
// are not). A backslash is written "\\". Everything else stays as it is. Read back, "\\" is a backslash and
// "\xNN" the byte NN; no other backslash occurs, so a name holding the text "\x1B" shows as "\\x1B".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel {

// The text escaped.
std::string escaped_text(std::string_view text);
// Bytes of the valid UTF-8 character that starts at text[i], with its code point in `code`; 0 when none
// starts there (a stray byte).
size_t utf8_character_bytes(std::string_view text, size_t i, char32_t& code);
// Whether the character is one of those written as "\xNN" bytes: a control or a direction control.
bool escaped_character(char32_t code);
// Appends the text escaped.
void append_escaped(std::string_view text, std::string& out);
// Appends the character (or the stray byte) that starts at text[i], escaped; returns the bytes it took
// (at least 1). Walking a text with it gives the pieces that shortening may cut between.
size_t append_escaped_piece(std::string_view text, size_t i, std::string& out);

}  // namespace ostrel
