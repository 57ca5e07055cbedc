// The built-in 7 × 10 bitmap font of text drawn without a `PFont`: 95 printable ASCII characters in a
// 160 × 112 atlas, 10 × 14 pixels per cell, 16 cells per row.
#pragma once

#include <cstdint>

namespace ostrel {

struct DebugFontAtlas;

inline constexpr int DEBUG_FONT_GLYPH_COUNT = 95;
inline constexpr int DEBUG_FONT_ATLAS_WIDTH = 160;
inline constexpr int DEBUG_FONT_ATLAS_HEIGHT = 112;

// Ten row patterns per character (codes 32-126), top row first; bit 15 is column 0, bit 9 column 6.
extern const uint16_t debug_font_glyphs[DEBUG_FONT_GLYPH_COUNT][10];

// Writes the glyphs into a pixel array (row length `width`); pixels outside the glyph bitmaps are left alone.
void draw_debug_font_glyphs(uint32_t* pixels, int width, int height);

// Builds the atlas image into the holder, replacing any image it held.
void create_debug_font_atlas(DebugFontAtlas& holder);

// The character drawn for a code point: itself for 32-126, an ASCII look-alike for a few others, '?' for
// the rest.
uint32_t debug_glyph_code(uint32_t code_point);

}  // namespace ostrel
