// The markup reader and the element handlers of the SVG parser, with crafted documents that once broke it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/graphics/svg/svg_parser.h"
#include "tests/framework/graphics/svg/svg_raster_test_support.h"

namespace {

// What the reader delivers, as one line per callback.
struct Recorder {
    std::vector<std::string> events;
    static void start(void* user, const char* name, const char** attributes) {
        std::string line = std::string("<") + name;
        for (int i = 0; attributes[i]; i += 2)
            line += std::string(" ") + attributes[i] + "=[" + attributes[i + 1] + "]";
        static_cast<Recorder*>(user)->events.push_back(line);
    }
    static void end(void* user, const char* name) {
        static_cast<Recorder*>(user)->events.push_back(std::string("/") + name);
    }
    static void content(void* user, const char* text) {
        static_cast<Recorder*>(user)->events.push_back(std::string("text:") + text);
    }
};

std::vector<std::string> read_markup(const std::string& text) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    Recorder r;
    EXPECT_EQ(ostrel::nsvg__parseXML(buffer.data(), Recorder::start, Recorder::end, Recorder::content, &r), 1);
    return r.events;
}

TEST(SvgMarkup, ReaderCutsTagsAndText) {
    struct Case {
        const char* markup;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"<a x='1' y=\"2\">hi</a>", {"<a x=[1] y=[2]", "text:hi", "/a"}},
        {"<a\tx = '1'\n/>", {"<a x=[1]", "/a"}},
        {"<rect/>", {"<rect", "/rect"}},  // a "/" right behind the name ends the element too
        {"<rect />", {"<rect", "/rect"}},
        {"<a x=1 y='2'>", {"<a x=[2]"}},                     // an unquoted value takes the next quoted one
        {"<a x='1>2'><b>", {"<a x=[1]", "text:2'>", "<b"}},  // a ">" in a value ends the tag
        {"<a x='it\"s'>", {"<a x=[it\"s]"}},
        {"<a x='open>", {"<a x=[open]"}},  // the value runs to the end of the tag
        {"<?xml version='1.0'?><!DOCTYPE svg><a/>", {"<a", "/a"}},
        {"<!-- a > <b/> --><a>", {"<a"}},  // comments are skipped whole
        {"x<!--><a>--><b>", {"text:x", "<b"}},
        {"<a><!-- unterminated <b>", {"<a"}},
        {"<![CDATA[ .a{fill:red} > ]]><a>", {"text:.a{fill:red} > ", "<a"}},  // CDATA text is content
        {"<![CDATA[<b>", {"text:<b>"}},
        {"  \n text  <a>tail", {"text:text  ", "<a"}},  // leading blanks skipped; text after the last tag is lost
        {"<  a>< /a>", {"<a", "/a"}},
        {"<svg:rect x='1'/>", {"<svg:rect x=[1]", "/svg:rect"}},
        {"<a x='&amp;'>", {"<a x=[&amp;]"}},  // references are not decoded
        {"<>< >", {}},
        {"<a", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markup);
        EXPECT_EQ(read_markup(c.markup), c.events);
    }
}

TEST(SvgMarkup, AtMost127AttributesAreRead) {
    std::string tag = "<a";
    for (int i = 0; i < 130; ++i) tag += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
    const auto events = read_markup(tag + "/>");
    ASSERT_EQ(events.size(), 1u);  // the "/" behind the dropped attributes is never reached
    EXPECT_NE(events[0].find("a126=[126]"), std::string::npos);
    EXPECT_EQ(events[0].find("a127="), std::string::npos);
}

