/*
 * Edits one line of text at a cursor that may lie past the end: insertion, deletion and moves
 * start from the clamped cursor and store a new one only when something changes, while
 * accepts_char decides which codes may enter.
 */
#include "app/entities/text_editable.h"

#include <algorithm>
#include <cstring>

bool KelvaneTextEditable::accepts_char(uint32_t code) const { return code >= 32 && code <= 126; }

size_t KelvaneTextEditable::clamped_cursor() const {
    return static_cast<size_t>(std::min<uint64_t>(cursor, text.size()));
}

void KelvaneTextEditable::insert_char(uint32_t code) {
    if (!accepts_char(code)) return;
    const size_t c = clamped_cursor();
    text.insert(c, 1, static_cast<char>(code));
    cursor = c + 1;
}

void KelvaneTextEditable::delete_char() {
    const size_t c = clamped_cursor();
    if (c == 0) return;
    text.erase(c - 1, 1);
    cursor = c - 1;
}

void KelvaneTextEditable::move_cursor(int direction) {
    const size_t c = clamped_cursor();
    if (direction < 0 && c > 0) {
        cursor = c - 1;
    } else if (direction > 0 && c < text.size()) {
        cursor = c + 1;
    }
}

bool KelvaneExpressionText::accepts_char(uint32_t code) const {
    if (code >= '0' && code <= '9') return true;
    // strchr also finds the terminating zero, so code 0 has to be refused first.
    return code != 0 && code < 128 && std::strchr(" *+-./", static_cast<int>(code)) != nullptr;
}
