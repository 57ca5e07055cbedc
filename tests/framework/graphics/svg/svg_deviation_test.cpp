// The documented deviations from SVG (deviations.tsv), each shown on a small document: where SVG asks for one
// thing, the parser does what the row says. The oracle comparison excuses differences only through these rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "tests/framework/graphics/svg/svg_test_support.h"

namespace {

struct Deviation {
    const char* name;
    const char* document;  // the body of a 100 × 100 document, or a whole document when it starts with "<svg"
    std::function<void(const ostrel::SvgImage*)> shows;
};

uint32_t first_fill(const ostrel::SvgImage* image) { return image->shapes->fill.color & 0xffffffu; }

const uint32_t grey = 0x808080u;

const Deviation deviations[] = {
    {"class-selectors-only",
     "<style>rect{fill:red} #a{fill:red} g rect{fill:red} *{fill:red}</style><g><rect id='a' width='1' "
     "height='1'/></g>",
     [](const ostrel::SvgImage* image) { EXPECT_EQ(first_fill(image), 0u); }},  // SVG: red
    {"class-rule-order", "<style>.a{fill:red} .a{fill:blue}</style><rect class='a' width='1' height='1'/>",
     [](const ostrel::SvgImage* image) { EXPECT_EQ(first_fill(image), 0x0000ffu); }},  // SVG: blue
    {"color-keywords-grey",
     "<g color='red'><rect width='1' height='1' fill='rgba(255,0,0,1)'/><rect width='1' height='1' fill='transparent'/>"
     "<rect width='1' height='1' fill='currentColor'/><rect width='1' height='1' fill='inherit'/>"
     "<rect width='1' height='1' fill='rebeccapurple'/><rect width='1' height='1' fill='hsl(0, 100%, 50%)'/></g>",
     [](const ostrel::SvgImage* image) {
         for (const auto* s : svgtest::shapes(image)) EXPECT_EQ(s->fill.color & 0xffffffu, grey);
     }},
    {"nested-opacity-replaces", "<g opacity='0.5'><rect width='1' height='1' opacity='0.5'/></g>",
     [](const ostrel::SvgImage* image) { EXPECT_FLOAT_EQ(image->shapes->opacity, 0.5f); }},  // SVG: 0.25 in effect
    {"use-draws-nothing", "<defs><rect id='r' width='1' height='1'/></defs><use xlink:href='#r'/><use href='#r'/>",
     [](const ostrel::SvgImage* image) { EXPECT_EQ(image->shapes, nullptr); }},
    {"wrappers-drawn",
     "<pattern id='p'><rect width='1' height='1'/></pattern><clipPath><circle r='1'/></clipPath>"
     "<marker><rect width='1' height='1'/></marker><mask><rect width='1' height='1'/></mask>"
     "<symbol><rect width='1' height='1'/></symbol>",
     [](const ostrel::SvgImage* image) { EXPECT_EQ(svgtest::shapes(image).size(), 5u); }},  // SVG: nothing drawn
    {"nested-svg-no-viewport", "<svg x='50' width='10' height='20' viewBox='0 0 1 1'/><rect width='1' height='1'/>",
     [](const ostrel::SvgImage* image) {
         EXPECT_EQ(image->width, 10.0f);  // SVG: the document stays 100 × 100
         EXPECT_EQ(image->shapes->bounds[2], 10.0f);
     }},
    {"entities-not-decoded",
     "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY r \"<rect width='1' height='1'/>\">]>"
     "<svg width='10' height='10'>&r;</svg>",
     [](const ostrel::SvgImage* image) { EXPECT_EQ(image->shapes, nullptr); }},
    {"path-errors-continue", "<path d='M0 0 h10 a5 5 0 6 0 10 0'/>",
     [](const ostrel::SvgImage* image) {
         const auto* path = image->shapes->paths;
         EXPECT_NEAR(path->curvePoints[path->curvePointCount * 2 - 2], 20.0f, 1e-4);  // SVG: the path ends at 10
     }},
    {"stretch-without-aspect-ratio",
     "<svg width='200' height='100' viewBox='0 0 100 100'><rect x='50' y='50' width='50' height='50'/></svg>",
     [](const ostrel::SvgImage* image) {
         EXPECT_EQ(image->shapes->bounds[2], 200.0f);  // SVG: 150, the view centred with one scale
     }},
};

svgtest::Image parse_document(const std::string& document) {
    if (document.rfind("<svg", 0) == 0 || document.rfind("<?xml", 0) == 0) return svgtest::parse(document);
    return svgtest::parse_body(document);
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
    for (const auto& d : deviations) {
        SCOPED_TRACE(d.name);
        const auto image = parse_document(d.document);
        ASSERT_NE(image, nullptr);
        d.shows(image.get());
        shown.insert(d.name);
    }
    // The list the oracle comparison reads and this table name the same deviations.
    EXPECT_EQ(shown, listed_names());
}

}  // namespace
