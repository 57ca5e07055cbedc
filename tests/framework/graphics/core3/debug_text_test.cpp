// The built-in debug font: its glyph table and atlas, and debug text as one batched shape or as instances.
#include <gtest/gtest.h>

#include <set>

#include "framework/graphics/debug_font.h"
#include "framework/graphics/pgraphics.h"

namespace {

using namespace ostrel;

// Keeps every shape submitted to it.
class CapturingRenderer : public UShapeRenderer {
public:
    // The flag fixes the answer of supports_instancing() for this renderer, and that answer alone
    // decides whether debug text arrives as one triangle shape or as one instance per character.
    explicit CapturingRenderer(bool instancing) : instancing(instancing) {}
    void flush(const glm::mat4&, const glm::mat4&) override {}
    void init(PGraphics*, const std::vector<PShader*>&) override {}
    // Stores a copy, so what a test reads later is the shape as it was at the moment of
    // submission.
    void submit_shape(UShape& shape) override { shapes.push_back(shape); }
    void set_shader_program(PShader*, ShaderProgramType) override {}
    bool supports_instancing() override { return instancing; }

    bool instancing;
    std::vector<UShape> shapes;
};

class DebugText : public ::testing::Test {
protected:
    PGraphics graphics{true};
    // Both renderers stand ready. Tests start on the batched one and switch by changing the
    // shape_renderer pointer.
    CapturingRenderer batched{false};
    CapturingRenderer instanced{true};

    void SetUp() override {
        // The atlas is made and filled here by hand. Without it debug_text submits nothing, as the
        // last test of this fixture shows.
        graphics.debug_font = std::make_unique<DebugFontAtlas>();
        create_debug_font_atlas(*graphics.debug_font);
        graphics.model_matrix = glm::mat4(1.0f);
        graphics.color_fill = glm::vec4(0.1f, 0.2f, 0.3f, 0.4f);
        graphics.shape_renderer = &batched;
    }
    // The renderers are declared after the graphics and so are destroyed before it. Clearing the
    // pointer keeps the graphics from holding a dead renderer during its own destruction.
    void TearDown() override { graphics.shape_renderer = nullptr; }

