// Presentation attributes, value readers, declaration lists and class rules of the SVG parser.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/graphics/svg/svg_parser.h"
#include "tests/framework/graphics/svg/svg_test_support.h"

namespace {

// Parses small SVG documents and compares the resulting shapes with the expected paint, stroke,
// geometry, opacity and visibility. Most tests are tables: each row is written into an attribute,
// a style or a document body, parsed on its own and read back. The number reader and the
// conversion are also called directly. Shapes are reached through the parsed image, so it has to
// stay alive while they are read. The helper here reports any count other than one and returns
// null if there is no shape.
const ostrel::SvgShape* only_shape(const svgtest::Image& image) {
    const auto shapes = svgtest::shapes(image.get());
    EXPECT_EQ(shapes.size(), 1u);
    return shapes.empty() ? nullptr : shapes[0];
}

// The fill of one rect written with `attributes`.
ostrel::SvgPaint rect_fill(const std::string& attributes, const std::string& before = "") {
    // The extra text goes ahead of the rectangle, because class rules count only for elements that
    // follow them.
    const auto image = svgtest::parse_body(before + "<rect width='10' height='10' " + attributes + "/>");
    const auto* shape = only_shape(image);
    // The paint is copied out, since the image ends with this function; without a shape the caller
    // gets a default paint.
    return shape ? shape->fill : ostrel::SvgPaint{};
}

// Red sits in the lowest byte, so blue is 0xff0000 here. The top byte is left at zero for the
// alpha.
uint32_t rgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }

TEST(SvgColors, FormsAndFallbacks) {
    // Text that can't be read as a colour gives this grey, not the black of a missing attribute.
    const uint32_t grey = rgb(128, 128, 128);
    struct Case {
        const char* value;
        uint32_t color;
    };
    // Percentages are rounded: 50% of 255 is 127.5 and gives 128, 10.5% is 26.775 and gives 27.
    // Values too large are cut to 255. Colour names must be in lower case, while hex digits may be
    // in either. Plain components must be whole numbers, and a percentage needs a digit after its
    // point and takes no exponent.
    const Case cases[] = {
        {"#ff0000", rgb(255, 0, 0)},
        {"red", rgb(255, 0, 0)},
        {"  red", rgb(255, 0, 0)},
        {"#abc", rgb(0xaa, 0xbb, 0xcc)},
        {"#aabbcc", rgb(0xaa, 0xbb, 0xcc)},
        {"#ABCDEF", rgb(0xab, 0xcd, 0xef)},
        {"#abcd", rgb(0xaa, 0xbb, 0xcc)},      // four digits: the first three
        {"#11223344", rgb(0x11, 0x22, 0x33)},  // eight digits: the first six
        {"cornflowerblue", rgb(100, 149, 237)},
        {"green", rgb(0, 128, 0)},
        {"lime", rgb(0, 255, 0)},
        {"rgb(255, 0, 0)", rgb(255, 0, 0)},
        {"rgb(255,0,0)", rgb(255, 0, 0)},
        {"rgb(1,2,3)", rgb(1, 2, 3)},
        {"rgb(300, 0, 0)", rgb(255, 0, 0)},
        {"rgb(100%, 0%, 0%)", rgb(255, 0, 0)},
        {"rgb(50%, 50%, 50%)", rgb(128, 128, 128)},
        {"rgb(+20%,10.5%, 0.0%)", rgb(51, 27, 0)},
        {"rgb(200%, 0%, 0%)", rgb(255, 0, 0)},
        {"rgb(1e400%, 0%, 0%)", grey},
        {"rgb(999999999999999999999999999999999999999999%, 0%, 0%)", rgb(255, 0, 0)},
        {"Red", grey},
        {"#ggg", grey},
        {"#", grey},
        {"rgb(1.5, 0, 0)", grey},
        {"rgb(-10%, 0%, 0%)", grey},
        {"rgb(10%, 0%)", grey},
        {"rgb(10%, 0%, 0%", grey},
        {"rgb(10.%, 0%, 0%)", grey},
        {"", grey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto fill = rect_fill(std::string("fill='") + c.value + "'");
        EXPECT_EQ(fill.kind, ostrel::SVG_PAINT_COLOR);
        // The alpha byte is full, because no row sets an opacity.
        EXPECT_EQ(fill.color, c.color | 0xff000000u);
    }
}

TEST(SvgColors, PaintKindsAndOpacity) {
    EXPECT_EQ(rect_fill("").kind, ostrel::SVG_PAINT_COLOR);  // black by default
    EXPECT_EQ(rect_fill("").color, 0xff000000u);
    EXPECT_EQ(rect_fill("fill='none'").kind, ostrel::SVG_PAINT_NONE);
    // Opacity is cut, not rounded: 0.5 * 255 = 127.5 gives 127, whereas a colour component of 50%
    // gives 128.
    EXPECT_EQ(rect_fill("fill='red' fill-opacity='0.5'").color, rgb(255, 0, 0) | (127u << 24));
    // The stroke is off by default.
    const auto image = svgtest::parse_body("<rect width='10' height='10'/><rect width='1' height='1' stroke='blue'/>");
    const auto shapes = svgtest::shapes(image.get());
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0]->stroke.kind, ostrel::SVG_PAINT_NONE);
    EXPECT_EQ(shapes[1]->stroke.kind, ostrel::SVG_PAINT_COLOR);
    EXPECT_EQ(shapes[1]->stroke.color, rgb(0, 0, 255) | 0xff000000u);
}

