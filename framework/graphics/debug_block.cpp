/*
 * Collects label and value lines in one process-wide block and draws them as text, and separately
 * draws a word from a dot table. The block is filled between a begin and an end call, and drawing
 * reads it without emptying it, so the next begin is what discards old lines. Both drawing paths
 * do nothing while `g` is null.
 */
#include "framework/graphics/debug_block.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "framework/console/console.h"
#include "framework/graphics/pgraphics.h"
#include "framework/runtime/settings.h"

namespace ostrel {

namespace {

struct DebugBlock {
    std::vector<std::pair<std::string, std::string>> entries;
    float x = 0.0f;
    float y = 0.0f;
};

// Built on first use and shared by the three debug functions.
DebugBlock& block() {
    static DebugBlock instance;
    return instance;
}

// The name's letters in a 5 × 7 dot font, rows top to bottom, bit 4 the leftmost column.
constexpr uint8_t NAME_GLYPHS[6][7] = {
    {14, 17, 17, 17, 17, 17, 14},  // O
    {15, 16, 16, 14, 1, 1, 30},    // S
    {31, 4, 4, 4, 4, 4, 4},        // T
    {30, 17, 17, 30, 20, 18, 17},  // R
    {31, 16, 16, 30, 16, 16, 31},  // E
    {16, 16, 16, 16, 16, 16, 31},  // L
};

}  // namespace

void debug_begin(float x, float y) {
    block().entries.clear();
    block().x = x;
    block().y = y;
}

void debug_print(const std::string& label, const std::string& value) { block().entries.emplace_back(label, value); }

void debug_end() {
    const DebugBlock& b = block();
    if (!g || b.entries.empty()) return;
    size_t width = 0;
    // Counts bytes, not characters, so a label with multi-byte UTF-8 letters measures wider than
    // it looks.
    for (const auto& entry : b.entries) width = std::max(width, entry.first.size());
    for (size_t i = 0; i < b.entries.size(); i++) {
        g->debug_text(format_label(b.entries[i].first, width) + b.entries[i].second, b.x,
                      b.y + 10.0f * static_cast<float>(i));
    }
}

void draw_ostrel(int x, int y, int size) {
    for (int k = 0; k < 6; k++) {
        // Five dot columns and one blank make 6 × size per letter. With size 2 the letters start
        // at x, x + 12, up to x + 60.
        const int left = x + 6 * size * k;
        for (int row = 0; row < 7; row++) {
            for (int column = 0; column < 5; column++) {
                // 16 >> column tests bit 4 first: 17 is binary 10001 and lights columns 0 and 4.
                if (!(NAME_GLYPHS[k][row] & (16 >> column))) continue;
                if (g) {
                    g->rect(static_cast<float>(left + column * size), static_cast<float>(y + row * size),
                            static_cast<float>(size), static_cast<float>(size));
                }
            }
        }
    }
}

}  // namespace ostrel
