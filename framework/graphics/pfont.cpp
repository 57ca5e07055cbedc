// Fonts: FreeType faces, HarfBuzz shaping, glyph atlases per density, measuring, drawing and outlines.
#include "framework/graphics/pfont.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "framework/api/files.h"
#include "framework/console/console.h"
#include "framework/graphics/pfont_data.h"
#include "framework/graphics/pgraphics.h"
#include "framework/runtime/settings.h"

namespace ostrel {

// The HarfBuzz font was built on the face at this size, so it goes before the size object.
PFont::Atlas::~Atlas() {
    if (hb_font != nullptr) hb_font_destroy(hb_font);
    if (size_object != nullptr) FT_Done_Size(size_object);
}

// The order matters: the atlases hold sizes that belong to the face, and the face belongs to the
// library, so each is released before its owner. `bytes` is a member and outlives this body, as a
// memory face reads from it until FT_Done_Face.
PFont::FontData::~FontData() {
    atlases.clear();
    if (buffer != nullptr) hb_buffer_destroy(buffer);
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
}

// A constructor cannot return init's result: after a failure the object exists, is_loaded() is
// false and the measuring methods return 0.
PFont::PFont(const unsigned char* data, unsigned long size_, float font_size, const std::string& characters_)
    : size(font_size), characters(characters_) {
    init(data, size_, "");
}

PFont::PFont(const std::string& path, float font_size, const std::string& characters_)
    : size(font_size), characters(characters_) {
    init(nullptr, 0, path);
}

PFont::~PFont() = default;

// Replaces the whole FontData, so atlas and image pointers handed out earlier end here. On failure
// the new FontData stays in place with a null face, which is what is_loaded() tests and what lets
// the destructor skip the parts that were not made.
bool PFont::init(const unsigned char* data, unsigned long byte_count, const std::string& path) {
    // Drawn texts point into the atlases of the face they were shaped with.
    clear_draw_cache();
    font_data = std::make_unique<FontData>();
    FontData& fd = *font_data;
    if (FT_Init_FreeType(&fd.library) != 0) {
        fd.library = nullptr;
        error("PFont / FT_Init_FreeType failed");
        return false;
    }
    fd.buffer = hb_buffer_create();
    if (!path.empty()) {
        if (!file_exists(path)) {
            error("PFont / file not found: '", path, "'");
            return false;
        }
        if (FT_New_Face(fd.library, path.c_str(), 0, &fd.face) != 0) {
            fd.face = nullptr;
            error("PFont / FT_New_Face failed: ", path);
            return false;
        }
    } else {
        if (data == nullptr || byte_count == 0) {
            error("PFont / No font source provided");
            return false;
        }
        // FreeType does not copy the memory it opens a face from, so the font keeps its own bytes
        // and the caller may free `data` after this.
        fd.bytes.assign(data, data + byte_count);
        if (FT_New_Memory_Face(fd.library, fd.bytes.data(), static_cast<FT_Long>(fd.bytes.size()), 0, &fd.face) != 0) {
            fd.face = nullptr;
            error("PFont / FT_New_Memory_Face failed");
            return false;
        }
    }
    text_size = size;
    leading = size * 1.2f;
    return true;
}

bool PFont::is_loaded() const { return font_data != nullptr && font_data->face != nullptr; }

// A density fixed by set_raster_density wins over the caller's request, and the request over the
// display's density. The result is 1 or more, so callers can divide by it.
int PFont::resolve_density(int requested) const {
    if (raster_density > 0) return raster_density;
    if (requested > 0) return requested;
    if (g != nullptr) return std::max(1, g->displayDensity());
    return 1;
}

// Zero or a negative value removes the fixed density and lets resolve_density choose again.
void PFont::set_raster_density(int density) { raster_density = std::max(0, density); }

namespace {

// A power of two is returned unchanged and 0 gives 1; 600 gives 1024.
uint32_t next_power_of_two(uint32_t v) {
    uint32_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

// Fills the glyph's bitmap, width and rows with 8-bit coverage from the rendered slot. Bitmap faces come one, two
// or four bits per pixel (colour glyphs as BGRA): FreeType converts them and their levels are stretched to 0..255.
// False when FreeType cannot convert the format.
bool read_glyph_coverage(FT_Library library, const FT_Bitmap& bitmap, PFont::GlyphInfo& glyph) {
    // The usual format, already 0..255, is copied straight from the slot without a conversion.
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.num_grays == 256) {
        glyph.width = static_cast<int>(bitmap.width);
        glyph.rows = static_cast<int>(bitmap.rows);
        glyph.bitmap = PFont::copy_glyph_rows(bitmap.buffer, glyph.width, glyph.rows, bitmap.pitch);
        return true;
    }
    FT_Bitmap gray;
    FT_Bitmap_Init(&gray);
    const bool converted = FT_Bitmap_Convert(library, &bitmap, &gray, 1) == 0;
    if (converted) {
        glyph.width = static_cast<int>(gray.width);
        glyph.rows = static_cast<int>(gray.rows);
        glyph.bitmap = PFont::copy_glyph_rows(gray.buffer, glyph.width, glyph.rows, gray.pitch);
        // A one-bit glyph has 2 levels, so 1 becomes 255; a two-bit glyph has 4, so level 2
        // becomes 2 * 255 / 3 = 170. Bitmaps that already reach 255 are left as they are.
        const int top_level = gray.num_grays - 1;
        if (top_level >= 1 && top_level < 255) {
            for (uint8_t& v : glyph.bitmap) v = static_cast<uint8_t>(std::min(255, v * 255 / top_level));
        }
    }
    FT_Bitmap_Done(library, &gray);
    return converted;
}

// Height of the capitals in pixels, from the font's own table if it has one, else from the top of
// the letter H, else the ascent. The atlas's size must be active on the face and `atlas.ascent`
// already set.
float cap_height_of(FT_Face face, const PFont::Atlas& atlas) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 != nullptr && os2->version > 1 && os2->sCapHeight > 0) {
        // y_scale turns font units into 26.6 pixels: 1400 units in a 2048-unit font at 32 pixels
        // give 1400 / 64 = 21.875.
        return static_cast<float>(FT_MulFix(os2->sCapHeight, face->size->metrics.y_scale)) / 64.0f;
    }
    if (FT_Load_Char(face, 'H', FT_LOAD_NO_BITMAP) != 0) return static_cast<float>(atlas.ascent);
    return static_cast<float>(face->glyph->metrics.horiBearingY) / 64.0f;
}

}  // namespace

