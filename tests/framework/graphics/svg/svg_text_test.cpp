// SVG text in loaded shape groups: transforms, colours, runs, fonts found in the data folder or the default
// font, and where the outlines land.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "framework/api/color.h"
#include "framework/api/files.h"
#include "framework/graphics/pfont.h"
#include "framework/graphics/shape_functions.h"
#include "framework/graphics/svg/svg_loading.h"
#include "tests/framework/graphics/svg/svg_raster_test_support.h"
#include "tests/support/log_capture.h"

namespace {

// Checks how SVG text becomes child shapes made of glyph outlines. The transform and colour
// readers are called directly with tables of strings; the other tests load whole documents through
// the SvgText fixture. There the expected vertices come from outline(), which asks a PFont for the
// same text and maps the points to where the document should place them, and expect_vertices()
// compares the two. The default font and the sketch path are settings outside the fixture, so it
// sets them before each test and clears them afterwards.
const char* const DEJAVU_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

class SvgText : public LogCapture {
protected:
    // Doubles as the sketch folder, so fonts copied to its data/ subfolder are the ones a
    // font-family can find.
    svgtest::TempFolder folder;

    void SetUp() override {
        // The base is set up first and torn down last, so log capture spans the changes to the
        // settings as well.
        LogCapture::SetUp();
        ostrel::set_svg_default_font(svgtest::DEJAVU_SANS);
        ostrel::set_sketch_path(folder.path());
    }
    void TearDown() override {
        // Without this reset, later tests in the same process would inherit the font and a sketch
        // path to a folder that has been deleted.
        ostrel::set_svg_default_font("");
        ostrel::set_sketch_path("");
        LogCapture::TearDown();
    }

    std::unique_ptr<ostrel::PShape> load(const std::string& svg) {
        // Takes a complete document, since the tests vary the svg element's size and view box.
        // Each call overwrites text.svg.
        return std::unique_ptr<ostrel::PShape>(ostrel::loadShape(folder.write("text.svg", svg)));
    }
};

// The outline points of `text` in a font at `size`, each mapped by `map`.
std::vector<glm::vec2> outline(const char* font, const std::string& text, float size,
                               const std::function<glm::vec2(glm::vec2)>& map) {
    // The 64 is only the size the font is opened with; text_size is set to the wanted size before
    // the outline is taken.
    ostrel::PFont f(font, 64.0f);
    f.text_size = size;
    std::vector<std::vector<glm::vec2>> contours;
    f.outline(text, contours);
    std::vector<glm::vec2> points;
    // Contours are joined in the order the font returns them, which must also be the order of the
    // shape's vertices for the comparison to hold.
    for (const auto& contour : contours) {
        for (const glm::vec2& p : contour) points.push_back(map(p));
    }
    return points;
}

// Compares count and order as well as positions. A failed ASSERT leaves only this function, so the
// calling test carries on with its next check.
void expect_vertices(const ostrel::PShape* shape, const std::vector<glm::vec2>& points) {
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->vertices.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(shape->vertices[i].position.x, points[i].x, 1e-3) << i;
        EXPECT_NEAR(shape->vertices[i].position.y, points[i].y, 1e-3) << i;
    }
}

TEST(SvgTextTransform, OnlyTheFirstTranslationScaleOrMatrixIsRead) {
    struct Case {
        const char* text;
        float a, b, c, d, e, f;
    };
    // One number for scale applies to both axes, while a missing second number for translate is 0.
    // In "translate(1 2) scale(3)" the scale is dropped, and an unsupported or malformed entry
    // gives the identity.
    const Case cases[] = {
        {"translate(3)", 1, 0, 0, 1, 3, 0},
        {"translate(3,4)", 1, 0, 0, 1, 3, 4},
        {"scale(2)", 2, 0, 0, 2, 0, 0},
        {"scale(2 3)", 2, 0, 0, 3, 0, 0},
        {"matrix(1 2 3 4 5 6)", 1, 2, 3, 4, 5, 6},
        {"matrix(1 2 3 4 5)", 1, 0, 0, 1, 0, 0},  // five numbers: the identity
        {"rotate(90)", 1, 0, 0, 1, 0, 0},
        {"skewX(10)", 1, 0, 0, 1, 0, 0},
        {"translate(1 2) scale(3)", 1, 0, 0, 1, 1, 2},
        {"", 1, 0, 0, 1, 0, 0},
        {")translate(1(", 1, 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const glm::mat3 m = ostrel::read_svg_text_transform(c.text);
        // glm indexes by column first, so a and b are column 0, c and d column 1, and the
        // translation e, f column 2.
        const float got[6] = {m[0][0], m[0][1], m[1][0], m[1][1], m[2][0], m[2][1]};
        const float want[6] = {c.a, c.b, c.c, c.d, c.e, c.f};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], want[i]) << c.text << " [" << i << "]";
    }
}

