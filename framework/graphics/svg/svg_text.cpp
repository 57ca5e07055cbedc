// SVG text as outline shapes: a walk over the file's markup that turns every "text" element (and its "tspan"
// children) into filled polygons of the glyph outlines. Only "transform", "fill", "font-size", "font-family", "x"
// and "y" are read; fonts are files in the data folder or the default font.
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "framework/api/color.h"
#include "framework/api/files.h"
#include "framework/api/loading.h"
#include "framework/console/console.h"
#include "framework/graphics/graphics_constants.h"
#include "framework/graphics/pfont.h"
#include "framework/graphics/pshape.h"
#include "framework/graphics/shape_functions.h"
#include "framework/graphics/svg/svg_loading.h"

namespace ostrel {

namespace {

// Shared by every load: a new path takes effect from the next text element whose family names no
// file in the data folder. While it is empty, such an element is skipped with a warning.
std::string svg_default_font_path;

constexpr float DEFAULT_FONT_SIZE = 16.0f;
constexpr float OUTLINE_FONT_SIZE = 64.0f;
constexpr SvgTextColor BLACK{0.0f, 0.0f, 0.0f, 1.0f};

// Any other character counts as 0 instead of rejecting the colour: "#12x456" reads as 18, 4, 86.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// A size attribute in pixels: what its leading number says, 16 when that is no positive size.
float font_size(const std::string& text, float fallback) {
    // The fallback serves an empty attribute only. Units are not converted, so "12pt" gives 12,
    // and text without a leading number gives 16 even where the fallback is 40.
    if (text.empty()) return fallback;
    const float size = static_cast<float>(std::atof(text.c_str()));
    return size > 0.0f ? size : DEFAULT_FONT_SIZE;
}

// A font-family may only name a file in the data folder: a path (absolute, or with a separator) names none.
bool bare_file_name(const std::string& family) {
    return !family.empty() && family.find('/') == std::string::npos && family.find('\\') == std::string::npos;
}

// The family's font file in the data folder (as written, then with ".ttf", then ".otf"), else the default font.
std::unique_ptr<PFont> open_font(const std::string& family) {
    if (bare_file_name(family)) {
        // The first existing file wins. The family is one name here, not split at commas, so a
        // list of families is looked up as a single file name.
        for (const std::string& name : {family, family + ".ttf", family + ".otf"}) {
            const std::string path = resolve_data_path(name);
            if (file_exists(path)) return std::make_unique<PFont>(path, OUTLINE_FONT_SIZE);
        }
    }
    if (!svg_default_font_path.empty() && file_exists(svg_default_font_path)) {
        return std::make_unique<PFont>(svg_default_font_path, OUTLINE_FONT_SIZE);
    }
    return nullptr;
}

// One text element: its runs (the "tspan" children, or the element itself) outlined with one font.
void add_text_element(const XML& element, const glm::mat3& transform, const std::string& fill, PShape* target) {
    const std::string sizeText = element.getString("font-size", "16");
    const float size = font_size(sizeText, DEFAULT_FONT_SIZE);
    // Read from this element alone: unlike the fill, a font-family on an enclosing element is not
    // handed down. The one font opened here also serves all the runs below.
    const std::string family = element.getString("font-family", "");
    const SvgTextColor color = parse_svg_text_color(fill, BLACK);
    const std::unique_ptr<PFont> font = open_font(family);
    if (!font) {
        warning("load_svg_shape(): <text> found but no font resolved (font-family='", family,
                "'); call set_svg_default_font() or place the font in data/ :: skipping text");
        return;
    }
    const float x = element.getFloat("x", 0.0f), y = element.getFloat("y", 0.0f);
    const std::vector<XML> runs = element.getChildren("tspan");
    for (const XML& run : runs) {
        // A run without its own size parses the element's size text again, so both get the same
        // number; an empty attribute takes the size already worked out.
        const float runSize = font_size(run.getString("font-size", sizeText), size);
        const SvgTextColor runColor = parse_svg_text_color(run.getString("fill", fill), color);
        // A run's x and y replace the element's, they are not added to them. Null comes back for a
        // run with nothing to outline, hence the check before it is added.
        PShape* shape = svg_text_to_shape(font.get(), run.getContent(""), transform, runColor, runSize,
                                          run.getFloat("x", x), run.getFloat("y", y));
        if (shape) target->addChild(shape);
    }
    if (runs.empty()) {
        PShape* shape = svg_text_to_shape(font.get(), element.getContent(""), transform, color, size, x, y);
        if (shape) target->addChild(shape);
    }
}

}  // namespace

void set_svg_default_font(const std::string& path) { svg_default_font_path = path; }

glm::mat3 read_svg_text_transform(const std::string& text) {
    const size_t open = text.find('('), close = text.find(')');
    // With the brackets missing or reversed there is nothing to cut out, and the unsigned length
    // below would wrap around; the identity leaves the parent's mapping as it is.
    if (open == std::string::npos || close == std::string::npos || open > close) return glm::mat3(1.0f);
    const std::string name = text.substr(0, open);
    std::string arguments = text.substr(open + 1, close - open - 1);
    // strtod skips blanks but stops at a comma: "10,20" has to become "10 20" to yield both
    // numbers.
    for (char& c : arguments) c = c == ',' ? ' ' : c;
    std::vector<float> v;
    for (const char* s = arguments.c_str();;) {
        char* end = nullptr;
        const double number = std::strtod(s, &end);
        // No progress means the end of the text or something that is no number; either ends the
        // list and keeps what was read so far. `s` points into `arguments`, which must stay
        // unchanged during the loop.
        if (end == s) break;
        v.push_back(static_cast<float>(number));
        s = end;
    }
    glm::mat3 m(1.0f);
    if (name.find("translate") != std::string::npos && !v.empty()) {
        // glm matrices are indexed by column, so the offset goes into the third one. A missing
        // second number means no vertical shift, whereas a scale repeats its first number.
        m[2] = glm::vec3(v[0], v.size() > 1 ? v[1] : 0.0f, 1.0f);
    } else if (name.find("scale") != std::string::npos && !v.empty()) {
        m[0][0] = v[0];
        m[1][1] = v.size() > 1 ? v[1] : v[0];
    } else if (name.find("matrix") != std::string::npos && v.size() >= 6) {
        m = glm::mat3(v[0], v[1], 0.0f, v[2], v[3], 0.0f, v[4], v[5], 1.0f);
    }
    return m;
}

SvgTextColor parse_svg_text_color(const std::string& fill, SvgTextColor fallback) {
    if (fill.empty() || fill == "none") return fallback;
    if (fill[0] == '#') {
        const std::string digits = fill.substr(1);
        int c[3];
        if (digits.size() >= 6) {
            // Digits past the sixth are ignored and alpha stays 1. "#ff8000" gives 255, 128, 0.
            for (int i = 0; i < 3; ++i) c[i] = hex_digit(digits[i * 2]) * 16 + hex_digit(digits[i * 2 + 1]);
        } else if (digits.size() >= 3) {
            // Times 17 doubles the digit, as the short form means: 8 becomes 0x88, which is 136,
            // and f becomes 255.
            for (int i = 0; i < 3; ++i) c[i] = hex_digit(digits[i]) * 17;
        } else {
            return fallback;
        }
        return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f};
    }
    static const std::pair<const char*, SvgTextColor> words[] = {{"black", {0, 0, 0, 1}},
                                                                 {"red", {1, 0, 0, 1}},
                                                                 {"white", {1, 1, 1, 1}},
                                                                 {"green", {0, 0.5f, 0, 1}},
                                                                 {"blue", {0, 0, 1, 1}}};
    // The match is exact and case-sensitive; an unknown word takes the caller's fallback, which
    // for a run is its element's colour.
    for (const auto& [word, color] : words) {
        if (fill == word) return color;
    }
    return fallback;
}