// Both shaping functions switch ligatures and contextual forms off. The atlas holds only the
// glyphs that shaping `characters` produced, so an "fi" merged into a ligature could ask for a
// glyph that was never rasterised.
const hb_feature_t NO_LIGATURE_FEATURES[4] = {
    {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('d', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('c', 'a', 'l', 't'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
};

// The result stays in the shared buffer until the next shaping call, so it must be read before
// then. The length of -1 makes HarfBuzz stop at the first NUL byte.
void shape_text(hb_buffer_t* buffer, hb_font_t* font, const std::string& text) {
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf8(buffer, text.c_str(), -1, 0, -1);
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, HB_SCRIPT_LATIN);
    hb_buffer_set_language(buffer, hb_language_from_string("en", -1));
    hb_shape(font, buffer, NO_LIGATURE_FEATURES, 4);
}

// Copies the rows top first and without padding, so the result is exactly width * rows bytes; it
// is empty when either is zero or negative.
std::vector<uint8_t> PFont::copy_glyph_rows(const uint8_t* buffer, int width, int rows, int pitch) {
    std::vector<uint8_t> out(static_cast<size_t>(std::max(0, width)) * static_cast<size_t>(std::max(0, rows)), 0);
    if (buffer == nullptr || width <= 0 || rows <= 0) return out;
    // A negative pitch stores the rows bottom-up: the top row is the last one in memory.
    const uint8_t* top = pitch >= 0 ? buffer : buffer + static_cast<ptrdiff_t>(rows - 1) * -pitch;
    for (int r = 0; r < rows; r++) {
        // With 3 rows and a pitch of -8, `top` is buffer + 16 and the rows are read at 16, 8 and
        // 0.
        std::memcpy(out.data() + static_cast<size_t>(r) * width, top + static_cast<ptrdiff_t>(r) * pitch,
                    static_cast<size_t>(width));
    }
    return out;
}

// Rasterises the glyphs of `chars` and packs them in rows from left to right, then copies them
// into one coverage image. It takes two passes because the height is known only once everything is
// placed. The atlas's size must be active on the face, since metrics and glyphs are read at
// whichever size is active.
bool PFont::create_font_atlas(const FontData& data, Atlas& atlas, const std::string& chars) {
    if (data.face == nullptr || atlas.hb_font == nullptr) {
        error("font data not intizialized");
        return false;
    }
    FT_Face face = data.face;
    const FT_Size_Metrics& metrics = face->size->metrics;
    atlas.ascent = static_cast<int>(std::floor(metrics.ascender / 64.0));
    // FreeType's descender is negative below the baseline, so it is negated: -464 units become
    // 7.25 and then 7 pixels.
    atlas.descent = static_cast<int>(std::floor(-metrics.descender / 64.0));
    atlas.line_height = static_cast<int>(std::floor(metrics.height / 64.0));
    atlas.cap_height = cap_height_of(face, atlas);

    shape_text(data.buffer, atlas.hb_font, chars);
    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(data.buffer, &count);
    atlas.width = 512;
    int x = 0, y = 0, row_height = 0;
    for (unsigned int i = 0; i < count; i++) {
        // After shaping, `codepoint` holds a glyph index and no longer a character, which is why
        // FT_Load_Glyph can take it directly. Characters that share a glyph are stored once.
        const uint32_t index = infos[i].codepoint;
        if (atlas.glyphs.count(index) != 0) continue;
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) continue;
        GlyphInfo glyph;
        if (!read_glyph_coverage(data.library, face->glyph->bitmap, glyph)) {
            OSTREL_ONCE(warning("PFont / a glyph's pixel format cannot be converted to coverage. leaving it out."));
            continue;
        }
        glyph.left = face->glyph->bitmap_left;
        glyph.top = face->glyph->bitmap_top;
        glyph.advance = static_cast<int>(face->glyph->advance.x >> 6);
        // A glyph without pixels (a space, or rows of no width) only moves the pen: it takes no room in the atlas.
        if (glyph.width <= 0 || glyph.rows <= 0) {
            glyph.width = 0;
            glyph.rows = 0;
            glyph.bitmap.clear();
            // It is still stored, so that measuring finds it and counts its advance.
            atlas.glyphs[index] = std::move(glyph);
            continue;
        }
        const int w = glyph.width;
        // Widening the atlas midway is harmless to glyphs already placed, as their positions are
        // pixels and become texture fractions only in quad_of. A glyph 600 pixels wide needs 602
        // and widens 512 to 1024.
        atlas.width = std::max(atlas.width, static_cast<int>(next_power_of_two(static_cast<uint32_t>(w + 2))));
        // Two empty pixels follow each glyph and row, so filtering at an edge does not pick up a
        // neighbour. At x = 500 a glyph 20 wide would need 522 of 512 pixels and starts a new row.
        if (x + w + 2 > atlas.width) {
            x = 0;
            y += row_height + 2;
            row_height = 0;
        }
        glyph.atlas_x = x;
        glyph.atlas_y = y;
        row_height = std::max(row_height, glyph.rows);
        x += w + 2;
        atlas.glyphs[index] = std::move(glyph);
    }
    atlas.height = static_cast<int>(next_power_of_two(static_cast<uint32_t>(std::max(1, y + row_height))));
    // Tested before the coverage is allocated, so an oversized atlas costs no image memory.
    if (atlas.width > PFont::MAX_ATLAS_SIZE || atlas.height > PFont::MAX_ATLAS_SIZE) {
        error("PFont / atlas of ", atlas.width, " x ", atlas.height, " pixels exceeds the largest texture (",
              PFont::MAX_ATLAS_SIZE, ")");
        atlas.glyphs.clear();
        return false;
    }
    atlas.coverage.assign(static_cast<size_t>(atlas.width) * static_cast<size_t>(atlas.height), 0);
    uint32_t last_index = 0;
    for (const auto& [index, glyph] : atlas.glyphs) last_index = std::max(last_index, index);
    // A table indexed by glyph number: glyphs 3, 36 and 70 give 71 slots, null where nothing was
    // rasterised. The slots point into `glyphs`, so its entries must stay in place while the table
    // is used.
    atlas.by_index.assign(atlas.glyphs.empty() ? 0 : size_t{last_index} + 1, nullptr);
    for (const auto& [index, glyph] : atlas.glyphs) {
        atlas.by_index[index] = &glyph;
        if (glyph.width == 0) continue;
        for (int row = 0; row < glyph.rows; row++) {
            std::memcpy(&atlas.coverage[static_cast<size_t>(glyph.atlas_y + row) * atlas.width + glyph.atlas_x],
                        glyph.bitmap.data() + static_cast<size_t>(row) * glyph.width, static_cast<size_t>(glyph.width));
        }
    }
    return true;
}

// White with the coverage as alpha: multiplying by a text colour gives that colour unchanged.
// `rgba` must have room for four bytes per atlas pixel.
void PFont::copy_atlas_to_rgba(const Atlas& atlas, unsigned char* rgba) {
    for (size_t i = 0; i < atlas.coverage.size(); i++) {
        rgba[i * 4 + 0] = 255;
        rgba[i * 4 + 1] = 255;
        rgba[i * 4 + 2] = 255;
        rgba[i * 4 + 3] = atlas.coverage[i];
    }
}

// Finds or builds the atlas for one density and leaves its size active on the face. The font owns
// the result, which lasts until init replaces the FontData. Null means no face, a size that is not
// above zero, or a failed build; failures are not remembered, so the next call tries again.
PFont::Atlas* PFont::atlas_for(int density) {
    if (!is_loaded() || !(size > 0.0f)) return nullptr;
    FontData& fd = *font_data;
    const auto cached = fd.atlases.find(density);
    if (cached != fd.atlases.end()) {
        // All atlases share one face, which has a single active size, so a cached atlas must make
        // its own size current again.
        FT_Activate_Size(cached->second->size_object);
        return cached->second.get();
    }
    const float pixels = size * static_cast<float>(density);
    if (pixels < 1.0f) {
        OSTREL_ONCE(error("PFont / a size of ", pixels, " pixels is too small to rasterise"));
        return nullptr;
    }
    auto atlas = std::make_unique<Atlas>();
    atlas->density = density;
    if (FT_New_Size(fd.face, &atlas->size_object) != 0) {
        atlas->size_object = nullptr;
        error("PFont / FT_New_Size failed");
        return nullptr;
    }
    FT_Activate_Size(atlas->size_object);
    // This must come before hb_ft_font_create, which takes its scale from the face's current size.
    // The cast drops fractions: 12.3 at density 2 is 24.6 and rasterises at 24 pixels. A width of
    // 0 means the same as the height.
    FT_Set_Pixel_Sizes(fd.face, 0, static_cast<FT_UInt>(pixels));
    atlas->hb_font = hb_ft_font_create(fd.face, nullptr);
    // On failure the unique_ptr releases the HarfBuzz font and the size object, and nothing enters
    // the cache.
    if (!create_font_atlas(fd, *atlas, characters)) return nullptr;
    atlas->image = std::make_unique<PImage>(atlas->width, atlas->height);
    atlas->image->generate_mipmaps = true;
    if (atlas->image->pixels != nullptr) {
        copy_atlas_to_rgba(*atlas, reinterpret_cast<unsigned char*>(atlas->image->pixels));
    }
    Atlas* result = atlas.get();
    fd.atlases[density] = std::move(atlas);
    return result;
}

// Shapes `length` bytes at `pos` but gives HarfBuzz the whole line of n bytes, so the neighbouring
// text serves as context and cluster values are offsets into the line.
void shape_range(const PFont::FontData& data, hb_font_t* font, const char* line, size_t n, size_t pos, size_t length) {
    hb_buffer_t* buffer = data.buffer;
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf8(buffer, line, static_cast<int>(n), static_cast<unsigned>(pos), static_cast<int>(length));
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, HB_SCRIPT_LATIN);
    hb_buffer_set_language(buffer, hb_language_from_string("en", -1));
    hb_shape(font, buffer, NO_LIGATURE_FEATURES, 4);
    data.shaped_glyphs += hb_buffer_get_length(buffer);
}

