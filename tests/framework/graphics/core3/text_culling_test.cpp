// Text that reaches beyond the view: what part of a rectangle can show, and which glyphs a long text submits.
// What shows is judged from the graphics' own matrices: a glyph is on screen when one of its points lands
// inside the clip square. A long text edited is laid out again from the text it was: drawn whole, it is the
// text laid out afresh, glyph for glyph, and both are its lines shaped as one run each.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "framework/api/loading.h"
#include "framework/graphics/pfont.h"
#include "framework/graphics/pfont_data.h"
#include "framework/graphics/view_region.h"
#include "tests/support/recording_graphics.h"

namespace text_culling_test {
namespace {

using namespace ostrel;
using kelvane_test::RecordingGraphics;

const std::string JETBRAINS_THIN = "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Thin.ttf";

glm::dmat4 clip_matrix(const PGraphics& g, const glm::mat4& model) {
    return glm::dmat4(g.projection_matrix) * glm::dmat4(g.view_matrix) * glm::dmat4(model);
}

// Whether a model point lands in view: in front of the eye and inside the clip square.
bool in_view(const glm::dmat4& clip, glm::vec2 p) {
    const glm::dvec4 c = clip * glm::dvec4(p, 0.0, 1.0);
    return c.w > 0 && std::abs(c.x) <= c.w && std::abs(c.y) <= c.w;
}

// Some of an axis-aligned rectangle (corner a, size s) shows: one of 7 × 7 of its points is in view.
bool shows(const glm::dmat4& clip, glm::vec2 a, glm::vec2 s) {
    for (int i = 0; i <= 6; ++i) {
        for (int j = 0; j <= 6; ++j) {
            if (in_view(clip, a + glm::vec2(s.x * i / 6.0f, s.y * j / 6.0f))) return true;
        }
    }
    return false;
}

// A few transforms the view may stand in, applied to a 200 × 100 graphics.
struct Transform {
    const char* name;
    void (*apply)(PGraphics&);
};
const Transform transforms[] = {
    {"none", [](PGraphics&) {}},
    {"moved", [](PGraphics& g) { g.translate(-37.5f, 12.25f, 0); }},
    {"zoomed in", [](PGraphics& g) { g.scale(3.5f); }},
    {"zoomed out", [](PGraphics& g) { g.scale(0.05f); }},
    {"turned",
     [](PGraphics& g) {
         g.translate(100, 50, 0);
         g.rotateZ(0.5f);
     }},
    {"tilted",
     [](PGraphics& g) {
         g.translate(100, 50, 0);
         g.rotateX(0.6f);
     }},
};

TEST(VisiblePart, HoldsEveryPointThatShowsAndLittleMore) {
    const ModelRect rects[] = {
        {-5000, 40, 5000, 60}, {20, 20, 60, 40}, {-300, -300, 300, 300}, {150, -2000, 170, 2000}};
    for (const Transform& t : transforms) {
        RecordingGraphics g(200, 100);
        t.apply(g);
        for (const ModelRect& r : rects) {
            ModelRect got;
            const bool any = visible_part(g, r, got);
            // The points of a fine grid over the rectangle that land in view, and their bounds.
            glm::vec2 lo(INFINITY), hi(-INFINITY);
            const int steps = 200;
            const glm::dmat4 clip = clip_matrix(g, g.model_matrix);
            for (int i = 0; i <= steps; ++i) {
                for (int j = 0; j <= steps; ++j) {
                    const glm::vec2 p(r.x0 + (r.x1 - r.x0) * i / steps, r.y0 + (r.y1 - r.y0) * j / steps);
                    if (!in_view(clip, p)) continue;
                    lo = glm::min(lo, p);
                    hi = glm::max(hi, p);
                }
            }
            const std::string what = std::string(t.name) + " " + std::to_string(r.x0) + "," + std::to_string(r.y0);
            if (lo.x > hi.x) {
                // Nothing on the grid shows; a sliver between its points may, so only an answer of some is allowed.
                if (any) {
                    EXPECT_LE(got.x1 - got.x0, (r.x1 - r.x0) / steps * 2) << what;
                }
                continue;
            }
            ASSERT_TRUE(any) << what;
            EXPECT_LE(got.x0, lo.x) << what;
            EXPECT_LE(got.y0, lo.y) << what;
            EXPECT_GE(got.x1, hi.x) << what;
            EXPECT_GE(got.y1, hi.y) << what;
            // No larger than the grid's bounds by more than a few grid steps (the view's corners fall between its
            // points) and the sliver of margin.
            const glm::vec2 extent = glm::max(glm::abs(lo), glm::abs(hi));
            const glm::vec2 step = glm::vec2((r.x1 - r.x0) / steps, (r.y1 - r.y0) / steps) * 3.0f + extent * 2e-4f;
            EXPECT_GE(got.x0, lo.x - step.x) << what;
            EXPECT_GE(got.y0, lo.y - step.y) << what;
            EXPECT_LE(got.x1, hi.x + step.x) << what;
            EXPECT_LE(got.y1, hi.y + step.y) << what;
        }
    }
}

TEST(VisiblePart, TheWholeRectangleWhereTheViewCannotBeTold) {
    const ModelRect far{5000, 5000, 6000, 6000};
    RecordingGraphics g(200, 100);
    ModelRect got;
    EXPECT_FALSE(visible_part(g, far, got));
    struct Case {
        const char* name;
        void (*set)(PGraphics&);
    } cases[] = {
        {"kept by an exporter", [](PGraphics& p) { p.cull_offscreen_text = false; }},
        {"drawn with the matrices of a later flush",
         [](PGraphics& p) { p.auto_flush_on_matrix_change_enabled = false; }},
        {"inside beginCamera", [](PGraphics& p) { p.beginCamera(); }},
        {"no matrices yet", [](PGraphics& p) { p.projection_matrix = glm::mat4(0.0f); }},
        {"matrices not finite", [](PGraphics& p) { p.model_matrix[0][0] = NAN; }},
    };
    for (const Case& c : cases) {
        RecordingGraphics h(200, 100);
        c.set(h);
        ASSERT_TRUE(visible_part(h, far, got)) << c.name;
        EXPECT_EQ(std::tie(got.x0, got.y0, got.x1, got.y1), std::tie(far.x0, far.y0, far.x1, far.y1)) << c.name;
    }
}

// One drawn glyph: its two triangles' corners in the model space of the graphics' frame.
using Glyph = std::vector<std::tuple<float, float, float, float>>;

struct DrawnGlyphs {
    std::vector<Glyph> glyphs;
    std::vector<bool> on_screen;
};

// The glyphs of every textured triangle shape recorded, each with whether some of it shows.
DrawnGlyphs glyphs_of(const RecordingGraphics& g) {
    DrawnGlyphs out;
    for (const UShape& s : g.shapes()) {
        if (s.mode != TRIANGLES) continue;
        const glm::dmat4 clip = clip_matrix(g, s.model_matrix);
        for (size_t q = 0; q + 6 <= s.vertices.size(); q += 6) {
            Glyph glyph;
            glm::vec2 lo(INFINITY), hi(-INFINITY);
            for (size_t k = 0; k < 6; ++k) {
                const Vertex& v = s.vertices[q + k];
                const glm::vec4 world = s.model_matrix * v.position;
                glyph.emplace_back(world.x, world.y, v.tex_coord.x, v.tex_coord.y);
                lo = glm::min(lo, glm::vec2(v.position));
                hi = glm::max(hi, glm::vec2(v.position));
            }
            out.glyphs.push_back(std::move(glyph));
            out.on_screen.push_back(shows(clip, lo, hi - lo));
        }
    }
    return out;
}

// Draws into a culling graphics and one that keeps everything, and holds the culled glyphs to the others: every
// glyph that shows is there, exactly as drawn in full, and little else is.
template <typename Draw>
void expect_only_what_shows(const Transform& t, const std::string& what, Draw draw) {
    RecordingGraphics culled(200, 100), full(200, 100);
    full.cull_offscreen_text = false;
    for (RecordingGraphics* g : {&culled, &full}) {
        t.apply(*g);
        draw(*g);
    }
    const DrawnGlyphs all = glyphs_of(full);
    const DrawnGlyphs got = glyphs_of(culled);
    const std::set<Glyph> kept(got.glyphs.begin(), got.glyphs.end());
    const std::set<Glyph> everything(all.glyphs.begin(), all.glyphs.end());
    size_t showing = 0;
    for (size_t i = 0; i < all.glyphs.size(); ++i) {
        if (!all.on_screen[i]) continue;
        ++showing;
        EXPECT_EQ(kept.count(all.glyphs[i]), 1u) << what << ": a glyph in view is missing";
    }
    for (const Glyph& glyph : got.glyphs) EXPECT_EQ(everything.count(glyph), 1u) << what << ": a glyph moved";
    EXPECT_LE(got.glyphs.size(), 2 * showing + 24) << what << " of " << all.glyphs.size();
    EXPECT_LT(got.glyphs.size(), all.glyphs.size()) << what << ": some of the text is out of view";
}

class LongText : public ::testing::Test {
protected:
    std::unique_ptr<PFont> font;

