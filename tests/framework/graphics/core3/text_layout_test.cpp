// Text through the graphics object: font settings, routing between the font and the built-in font, text
// wrapped into a box, and what a font's draw asks of the graphics object (matrices, lines, quads).
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/console/console.h"
#include "framework/graphics/pfont.h"
#include "framework/graphics/pfont_data.h"
#include "framework/graphics/pgraphics.h"

namespace {

using namespace ostrel;

// Every FontDraw test measures and draws with this font, since glyph widths, quads and atlases
// need real outlines. The path is fixed, so a machine without it skips those tests.
const std::string DEJAVU_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct DrawnLine {
    std::string text;
    float x, y;
};

// Measures 10 units per byte with a fixed ascent and descent, and records what it is asked to draw.
class BoxGraphics : public PGraphics {
public:
    BoxGraphics() : PGraphics(true) {}
    float ascent = 15.0f;
    float descent = 5.0f;
    std::vector<DrawnLine> lines;
    std::vector<DrawnLine> debug_lines;

    // Each byte is 10 wide, so a box 100 wide holds ten bytes. "aaa bbb" takes 70, and adding "
    // ccc" would make it 110, which forces a break.
    float textWidth(const std::string& text) override { return 10.0f * static_cast<float>(text.size()); }
    float textAscent() override { return ascent; }
    float textDescent() override { return descent; }
    // With a font the line is only recorded, as the PFonts used with this class hold no data.
    // Without one the base class runs, and its route to the built-in font ends in debug_text
    // below.
    void text_str(const std::string& text, float x, float y, float) override {
        if (current_font == nullptr) {
            PGraphics::text_str(text, x, y);
            return;
        }
        lines.push_back({text, x, y});
    }
    void debug_text(const std::string& text, float x, float y) override { debug_lines.push_back({text, x, y}); }
};

class TextTest : public ::testing::Test {
protected:
    // The error hook is global, so it is silenced for each test and TearDown gives it back an
    // empty function. A subclass that overrides SetUp has to call this one.
    void SetUp() override {
        set_error_output_function([](const std::string&) {});
    }
    void TearDown() override { set_error_output_function({}); }
};

TEST_F(TextTest, WithoutAFontMeasuresAreZeroAndSettingsAreIgnored) {
    PGraphics graphics(true);
    EXPECT_EQ(graphics.textWidth("abc"), 0.0f);
    EXPECT_EQ(graphics.textAscent(), 0.0f);
    EXPECT_EQ(graphics.textDescent(), 0.0f);
    EXPECT_EQ(graphics.text_cap_height(), 0.0f);
    graphics.textSize(30.0f);
    graphics.textLeading(3.0f);
    graphics.textAlign(RIGHT, TOP);
    EXPECT_EQ(graphics.current_font, nullptr);

    // A font made from no data still holds settings, so size, leading and alignment can be checked
    // without a font file.
    PFont font(nullptr, 0, 12.0f);
    PGraphics other(true);
    // Both objects are given the same PFont, but only the first one changes settings. The values
    // are then read from the font itself.
    graphics.textFont(&font);
    other.textFont(&font);
    graphics.textSize(30.0f);
    graphics.textLeading(3.0f);
    graphics.textAlign(RIGHT, TOP);
    EXPECT_EQ(font.text_size, 30.0f) << "settings belong to the font, shared by its graphics objects";
    EXPECT_EQ(font.leading, 3.0f);
    EXPECT_EQ(font.horizontal_align, RIGHT);
    EXPECT_EQ(font.vertical_align, TOP);
}

TEST_F(TextTest, BuiltInFontDrawsWithoutAFontWhateverTheFill) {
    BoxGraphics graphics;
    // Fill is off for the whole test. Three of the first four calls still reach debug_text, boxed
    // text and the number included, and the null string adds nothing.
    graphics.fill_enabled = false;
    graphics.text("boxed", 4.0f, 6.0f, 100.0f, 100.0f);
    graphics.text("point", 1.0f, 2.0f);
    graphics.text(42, 3.0f, 5.0f);
    graphics.text(static_cast<const char*>(nullptr), 3.0f, 5.0f);
    ASSERT_EQ(graphics.debug_lines.size(), 3u);
    EXPECT_EQ(graphics.debug_lines[0].text, "boxed");
    EXPECT_EQ(graphics.debug_lines[2].text, "42");

    PFont font(nullptr, 0, 12.0f);
    graphics.textFont(&font);
    // The same fill switch that the built-in font ignored now suppresses the text, because a font
    // is set.
    graphics.text("hidden", 0.0f, 0.0f, 100.0f, 100.0f);
    EXPECT_TRUE(graphics.lines.empty()) << "font text follows the fill switch";
}

struct BoxCase {
    const char* name;
    const char* text;
    float width, height;
    float ascent, descent;
    std::vector<DrawnLine> expected;
};

// The box starts at (10, 20), so the first baseline is 20 + 15 = 35 and the next ones follow 24
// apart, at 59 and 83. Tabs, line feeds and runs of blanks all count as one break between words. A
// box ending at 60 keeps the baseline at 59 although its descent reaches 64, and one ending at 30
// keeps nothing. A word wider than the box gets its own line unbroken. With zero ascent and
// descent the lines still advance, by 28.8.
TEST_F(TextTest, BoxedTextWrapsAndStopsAtTheBottom) {
    const BoxCase cases[] = {
        {"three lines",
         "aaa bbb\tccc\nddd   eee",
         100,
         100,
         15,
         5,
         {{"aaa bbb", 10, 35}, {"ccc ddd", 10, 59}, {"eee", 10, 83}}},
        {"cut at the bottom", "aaa bbb ccc ddd eee", 100, 40, 15, 5, {{"aaa bbb", 10, 35}, {"ccc ddd", 10, 59}}},
        {"box lower than the ascent", "aaa bbb ccc ddd eee", 100, 10, 15, 5, {}},
        {"one fitting line in a low box", "aaa", 100, 10, 15, 5, {}},
        {"first word wider than the box",
         "abcdefghijklmno pq",
         100,
         100,
         15,
         5,
         {{"abcdefghijklmno", 10, 35}, {"pq", 10, 59}}},
        {"no ascent or descent", "aaaaaaaa bbbbbbbb", 100, 100, 0, 0, {{"aaaaaaaa", 10, 20}, {"bbbbbbbb", 10, 48.8f}}},
        {"only blanks", "   \n\t ", 100, 100, 15, 5, {}},
    };
    PFont font(nullptr, 0, 12.0f);
    for (const BoxCase& c : cases) {
        BoxGraphics graphics;
        graphics.ascent = c.ascent;
        graphics.descent = c.descent;
        // The font must be set before drawing, or text_str would send the lines to debug_text. The
        // measures come from the overrides above, not from this font.
        graphics.textFont(&font);
        graphics.text(c.text, 10.0f, 20.0f, c.width, c.height);
        // This has to be an ASSERT, because the loop below indexes lines by the expected count.
        ASSERT_EQ(graphics.lines.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); i++) {
            EXPECT_EQ(graphics.lines[i].text, c.expected[i].text) << c.name;
            EXPECT_FLOAT_EQ(graphics.lines[i].x, c.expected[i].x) << c.name;
            EXPECT_FLOAT_EQ(graphics.lines[i].y, c.expected[i].y) << c.name;
        }
    }
}

