// Fonts: loading and its failures, loadFont, the atlas and its limits, measuring at densities and text
// sizes, glyph bitmaps with padded rows, outlines and the draw cache.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "framework/api/loading.h"
#include "framework/console/console.h"
#include "framework/graphics/pfont.h"
#include "framework/graphics/pfont_data.h"
#include "tests/support/fresh_process.h"

namespace {

using kelvane_test::in_a_fresh_process;

using namespace ostrel;

const std::string DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string JETBRAINS = "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Thin.ttf";

class FontTest : public ::testing::Test {
protected:
    // Collects the error lines of the running test through the function installed in SetUp. Tests
    // that count errors in steps clear it in between.
    std::vector<std::string> errors;

    void SetUp() override {
        if (!std::filesystem::exists(DEJAVU) || !std::filesystem::exists(JETBRAINS)) {
            GTEST_SKIP() << "test fonts are not installed";
        }
        // The function captures this fixture, so it must not stay installed after the test.
        // TearDown replaces it with an empty one before the fixture is destroyed.
        set_error_output_function([this](const std::string& line) { errors.push_back(line); });
    }
    void TearDown() override { set_error_output_function({}); }

    // Looks for the text anywhere within a line, so a message may have something before or after
    // it.
    bool logged(const std::string& text) const {
        return std::any_of(errors.begin(), errors.end(), [&](const auto& e) { return e.find(text) != e.npos; });
    }

    std::string write_file(const std::string& name, const std::string& content) {
        const auto path = std::filesystem::temp_directory_path() / name;
        // The stream is a temporary that closes at the end of the statement, so the content is on
        // disk before a font tries to open the path. An existing file of that name is overwritten.
        std::ofstream(path) << content;
        return path.string();
    }
};

TEST_F(FontTest, FailedFontsReportOnceAndStayInert) {
    const std::string not_a_font = write_file("kelvane-not-a-font.ttf", "plain text, not a face");
    const unsigned char junk[] = "neither";
    // The four fonts are constructed while the table is built, so their errors are already logged
    // when the loop starts. Each one fails for a different reason: a missing file, a file that is
    // no face, no data, and data that is no face.
    struct {
        std::unique_ptr<PFont> font;
        std::string message;
    } cases[] = {
        {std::make_unique<PFont>(std::string("/no/such/font.ttf"), 20.0f),
         "PFont / file not found: '/no/such/font.ttf'"},
        {std::make_unique<PFont>(not_a_font, 20.0f), "PFont / FT_New_Face failed: " + not_a_font},
        {std::make_unique<PFont>(nullptr, 0, 20.0f), "PFont / No font source provided"},
        {std::make_unique<PFont>(junk, sizeof(junk), 20.0f), "PFont / FT_New_Memory_Face failed"},
    };
    for (auto& c : cases) {
        EXPECT_TRUE(logged(c.message)) << c.message;
        EXPECT_FALSE(c.font->is_loaded());
        // A font that failed to load has to answer every call with nothing: zero measures, no
        // atlas and no contours.
        EXPECT_EQ(c.font->textWidth("abc"), 0.0f);
        EXPECT_EQ(c.font->textAscent(), 0.0f);
        EXPECT_EQ(c.font->get_atlas(), nullptr);
        std::vector<std::vector<glm::vec2>> contours;
        c.font->outline("O", contours);
        EXPECT_TRUE(contours.empty());
    }
    // One error for each of the four fonts. The measuring, atlas and outline calls in the loop
    // must not have added more.
    EXPECT_EQ(errors.size(), 4u);
}

TEST_F(FontTest, LoadFontGivesNullAndOneErrorForMissingOrBrokenFiles) {
    const std::string not_a_font = write_file("kelvane-broken-font.ttf", "still not a face");
    for (const std::string& path : {std::string("/no/such/font.ttf"), not_a_font}) {
        // Cleared for each path, so the count below belongs to this load alone.
        errors.clear();
        // Unlike the constructor, which leaves an inert object, loadFont reports failure to its
        // caller with a null pointer.
        EXPECT_EQ(loadFont(path, 16.0f), nullptr) << path;
        EXPECT_EQ(errors.size(), 1u) << path;
    }
    std::unique_ptr<PFont> font(loadFont(DEJAVU, 16.0f));
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->is_loaded());
    EXPECT_EQ(font->characters, PFont::DEFAULT_CHARACTERS);
    EXPECT_EQ(font->text_size, 16.0f);
    EXPECT_FLOAT_EQ(font->leading, 16.0f * 1.2f);
}

