// Two on-screen aids: a block of label/value lines collected during a frame and drawn as one aligned column
// with the built-in bitmap font, and the framework's name drawn as a word of square dots.
#pragma once

#include <string>

namespace ostrel {

// Empties the block and places its top-left corner.
void debug_begin(float x, float y);
// Appends a line; without `debug_begin` it goes to whatever block is there.
void debug_print(const std::string& label, const std::string& value);
// Draws the block on `g`, labels padded to the longest, one line every 10 units; the block is kept.
void debug_end();

// The framework's name, 35 × size by 7 × size, top-left at (x, y), one `rect` per dot in the current style.
void draw_ostrel(int x, int y, int size);

}  // namespace ostrel