// Returns a new shape that the caller must take over, or null when the text is empty or has no
// contours.
PShape* svg_text_to_shape(PFont* font, const std::string& text, const glm::mat3& transform, SvgTextColor color,
                          float size, float x, float y) {
    if (text.empty()) return nullptr;
    // Set before each outline call, because the runs of an element share the font and an earlier
    // one may have left another size.
    font->text_size = size;
    std::vector<std::vector<glm::vec2>> contours;
    font->outline(text, contours);
    if (contours.empty()) return nullptr;
    auto* shape = new PShape();
    shape->beginShape(POLYGON);
    bool first = true;
    for (const std::vector<glm::vec2>& contour : contours) {
        // Skipping comes before `first` changes, so the first contour long enough to use becomes
        // the shape's outline and only later ones are wrapped in beginContour and endContour.
        if (contour.size() < 2) continue;
        if (!first) shape->beginContour();
        for (const glm::vec2& p : contour) {
            // The position is added before the transform and is therefore scaled with the glyphs:
            // under scale(2), x = 10 and a glyph point at 3 land on 26.
            const glm::vec3 v = transform * glm::vec3(x + p.x, y + p.y, 1.0f);
            svg_shape_vertex(shape, v.x, v.y);
        }
        if (!first) shape->endContour();
        first = false;
    }
    shape->endShape(true);
    // Glyph outlines wind by the nonzero rule: overlapping contours of one glyph stay filled.
    shape->fill_rule = FILL_RULE_NONZERO;
    shape->setFill(color_pack_f(color.r, color.g, color.b, color.a));
    shape->noStroke();
    return shape;
}

void collect_svg_text(const XML& element, const glm::mat3& transform, const std::string& inheritedFill,
                      PShape* target) {
    // An explicit stack: a deeply nested file must not exhaust the call stack.
    struct Pending {
        XML element;
        glm::mat3 parent;
        std::string fill;
    };
    std::vector<Pending> pending{{element, transform, inheritedFill}};
    while (!pending.empty()) {
        // Moved out before the pop, which destroys the stack's entry; the pushes below may also
        // reallocate the stack.
        Pending item = std::move(pending.back());
        pending.pop_back();
        // The element's own transform acts first, then its ancestors', and last the mapping passed
        // in. With translate(10) inside scale(2), the origin goes to 10 and then to 20.
        const glm::mat3 m = item.parent * read_svg_text_transform(item.element.getString("transform", ""));
        const std::string fill = item.element.getString("fill", item.fill);
        if (item.element.getName() == "text") {
            add_text_element(item.element, m, fill, target);
            // The walk does not go below a text element: its tspan children have been handled by
            // the call above.
            continue;
        }
        const std::vector<XML> children = item.element.getChildren();
        // Pushed in reverse so that the first child is popped first: text shapes join the target
        // in document order.
        for (auto child = children.rbegin(); child != children.rend(); ++child) pending.push_back({*child, m, fill});
    }
}

}  // namespace ostrel
