// A font face loaded with FreeType, shaped with HarfBuzz and rasterised into one glyph atlas per pixel
// density. Draws text as textured quads through any graphics object, measures it and outlines it.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/graphics/graphics_constants.h"

namespace ostrel {

class PGraphics;
class PImage;

class PFont {
public:
    // FreeType and HarfBuzz objects, the font bytes and the atlas cache (defined with the implementation).
    struct FontData;
    // One glyph atlas and its metrics for one density.
    struct Atlas;

    // One rasterised glyph.
    struct GlyphInfo {
        std::vector<uint8_t> bitmap;  // rows × width coverage
        int width = 0;
        int rows = 0;
        int left = 0;  // bitmap bearings, pixels
        int top = 0;
        int advance = 0;  // horizontal advance, pixels
        int atlas_x = 0;  // position in the atlas
        int atlas_y = 0;
    };

    struct TexturedCorner {
        float x = 0.0f;
        float y = 0.0f;
        float u = 0.0f;
        float v = 0.0f;
    };

    // Corners top left, top right, bottom right, bottom left; x, y in atlas pixels from the line origin,
    // y downwards.
    struct TexturedQuad {
        TexturedCorner corners[4];
    };

    // The characters put into every atlas unless the constructor names others; their order is the packing
    // order (95 characters, UTF-8).
    static constexpr const char* DEFAULT_CHARACTERS =
        " ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
        "!@#$%^&*()[]{}-_=+;:'\",<.>/?`~\u2014\u2013";

    // A glyph placed on a line: the top left of its bitmap, in atlas pixels from the line origin (y downwards).
    struct PlacedGlyph {
        float x = 0.0f;
        float y = 0.0f;
        const GlyphInfo* glyph = nullptr;  // in its atlas, which lives as long as the font
    };

    // Where a line's glyphs lie, in atlas pixels from the line origin.
    struct LineBounds {
        float x0 = 0.0f;
        float y0 = 0.0f;
        float x1 = 0.0f;
        float y1 = 0.0f;
        // Left and right edges never step back along the line: the quads in view form one run, found by
        // bisection.
        bool ordered = true;
    };

    // A stretch of a drawn text that is laid out at once: whole lines, or a piece of a line too long to shape
    // at once. A text keeps these, not its glyphs: the glyphs of a block are placed when it is drawn.
    struct TextBlock {
        size_t start = 0;  // its first byte in the text
        size_t end = 0;    // the byte after its last (after the last line's line feed)
        size_t line = 0;   // the line it begins in
        bool piece = false;
        // A piece: the line's bytes [line_start, line_start + line_length) are shaped as context, from `start`
        // for `shaped` bytes, and the first `taken` of those glyphs are the piece's.
        size_t line_start = 0;
        size_t line_length = 0;
        size_t shaped = 0;
        size_t taken = 0;
        int64_t pen = 0;      // a piece: where its line's pen stands at its first glyph, 26.6
        int64_t advance = 0;  // a piece: how far its glyphs move the pen, 26.6
        float widest = 0.0f;  // whole lines: the widest of them, atlas pixels
        size_t glyphs = 0;    // glyphs placed
        // Of its glyphs, each line at its origin; a piece moved along its line may be a pixel or two wider.
        LineBounds bounds;
    };

    // A line of a block as drawn.
    struct LaidLine {
        float width = 0.0f;  // atlas pixels
        // A piece: the whole pixel of its line that its glyphs and bounds are placed from. Millions of pixels
        // along a long line a float cannot tell one pixel from the next, so glyphs are kept near their piece.
        int64_t origin = 0;
        LineBounds bounds;
        std::vector<PlacedGlyph> placed;  // 16 bytes a glyph
    };

    // The glyphs of a block, placed; a piece is one line.
    struct LaidBlock {
        std::vector<LaidLine> lines;
        size_t glyphs = 0;
        uint64_t drawn = 0;  // the entry's draw that last used it
    };

