// The two interface fonts: the on-screen display, comment boxes and room generators draw with them.
#pragma once

#include <string>

namespace ostrel {
class PFont;
}

// JetBrains Mono Thin and Thin Italic at 24 pixels, pixel-snapped. Null when the file could not be read:
// text then goes through the graphics object without a font, which draws the framework's built-in debug
// font. Kept until the process ends.
extern ostrel::PFont* font;
extern ostrel::PFont* font_italic;

inline constexpr const char* kelvane_font_regular_file = "JetBrainsMono-Thin.ttf";
inline constexpr const char* kelvane_font_italic_file = "JetBrainsMono-ThinItalic.ttf";
inline constexpr float kelvane_interface_font_size = 24;

// The framework's default characters followed by the command, shift and option key symbols the key
// legend uses, and the backslash and ellipsis of escaped and shortened names.
std::string kelvane_interface_characters();

// Start-up: loads both fonts from the data folder; a missing one is a warning, never fatal.
void load_interface_fonts();