// Records the matrix calls and the shapes a font's draw makes.
class DrawRecorder : public PGraphics {
public:
    // The identity matrix gives snapping a known start, so a test needs to change only the part it
    // is about.
    DrawRecorder() : PGraphics(true) { model_matrix = glm::mat4(1.0f); }
    std::vector<glm::vec3> translations;
    std::vector<glm::vec3> scales;
    std::vector<std::vector<glm::vec4>> shapes;  // x, y, u, v per vertex
    int depth = 0;
    PImage* texture_seen = nullptr;

    // Matrix calls are counted or stored but not applied, so recorded vertices stay in the font's
    // local units. A test that wants final positions has to combine them with the scales and
    // translations itself.
    void pushMatrix() override { depth++; }
    void popMatrix() override { depth--; }
    void translate(float x, float y, float z) override { translations.emplace_back(x, y, z); }
    void scale(float x, float y, float z) override { scales.emplace_back(x, y, z); }
    void texture(PImage* image) override { texture_seen = image; }
    void beginShape(int mode) override {
        EXPECT_EQ(mode, TRIANGLES);
        shapes.emplace_back();
    }
    void vertex(float x, float y, float, float u, float v) override { shapes.back().emplace_back(x, y, u, v); }
    void endShape(bool close) override { EXPECT_TRUE(close); }
};

class FontDraw : public TextTest {
protected:
    // GTEST_SKIP returns from SetUp at once and the test body does not run. TearDown still does,
    // which is harmless as it only clears the hook.
    void SetUp() override {
        if (!std::filesystem::exists(DEJAVU_SANS)) GTEST_SKIP() << "DejaVu Sans is not installed";
        TextTest::SetUp();
    }
};