    // The texture rectangle of the atlas cell of character c.
    static glm::vec4 uv_of(char c) {
        // Cells are 10 × 14 pixels, 16 to a row, in a 160 × 112 atlas, and the glyph begins one
        // pixel inside its cell. 'A' is 65 - 32 = 33, so column 1 of row 2, with its corner at
        // pixel (11, 29). The rectangle spans 8 / 160 = 0.05 across and 12 / 112 = 0.10714286
        // down.
        const int m = c - 32;
        const float ua = (10.0f * static_cast<float>(m % 16) + 1.0f) / 160.0f;
        const float va = (14.0f * static_cast<float>(m / 16) + 1.0f) / 112.0f;
        return {ua, va, ua + 0.05f, va + 0.10714286f};
    }
};

TEST_F(DebugText, LineFeedStartsTheNextRowOfCells) {
    graphics.debug_text("A\nB", 10.0f, 20.0f);
    ASSERT_EQ(batched.shapes.size(), 1u);
    const UShape& shape = batched.shapes[0];
    EXPECT_EQ(shape.mode, TRIANGLES);
    EXPECT_TRUE(shape.filled);
    EXPECT_TRUE(shape.transparent);
    ASSERT_EQ(shape.vertices.size(), 12u);
    // Each entry is the top left and bottom right of an 8 × 12 cell. The line feed takes x back to
    // 10 and moves y from 20 to 32, and it adds no vertices of its own.
    const glm::vec2 cells[2][2] = {{{10, 20}, {18, 32}}, {{10, 32}, {18, 44}}};
    const char chars[2] = {'A', 'B'};
    for (int c = 0; c < 2; c++) {
        // The order of the six corners is left open. Each vertex only has to sit on a corner of
        // its cell and carry the texture coordinate of that same corner.
        for (int k = 0; k < 6; k++) {
            const Vertex& v = shape.vertices[c * 6 + k];
            EXPECT_TRUE(v.position.x == cells[c][0].x || v.position.x == cells[c][1].x);
            EXPECT_TRUE(v.position.y == cells[c][0].y || v.position.y == cells[c][1].y);
            const glm::vec4 uv = uv_of(chars[c]);
            EXPECT_FLOAT_EQ(v.tex_coord.x, v.position.x == cells[c][0].x ? uv.x : uv.z);
            EXPECT_FLOAT_EQ(v.tex_coord.y, v.position.y == cells[c][0].y ? uv.y : uv.w);
            EXPECT_EQ(v.color, graphics.color_fill);
        }
    }
}

TEST_F(DebugText, OtherCharactersDrawAsLookAlikesOrQuestionMarks) {
    graphics.shape_renderer = &instanced;
    const struct {
        const char* text;
        char drawn;
    } cases[] = {{"\u2014", '-'}, {"\u2013", '-'}, {"\u201C", '"'}, {"\u2019", '\''}, {"\u2026", '.'},
                 {"\u00A0", ' '}, {"\u2192", '>'}, {"\u00E9", '?'}, {"\t", '?'},      {"\xE2\x80", '?'}};
    for (const auto& c : cases) {
        instanced.shapes.clear();
        graphics.debug_text(c.text, 0.0f, 0.0f);
        // One shape per character, not per byte: the dash U+2014 is three bytes in UTF-8 and must
        // still give a single glyph. The last case lacks its third byte and gives one question
        // mark.
        ASSERT_EQ(instanced.shapes.size(), 1u) << c.text;
        EXPECT_EQ(instanced.shapes[0].instance_uv_rect, uv_of(c.drawn)) << c.text;
    }
    // A cut-short sequence gives up its bits and decoding goes on with the byte that cut it.
    instanced.shapes.clear();
    // The literal is split because a hex escape takes every hex digit that follows, so an 'A'
    // written directly after \x80 would become part of the escape.
    graphics.debug_text(
        "\xE2\x80"
        "A",
        0.0f, 0.0f);
    ASSERT_EQ(instanced.shapes.size(), 2u);
    EXPECT_EQ(instanced.shapes[1].instance_uv_rect, uv_of('A'));
}

TEST_F(DebugText, InstancingRenderersGetOneGlyphInstancePerCharacter) {
    graphics.shape_renderer = &instanced;
    graphics.fill_enabled = false;  // the built-in font ignores the fill switch
    graphics.debug_text("Hi", 100.0f, 50.0f);
    ASSERT_EQ(instanced.shapes.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        const UShape& glyph = instanced.shapes[i];
        EXPECT_EQ(glyph.instance_kind, INSTANCE_DEBUG_GLYPH);
        EXPECT_EQ(glyph.mode, POLYGON);
        EXPECT_TRUE(glyph.filled);
        EXPECT_FALSE(glyph.transparent);
        // The quad is not stored per glyph. Its place and size come from the instance transform
        // alone, which the corner checks below apply to a unit square.
        EXPECT_TRUE(glyph.vertices.empty());
        EXPECT_EQ(glyph.instance_color, graphics.color_fill);
        // The unit square lands on the 8 × 12 cell.
        EXPECT_EQ(glyph.instance_transform * glm::vec4(0, 0, 0, 1), glm::vec4(100 + 8.0f * i, 50, 0, 1));
        // The far corner of 'H' is (100 + 8, 50 + 12) = (108, 62), and 'i' follows one cell to the
        // right at (116, 62).
        EXPECT_EQ(glyph.instance_transform * glm::vec4(1, 1, 0, 1), glm::vec4(108 + 8.0f * i, 62, 0, 1));
    }
}

TEST_F(DebugText, EmptyTextStillSubmitsAndMissingPiecesDrawNothing) {
    graphics.debug_text("", 0.0f, 0.0f);
    ASSERT_EQ(batched.shapes.size(), 1u);
    EXPECT_TRUE(batched.shapes[0].vertices.empty());
    // First the renderer is missing, then the atlas. The count stays at the one shape from the
    // empty text, so neither call submitted anything.
    graphics.shape_renderer = nullptr;
    graphics.debug_text("x", 0.0f, 0.0f);
    graphics.shape_renderer = &batched;
    graphics.debug_font.reset();
    graphics.debug_text("x", 0.0f, 0.0f);
    EXPECT_EQ(batched.shapes.size(), 1u);
}

// A row is read from its highest bit: column 0 is bit 15 and column 6 is bit 9. The code must be
// 32 or more, since the table starts at the space.
bool ink_at(int code, int row, int column) { return (debug_font_glyphs[code - 32][row] >> (15 - column)) & 1u; }

TEST(DebugFontGlyphs, KeepTheCellLayout) {
    const std::set<char> descending = {'$', '(', ')', ',', ';', 'Q', '[', ']', '_',
                                       'g', 'j', 'p', 'q', 'y', '{', '|', '}'};
    for (int code = 32; code <= 126; code++) {
        bool any = false;
        for (int row = 0; row < 10; row++) {
            // The mask covers bits 0 to 8, which are columns 7 to 15, so ink is confined to the
            // seven columns examined below.
            EXPECT_EQ(debug_font_glyphs[code - 32][row] & 0x01FFu, 0u) << static_cast<char>(code);
            for (int column = 0; column < 7; column++) {
                if (!ink_at(code, row, column)) continue;
                any = true;
                const char c = static_cast<char>(code);
                EXPECT_TRUE(row < 8 || descending.count(c)) << c;
                EXPECT_TRUE(column != 0 || c == '_' || c == 'j') << c;
                EXPECT_TRUE(column != 6 || c == '_') << c;
            }
        }
        // The space is the one glyph that has to be blank. An empty bitmap for another code would
        // otherwise pass the layout checks unnoticed.
        EXPECT_EQ(any, code != ' ') << static_cast<char>(code);
    }
    for (int row = 0; row < 10; row++) {
        EXPECT_TRUE(ink_at('|', row, 3));
        for (int column = 0; column < 7; column++) {
            // Two stems in columns 1 and 5 over rows 0 to 7, a crossbar in row 3, and nothing in
            // the two descender rows.
            const bool h = row < 8 && (column == 1 || column == 5 || (row == 3 && column >= 1 && column <= 5));
            EXPECT_EQ(ink_at('H', row, column), h) << "H row " << row << " column " << column;
        }
    }
}

TEST(DebugFontGlyphs, AtlasPlacesEachBitmapOnePixelInsideItsCell) {
    // The fill value is neither ink nor background, so a pixel that was never written can be told
    // from one written as 0.
    std::vector<uint32_t> pixels(160 * 112, 0x12345678u);
    draw_debug_font_glyphs(pixels.data(), 160, 112);
    // "H" is glyph 40: cell column 8, row 2, so its bitmap starts at (81, 29).
    EXPECT_EQ(pixels[29 * 160 + 82], 0xFFFFFFFFu);
    // Column 0 of the "H" bitmap has no ink but is still written, as 0. The crossbar pixel below
    // is row 3, column 3: (81 + 3, 29 + 3) = (84, 32).
    EXPECT_EQ(pixels[29 * 160 + 81], 0u);
    EXPECT_EQ(pixels[32 * 160 + 84], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[28 * 160 + 82], 0x12345678u) << "pixels between cells are not written";
    // "~" (94) is the last cell: column 14 of row 5.
    EXPECT_EQ(pixels[(14 * 5 + 1 + 4) * 160 + 10 * 14 + 1 + 1], 0xFFFFFFFFu);
}

}  // namespace