// The result is in atlas pixels; textWidth converts it. Two advances of 480 units sum to 960 / 64
// = 15 pixels, where cutting each to 7 would give 14.
float PFont::get_text_width(const FontData& data, const Atlas& atlas, const std::string& text) {
    FT_Activate_Size(atlas.size_object);
    // Summed in 26.6 units: whole-pixel advances would lose up to a pixel per glyph.
    int64_t width = 0;
    const size_t n = shaped_length(text.data(), text.size());
    shape_in_pieces(data, atlas.hb_font, text.data(), n,
                    [&](const hb_glyph_info_t& info, const hb_glyph_position_t& at) {
                        if (atlas.glyph(info.codepoint) != nullptr || info.codepoint == 32) width += at.x_advance;
                    });
    return static_cast<float>(width) / 64.0f;
}

// Replaces the contents of `placed` and returns where the pen ended, in atlas pixels. The entries
// point to glyphs of the atlas, so they must not outlive it.
float PFont::place_glyphs(const FontData& data, const Atlas& atlas, const std::string& text,
                          std::vector<PlacedGlyph>& placed) {
    placed.clear();
    FT_Activate_Size(atlas.size_object);
    // The pen moves in 26.6 units and each glyph lands on the nearest whole pixel, so lines do not drift.
    int64_t pen = 0;
    const size_t n = shaped_length(text.data(), text.size());
    shape_in_pieces(
        data, atlas.hb_font, text.data(), n,
        [&](const hb_glyph_info_t& info, const hb_glyph_position_t& at) { place_glyph(atlas, info, at, pen, placed); });
    return static_cast<float>(pen) / 64.0f;
}

