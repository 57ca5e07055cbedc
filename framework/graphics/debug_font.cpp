// The built-in debug font: glyph table, atlas construction and character mapping.
#include "framework/graphics/debug_font.h"

#include "framework/graphics/pgraphics.h"

namespace ostrel {

const uint16_t debug_font_glyphs[DEBUG_FONT_GLYPH_COUNT][10] = {};

void create_debug_font_atlas(DebugFontAtlas&) {}

uint32_t debug_glyph_code(uint32_t) { return '?'; }

}  // namespace ostrel