TEST(SvgElements, WhatIsDrawn) {
    struct Case {
        const char* what;
        const char* body;
        int shapes;
    };
    const Case cases[] = {
        {"shapes inside defs are not drawn", "<defs><rect width='1' height='1'/><g><circle r='1'/></g></defs>", 0},
        {"shapes inside an unknown wrapper are drawn", "<clipPath><rect width='1' height='1'/></clipPath>", 1},
        {"unknown elements draw nothing", "<use href='#a'/><text>t</text><image width='9' height='9'/>", 0},
        {"a nested defs ends the outer one", "<defs><defs></defs><rect width='1' height='1'/></defs>", 1},
        {"namespaced names match nothing", "<svg:rect width='1' height='1'/>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto image = svgtest::parse_body(c.body);
        EXPECT_EQ(static_cast<int>(svgtest::shapes(image.get()).size()), c.shapes);
    }
}

// An element written without attributes ends the same with or without a space before its "/".
TEST(SvgElements, ElementsWithoutAttributesEndWithOrWithoutASpace) {
    const char* bodies[] = {
        "<linearGradient id='g'><stop%s><stop offset='1' stop-color='#fff'/></linearGradient>"
        "<rect width='100' height='100' fill='url(#g)'/>",
        "<g fill='red'><g%s><rect width='50' height='50'/></g><rect x='50' width='50' height='50'/>",
        "<defs%s><rect width='50' height='50' fill='lime'/>",
        "<style%s><rect width='50' height='50' class='a'/><style>.a{fill:blue}</style><rect y='50' width='9' "
        "height='9' class='a'/>",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        std::string spaced(256, '\0'), packed(256, '\0');
        spaced.resize(std::snprintf(spaced.data(), spaced.size(), body, " /"));
        packed.resize(std::snprintf(packed.data(), packed.size(), body, "/"));
        const auto a = svgtest::parse_body(spaced), b = svgtest::parse_body(packed);
        ASSERT_EQ(svgtest::shapes(a.get()).size(), svgtest::shapes(b.get()).size());
        EXPECT_EQ(svgtest::draw(a.get(), 100, 100).pixels, svgtest::draw(b.get(), 100, 100).pixels);
    }
    const auto image = svgtest::parse_body(
        "<linearGradient id='g'><stop/><stop offset='1' stop-color='#fff'/></linearGradient>"
        "<rect width='1' height='1' fill='url(#g)'/>");
    ASSERT_EQ(image->shapes->fill.kind, ostrel::SVG_PAINT_LINEAR_GRADIENT);
    EXPECT_EQ(image->shapes->fill.gradient->stopCount, 2);
}

TEST(SvgElements, ElementsWithoutLevelsWriteTheCurrentOne) {
    // Gradient, stop and svg elements push no level: their presentation attributes stay for what follows, and a
    // group inside defs pushed nothing, so its end pops nothing.
    const auto image = svgtest::parse_body(
        "<g fill='blue'><defs><g fill='red'></g></defs><rect width='1' height='1'/>"
        "<linearGradient id='x' fill='lime'/><rect width='1' height='1'/></g><rect width='1' height='1'/>");
    const auto shapes = svgtest::shapes(image.get());
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[0]->fill.color & 0xffffffu, 0xff0000u);  // blue
    EXPECT_EQ(shapes[1]->fill.color & 0xffffffu, 0x00ff00u);  // lime
    EXPECT_EQ(shapes[2]->fill.color & 0xffffffu, 0u);
}

