// Parsing SVG text in tests, and looking at what came out.
#pragma once

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/graphics/svg/svg_image.h"

namespace svgtest {

struct ImageDeleter {
    void operator()(ostrel::SvgImage* image) const { ostrel::nsvgDelete(image); }
};
using Image = std::unique_ptr<ostrel::SvgImage, ImageDeleter>;

// Parses a copy of `text` (the parser writes into its input) in pixels at 96 dpi.
inline Image parse(const std::string& text, const char* units = "px", float dpi = 96.0f,
                   ostrel::SvgRefusal* refusal = nullptr) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return Image(ostrel::nsvgParse(buffer.data(), units, dpi, refusal));
}

// A document 100 × 100 with the same view box around `body`, so user units are output pixels.
inline Image parse_body(const std::string& body) {
    return parse("<svg width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">" + body + "</svg>");
}

// The text of every W3C reftest of librsvg2-tests; none when the package is not installed.
inline std::vector<std::string> w3c_reftests() {
    const std::filesystem::path folder = "/usr/libexec/installed-tests/RSVG/fixtures/reftests/svg1.1";
    std::vector<std::string> texts;
    if (!std::filesystem::is_directory(folder)) return texts;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".svg") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        texts.push_back(s.str());
    }
    return texts;
}

inline std::vector<const ostrel::SvgShape*> shapes(const ostrel::SvgImage* image) {
    std::vector<const ostrel::SvgShape*> out;
    for (const ostrel::SvgShape* s = image ? image->shapes : nullptr; s; s = s->next) out.push_back(s);
    return out;
}

// A shape's subpaths in the order the element wrote them (the model keeps them last first).
inline std::vector<const ostrel::SvgPath*> paths_in_order(const ostrel::SvgShape* shape) {
    std::vector<const ostrel::SvgPath*> out;
    for (const ostrel::SvgPath* p = shape->paths; p; p = p->next) out.insert(out.begin(), p);
    return out;
}

using Point = std::array<float, 2>;

// The start point of a subpath and the end point of each of its cubic segments.
inline std::vector<Point> segment_ends(const ostrel::SvgPath* path) {
    std::vector<Point> out;
    for (int i = 0; i < path->curvePointCount; i += 3)
        out.push_back({path->curvePoints[i * 2], path->curvePoints[i * 2 + 1]});
    return out;
}

inline unsigned red(uint32_t c) { return c & 0xff; }
inline unsigned green(uint32_t c) { return (c >> 8) & 0xff; }
inline unsigned blue(uint32_t c) { return (c >> 16) & 0xff; }
inline unsigned alpha(uint32_t c) { return c >> 24; }

}  // namespace svgtest
