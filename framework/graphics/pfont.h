// A font face loaded with FreeType, shaped with HarfBuzz and rasterised into one glyph atlas per pixel
// density. Draws text as textured quads through any graphics object, measures it and outlines it.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <list>
#include <memory>
#include <string>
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

    // A text drawn before, with its lines, their widths and quads.
    struct DrawCacheEntry {
        std::string text;
        float text_size = -1.0f;
        int density = 0;
        std::vector<std::string> lines;
        std::vector<float> line_widths;
        std::vector<std::vector<TexturedQuad>> quads;
    };

    // Atlases beyond this side length would fail as textures (the largest the back ends accept).
    static constexpr int MAX_ATLAS_SIZE = 16384;
    // Drawn texts kept with their quads, the last one included: labels that share a font are shaped once.
    static constexpr size_t DRAW_CACHE_SIZE = 16;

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

    // Makes the cached_* fields hold the lines, widths and quads of the text at the text size on the atlas of
    // `density`, from the draw cache when it is there; false without an atlas.
    bool prepare_draw_cache(const std::string& text, int density);
    // The text split at line feeds; a trailing line feed adds no empty line, an empty text has none.
    static std::vector<std::string> split_lines(const std::string& text);
    // A rows × width bitmap copied row by row from a FreeType-style buffer; a negative pitch means bottom-up rows.
    static std::vector<uint8_t> copy_glyph_rows(const uint8_t* buffer, int width, int rows, int pitch);

    static bool create_font_atlas(const FontData& data, Atlas& atlas, const std::string& characters);
    // Every coverage byte c becomes 255, 255, 255, c.
    static void copy_atlas_to_rgba(const Atlas& atlas, unsigned char* rgba);
    // Width of one line in atlas pixels.
    static float get_text_width(const FontData& data, const Atlas& atlas, const std::string& text);
    // One line of text into quads.
    static void generate_text_quads(const FontData& data, const Atlas& atlas, const std::string& text,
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
    std::string cached_text;
    float cached_text_size = -1.0f;
    int cached_density = 0;
    std::vector<std::string> cached_lines;
    std::vector<std::vector<TexturedQuad>> cached_quads;
    std::vector<float> cached_line_widths;  // atlas pixels, one per cached line
    std::list<DrawCacheEntry> draw_cache;   // older drawn texts, most recent first
};

}  // namespace ostrel