TEST(SvgElements, StylesInsideDefsAndComments) {
    struct Case {
        const char* what;
        const char* body;
        uint32_t fill;
    };
    const Case cases[] = {
        {"style inside defs", "<defs><style>.a{fill:red}</style></defs><rect class='a' width='1' height='1'/>", 0xff},
        {"rules inside a comment are not read",
         "<style><!-- x > .a{fill:red} --></style><rect class='a' width='1' height='1'/>", 0},
        {"rules in CDATA are read", "<style><![CDATA[ .a{fill:red} ]]></style><rect class='a' width='1' height='1'/>",
         0xff},
        {"commented-out shapes are not drawn",
         "<!-- <g fill='red'> <rect width='9' height='9'/> --><rect class='a' width='1' height='1'/>", 0},
        {"text outside style is no rule", "<g>.a{fill:red}</g><rect class='a' width='1' height='1'/>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto image = svgtest::parse_body(c.body);
        const auto shapes = svgtest::shapes(image.get());
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ(shapes[0]->fill.color & 0xffffffu, c.fill);
    }
}

// Documents made to break the parser: each must read without a sanitizer report and leave the style stack right.
TEST(SvgCrafted, DeepNestingKeepsTheStackBalanced) {
    std::string deep;
    for (int i = 0; i < 10000; ++i) deep += i == 200 ? "<g fill='red'>" : "<g>";
    // Deep inside, a shape sets its own fill: the shape after it, at the same depth, keeps the groups' fill.
    deep += "<rect width='1' height='1' fill='blue'/><rect width='1' height='1'/>";
    for (int i = 0; i < 10000; ++i) deep += "</g>";
    const auto image = svgtest::parse_body("<g fill='lime'>" + deep + "<rect width='1' height='1'/></g>" +
                                           "<rect width='1' height='1'/>");
    const auto shapes = svgtest::shapes(image.get());
    ASSERT_EQ(shapes.size(), 4u);
    EXPECT_EQ(shapes[0]->fill.color & 0xffffffu, 0xff0000u);  // blue
    EXPECT_EQ(shapes[1]->fill.color & 0xffffffu, 0x0000ffu);  // red: groups deeper than the stack share its top level
    EXPECT_EQ(shapes[2]->fill.color & 0xffffffu, 0x00ff00u);  // the outer group's own level is back
    EXPECT_EQ(shapes[3]->fill.color & 0xffffffu, 0u);         // and the root's
}

TEST(SvgCrafted, HostileValuesReadSafely) {
    const std::string digits(400, '7');
    const char* documents[] = {
        "<linearGradient id='g' xlink:href=''/><rect width='1' height='1' fill='url(#g)'/>",
        "<linearGradient id='g' xlink:href='#'/><rect width='1' height='1' fill='url(#g)'/>",
        "<style>.a{class:a}</style><rect class='a' width='1' height='1'/>",
        "<style>.a{class:a a a a}.b{class:a b}</style><rect class='b a' width='1' height='1'/>",
        "<rect width='1' height='1' transform='rotate(30)'/><rect width='1' height='1' transform='rotate'/>",
        "<rect width='1' height='1' transform='matrix('/><rect width='1' height='1' transform='skewY(,,,)'/>",
        "<rect width='1' height='1' fill='url('/><rect width='1' height='1' fill='url(#'/>",
        "<path d='M 0 0 A'/><path d='M0 0 a 1e38 1e38 0 1 1 3e38 -3e38'/><path d='M0 0 A 1e-39 1e-39 0 1 1 1 1'/>",
        "<path d='M1e39 0 L-1e39 0 Q 1e39 1e39 0 0 Z'/><circle r='1e39'/><ellipse rx='1e39' ry='1e-39'/>",
        "<rect width='1' height='1' stroke-dasharray='1e39 1e39 1e39'/>",
        "<rect width='1e39' height='1e39' rx='1e39'/><polygon points='1e39 1e39 -1e39 0 0 -1e39'/>",
        "<svg viewBox='0 0 0 0' preserveAspectRatio='xMidYMid'/><rect width='1' height='1'/>",
        "<svg viewBox='0 0 -5 -5' preserveAspectRatio='xMidYMid slice'/><rect width='1' height='1'/>",
        "<stop offset='0.5'/><radialGradient r='-1' gradientTransform='scale(0)' id='r'/><stop/>"
        "<rect width='0.5' height='1' fill='url(#r)' stroke='url(#r)'/>",
    };
    for (const char* d : documents) {
        SCOPED_TRACE(d);
        const auto image = svgtest::parse_body(d);
        ASSERT_NE(image, nullptr);
        for (const auto* s : svgtest::shapes(image.get())) {
            EXPECT_NE(s->fill.kind, ostrel::SVG_PAINT_UNRESOLVED);
            EXPECT_NE(s->stroke.kind, ostrel::SVG_PAINT_UNRESOLVED);
        }
    }
    const auto image = svgtest::parse_body("<path d='M" + digits + " 0 L 1 1'/><rect x='" + digits + "' width='" +
                                           digits + "' height='1' transform='rotate(" + digits + ")'/>");
    EXPECT_EQ(svgtest::shapes(image.get()).size(), 2u);
}

TEST(SvgCrafted, AnEmptyReferenceNamesNothing) {
    // A gradient with the empty id "" must not be found through an empty reference.
    const auto image = svgtest::parse_body(
        "<defs><linearGradient id=''><stop offset='0'/></linearGradient>"
        "<linearGradient id='g' xlink:href=''/></defs><rect width='1' height='1' fill='url(#g)'/>");
    EXPECT_EQ(image->shapes->fill.kind, ostrel::SVG_PAINT_NONE);
}

}  // namespace
