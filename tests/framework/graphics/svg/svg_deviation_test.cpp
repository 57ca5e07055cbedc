// The documented deviations from SVG (deviations.tsv), each shown on a small document: where SVG asks for one
// thing, the parser, the rasteriser or the loaders do what the row says. The oracle comparisons excuse differences
// only through these rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "framework/graphics/pimage.h"
#include "framework/graphics/shape_functions.h"
#include "tests/framework/graphics/svg/svg_raster_test_support.h"

namespace {

struct Deviation {
    const char* name;
    const char* document;  // the body of a 100 × 100 document, or a whole document when it starts with "<svg"
    // Shown on the parsed document; the file's path for what the loaders do with it.
    std::function<void(const ostrel::SvgImage*, const std::string& file)> shows;
};

// The group loadShape makes of the file, with DejaVu Sans as the default font.
std::unique_ptr<ostrel::PShape> load(const std::string& file) {
    ostrel::set_svg_default_font(svgtest::DEJAVU_SANS);
    std::unique_ptr<ostrel::PShape> group(ostrel::loadShape(file));
    ostrel::set_svg_default_font("");
    return group;
}

uint32_t first_fill(const ostrel::SvgImage* image) { return image->shapes->fill.color & 0xffffffu; }

const uint32_t grey = 0x808080u;

const Deviation deviations[] = {
    {"class-selectors-only",
     "<style>rect{fill:red} #a{fill:red} g rect{fill:red} *{fill:red}</style><g><rect id='a' width='1' "
     "height='1'/></g>",
     [](const ostrel::SvgImage* image, const std::string&) { EXPECT_EQ(first_fill(image), 0u); }},  // SVG: red
    {"class-rule-order", "<style>.a{fill:red} .a{fill:blue}</style><rect class='a' width='1' height='1'/>",
     [](const ostrel::SvgImage* image, const std::string&) { EXPECT_EQ(first_fill(image), 0x0000ffu); }},  // SVG: blue
    {"color-keywords-grey",
     "<g color='red'><rect width='1' height='1' fill='rgba(255,0,0,1)'/><rect width='1' height='1' fill='transparent'/>"
     "<rect width='1' height='1' fill='currentColor'/><rect width='1' height='1' fill='inherit'/>"
     "<rect width='1' height='1' fill='rebeccapurple'/><rect width='1' height='1' fill='hsl(0, 100%, 50%)'/></g>",
     [](const ostrel::SvgImage* image, const std::string&) {
         for (const auto* s : svgtest::shapes(image)) EXPECT_EQ(s->fill.color & 0xffffffu, grey);
     }},
    {"use-draws-nothing", "<defs><rect id='r' width='1' height='1'/></defs><use xlink:href='#r'/><use href='#r'/>",
     [](const ostrel::SvgImage* image, const std::string&) { EXPECT_EQ(image->shapes, nullptr); }},
    {"wrappers-drawn",
     "<pattern id='p'><rect width='1' height='1'/></pattern><clipPath><circle r='1'/></clipPath>"
     "<marker><rect width='1' height='1'/></marker><mask><rect width='1' height='1'/></mask>"
     "<symbol><rect width='1' height='1'/></symbol>",
     [](const ostrel::SvgImage* image, const std::string&) {
         EXPECT_EQ(svgtest::shapes(image).size(), 5u);
     }},  // SVG: nothing drawn
    {"nested-svg-no-viewport", "<svg x='50' width='10' height='20' viewBox='0 0 1 1'/><rect width='1' height='1'/>",
     [](const ostrel::SvgImage* image, const std::string&) {
         EXPECT_EQ(image->width, 10.0f);  // SVG: the document stays 100 × 100
         EXPECT_EQ(image->shapes->bounds[2], 10.0f);
     }},
    {"entities-not-decoded",
     "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY r \"<rect width='1' height='1'/>\">]>"
     "<svg width='10' height='10'>&r;</svg>",
     [](const ostrel::SvgImage* image, const std::string&) { EXPECT_EQ(image->shapes, nullptr); }},
    {"path-errors-continue", "<path d='M0 0 h10 a5 5 0 6 0 10 0'/>",
     [](const ostrel::SvgImage* image, const std::string&) {
         const auto* path = image->shapes->paths;
         EXPECT_NEAR(path->curvePoints[path->curvePointCount * 2 - 2], 20.0f, 1e-4);  // SVG: the path ends at 10
     }},
    {"stretch-without-aspect-ratio",
     "<svg width='200' height='100' viewBox='0 0 100 100'><rect x='50' y='50' width='50' height='50'/></svg>",
     [](const ostrel::SvgImage* image, const std::string&) {
         EXPECT_EQ(image->shapes->bounds[2], 200.0f);  // SVG: 150, the view centred with one scale
     }},
    {"visibility-ignored", "<rect width='1' height='1' visibility='hidden'/>",
     [](const ostrel::SvgImage* image, const std::string&) {
         EXPECT_TRUE(image->shapes->flags & ostrel::SVG_FLAGS_VISIBLE);  // SVG: not drawn
     }},
    {"clip-path-ignored",
     "<defs><clipPath id='c'><rect width='10' height='10'/></clipPath></defs>"
     "<rect width='100' height='100' clip-path='url(#c)'/>",
     [](const ostrel::SvgImage* image, const std::string&) {
         EXPECT_EQ(svgtest::draw(image, 100, 100).alpha_at(50, 50), 255u);  // SVG: clipped away
     }},
    {"stroke-one-width", "<g transform='scale(4 1)'><line x2='10' stroke='#000' stroke-width='10'/></g>",
     [](const ostrel::SvgImage* image, const std::string&) {
         EXPECT_EQ(image->shapes->strokeWidth, 25.0f);  // SVG: 10 across this line
     }},
    {"gradient-stops-sorted",
     "<linearGradient id='g'><stop offset='0' stop-color='red'/><stop offset='0.5' stop-color='lime'/>"
     "<stop offset='0.1' stop-color='blue'/></linearGradient><rect width='1' height='1' fill='url(#g)'/>",
     [](const ostrel::SvgImage* image, const std::string&) {
         EXPECT_EQ(image->shapes->fill.gradient->stops[1].offset, 0.1f);  // SVG: blue at 0.5, after lime
     }},
    {"spread-ignored",
     "<linearGradient id='g' x2='50%' spreadMethod='repeat'><stop offset='0' stop-color='#f00'/>"
     "<stop offset='1' stop-color='#00f'/></linearGradient><rect width='100' height='100' fill='url(#g)'/>",
     [](const ostrel::SvgImage* image, const std::string&) {
         EXPECT_EQ(svgtest::draw(image, 100, 100).at(75, 50), 0xffff0000u);  // SVG: halfway again, purple
     }},
    {"focal-ignored",
     "<radialGradient id='g' fx='0.1'><stop offset='0' stop-color='#f00'/><stop offset='1' stop-color='#00f'/>"
     "</radialGradient><rect width='100' height='100' fill='url(#g)'/>",
     [](const ostrel::SvgImage* image, const std::string&) {
         EXPECT_EQ(svgtest::draw(image, 100, 100).at(50, 50),
                   0xff0000ffu);  // SVG: red at the focus, the centre part way to blue
     }},
    {"opacity-per-paint",
     "<rect x='20' y='20' width='60' height='60' fill='#f00' stroke='#00f' stroke-width='20' opacity='0.5'/>"
     "<g opacity='0.5'><rect width='10' height='10' fill='#f00'/><rect width='10' height='10' fill='#00f'/></g>",
     [](const ostrel::SvgImage* image, const std::string&) {
         const auto picture = svgtest::draw(image, 100, 100);
         EXPECT_GT(svgtest::red(picture.at(25, 50)), 0u);  // SVG: only the stroke's blue
         EXPECT_GT(svgtest::red(picture.at(5, 5)), 0u);    // SVG: only the upper square's blue
     }},
    {"text-not-drawn", "<text x='10' y='50' font-size='40'>A</text>",
     [](const ostrel::SvgImage* image, const std::string& file) {
         for (const uint32_t pixel : svgtest::draw(image, 100, 100).pixels) ASSERT_EQ(pixel, 0u);
         EXPECT_EQ(load(file)->getChildCount(), 1);  // the loaded group has it
     }},
    {"text-subset", "<text x='10' y='50' font-size='20' transform='rotate(90)' style='fill:red'>A</text>",
     [](const ostrel::SvgImage*, const std::string& file) {
         const auto group = load(file);
         ASSERT_EQ(group->getChildCount(), 1);
         EXPECT_EQ(group->getChild(0)->getFill(-1), 0xff000000u);  // SVG: red, turned by 90 degrees
         EXPECT_LT(group->getChild(0)->getVertexY(0), 50.0f);      // upright above the baseline
     }},
    {"gradients-per-vertex-in-shapes",
     "<linearGradient id='g'><stop offset='0' stop-color='#f00'/><stop offset='1' stop-color='#00f'/>"
     "</linearGradient><rect width='100' height='100' fill='url(#g)'/>",
     [](const ostrel::SvgImage*, const std::string& file) {
         const auto group = load(file);
         const ostrel::PShape* rect = group->getChild(0);
         EXPECT_EQ(rect->getFill(0), 0xff0000ffu);  // a colour at each corner, blended in between
         EXPECT_EQ(rect->getFill(12), 0xffff0000u);
     }},
    {"dashes-dropped-from-shapes", "<line x2='50' stroke='#000' stroke-width='2' stroke-dasharray='5'/>",
     [](const ostrel::SvgImage* image, const std::string& file) {
         EXPECT_EQ(image->shapes->strokeDashCount, 1);
         EXPECT_TRUE(load(file)->getChild(0)->stroke_enabled);  // a solid stroke
     }},
    {"gradient-strokes-dropped-from-shapes",
     "<linearGradient id='g'><stop offset='0' stop-color='#f00'/></linearGradient>"
     "<line x2='50' stroke='url(#g)' stroke-width='2'/>",
     [](const ostrel::SvgImage* image, const std::string& file) {
         EXPECT_EQ(image->shapes->stroke.kind, ostrel::SVG_PAINT_LINEAR_GRADIENT);
         EXPECT_FALSE(load(file)->getChild(0)->stroke_enabled);
     }},
    {"filters-ignored",
     "<filter id='f'><feGaussianBlur stdDeviation='20'/></filter>"
     "<rect x='40' y='40' width='20' height='20' filter='url(#f)'/>",
     [](const ostrel::SvgImage* image, const std::string&) {
         const auto picture = svgtest::draw(image, 100, 100);
         EXPECT_EQ(picture.alpha_at(50, 50), 255u);  // SVG: blurred, part transparent, and spread beyond the rect
         EXPECT_EQ(picture.alpha_at(35, 50), 0u);
     }},
    {"markers-not-drawn",
     "<defs><marker id='m' markerWidth='10' markerHeight='10'><rect width='10' height='10'/></marker></defs>"
     "<path d='M10 10 L90 10' stroke='#000' marker-end='url(#m)'/>",
     [](const ostrel::SvgImage* image, const std::string&) {
         EXPECT_EQ(svgtest::shapes(image).size(), 1u);  // SVG: the marker's square at the end as well
     }},
    {"images-not-drawn", "<image width='100' height='100' href='picture.png'/>",
     [](const ostrel::SvgImage* image, const std::string&) { EXPECT_EQ(image->shapes, nullptr); }},
    {"pattern-paints-none",
     "<defs><pattern id='p' width='10' height='10' patternUnits='userSpaceOnUse'><rect width='5' height='5'/>"
     "</pattern></defs><rect width='100' height='100' fill='url(#p)'/>",
     [](const ostrel::SvgImage* image, const std::string&) {
         EXPECT_EQ(image->shapes->fill.kind, ostrel::SVG_PAINT_NONE);  // SVG: a checker of squares
     }},
    {"switch-draws-all", "<switch><rect width='10' height='10'/><circle cx='50' cy='50' r='5'/></switch>",
     [](const ostrel::SvgImage* image, const std::string&) {
         EXPECT_EQ(svgtest::shapes(image).size(), 2u);  // SVG: only the rect
     }},
    {"ellipse-negative-radius-draws-nothing", "<ellipse cx='50' cy='50' rx='-20' ry='10'/>",
     [](const ostrel::SvgImage* image, const std::string&) {
         EXPECT_EQ(image->shapes, nullptr);  // SVG 2: a circle of radius 10
     }},
};

// The whole document of a row.
std::string whole(const std::string& document) {
    if (document.rfind("<svg", 0) == 0 || document.rfind("<?xml", 0) == 0) return document;
    return "<svg width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">" + document + "</svg>";
}

std::set<std::string> listed_names() {
    const char* root = std::getenv("KELVANE_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/tests/framework/graphics/svg/deviations.tsv");
    std::set<std::string> names;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        names.insert(line.substr(0, line.find('\t')));
    }
    return names;
}

TEST(SvgDeviations, EachListedDeviationShowsOnAFixture) {
    std::set<std::string> shown;
    const svgtest::TempFolder folder;
    for (const auto& d : deviations) {
        SCOPED_TRACE(d.name);
        const auto image = svgtest::parse(whole(d.document));
        ASSERT_NE(image, nullptr);
        d.shows(image.get(), folder.write(std::string(d.name) + ".svg", whole(d.document)));
        shown.insert(d.name);
    }
    // The list the oracle comparison reads and this table name the same deviations.
    EXPECT_EQ(shown, listed_names());
}

}  // namespace