TEST_F(FontTest, AtlasPacksEveryGlyphOfTheSetWithoutOverlap) {
    PFont font(JETBRAINS, 24.0f);
    PFont::Atlas* atlas = font.atlas_for(1);
    ASSERT_NE(atlas, nullptr);
    EXPECT_GE(atlas->width, 512);
    // A power of two has a single bit set, so ANDing it with one less gives zero: 512 & 511 = 0.
    EXPECT_EQ(atlas->width & (atlas->width - 1), 0);
    EXPECT_EQ(atlas->height & (atlas->height - 1), 0);
    EXPECT_EQ(atlas->coverage.size(), static_cast<size_t>(atlas->width) * atlas->height);
    // Shaping leaves its result in the font's shared buffer, and the infos read from it hold only
    // until that buffer is shaped into again.
    shape_text(font.font_data->buffer, atlas->hb_font, font.characters);
    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(font.font_data->buffer, &count);
    EXPECT_EQ(count, 95u);
    // After shaping, codepoint holds a glyph index and no longer a character, and this is what the
    // atlas map is keyed by.
    for (unsigned int i = 0; i < count; i++) EXPECT_EQ(atlas->glyphs.count(infos[i].codepoint), 1u);
    // Pointers into the atlas map. They stay valid because nothing adds glyphs while the pairs are
    // compared.
    std::vector<const PFont::GlyphInfo*> glyphs;
    // Glyphs without pixels (the space) take no room.
    for (const auto& [index, glyph] : atlas->glyphs) {
        if (glyph.width > 0) glyphs.push_back(&glyph);
    }
    for (size_t a = 0; a < glyphs.size(); a++) {
        const auto& g = *glyphs[a];
        EXPECT_LE(g.atlas_x + g.width, atlas->width);
        EXPECT_LE(g.atlas_y + g.rows, atlas->height);
        for (size_t b = a + 1; b < glyphs.size(); b++) {
            const auto& o = *glyphs[b];
            // Two glyphs are apart when at least two pixels separate them along one of the axes. A
            // glyph at x = 0 that is 10 wide allows its neighbour to start at 12. A smaller gap
            // could let texture filtering pick up pixels of the neighbour.
            const bool apart = g.atlas_x + g.width + 2 <= o.atlas_x || o.atlas_x + o.width + 2 <= g.atlas_x ||
                               g.atlas_y + g.rows + 2 <= o.atlas_y || o.atlas_y + o.rows + 2 <= g.atlas_y;
            EXPECT_TRUE(apart) << "glyphs " << a << " and " << b;
        }
    }
}

TEST(GlyphRows, CopiedRowByRowByPitch) {
    // Two rows of three pixels stored with one byte of padding per row, top-down and bottom-up.
    const uint8_t down[] = {1, 2, 3, 0, 4, 5, 6, 0};
    // The bottom row comes first in memory, which the negative pitch announces. The top row is
    // then read from offset 4 and the lower one from offset 0.
    const uint8_t up[] = {4, 5, 6, 0, 1, 2, 3, 0};
    const std::vector<uint8_t> expected = {1, 2, 3, 4, 5, 6};
    // Rows are stepped by the pitch of 4, not the width of 3. Stepping by the width would take the
    // padding byte along and give 1, 2, 3, 0, 4, 5.
    EXPECT_EQ(PFont::copy_glyph_rows(down, 3, 2, 4), expected);
    EXPECT_EQ(PFont::copy_glyph_rows(up, 3, 2, -4), expected);
    // Without a bitmap the result still has width × rows = 6 entries, all zero, so its size can be
    // relied on.
    EXPECT_EQ(PFont::copy_glyph_rows(nullptr, 3, 2, 4), std::vector<uint8_t>(6, 0));
}