// Corners run top left, top right, bottom right, bottom left. One atlas pixel covers one unit, and
// texture coordinates are fractions of the atlas: a glyph at x = 64, 16 wide, in a 512 atlas spans
// 0.125 to 0.15625.
PFont::TexturedQuad PFont::quad_of(const Atlas& atlas, const PlacedGlyph& placed) {
    const GlyphInfo& glyph = *placed.glyph;
    const float aw = static_cast<float>(atlas.width);
    const float ah = static_cast<float>(atlas.height);
    const float xl = placed.x;
    const float yt = placed.y;
    const float xr = xl + static_cast<float>(glyph.width);
    const float yb = yt + static_cast<float>(glyph.rows);
    const float ul = static_cast<float>(glyph.atlas_x) / aw;
    const float vt = static_cast<float>(glyph.atlas_y) / ah;
    const float ur = static_cast<float>(glyph.atlas_x + glyph.width) / aw;
    const float vb = static_cast<float>(glyph.atlas_y + glyph.rows) / ah;
    return {{{xl, yt, ul, vt}, {xr, yt, ur, vt}, {xr, yb, ur, vb}, {xl, yb, ul, vb}}};
}

float PFont::generate_text_quads(const FontData& data, const Atlas& atlas, const std::string& text,
                                 std::vector<TexturedQuad>& quads) {
    std::vector<PlacedGlyph> placed;
    const float width = place_glyphs(data, atlas, text, placed);
    quads.clear();
    quads.reserve(placed.size());
    for (const PlacedGlyph& p : placed) quads.push_back(quad_of(atlas, p));
    return width;
}