TEST_F(FontDraw, LinesAreScaledAlignedAndStackedByLeading) {
    PFont font(DEJAVU_SANS, 20.0f);
    const float ascent = static_cast<float>(font.atlas_for(1)->ascent);
    const float descent = static_cast<float>(font.atlas_for(1)->descent);
    const float width_ab = font.textWidth("ab", 1);
    // The fields q, offset and step are the second translation's y, the third's x and the fourth's
    // y. They are in units before scaling, so size 40 on a 20 unit font gives scale 2 while step
    // stays 24. Two lines make a block 48 high: centring moves it up by 24, and BOTTOM puts the
    // last line's descent on the given y.
    struct {
        const char* name;
        int density, horizontal, vertical;
        float text_size;
        float scale, q, offset, step;
    } cases[] = {
        {"baseline", 1, LEFT, BASELINE, 20, 1.0f, -ascent, 0, 24},
        {"top, right", 1, RIGHT, TOP, 20, 1.0f, 0, -width_ab, 24},
        {"centre", 1, CENTER, CENTER, 20, 1.0f, -24, -width_ab / 2, 24},
        {"bottom", 1, LEFT, BOTTOM, 20, 1.0f, -ascent - (48 - descent), 0, 24},
        {"twice the size", 1, LEFT, TOP, 40, 2.0f, 0, 0, 24},
    };
    for (const auto& c : cases) {
        DrawRecorder graphics;
        font.text_size = c.text_size;
        font.horizontal_align = c.horizontal;
        font.vertical_align = c.vertical;
        font.draw(&graphics, "ab\ncd\n", 10.0f, 20.0f, 0.0f);
        EXPECT_EQ(graphics.depth, 0) << c.name;
        ASSERT_EQ(graphics.shapes.size(), 2u) << c.name << ": a trailing line feed adds no line";
        // Two glyphs of two triangles each make 2 * 6 = 12 vertices.
        EXPECT_EQ(graphics.shapes[0].size(), 12u) << c.name;
        EXPECT_EQ(graphics.texture_seen, font.get_atlas(1));
        // One translation places the text, one aligns it vertically, and each of the two lines
        // adds one more.
        ASSERT_EQ(graphics.translations.size(), 4u);
        EXPECT_EQ(graphics.translations[0], glm::vec3(10, 20, 0)) << c.name;
        EXPECT_EQ(graphics.scales[0], glm::vec3(c.scale, c.scale, 1)) << c.name;
        EXPECT_FLOAT_EQ(graphics.translations[1].y, c.q) << c.name;
        EXPECT_FLOAT_EQ(graphics.translations[2].x, c.offset) << c.name;
        EXPECT_FLOAT_EQ(graphics.translations[3].y, c.step) << c.name;
    }
}

TEST_F(FontDraw, DensityTwoDrawsItsOwnAtlasAtTheSameLogicalSize) {
    PFont font(DEJAVU_SANS, 20.0f);
    DrawRecorder one, two;
    two.pixel_density = 2;
    font.draw(&one, "Wa", 0.0f, 0.0f, 0.0f);
    font.draw(&two, "Wa", 0.0f, 0.0f, 0.0f);
    ASSERT_EQ(one.shapes.size(), 1u);
    ASSERT_EQ(two.shapes.size(), 1u);
    // The atlas for density 2 has twice the pixels, so its quads are halved to keep the logical
    // size.
    EXPECT_EQ(two.scales[0], glm::vec3(0.5f, 0.5f, 1.0f));
    EXPECT_EQ(two.texture_seen, font.get_atlas(2));
    // The far corner of the last glyph, in logical units, within a device pixel.
    const glm::vec4 far_one = one.shapes[0][8];
    // The second glyph's six vertices start at index 6, so index 8 is the third corner of its
    // first triangle.
    const glm::vec4 far_two = two.shapes[0][8];
    EXPECT_NEAR(far_two.x * 0.5f, far_one.x, 1.0f);
    EXPECT_NEAR(far_two.y * 0.5f + two.translations[1].y * 0.5f, far_one.y + one.translations[1].y, 1.0f);
}

TEST_F(FontDraw, SnappingPutsTextOnWholeDevicePixels) {
    PFont font(DEJAVU_SANS, 20.0f);
    font.snap_to_pixels = true;
    DrawRecorder graphics;
    graphics.model_matrix[3] = glm::vec4(0.25f, 0.5f, 0.0f, 1.0f);
    font.draw(&graphics, "x", 10.4f, 20.3f, 0.0f);
    // The sum is the device position: 10.4 + 0.25 = 10.65 rounds to 11, so the translation itself
    // becomes 10.75. Rounding 10.4 alone would have given 10.
    EXPECT_FLOAT_EQ(graphics.translations[0].x + 0.25f, 11.0f);
    EXPECT_FLOAT_EQ(graphics.translations[0].y + 0.5f, 21.0f);

    DrawRecorder rotated;
    // glm takes the values column by column, so this is a quarter turn about z.
    rotated.model_matrix =
        glm::mat4(0.0f, 1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    font.draw(&rotated, "x", 10.4f, 20.3f, 0.0f);
    EXPECT_FLOAT_EQ(rotated.translations[0].x, 10.4f) << "a rotated text is not snapped";
}

TEST_F(FontDraw, InertFontOrNoGraphicsDrawNothing) {
    PFont broken(std::string("/no/such/font.ttf"), 20.0f);
    DrawRecorder graphics;
    broken.draw(&graphics, "abc", 0.0f, 0.0f, 0.0f);
    PFont font(DEJAVU_SANS, 20.0f);
    font.draw(nullptr, "abc", 0.0f, 0.0f, 0.0f);
    font.draw(&graphics, "", 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(graphics.shapes.empty());
    // The early exits must not leave a pushed matrix behind.
    EXPECT_EQ(graphics.depth, 0);
}

}  // namespace