// A bitmap face: FreeType hands its glyphs over one bit per pixel, and one glyph has rows but no width.
TEST(BitmapFont, OneBitGlyphsBecomeFullCoverageAndEmptyGlyphsOnlyAdvance) {
    // The corpus is found from the variable when it is set and otherwise from the current
    // directory, which must then be the source root.
    const char* root = std::getenv("KELVANE_SOURCE_DIR");
    const std::string path = std::string(root ? root : ".") + "/tests/framework/graphics/core3/font_corpus/bitmap.bdf";
    PFont font(path, 8.0f, " AW|");
    ASSERT_TRUE(font.is_loaded());
    PFont::Atlas* atlas = font.atlas_for(1);
    ASSERT_NE(atlas, nullptr);
    // Both the space and '|' are expected with no rows and no width, yet with their advance. For
    // '|' this means that the rows it has in the face are dropped, since it has no width.
    struct {
        char character;
        int advance;
        std::vector<std::string> rows;  // '#' full coverage, '.' none
    } cases[] = {
        {' ', 3, {}},
        {'|', 2, {}},
        {'A', 6, {"..#..", ".#.#.", "#...#", "#####", "#...#", "#...#", "#...#"}},
        {'W',
         13,
         {"#..........#", "#..........#", "#....##....#", "#...#..#...#", ".#.#......#.", ".#.#......#.",
          "..#......#.."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.character));
        const auto found = atlas->glyphs.find(FT_Get_Char_Index(font.font_data->face, c.character));
        ASSERT_NE(found, atlas->glyphs.end());
        const PFont::GlyphInfo& glyph = found->second;
        EXPECT_EQ(glyph.advance, c.advance);
        ASSERT_EQ(glyph.rows, static_cast<int>(c.rows.size()));
        // The width is taken from the first row, which exists only if the glyph has pixels, hence
        // the check for an empty list.
        ASSERT_EQ(glyph.width, c.rows.empty() ? 0 : static_cast<int>(c.rows[0].size()));
        for (int y = 0; y < glyph.rows; y++) {
            std::string seen;
            for (int x = 0; x < glyph.width; x++) {
                const uint8_t v =
                    atlas->coverage[static_cast<size_t>(glyph.atlas_y + y) * atlas->width + glyph.atlas_x + x];
                // Values between 0 and 255 show up as '?'. A one-bit pixel copied as 1 instead of
                // being raised to 255 would therefore fail the comparison.
                seen += v == 255 ? '#' : v == 0 ? '.' : '?';
            }
            EXPECT_EQ(seen, c.rows[static_cast<size_t>(y)]) << "row " << y;
        }
    }
    // The plain sum of the advances, 24 in all. The 2 of '|' is part of it although the glyph
    // draws nothing.
    EXPECT_FLOAT_EQ(font.textWidth("AW |", 1), 6 + 13 + 3 + 2);
}

TEST_F(FontTest, SizesThatCannotMakeAnAtlasAreRefused) {
    in_a_fresh_process([&] {
        PFont tiny(DEJAVU, 0.4f);
        EXPECT_EQ(tiny.atlas_for(1), nullptr);
        // The refusal belongs to one density only: after density 1 has failed, density 3 must
        // still be tried and succeed.
        EXPECT_NE(tiny.atlas_for(3), nullptr) << "1.2 pixels at density 3 can be rasterised";
        // The single error comes from the refused density, as the atlas that could be made logs
        // nothing.
        EXPECT_EQ(errors.size(), 1u);

        errors.clear();
        // Eight capitals of 3,000 pixels stack one per row: taller than any texture may be.
        PFont huge(JETBRAINS, 3000.0f, "ABCDEFGH");
        EXPECT_EQ(huge.atlas_for(1), nullptr);
        EXPECT_TRUE(logged("exceeds the largest texture"));
    });
}

TEST_F(FontTest, MeasuresScaleWithTextSizeAndKeepTheirSizeAtDensityTwo) {
    PFont font(DEJAVU, 20.0f);
    const std::string label = "Generator 12 (room)";
    const float width = font.textWidth(label, 1);
    ASSERT_GT(width, 0.0f);
    EXPECT_EQ(font.textWidth("", 1), 0.0f);
    // Advances are whole atlas pixels: at density 2 each glyph loses at most half a logical pixel less.
    EXPECT_NEAR(font.textWidth(label, 2), width, 0.5f * static_cast<float>(label.size()));
    EXPECT_NEAR(font.textAscent(2), font.textAscent(1), 1.0f);
    // Each density keeps an atlas of its own, so a glyph rasterised for one is not reused for the
    // other.
    EXPECT_NE(font.atlas_for(2), font.atlas_for(1));
    EXPECT_GT(font.atlas_for(2)->glyphs.begin()->second.rows, 0);
    font.text_size = 40.0f;
    // The face was opened at 20, so a text size of 40 doubles the width measured at that size.
    EXPECT_FLOAT_EQ(font.textWidth(label, 1), 2.0f * width);
    font.set_raster_density(-3);
    // A negative density is stored as 0. The positive one set next takes precedence over the
    // density that a caller asks for.
    EXPECT_EQ(font.raster_density, 0);
    font.set_raster_density(2);
    EXPECT_EQ(font.resolve_density(1), 2);
}