    void SetUp() override {
        if (!std::filesystem::exists(JETBRAINS_THIN)) GTEST_SKIP() << "fonts-jetbrains-mono is not installed";
        font.reset(loadFont(JETBRAINS_THIN, 24.0f));
        ASSERT_NE(font, nullptr);
        font->snap_to_pixels = true;
    }
};

std::string letters(size_t n, size_t line = 0) {
    std::string s;
    for (size_t i = 0; s.size() < n; ++i) s.push_back(line != 0 && i % line == line - 1 ? '\n' : "abcdefghij"[i % 10]);
    return s;
}

TEST_F(LongText, DrawsTheGlyphsThatShowAndNoMore) {
    struct Case {
        const char* name;
        std::string text;
        int align;
        float x, y;
    };
    const Case cases[] = {
        {"a line from far left", letters(1200), LEFT, -8000, 50},
        {"a line centred", letters(1200), CENTER, 100, 50},
        {"a line ending far right", letters(1200), RIGHT, 8000, 60},
        {"many lines from far above", letters(6000, 100), LEFT, -400, -1000},
        {"many lines centred", letters(6000, 100), CENTER, 100, -800},
        {"a line of pieces centred", letters(5000), CENTER, 100, 50},
    };
    for (const Transform& t : transforms) {
        for (const Case& c : cases) {
            expect_only_what_shows(t, std::string(t.name) + ", " + c.name, [&](PGraphics& g) {
                g.textFont(font.get());
                g.textAlign(c.align, BASELINE);
                g.text_str(c.text, c.x, c.y, 0);
            });
        }
    }
}

// The left edges of the glyphs of `text` drawn at (x, 50) in a 2000 × 100 graphics, in order along the line.
std::vector<double> left_edges(PFont& font, const std::string& text, int align, float x) {
    RecordingGraphics g(2000, 100);
    g.textFont(&font);
    g.textAlign(align, BASELINE);
    g.text_str(text, x, 50, 0);
    std::vector<double> lefts;
    for (const Glyph& glyph : glyphs_of(g).glyphs) {
        double left = INFINITY;
        for (const auto& corner : glyph) left = std::min(left, static_cast<double>(std::get<0>(corner)));
        lefts.push_back(left);
    }
    std::sort(lefts.begin(), lefts.end());
    return lefts;
}

// Tens of millions of pixels along a line a float's step is several pixels: what shows of the middle of a long
// line drawn centred lies as evenly as the glyphs at the start of a short one, and snapped, on whole pixels.
TEST_F(LongText, GlyphsFarAlongALineKeepTheirPixels) {
    font.reset(loadFont(JETBRAINS_THIN, 201.0f));  // an advance of some 120.6 pixels: 120 and 121 apart
    ASSERT_NE(font, nullptr);
    for (const bool snapped : {true, false}) {
        SCOPED_TRACE(snapped ? "snapped to pixels" : "not snapped");
        font->snap_to_pixels = snapped;
        const std::vector<double> start = left_edges(*font, std::string(16, 'n'), LEFT, 0);
        ASSERT_EQ(start.size(), 16u);
        double least = INFINITY, most = 0;
        for (size_t i = 1; i < start.size(); ++i) {
            least = std::min(least, start[i] - start[i - 1]);
            most = std::max(most, start[i] - start[i - 1]);
        }
        ASSERT_LE(most - least, 1.0);
        // 700,000 glyphs: its middle lies some 42 million pixels from either end.
        const std::vector<double> middle = left_edges(*font, std::string(700000, 'n'), CENTER, 1000);
        ASSERT_GE(middle.size(), 16u);
        for (size_t i = 1; i < middle.size(); ++i) {
            const double apart = middle[i] - middle[i - 1];
            EXPECT_TRUE(apart == least || apart == most)
                << "glyph " << i << " lies " << apart << " from the one before";
        }
        if (snapped) {
            for (const double left : middle) EXPECT_EQ(left, std::round(left)) << "between pixels";
        }
    }
}

// A long text edited in many ways, drawn by a font that drew it before the edit and by one that never drew it.
class EditedText : public ::testing::Test {
protected:
    static inline const std::string DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    void SetUp() override {
        if (!std::filesystem::exists(DEJAVU)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    }

    // A glyph placed: its line, where it lies and where it is in the atlas.
    using Placed = std::tuple<size_t, float, float, int, int>;
    struct Laid {
        size_t lines = 0;
        std::vector<float> widths;
        std::vector<Placed> glyphs;
        bool operator==(const Laid&) const = default;
    };

    // Every line of the font's most recent text, as drawing places it.
    static Laid laid_out(PFont& font) {
        PFont::DrawCacheEntry& e = font.draw_cache.front();
        Laid out;
        out.lines = e.lines;
        out.widths.assign(e.lines, 0.0f);
        for (size_t b = 0; b < e.blocks.size(); ++b) {
            const PFont::TextBlock& block = e.blocks[b];
            const PFont::LaidBlock& laid = font.laid_block(e, b);
            for (size_t i = 0; i < laid.lines.size(); ++i) {
                const size_t line = block.line + i;
                if (block.piece) {
                    out.widths[line] = static_cast<float>(block.pen + block.advance) / 64.0f;
                } else {
                    out.widths[line] = laid.lines[i].width;
                }
                // Pieces are placed from their own origin along the line.
                const auto origin = static_cast<float>(laid.lines[i].origin);
                for (const PFont::PlacedGlyph& p : laid.lines[i].placed)
                    out.glyphs.emplace_back(line, origin + p.x, p.y, p.glyph->atlas_x, p.glyph->atlas_y);
            }
        }
        return out;
    }

    // Every line of the text shaped as one run.
    static Laid lines_shaped(PFont& font, const std::string& text) {
        Laid out;
        const PFont::Atlas& atlas = *font.atlas_for(1);
        const std::vector<std::string> lines = PFont::split_lines(text);
        out.lines = lines.size();
        for (size_t i = 0; i < lines.size(); ++i) {
            std::vector<PFont::PlacedGlyph> placed;
            out.widths.push_back(PFont::place_glyphs(*font.font_data, atlas, lines[i], placed));
            for (const PFont::PlacedGlyph& p : placed)
                out.glyphs.emplace_back(i, p.x, p.y, p.glyph->atlas_x, p.glyph->atlas_y);
        }
        return out;
    }

    // What shows of the text drawn centred at (x, y) in a window moved and zoomed out.
    static std::vector<Glyph> drawn_culled(PFont& font, const std::string& text, float x, float y) {
        RecordingGraphics g(200, 100);
        g.scale(0.25f);
        g.textFont(&font);
        g.textAlign(CENTER, BASELINE);
        g.text_str(text, x, y, 0);
        return glyphs_of(g).glyphs;
    }
};

// Repeats `unit` to at least n bytes.
std::string repeated(const std::string& unit, size_t n) {
    std::string s;
    while (s.size() < n) s += unit;
    return s;
}

TEST_F(EditedText, DrawsAsTheSameTextLaidOutAfresh) {
    // Kerning pairs, accents and dashes over many pieces; letters without a blank; lines of every length.
    const std::string words = repeated("AVAWAY To Ty LT Va We Yo f. r, \u00e9t\u00e9 \u2014 ", 13000);
    const std::string letters = repeated("AVToTyLTVaWeYof.r,\u00e9t\u00e9\u2014", 13000);
    const std::string lines = [] {
        std::string s;
        for (int i = 0; s.size() < 16000; ++i) s += repeated("To AV ", i % 7 == 3 ? 6000 : 10 + (i * 37) % 150) + "\n";
        return s;
    }();
    struct Edit {
        const char* name;
        size_t at;  // in thousandths of the text
        size_t removed;
        std::string inserted;
    };
    const Edit edits[] = {
        {"a key typed in the middle", 500, 0, "k"},  {"a kerned pair typed in the middle", 500, 0, "AV"},
        {"a key deleted in the middle", 500, 1, ""}, {"a key typed near the start", 1, 0, "T"},
        {"a key typed near the end", 999, 0, "o"},   {"a key typed at the end", 1000, 0, "V"},
        {"the first character deleted", 0, 1, ""},   {"a stretch pasted", 300, 0, repeated("LT We ", 9000)},
        {"a stretch replaced", 200, 6000, "Ty"},     {"a line feed typed", 450, 0, "\n"},
        {"two line feeds typed", 600, 0, "\n\n"},    {"a NUL", 700, 0, std::string(1, '\0')},
    };
    PFont before(DEJAVU, 20.0f), afresh(DEJAVU, 20.0f);
    ASSERT_NE(before.atlas_for(1), nullptr);
    for (const std::string* text : {&words, &letters, &lines}) {
        for (const Edit& e : edits) {
            const size_t at = std::min(text->size(), text->size() * e.at / 1000);
            std::string edited = *text;
            edited.replace(at, std::min(e.removed, edited.size() - at), e.inserted);
            const std::string what = std::string(text == &words     ? "words, "
                                                 : text == &letters ? "letters, "
                                                                    : "lines, ") +
                                     e.name;
            before.clear_draw_cache();
            before.prepare_draw_cache(*text, 1);
            before.textWidth(*text, 1);
            const uint64_t shaped_before = before.font_data->shaped_glyphs;
            before.prepare_draw_cache(edited, 1);
            // Laid out from the text it was, a short edit costs a few pieces around it, and as many again for
            // the text measured as one run when it has several lines.
            if (e.inserted.size() + e.removed < 10) {
                const size_t layouts = edited.find('\n') == std::string::npos ? 1 : 2;
                EXPECT_LE(before.font_data->shaped_glyphs - shaped_before, layouts * 2 * SHAPING_PIECE) << what;
            }
            afresh.clear_draw_cache();
            afresh.prepare_draw_cache(edited, 1);
            const Laid fresh = laid_out(afresh);
            EXPECT_TRUE(laid_out(before) == fresh) << what;
            EXPECT_TRUE(fresh == lines_shaped(afresh, edited)) << what;
            EXPECT_EQ(drawn_culled(before, edited, 400, 200), drawn_culled(afresh, edited, 400, 200)) << what;
            // Measured as one run through its line feeds, as ever.
            EXPECT_EQ(before.textWidth(edited, 1),
                      PFont::get_text_width(*afresh.font_data, *afresh.atlas_for(1), edited))
                << what;
        }
    }
}

TEST(LongDebugText, DrawsTheCellsThatShowAndNoMore) {
    const std::string line = letters(1200), lines = letters(6000, 100);
    for (const Transform& t : transforms) {
        expect_only_what_shows(t, std::string(t.name) + ", a line",
                               [&](PGraphics& g) { g.debug_text(line, -4000, 40); });
        expect_only_what_shows(t, std::string(t.name) + ", lines",
                               [&](PGraphics& g) { g.debug_text(lines, -300, -400); });
    }
    // Out of view altogether, the one shape still goes out, empty.
    RecordingGraphics g(200, 100);
    g.debug_text(line, 1e6f, 1e6f);
    ASSERT_EQ(g.shapes().size(), 1u);
    EXPECT_TRUE(g.shapes()[0].vertices.empty());
}

}  // namespace
}  // namespace text_culling_test