    // A text drawn before: its blocks, the glyphs of those drawn lately, and the measures of the whole.
    struct DrawCacheEntry {
        std::string text;
        float text_size = -1.0f;
        int density = 0;
        size_t lines = 0;                              // split as split_lines splits
        std::vector<TextBlock> blocks;                 // in the text's order
        std::vector<std::unique_ptr<LaidBlock>> laid;  // one per block, null until drawn
        // A long text of several lines measured: its pieces as one run through the line feeds, as textWidth
        // measures it.
        std::vector<TextBlock> run;
        size_t laid_glyphs = 0;  // of every laid block
        size_t laid_lines = 0;
        uint64_t draws = 0;
        LineBounds all;            // of every line's bounds, each at the origin
        float widest = 0.0f;       // the largest line width
        float text_width = -1.0f;  // the whole text's width in atlas pixels, once measured
        size_t bytes = 0;          // what it holds, as the cache weighs it
        uint64_t key = 0;          // draw_cache_key of text, text size and density
        // The count of texts laid out from others when a text was laid out from this one, and it has not been
        // drawn or measured since; 0 otherwise.
        uint64_t superseded = 0;
    };

    // Atlases beyond this side length would fail as textures (the largest the back ends accept).
    static constexpr int MAX_ATLAS_SIZE = 16384;
    // Drawn texts kept laid out, the last one included: the labels a frame draws with one font are shaped once,
    // not again every frame.
    static constexpr size_t DRAW_CACHE_SIZE = 256;
    // A text at least this long that is measured is laid out for drawing as well: a label is measured to place
    // it just before it is drawn, and one shaping then serves both.
    static constexpr size_t LAID_OUT_WHEN_MEASURED = 1024;
    // Bytes the texts drawn before the last one may hold between them (their text, blocks and laid glyphs): as
    // much as the largest project holds, so that every text a frame draws stays, and memory stays bounded however
    // many texts come and go.
    static constexpr size_t DRAW_CACHE_BYTES = size_t{64} << 20;
    // Glyphs a text keeps placed after it is drawn: about what a window shows of it. Beyond, the blocks the draw
    // did not use go.
    static constexpr size_t LAID_GLYPHS = size_t{1} << 16;

    // From bytes in memory (copied).
    PFont(const unsigned char* data, unsigned long size, float font_size,
          const std::string& characters = DEFAULT_CHARACTERS);
    // From a file.
    PFont(const std::string& path, float font_size, const std::string& characters = DEFAULT_CHARACTERS);
    PFont(const PFont&) = delete;
    PFont& operator=(const PFont&) = delete;

    // Metrics at the text size, for a density (0 = the display's).
    virtual float textAscent(int density = 0);
    virtual float textDescent(int density = 0);
    virtual float text_cap_height(int density = 0);
    virtual float textWidth(const std::string& text, int density = 0);
    // The atlas image of the resolved density, made on first use; null when none can be made.
    virtual PImage* get_atlas(int density = 0);
    virtual ~PFont();
    // Draws the text at (x, y, z) by the alignment in the graphics object's fill colour.
    virtual void draw(PGraphics* graphics, const std::string& text, float x, float y, float z = 0.0f);

    // Opens FreeType and the face; a non-empty path wins over the bytes. False when the face cannot be
    // opened.
    bool init(const unsigned char* data, unsigned long size, const std::string& path);
    // Whether the face was opened.
    bool is_loaded() const;
    // The raster density when set, else the request, else `g`'s display density, at least 1.
    int resolve_density(int requested) const;
    // Pins every atlas lookup to one density; 0 (or less) follows the display again.
    void set_raster_density(int density);
    // The atlas of a density, built on first use; null when it cannot be made.
    Atlas* atlas_for(int density);
    // Appends one polyline per closed contour of each glyph, in pixels at the text size, y downwards.
    void outline(const std::string& text, std::vector<std::vector<glm::vec2>>& contours);