TEST(SvgTextColor, HexDigitsAndFiveWords) {
    // Its alpha of 0.5 appears in no parsed colour, all of which have alpha 1, so a returned
    // fallback can't be mistaken for one.
    const ostrel::SvgTextColor fallback{0.25f, 0.25f, 0.25f, 0.5f};
    struct Case {
        const char* fill;
        ostrel::SvgTextColor want;
    };
    // Digits beyond those needed are ignored: "#1234" reads as "#123", each digit doubled (0x11 =
    // 17), and the last pair of "#00ff0080" does not change alpha. Fewer than three digits give
    // the fallback, but digits that are not hex count as 0. Words are case-sensitive.
    const Case cases[] = {
        {"#0f0", {0, 1, 0, 1}},
        {"#00ff0080", {0, 1, 0, 1}},
        {"#ff8000", {1, 128 / 255.0f, 0, 1}},
        {"#12", fallback},
        {"#1234", {17 / 255.0f, 34 / 255.0f, 51 / 255.0f, 1}},
        {"red", {1, 0, 0, 1}},
        {"green", {0, 0.5f, 0, 1}},
        {"blue", {0, 0, 1, 1}},
        {"Red", fallback},
        {"orange", fallback},
        {"none", fallback},
        {"", fallback},
        {"url(#g)", fallback},
        {"#zz0000", {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        const ostrel::SvgTextColor got = ostrel::parse_svg_text_color(c.fill, fallback);
        EXPECT_FLOAT_EQ(got.r, c.want.r) << c.fill;
        EXPECT_FLOAT_EQ(got.g, c.want.g) << c.fill;
        EXPECT_FLOAT_EQ(got.b, c.want.b) << c.fill;
        EXPECT_FLOAT_EQ(got.a, c.want.a) << c.fill;
    }
}

TEST_F(SvgText, TextIsPlacedByItsTransformsAndTheViewBox) {
    struct Case {
        const char* svg;
        std::function<glm::vec2(glm::vec2)> map;
    };
    // In the last case the scale is min(300/100, 100/50) = 2, so the content is 200 wide and
    // centring adds (300 - 200) / 2 = 50. The text's x of 10 cancels the view box's origin of 10,
    // which leaves 50 + 2 · p.x.
    const Case cases[] = {
        {"<svg width='100' height='100'><g transform='translate(10 20)'><text transform='scale(2)' x='1' y='2'>"
         "Ag</text></g></svg>",
         [](glm::vec2 p) { return glm::vec2(10 + 2 * (1 + p.x), 20 + 2 * (2 + p.y)); }},
        // The view box doubles everything, the text as well as the geometry.
        {"<svg width='200' height='100' viewBox='0 0 100 50'><text x='10' y='20'>Ag</text></svg>",
         [](glm::vec2 p) { return glm::vec2(2 * (10 + p.x), 2 * (20 + p.y)); }},
        {"<svg width='300' height='100' viewBox='10 0 100 50' preserveAspectRatio='xMidYMid meet'>"
         "<g transform='rotate(30)'><text x='10' y='20'>Ag</text></g></svg>",  // rotations are ignored
         [](glm::vec2 p) { return glm::vec2(50 + 2 * p.x, 2 * (20 + p.y)); }},
    };
    for (const Case& c : cases) {
        const auto group = load(c.svg);
        ASSERT_EQ(group->getChildCount(), 1) << c.svg;
        expect_vertices(group->getChild(0), outline(svgtest::DEJAVU_SANS, "Ag", 16, c.map));
    }
    EXPECT_TRUE(warnings.empty());
}

TEST_F(SvgText, TransformsNoTessellatorCanTakeAreHeldInRange) {
    // 1e39 is already infinite as a float; -3e38 still fits, but overflows once multiplied by a
    // glyph coordinate of 2 or more.
    const auto group = load(
        "<svg width='100' height='100'><text transform='matrix(1e39 0 0 -3e38 0 0)' x='1'>"
        "Ag</text></svg>");
    ASSERT_EQ(group->getChildCount(), 1);
    for (const ostrel::Vertex& v : group->getChild(0)->vertices) ASSERT_LE(std::fabs(v.position.x), 1e9f);
    bool ok = false;
    group->getChild(0)->compute_fill_triangles(ok);
    EXPECT_TRUE(ok);
}

TEST_F(SvgText, RunsStartAtTheTextsPositionAndInheritItsFill) {
    const auto group = load(
        "<svg width='100' height='100'><g fill='white'><rect width='5' height='5'/><text x='3' y='40' fill='#00f'>"
        "<tspan fill='red'>A</tspan><tspan font-size='20'>A</tspan></text><text>B</text></g></svg>");
    ASSERT_EQ(group->getChildCount(), 4);  // the rect, two runs and the second text
    // Both runs use this same origin: the second A starts at x 3 again and is not moved along by
    // the width of the first.
    const auto at = [](glm::vec2 p) { return glm::vec2(3 + p.x, 40 + p.y); };
    expect_vertices(group->getChild(1), outline(svgtest::DEJAVU_SANS, "A", 16, at));
    expect_vertices(group->getChild(2), outline(svgtest::DEJAVU_SANS, "A", 20, at));
    // The nearest fill wins: the first run has its own red, the second takes blue from its text
    // element, and the text without a fill takes white from the group.
    EXPECT_EQ(group->getChild(1)->getFill(-1), 0xff0000ffu);
    EXPECT_EQ(group->getChild(2)->getFill(-1), 0xffff0000u);
    EXPECT_EQ(group->getChild(3)->getFill(-1), 0xffffffffu);
    EXPECT_FALSE(group->getChild(1)->stroke_enabled);
    EXPECT_EQ(group->getChild(1)->fill_rule, ostrel::FILL_RULE_NONZERO);
}

TEST_F(SvgText, SizesWithoutAPositiveNumberAreSixteen) {
    // A unit without a number, a negative, a zero and an empty value all fall back to the default
    // size.
    for (const char* size : {"px", "-5", "0", ""}) {
        const auto group =
            load(std::string("<svg width='100' height='100'><text y='50' font-size='") + size + "'>A</text></svg>");
        ASSERT_EQ(group->getChildCount(), 1) << size;
        expect_vertices(group->getChild(0),
                        outline(svgtest::DEJAVU_SANS, "A", 16, [](glm::vec2 p) { return p + glm::vec2(0, 50); }));
    }
}

TEST_F(SvgText, FamiliesAreFontFilesInTheDataFolderByBareName) {
    // `name` is relative to data/. Creating the folders again on the second call does nothing.
    const auto copy = [&](const char* font, const std::string& name) {
        std::filesystem::create_directories(folder.path() + "/data/sub");
        std::filesystem::copy_file(font, folder.path() + "/data/" + name);
    };
    copy(DEJAVU_BOLD, "Heavy.otf");
    // This file exists so that the "sub/Heavy.ttf" case shows the path itself being refused, not a
    // file that could not be found.
    copy(DEJAVU_BOLD, "sub/Heavy.ttf");
    struct Case {
        std::string family;
        const char* font;  // the outline expected
    };
    // Bold and regular outlines of W differ, so the vertices tell which font was used.
    const Case cases[] = {
        {"Heavy", DEJAVU_BOLD},  // neither "Heavy" nor "Heavy.ttf": "Heavy.otf"
        {"Heavy.otf", DEJAVU_BOLD},
        {"sub/Heavy.ttf", svgtest::DEJAVU_SANS},  // a path: the default font
        {DEJAVU_BOLD, svgtest::DEJAVU_SANS},      // an absolute path: the default font
        {"Missing", svgtest::DEJAVU_SANS},
    };
    for (const Case& c : cases) {
        const auto group =
            load("<svg width='100' height='100'><text y='50' font-family='" + c.family + "'>W</text></svg>");
        ASSERT_EQ(group->getChildCount(), 1) << c.family;
        expect_vertices(group->getChild(0), outline(c.font, "W", 16, [](glm::vec2 p) { return p + glm::vec2(0, 50); }));
    }
    // Falling back to the default font for an unknown or refused family is silent; a warning comes
    // only when no font is left at all.
    EXPECT_TRUE(warnings.empty());
}

TEST_F(SvgText, WithoutAFontTheTextIsSkippedWithAWarning) {
    // Undoes the fixture's default. The family below names a font by absolute path, which is not
    // accepted as a family, so nothing can be resolved.
    ostrel::set_svg_default_font("");
    const auto group = load(
        "<svg width='100' height='100'><rect width='1' height='1'/>"
        "<text font-family='/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'>A</text></svg>");
    EXPECT_EQ(group->getChildCount(), 1);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              "load_svg_shape(): <text> found but no font resolved (font-family='/usr/share/fonts/truetype/dejavu/"
              "DejaVuSans.ttf'); call set_svg_default_font() or place the font in data/ :: skipping text");
    // With a font available again, the missing children below can only be due to the texts being
    // empty.
    ostrel::set_svg_default_font(svgtest::DEJAVU_SANS);
    const auto empty = load("<svg width='100' height='100'><text x='5'></text><text> </text></svg>");
    EXPECT_EQ(empty->getChildCount(), 0);  // no text, and a blank has no outline
    // The list keeps growing across loads, so a count still at 1 means the second document added
    // no warning.
    EXPECT_EQ(warnings.size(), 1u);
}

}  // namespace