// Atlas pixels are divided by the density and scaled from the rasterised size to the current text
// size: 30 pixels at density 2, size 16 and text size 24 give 30 / 2 * 1.5 = 22.5. A size of zero
// yields no atlas, so the division is not reached.
float PFont::textAscent(int density) {
    Atlas* atlas = atlas_for(resolve_density(density));
    return atlas != nullptr ? static_cast<float>(atlas->ascent) / atlas->density * (text_size / size) : 0.0f;
}

float PFont::textDescent(int density) {
    Atlas* atlas = atlas_for(resolve_density(density));
    return atlas != nullptr ? static_cast<float>(atlas->descent) / atlas->density * (text_size / size) : 0.0f;
}

float PFont::text_cap_height(int density) {
    Atlas* atlas = atlas_for(resolve_density(density));
    return atlas != nullptr ? atlas->cap_height / static_cast<float>(atlas->density) * (text_size / size) : 0.0f;
}

float PFont::textWidth(const std::string& text, int density) {
    if (text.empty()) return 0.0f;
    const int d = resolve_density(density);
    Atlas* atlas = atlas_for(d);
    if (atlas == nullptr) return 0.0f;
    // A label measured to place it is usually drawn every frame too: its entry keeps the width.
    DrawCacheEntry* drawn = find_drawn(text, d, draw_cache_key(text, text_size, d));
    if (drawn == nullptr && text.size() >= LAID_OUT_WHEN_MEASURED) drawn = lay_out(text, d);
    // A negative width marks an entry that has not been measured yet.
    float width = drawn != nullptr ? drawn->text_width : -1.0f;
    if (width < 0.0f) {
        // A long text of several lines keeps the pieces it was measured in, to be measured again from them when
        // it is edited.
        width = drawn != nullptr && text.size() >= LAID_OUT_WHEN_MEASURED ? measure_run(*drawn)
                                                                          : get_text_width(*font_data, *atlas, text);
        // Stored in atlas pixels, before scaling, so cached and fresh widths go through the same
        // conversion below.
        if (drawn != nullptr) drawn->text_width = width;
    }
    return width / static_cast<float>(atlas->density) * (text_size / size);
}

// The image belongs to the atlas and must not be deleted by the caller; null when no atlas could
// be made.
PImage* PFont::get_atlas(int density) {
    Atlas* atlas = atlas_for(resolve_density(density));
    return atlas != nullptr ? atlas->image.get() : nullptr;
}

}  // namespace ostrel