    // The blocks and measures of the text at the text size on the atlas of `density`, made the most recent entry
    // of the draw cache (laid out only when it is not there; a long text from one drawn before that differs from
    // it in a stretch, around the stretch); null without an atlas. Valid until the next call.
    const DrawCacheEntry* prepare_draw_cache(const std::string& text, int density);
    // The glyphs of the entry's block `b`, placed when they are not. Valid until the entry is laid out again.
    const LaidBlock& laid_block(DrawCacheEntry& entry, size_t b);
    // Forgets every drawn text.
    void clear_draw_cache();
    // Finds a drawn text among the others: its length, text size, density and some of its bytes (first, middle
    // and last), hashed, so that finding a long text does not read all of it.
    static uint64_t draw_cache_key(const std::string& text, float text_size, int density);
    // The text split at line feeds; a trailing line feed adds no empty line, an empty text has none.
    static std::vector<std::string> split_lines(const std::string& text);
    // A rows × width bitmap copied row by row from a FreeType-style buffer; a negative pitch means bottom-up rows.
    static std::vector<uint8_t> copy_glyph_rows(const uint8_t* buffer, int width, int rows, int pitch);

    static bool create_font_atlas(const FontData& data, Atlas& atlas, const std::string& characters);
    // Every coverage byte c becomes 255, 255, 255, c.
    static void copy_atlas_to_rgba(const Atlas& atlas, unsigned char* rgba);
    // Width of one line in atlas pixels.
    static float get_text_width(const FontData& data, const Atlas& atlas, const std::string& text);
    // One line of text into placed glyphs; returns its width in atlas pixels, as get_text_width measures it.
    static float place_glyphs(const FontData& data, const Atlas& atlas, const std::string& text,
                              std::vector<PlacedGlyph>& placed);
    // The textured quad of a placed glyph.
    static TexturedQuad quad_of(const Atlas& atlas, const PlacedGlyph& placed);
    // One line of text into quads; returns its width in atlas pixels, as get_text_width measures it.
    static float generate_text_quads(const FontData& data, const Atlas& atlas, const std::string& text,
                                     std::vector<TexturedQuad>& quads);

    float size;  // rasterised size per unit of density
    std::unique_ptr<FontData> font_data;
    std::string characters;
    float text_size = 1.0f;  // size after a successful init
    float leading = 0.0f;    // size × 1.2 after a successful init
    int horizontal_align = LEFT;
    int vertical_align = BASELINE;
    int raster_density = 0;
    bool snap_to_pixels = false;
    // Drawn texts, most recently drawn first, and where each is by its key.
    std::list<DrawCacheEntry> draw_cache;
    std::unordered_multimap<uint64_t, std::list<DrawCacheEntry>::iterator> draw_cache_index;
    size_t draw_cache_bytes = 0;  // of every entry
    size_t draw_cache_byte_budget = DRAW_CACHE_BYTES;
    uint64_t draw_cache_derived = 0;  // texts laid out from others

private:
    // The entry of the text at the text size and density, or null.
    DrawCacheEntry* find_drawn(const std::string& text, int density, uint64_t key);
    // prepare_draw_cache's entry, to be written.
    DrawCacheEntry* lay_out(const std::string& text, int density);
    // The width of a long text of several lines in atlas pixels, measured as one run through its line feeds by
    // laying out the entry's run.
    float measure_run(DrawCacheEntry& entry);
    static float run_width(const DrawCacheEntry& entry);
    // Takes the entry out of the draw cache.
    void forget_drawn(std::list<DrawCacheEntry>::iterator entry);
    // Weighs the entry again after its blocks or laid glyphs changed.
    void reweigh(DrawCacheEntry& entry);
    // The glyphs of the long line made of the entry's pieces [from, to) that reach pg's view; pieces beside it are
    // not placed.
    void draw_pieces(PGraphics& pg, const Atlas& atlas, DrawCacheEntry& entry, size_t from, size_t to, double offset);
    // After a draw of the entry: past LAID_GLYPHS, the laid blocks that draw did not use go (all of them when
    // those it used are more).
    void trim_laid(DrawCacheEntry& entry);
};

}  // namespace ostrel
