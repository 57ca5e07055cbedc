// The FreeType and HarfBuzz side of a font: the face with its shaping buffer, and one glyph atlas per density.
// Only the font's own code and its tests see these.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/graphics/pfont.h"
#include "framework/graphics/pimage.h"

namespace ostrel {

struct PFont::Atlas {
    int density = 1;
    FT_Size size_object = nullptr;
    hb_font_t* hb_font = nullptr;
    std::unordered_map<uint32_t, GlyphInfo> glyphs;
    int ascent = 0;
    int descent = 0;  // positive
    float cap_height = 0.0f;
    int line_height = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;  // width × height
    std::unique_ptr<PImage> image;

    Atlas() { glyphs.max_load_factor(1.0f); }
    ~Atlas();
    Atlas(const Atlas&) = delete;
    Atlas& operator=(const Atlas&) = delete;
};

struct PFont::FontData {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_buffer_t* buffer = nullptr;
    std::vector<uint8_t> bytes;  // the font file of a font made from memory, alive as long as the face
    std::unordered_map<int, std::unique_ptr<Atlas>> atlases;

    FontData() { atlases.max_load_factor(1.0f); }
    ~FontData();
    FontData(const FontData&) = delete;
    FontData& operator=(const FontData&) = delete;
};

// 'liga', 'clig', 'dlig' and 'calt' switched off over the whole text.
extern const hb_feature_t NO_LIGATURE_FEATURES[4];

// Clears the buffer and shapes the text left to right as Latin, English, with ligatures and contextual
// alternates off, so that every character keeps the glyph it has in the atlas.
void shape_text(hb_buffer_t* buffer, hb_font_t* font, const std::string& text);

}  // namespace ostrel
