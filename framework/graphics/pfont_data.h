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

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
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
    std::vector<const GlyphInfo*> by_index;  // the same by glyph index, null where the atlas lacks one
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
    // The glyph of a glyph index, or null.
    const GlyphInfo* glyph(uint32_t index) const { return index < by_index.size() ? by_index[index] : nullptr; }
    Atlas(const Atlas&) = delete;
    Atlas& operator=(const Atlas&) = delete;
};

struct PFont::FontData {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_buffer_t* buffer = nullptr;
    std::vector<uint8_t> bytes;  // the font file of a font made from memory, alive as long as the face
    // Glyphs HarfBuzz has shaped for this font, every measure and layout together: a statistic.
    mutable uint64_t shaped_glyphs = 0;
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

// Bytes shaped at once, and how far before a piece's end its last safe break must lie.
constexpr size_t SHAPING_PIECE = 4096;
constexpr size_t SHAPING_MARGIN = 64;

// The bytes of a line HarfBuzz shapes: up to a NUL, as it reads a C string, and no more than it counts in ints.
inline size_t shaped_length(const char* line, size_t size) {
    const void* nul = std::memchr(line, '\0', size);
    const size_t n = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - line) : size;
    return std::min(n, static_cast<size_t>(INT_MAX));
}

// Shapes line[pos, pos + length) as shape_text does, with the line's first n bytes as context.
void shape_range(const PFont::FontData& data, hb_font_t* font, const char* line, size_t n, size_t pos, size_t length);

// A piece of a line as shaped: its first `taken` glyphs are its own, and the next piece begins at `next`.
struct ShapedPiece {
    size_t length = 0;  // bytes shaped from its start
    size_t taken = 0;
    size_t next = 0;
    const hb_glyph_info_t* infos = nullptr;
    const hb_glyph_position_t* positions = nullptr;
};

// The piece of a line (n bytes, as shaped_length counts) that begins at pos. A long line goes in pieces of about
// SHAPING_PIECE bytes, each with the whole line as context, cut where HarfBuzz marks the run safe to break well
// before the piece's end: both sides then shape exactly as the whole line would. The cut is the last such place,
// or while `seeking`, one where preferred(cluster) holds if there is one. A piece with nowhere safe to cut grows
// until it has one; the rest of the line is the last piece. One huge run would cost far more than its pieces, in
// memory above all.
template <typename Preferred>
ShapedPiece shape_piece(const PFont::FontData& data, hb_font_t* font, const char* line, size_t n, size_t pos,
                        bool seeking, Preferred&& preferred) {
    ShapedPiece piece;
    size_t length = std::min(n - pos, SHAPING_PIECE);
    for (;;) {
        shape_range(data, font, line, n, pos, length);
        unsigned int count = 0;
        piece.infos = hb_buffer_get_glyph_infos(data.buffer, &count);
        piece.positions = hb_buffer_get_glyph_positions(data.buffer, &count);
        piece.length = length;
        if (pos + length == n) {
            piece.taken = count;
            piece.next = n;
            return piece;
        }
        piece.taken = 0;
        for (unsigned int i = count; i-- > 1;) {
            const size_t cluster = piece.infos[i].cluster;
            if (cluster + SHAPING_MARGIN > pos + length || cluster <= pos) continue;
            const bool starts_cluster = piece.infos[i - 1].cluster != piece.infos[i].cluster;
            if (!starts_cluster ||
                (hb_glyph_info_get_glyph_flags(&piece.infos[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0)
                continue;
            const bool wanted = seeking && preferred(cluster);
            if (piece.taken == 0 || wanted) {
                piece.taken = i;
                piece.next = cluster;
            }
            if (!seeking || wanted) break;
        }
        if (piece.taken > 0) return piece;
        length = std::min(n - pos, 2 * length);
    }
}

// Places a shaped glyph at the pen (26.6 units), on the nearest whole pixel so that lines do not drift, and moves
// the pen on; false for a glyph the atlas lacks, which is left out and moves the pen only when it is glyph 32.
// The glyph's x is counted from the whole pixel `from`.
inline bool place_glyph(const PFont::Atlas& atlas, const hb_glyph_info_t& info, const hb_glyph_position_t& at,
                        int64_t& pen, PFont::PlacedGlyph& placed, int64_t from = 0) {
    const PFont::GlyphInfo* found = atlas.glyph(info.codepoint);
    if (found == nullptr) {
        if (info.codepoint == 32) pen += at.x_advance;
        return false;
    }
    const PFont::GlyphInfo& glyph = *found;
    const auto origin = static_cast<float>(std::llround(static_cast<double>(pen + at.x_offset) / 64.0) - from);
    placed = {origin + static_cast<float>(glyph.left),
              static_cast<float>(atlas.ascent - (glyph.top + (at.y_offset >> 6))), &glyph};
    pen += at.x_advance;
    return true;
}

// The same, appended to `placed`.
inline void place_glyph(const PFont::Atlas& atlas, const hb_glyph_info_t& info, const hb_glyph_position_t& at,
                        int64_t& pen, std::vector<PFont::PlacedGlyph>& placed, int64_t from = 0) {
    PFont::PlacedGlyph p;
    if (place_glyph(atlas, info, at, pen, p, from)) placed.push_back(p);
}

// Shapes a line (n bytes, as shaped_length counts) piece by piece and hands every glyph, in order, to
// visit(info, position).
template <typename Visit>
void shape_in_pieces(const PFont::FontData& data, hb_font_t* font, const char* line, size_t n, Visit&& visit) {
    size_t pos = 0;
    do {
        const ShapedPiece piece = shape_piece(data, font, line, n, pos, false, [](size_t) { return false; });
        for (size_t i = 0; i < piece.taken; i++) visit(piece.infos[i], piece.positions[i]);
        pos = piece.next;
    } while (pos < n);
}

}  // namespace ostrel