TEST(SvgNumbers, ReaderAndConversion) {
    struct Case {
        const char* text;
        const char* number;  // what the number reader takes
        double value;
    };
    const double inf = HUGE_VAL;
    // An "e" belongs to the number unless "m" or "x" follows, which keeps the units em and ex
    // apart from exponents. A second point ends the number. The reader may hand over text without
    // a full number, such as "7e" or "-", and the conversion has to cope with it.
    const Case cases[] = {
        {"12", "12", 12},
        {"-3.25", "-3.25", -3.25},
        {"+.5", "+.5", 0.5},
        {"1e2", "1e2", 100},
        {"1E-2", "1E-2", 0.01},
        {"2em", "2", 2},
        {"3ex", "3", 3},
        {"1.5.5", "1.5", 1.5},
        {"5.e1", "5.e1", 50},
        {"7e", "7e", 7},
        {".", ".", 0},
        {"-", "-", 0},
        {" 5", "", 0},  // leading whitespace is not a number
        {"12px", "12", 12},
        // Beyond double range the value is infinite, or zero, never undefined.
        {"1e99999999999999999999", "1e99999999999999999999", inf},
        {"-1e400", "-1e400", -inf},
        {"1e-400", "1e-400", 0},
        {"0e99999", "0e99999", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Room for 63 characters and the terminating zero.
        char number[64];
        ostrel::svg_parse_number(c.text, number, sizeof(number));
        EXPECT_STREQ(number, c.number);
        // Converts what the reader stored, not the original text, so both steps are tested in the
        // order the reader's output needs.
        EXPECT_EQ(ostrel::svg_atof(number), c.value);
    }
}

TEST(SvgNumbers, VeryLongNumbersStayDefined) {
    const std::string digits(400, '9');
    // 400 nines are near 1e400, beyond the largest double of about 1.8e308.
    EXPECT_EQ(ostrel::svg_atof(digits.c_str()), HUGE_VAL);
    // The value is 1e-401, smaller than any double above zero.
    const std::string tiny = "0." + std::string(400, '0') + "1";
    EXPECT_EQ(ostrel::svg_atof(tiny.c_str()), 0.0);
    // Forty digits are more than a 64-bit integer can hold, yet the result has to keep nearly full
    // double precision.
    const std::string precise = "0." + std::string(40, '3');
    EXPECT_NEAR(ostrel::svg_atof(precise.c_str()), 1.0 / 3.0, 1e-15);
    // The reader keeps 63 characters and passes the rest over.
    char number[64];
    const char* end = ostrel::svg_parse_number(digits.c_str(), number, sizeof(number));
    EXPECT_EQ(std::string(number), std::string(63, '9'));
    // The end must lie behind all 400 digits; otherwise the leftover ones would be taken for
    // another number.
    EXPECT_EQ(end, digits.c_str() + digits.size());
    // As document values: a 400-digit coordinate and opacity read without harm.
    const auto image = svgtest::parse_body("<rect width='" + digits + "' height='1' opacity='" + digits + "'/>");
    // However large the number is, opacity is limited to 1.
    EXPECT_EQ(svgtest::shapes(image.get())[0]->opacity, 1.0f);
}

TEST(SvgUnits, LengthsConvertAtTheDocumentsDpi) {
    struct Case {
        const char* x;
        float pixels;
    };
    // At 96 dpi, 72 points, 6 picas, 25.4 mm and 2.54 cm are each one inch. Percentages refer to
    // the view width of 100. With a font size of 10, 2em is 20 and 2ex is 10.4, so one ex counts
    // as 0.52 em. An unknown unit, or one set apart by a space, leaves the number in pixels.
    const Case cases[] = {
        {"96", 96},  {"96px", 96}, {"72pt", 96}, {"6pc", 96},    {"25.4mm", 96}, {"2.54cm", 96},
        {"1in", 96}, {"50%", 50},  {"2em", 20},  {"2ex", 10.4f}, {"5 px", 5},    {"5q", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        const auto image =
            svgtest::parse_body(std::string("<g font-size='10'><rect width='1' height='1' x='") + c.x + "'/></g>");
        // The first bound is the left edge, which equals the converted x.
        EXPECT_NEAR(svgtest::shapes(image.get())[0]->bounds[0], c.pixels, 1e-4);
    }
    // dpi 72: an inch is 72 pixels.
    const auto image = svgtest::parse("<svg width='100' height='100'><rect width='1in' height='1'/></svg>", "px", 72);
    // With x left at 0, the right edge equals the width.
    EXPECT_NEAR(image->shapes->bounds[2], 72, 1e-4);
}

TEST(SvgUnits, PercentagesOfTheViewDiagonal) {
    // Lengths that are neither horizontal nor vertical refer to the diagonal divided by the square
    // root of 2: the diagonal of 300 by 400 is 500, 500 / 1.41421 = 353.553, and 10% of that is
    // 35.355.
    const auto image = svgtest::parse(
        "<svg width='300' height='400' viewBox='0 0 300 400'><line x2='1' stroke='red' stroke-width='10%'/>"
        "<circle r='10%'/></svg>");
    const auto shapes = svgtest::shapes(image.get());
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_NEAR(shapes[0]->strokeWidth, 35.355339f, 1e-3);
    // The circle is centred at 0, so its right edge equals the radius.
    EXPECT_NEAR(shapes[1]->bounds[2], 35.355339f, 1e-3);
}

TEST(SvgStroke, DashArrays) {
    struct Case {
        const char* value;
        std::vector<float> dashes;
    };
    // Dashes that add up to almost nothing count as no dashes, which leaves a solid line. Negative
    // lengths lose their sign, at most eight entries are kept, and repeated commas don't produce
    // empty entries.
    const Case cases[] = {
        {"5, 10", {5, 10}},
        {"5", {5}},  // an odd count stays odd
        {"0 0", {}},
        {"0.0000001", {}},
        {"none", {}},
        {"", {}},
        {"-3 4", {3, 4}},
        {"1 2 3 4 5 6 7 8 9", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"10%", {10}},  // of the 100 × 100 view's diagonal, 100
        {"2,,3 ,4", {2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto image =
            svgtest::parse_body(std::string("<line x2='10' stroke='red' stroke-dasharray='") + c.value + "'/>");
        const auto* shape = only_shape(image);
        // Stops here if the count is wrong, because the loop below indexes the shape's array by
        // the expected count.
        ASSERT_EQ(shape->strokeDashCount, static_cast<int>(c.dashes.size()));
        for (size_t i = 0; i < c.dashes.size(); ++i) EXPECT_NEAR(shape->strokeDashArray[i], c.dashes[i], 1e-4);
    }
}

TEST(SvgStroke, KeywordsAndLimits) {
    struct Case {
        const char* attributes;
        // The numbers follow from the rows: join 1 is round and 2 is bevel, cap 1 is round and 2
        // is square, rule 1 is evenodd. The value 0 is the default for each of them.
        int join, cap, rule, order;
        float miter, opacity;
    };
    // Keywords are case-sensitive, and an unknown one gives the default instead of an error. A
    // negative miter limit becomes 0, and opacity is held between 0 and 1. A paint order that
    // names only one part falls back to the normal order.
    const Case cases[] = {
        {"", 0, 0, 0, 0x18, 4, 1},
        {"stroke-linejoin='round' stroke-linecap='square'", 1, 2, 0, 0x18, 4, 1},
        {"stroke-linejoin='bevel' stroke-linecap='round'", 2, 1, 0, 0x18, 4, 1},
        {"stroke-linejoin='arcs' stroke-linecap='Round'", 0, 0, 0, 0x18, 4, 1},
        {"fill-rule='evenodd'", 0, 0, 1, 0x18, 4, 1},
        {"fill-rule='nonzero'", 0, 0, 0, 0x18, 4, 1},
        {"fill-rule='EVENODD'", 0, 0, 0, 0x18, 4, 1},
        {"stroke-miterlimit='-2'", 0, 0, 0, 0x18, 0, 1},
        {"stroke-miterlimit='10'", 0, 0, 0, 0x18, 10, 1},
        {"opacity='1.5'", 0, 0, 0, 0x18, 4, 1},
        {"opacity='-1'", 0, 0, 0, 0x18, 4, 0},
        {"opacity='50%'", 0, 0, 0, 0x18, 4, 1},  // read as 50
        {"opacity='.25'", 0, 0, 0, 0x18, 4, 0.25f},
        {"paint-order='normal'", 0, 0, 0, 0x18, 4, 1},
        {"paint-order='fill stroke markers'", 0, 0, 0, 0x18, 4, 1},
        {"paint-order='fill markers stroke'", 0, 0, 0, 0x24, 4, 1},
        {"paint-order='markers fill stroke'", 0, 0, 0, 0x21, 4, 1},
        {"paint-order='markers stroke fill'", 0, 0, 0, 0x09, 4, 1},
        {"paint-order='stroke fill markers'", 0, 0, 0, 0x12, 4, 1},
        {"paint-order='stroke markers fill'", 0, 0, 0, 0x06, 4, 1},
        {"paint-order='stroke'", 0, 0, 0, 0x18, 4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        const auto image = svgtest::parse_body(std::string("<line x2='10' stroke='red' ") + c.attributes + "/>");
        const auto* s = only_shape(image);
        EXPECT_EQ(s->strokeLineJoin, c.join);
        EXPECT_EQ(s->strokeLineCap, c.cap);
        EXPECT_EQ(s->fillRule, c.rule);
        // The order is packed in steps of two bits, the first part painted in the lowest: fill is
        // 0, markers 1 and stroke 2. So "fill stroke markers" is 0 + (2 << 2) + (1 << 4) = 0x18,
        // and "stroke fill markers" is 2 + 0 + (1 << 4) = 0x12.
        EXPECT_EQ(s->paintOrder, c.order);
        EXPECT_FLOAT_EQ(s->miterLimit, c.miter);
        EXPECT_FLOAT_EQ(s->opacity, c.opacity);
    }
}

TEST(SvgStyles, DeclarationListsAndInheritance) {
    struct Case {
        const char* what;
        const char* body;
        uint32_t fill;  // of the last shape
    };
    const uint32_t red = rgb(255, 0, 0), blue = rgb(0, 0, 255), grey = rgb(128, 128, 128);
    // Attributes take effect from left to right, and a style attribute is unpacked at its own
    // place, so whichever sets the fill last wins. A value is taken whole up to the semicolon,
    // which is why the importance flag spoils the colour. A style nested in a style is skipped, so
    // style text can't lead back into itself.
    const Case cases[] = {
        {"style declarations", "<rect width='1' height='1' style='fill: red; stroke:blue'/>", red},
        {"a later attribute overrides the style", "<rect width='1' height='1' style='fill:red' fill='blue'/>", blue},
        {"an earlier attribute loses to the style", "<rect width='1' height='1' fill='blue' style='fill:red'/>", red},
        {"empty declarations and spacing", "<rect width='1' height='1' style=' ;; fill : red ;; '/>", red},
        {"an empty fill value is grey", "<rect width='1' height='1' style='fill:'/>", grey},
        {"an importance flag is no colour", "<rect width='1' height='1' style='fill:red !important'/>", grey},
        {"a declaration without colon", "<rect width='1' height='1' style='fill'/>", grey},
        {"groups pass their style down", "<g fill='red'><g><rect width='1' height='1'/></g></g>", red},
        {"closing a group restores the parent's style", "<g fill='red'></g><rect width='1' height='1'/>", 0},
        {"a style inside a style value is not followed",
         "<rect width='1' height='1' style='fill:blue;style:fill:red'/>", blue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto image = svgtest::parse_body(c.body);
        const auto shapes = svgtest::shapes(image.get());
        ASSERT_FALSE(shapes.empty());
        // Only the colour is compared, so the alpha byte is masked off. The last shape is the one
        // that shows what a closed group leaves behind.
        EXPECT_EQ(shapes.back()->fill.color & 0xffffffu, c.fill);
    }
}

// A group's opacity multiplies into its children's (Inkscape writes opacity:1 on the children of a faded group);
// an element's own opacity is set, not multiplied, by each of its attributes and declarations.
TEST(SvgStyles, GroupOpacitiesMultiplyIntoTheirChildren) {
    struct Case {
        const char* body;
        float opacity;  // of the last shape
    };
    // Three levels give 0.5 * 0.5 * 0.8 = 0.2, with the unmarked group in between changing
    // nothing. On one element the later value replaces the earlier: 0.5 and then 0.8 gives 0.8,
    // not 0.4. A class on both group and rectangle counts once for each: 0.5 * 0.5 = 0.25.
    const Case cases[] = {
        {"<g opacity='0.3'><path d='M0 0H9V9Z' style='opacity:1'/></g>", 0.3f},
        {"<g opacity='0.5'><rect width='1' height='1' opacity='0.5'/></g>", 0.25f},
        {"<g opacity='0.5'><g style='opacity:0.5'><g><rect width='1' height='1' opacity='0.8'/></g></g></g>", 0.2f},
        {"<rect width='1' height='1' opacity='0.5' style='opacity:0.8'/>", 0.8f},
        {"<style>.f{opacity:0.5}</style><g class='f'><rect class='f' width='1' height='1'/></g>", 0.25f},
        {"<g opacity='0.5'><rect width='1' height='1'/></g><rect width='1' height='1'/>", 1.0f},
        {"<g opacity='0'><rect width='1' height='1' opacity='1'/></g>", 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto image = svgtest::parse_body(c.body);
        const auto shapes = svgtest::shapes(image.get());
        ASSERT_FALSE(shapes.empty());
        // A tolerant comparison, because products such as 0.5 * 0.5 * 0.8 aren't exact in floats.
        EXPECT_FLOAT_EQ(shapes.back()->opacity, c.opacity);
    }
}

TEST(SvgStyles, DisplayNoneHidesForGoodAndIdsAreInherited) {
    const auto image = svgtest::parse_body(
        "<g id='outer' display='none'><rect width='1' height='1' display='inline'/></g>"
        "<g id='named'><rect width='1' height='1'/><rect id='own' width='1' height='1'/></g>");
    const auto shapes = svgtest::shapes(image.get());
    // The hidden rectangle still appears in the list; it only lacks the visible flag, so code that
    // draws has to test that flag.
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[0]->flags & ostrel::SVG_FLAGS_VISIBLE, 0);
    // A shape without an id of its own carries the id of its group, so several shapes can share
    // one id.
    EXPECT_STREQ(shapes[0]->id, "outer");
    EXPECT_EQ(shapes[1]->flags & ostrel::SVG_FLAGS_VISIBLE, 1);
    EXPECT_STREQ(shapes[1]->id, "named");
    EXPECT_STREQ(shapes[2]->id, "own");
    // Ids keep at most 63 characters.
    const auto long_id = svgtest::parse_body("<rect id='" + std::string(100, 'x') + "' width='1' height='1'/>");
    EXPECT_EQ(std::string(long_id->shapes->id), std::string(63, 'x'));
}

TEST(SvgClassRules, SelectorsOrderAndPlace) {
    struct Case {
        const char* what;
        const char* style;
        const char* attributes;
        uint32_t fill;
    };
    // Black is the default fill, so in this table it means that no rule took effect.
    const uint32_t red = rgb(255, 0, 0), blue = rgb(0, 0, 255), black = 0;
    // A class is applied at its place among the attributes: with class='a' fill='blue' the rule
    // sets red and the attribute then sets blue. Within a class value the last name wins, but of
    // two rules for the same name the first one wins. Descendant selectors aren't matched against
    // ancestors; each name in them simply gets the rule. Rules that refer to themselves or to each
    // other must come to an end.
    const Case cases[] = {
        {"a class rule applies", ".a{fill:red}", "class='a'", red},
        {"the fill attribute before the class loses", ".a{fill:red}", "fill='blue' class='a'", red},
        {"the fill attribute after the class wins", ".a{fill:red}", "class='a' fill='blue'", blue},
        {"a style attribute after the class wins", ".a{fill:red}", "class='a' style='fill:blue'", blue},
        {"of two rules for one class the earlier wins", ".a{fill:red} .a{fill:blue}", "class='a'", red},
        {"classes apply in the order written (a b)", ".a{fill:red} .b{fill:blue}", "class='a b'", blue},
        {"classes apply in the order written (b a)", ".a{fill:red} .b{fill:blue}", "class='b a'", red},
        {"a selector list", ".a, .b{fill:red}", "class='b'", red},
        {"a descendant selector gives both names", ".a .b{fill:red}", "class='b'", red},
        {"compound class names stay whole", ".a.b{fill:red}", "class='a'", black},
        {"a compound name matches itself only", ".a.b{fill:red}", "class='a.b'", red},
        {"pseudo-classes stay part of the name", ".a:hover{fill:red}", "class='a'", black},
        {"element-qualified selectors give nothing", "rect.a{fill:red}", "class='a'", black},
        {"id selectors give nothing", "#x{fill:red}", "id='x' class='x'", black},
        {"names are case-sensitive", ".a{fill:red}", "class='A'", black},
        {"a comma in the class value is part of the name", ".a{fill:red}", "class='a,'", black},
        {"geometry in a rule has no effect", ".a{width:0;fill:red}", "class='a'", red},
        {"a rule naming its own class applies once", ".a{class:a;fill:red}", "class='a'", red},
        {"rules that name each other apply once", ".a{class:b;fill:red} .b{class:a}", "class='a b'", red},
        {"a style declaration in a rule is not followed", ".a{style:fill:blue;fill:red}", "class='a'", red},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Parsed with the style block in front, since a rule has to be known when the class
        // attribute is read.
        const auto fill = rect_fill(c.attributes, std::string("<style>") + c.style + "</style>");
        EXPECT_EQ(fill.color & 0xffffffu, c.fill);
    }
}

TEST(SvgClassRules, OnlyRulesReadBeforeTheElementApply) {
    // The class of the first group is looked up when the group opens, while no rule exists yet,
    // and isn't looked up again later. The same class on the second group finds the rule.
    const auto image = svgtest::parse_body(
        "<g class='a'><rect width='1' height='1'/></g><style>.a{fill:red}</style>"
        "<rect class='a' width='1' height='1'/><g class='a'><rect width='1' height='1'/></g>");
    const auto shapes = svgtest::shapes(image.get());
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[0]->fill.color & 0xffffffu, 0u);
    EXPECT_EQ(shapes[1]->fill.color & 0xffffffu, rgb(255, 0, 0));
    EXPECT_EQ(shapes[2]->fill.color & 0xffffffu, rgb(255, 0, 0));  // inherited from the group
}

}  // namespace