TEST_F(FontTest, CharactersOutsideTheSetTakeNoSpace) {
    PFont font(DEJAVU, 20.0f);
    PFont::Atlas* atlas = font.atlas_for(1);
    ASSERT_NE(atlas, nullptr);
    std::vector<PFont::TexturedQuad> with, without;
    // The backslash, the bar and the accented letter stand between letters of the set, so an
    // advance wrongly added for one of them would move every later quad.
    PFont::generate_text_quads(*font.font_data, *atlas, "a\\b|c\u00e9d", with);
    PFont::generate_text_quads(*font.font_data, *atlas, "abcd", without);
    ASSERT_EQ(with.size(), without.size());
    for (size_t i = 0; i < with.size(); i++) EXPECT_EQ(with[i].corners[0].x, without[i].corners[0].x);
    EXPECT_EQ(font.textWidth("a\\b|c\u00e9d", 1), font.textWidth("abcd", 1));
    // The space draws no pixels either, but it belongs to the set and therefore has to widen the
    // text.
    EXPECT_GT(font.textWidth("a b", 1), font.textWidth("ab", 1));
}

TEST_F(FontTest, OutlinesFollowTheCurves) {
    PFont font(DEJAVU, 40.0f);
    struct {
        const char* text;
        size_t contours;
    } cases[] = {{"O", 2}, {"B", 3}, {"i", 2}};
    // Each closed curve is one contour: "O" has a ring inside and out, "B" an outline and two
    // holes, "i" a stem and a dot.
    for (const auto& c : cases) {
        std::vector<std::vector<glm::vec2>> contours;
        font.outline(c.text, contours);
        EXPECT_EQ(contours.size(), c.contours) << c.text;
    }
    // The "O" is round: far more points than its handful of control points, all on the baseline or above.
    std::vector<std::vector<glm::vec2>> o;
    font.outline("O", o);
    ASSERT_FALSE(o.empty());
    EXPECT_GT(o[0].size(), 24u);
    // With y growing downwards, points above the baseline are negative. The allowance of 1 is for
    // round letters, which dip slightly below the line.
    for (glm::vec2 p : o[0]) EXPECT_LE(p.y, 1.0f);
}

// The advances and left edges of a text shaped as one run, the way the font reads them.
struct WholeRun {
    double width = 0;
    std::vector<float> lefts;
};
// Gives the reference for the test below: the text is shaped in a single call without being split,
// and the numbers are copied out of the shared buffer, so later shaping cannot change them.
WholeRun shape_whole(PFont& font, const std::string& text) {
    PFont::Atlas& atlas = *font.atlas_for(1);
    shape_text(font.font_data->buffer, atlas.hb_font, text);
    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(font.font_data->buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(font.font_data->buffer, &count);
    WholeRun run;
    // HarfBuzz positions count here in 1/64 pixel. The pen adds them as integers and is divided
    // once at the end, so no rounding error builds up over a long text.
    int64_t pen = 0;
    for (unsigned int i = 0; i < count; i++) {
        const auto found = atlas.glyphs.find(infos[i].codepoint);
        if (found == atlas.glyphs.end() && infos[i].codepoint != 32) continue;
        if (found != atlas.glyphs.end()) {
            // The pen with its offset is rounded to a whole pixel before the glyph's own left
            // distance is added: 660 / 64 = 10.31 goes to 10 and 672 / 64 = 10.5 to 11. The quads
            // must use the same order of rounding to match exactly.
            run.lefts.push_back(static_cast<float>(std::lround((pen + positions[i].x_offset) / 64.0)) +
                                static_cast<float>(found->second.left));
        }
        pen += positions[i].x_advance;
    }
    run.width = static_cast<double>(pen) / 64.0;
    return run;
}

TEST_F(FontTest, LongTextsShapeInPiecesAsOneRunWould) {
    PFont font(DEJAVU, 20.0f);
    ASSERT_NE(font.atlas_for(1), nullptr);
    // Kerning pairs (DejaVu kerns "AV", "To", "Ty", "LT") and two-byte and three-byte characters, over many
    // pieces, with and without blanks, kerned from end to end, and a letter with more accents than a piece holds.
    struct Case {
        const char* name;
        std::string unit;
    } cases[] = {
        {"words", "AVAWAY To Ty LT Va We Yo f. r, \u00e9t\u00e9 \u2014 "},
        {"no blanks", "AVAWAYToTyLTVaWeYof.r,\u00e9t\u00e9\u2014"},
        {"one letter", "W"},
        {"kerned throughout", "AV"},
        {"clusters longer than a piece", "To e" +
                                             [] {
                                                 // Each combining accent takes two bytes in UTF-8, so
                                                 // the "e" and its 3,000 marks form one cluster of
                                                 // 6,001 bytes that cannot be cut without changing
                                                 // how it is shaped.
                                                 std::string marks;
                                                 for (int i = 0; i < 3000; i++) marks += "\u0301";
                                                 return marks;
                                             }() +
                                             " AV"},
    };
    for (const Case& c : cases) {
        std::string text;
        while (text.size() < 5 * 4096 + 123) text += c.unit;
        // The text is at least 5 × 4096 + 123 = 20,603 bytes here, and whole units are appended,
        // so a multi-byte character is never cut at its end.
        const WholeRun whole = shape_whole(font, text);
        EXPECT_DOUBLE_EQ(PFont::get_text_width(*font.font_data, *font.atlas_for(1), text), whole.width) << c.name;
        std::vector<PFont::TexturedQuad> quads;
        const float width = PFont::generate_text_quads(*font.font_data, *font.atlas_for(1), text, quads);
        // A float compared at double precision: this passes only if the total survives in a float
        // without rounding.
        EXPECT_DOUBLE_EQ(width, whole.width) << c.name;
        // Must hold before the loop, which uses one index for both lists.
        ASSERT_EQ(quads.size(), whole.lefts.size()) << c.name;
        size_t moved = 0;
        // Left edges are compared exactly. Kerning lost where two pieces meet would shift the
        // quads after it.
        for (size_t i = 0; i < quads.size(); i++) moved += quads[i].corners[0].x != whole.lefts[i];
        EXPECT_EQ(moved, 0u) << c.name;
    }
    // Up to a NUL, as HarfBuzz reads a C string.
    const std::string cut = std::string(5000, 'x') + std::string(1, '\0') + std::string(5000, 'y');
    EXPECT_FLOAT_EQ(font.textWidth(cut, 1), font.textWidth(std::string(5000, 'x'), 1));
}

TEST_F(FontTest, MeasuringADrawnTextTakesItsWidthFromTheDrawCache) {
    PFont font(DEJAVU, 20.0f);
    // A short text of several lines, a long one of several lines and a long single line, because
    // the width reaches the cache entry at different moments for them.
    const std::string lines = "To\nTy\n", long_lines = std::string(1500, 'T') + "o\nTy\n",
                      long_line = std::string(3000, 'A') + "V";
    for (const std::string* text : {&lines, &long_lines, &long_line}) {
        const float measured = font.textWidth(*text, 1);
        // The static function measures without the draw cache, which makes it an independent
        // reference for the cached width.
        EXPECT_FLOAT_EQ(measured, PFont::get_text_width(*font.font_data, *font.atlas_for(1), *text));
        const PFont::DrawCacheEntry* entry = font.prepare_draw_cache(*text, 1);
        ASSERT_NE(entry, nullptr);
        // Nothing is claimed about the short text yet. Its entry is only required to hold the
        // width after the second measuring below.
        if (text != &lines) {
            EXPECT_FLOAT_EQ(entry->text_width, measured) << "kept from measuring, or its one line";
        }
        // Measured again now that the entry exists. The entry pointer is read afterwards, so
        // measuring has to fill the entry in place and not replace it.
        EXPECT_FLOAT_EQ(font.textWidth(*text, 1), measured);
        EXPECT_FLOAT_EQ(entry->text_width, measured) << "kept in its entry";
    }
    // At another text size the width is measured again.
    font.text_size = 40.0f;
    // The entry holds the width for a text size of 20. Handing that number out unchanged would
    // give half of what is expected here.
    EXPECT_FLOAT_EQ(font.textWidth(long_line, 1),
                    2.0f * PFont::get_text_width(*font.font_data, *font.atlas_for(1), long_line));
}

TEST_F(FontTest, DrawCacheKeepsRecentLabelsWithinItsBounds) {
    PFont font(DEJAVU, 20.0f);
    // A reference to the running counter, so each later read sees its current value, while the
    // variable before keeps a copy to compare with.
    const uint64_t& shaped = font.font_data->shaped_glyphs;
    ASSERT_NE(font.prepare_draw_cache("first label", 1), nullptr);
    ASSERT_NE(font.prepare_draw_cache("second label", 1), nullptr);
    uint64_t before = shaped;
    font.prepare_draw_cache("first label", 1);
    EXPECT_EQ(shaped, before) << "a label drawn in turn with another is not shaped again";
    // A frame of the interface draws dozens of texts with one font: they do not push each other out.
    for (int i = 0; i < 100; i++) font.prepare_draw_cache("label " + std::to_string(i), 1);
    before = shaped;
    font.prepare_draw_cache("first label", 1);
    // Finding the label without shaping also makes it the most recently drawn again.
    EXPECT_EQ(shaped, before);
    // Bounded by count: the least recently drawn go.
    for (size_t i = 0; i < 2 * PFont::DRAW_CACHE_SIZE; i++) font.prepare_draw_cache("label " + std::to_string(i), 1);
    EXPECT_EQ(font.draw_cache.size(), PFont::DRAW_CACHE_SIZE);
    // The index must shrink together with the list. An entry left behind would refer to a text
    // that has already been dropped.
    EXPECT_EQ(font.draw_cache_index.size(), PFont::DRAW_CACHE_SIZE);
    // And by what they hold, but never the text just drawn however long it is: two and a half labels of ten
    // characters here.
    const PFont::DrawCacheEntry* entry = font.prepare_draw_cache("ABCDEFGHIJ", 1);
    // Room for two labels of this length but not for three. The figure is derived from a real
    // entry, so the test does not depend on how large an entry is.
    font.draw_cache_byte_budget = entry->bytes * 5 / 2;
    const std::string long_text(200, 'w');
    entry = font.prepare_draw_cache(long_text, 1);
    EXPECT_EQ(font.draw_cache.front().text, long_text);
    // The newest entry is exempt from the budget, so only the others have to fit. The pointer is
    // read before the next call, which may drop the entry it points to.
    EXPECT_LE(font.draw_cache_bytes - entry->bytes, font.draw_cache_byte_budget);
    for (const char* label : {"0123456789", "abcdefghij", "klmnopqrst", "uvwxyzABCD"})
        font.prepare_draw_cache(label, 1);
    size_t bytes = 0;
    for (const PFont::DrawCacheEntry& e : font.draw_cache) bytes += e.bytes;
    // The running total has to equal the sum over the entries, or adding and dropping texts would
    // slowly shift the limit.
    EXPECT_EQ(bytes, font.draw_cache_bytes);
    // Counting a label as 1, the budget is 2.5 and the newest label is not counted. With three
    // labels the older two make 2 and fit. The fourth leaves 3 older ones, so "0123456789" is
    // dropped and three remain.
    EXPECT_EQ(font.draw_cache.size(), 3u) << "the long text went with the next label, the oldest label with the fourth";
    EXPECT_EQ(font.draw_cache.back().text, "abcdefghij");

    entry = font.prepare_draw_cache("two\nlines\n", 1);
    // A line feed at the end closes the second line without opening a third. Leading line feeds do
    // count, as each ends an empty line, and an empty text has no lines at all.
    EXPECT_EQ(entry->lines, 2u);
    EXPECT_EQ(font.prepare_draw_cache("", 1)->lines, 0u);
    EXPECT_EQ(font.prepare_draw_cache("\n\nthree", 1)->lines, 3u);
}

}  // namespace
