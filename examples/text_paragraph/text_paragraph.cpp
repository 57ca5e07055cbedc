// Lays out a paragraph with a font and composites it on the CPU from the glyph quads and the atlas into a grey
// PNG: dark text on white, one line per wrapped line, lines `leading` apart.
//   text_paragraph FONT SIZE WIDTH OUT.png [TEXT]     (without TEXT: a paragraph of 2,000 characters)
// With KELVANE_PRINT_LINES set, the wrapped lines are also printed, one per line.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "framework/graphics/pfont.h"
#include "framework/graphics/pfont_data.h"

namespace {

using namespace ostrel;

std::string sample_paragraph() {
    static const char* words[] = {"generators", "hum",    "where", "listeners", "drift",   "through",
                                  "rooms",      "of",     "slow",  "sound",     "and",     "transporters",
                                  "carry",      "voices", "along", "paths",     "while",   "the",
                                  "beat",       "clock",  "turns", "quietly",   "beneath", "everything"};
    std::string text;
    for (size_t i = 0; text.size() < 2000; i = (i * 7 + 3) % 24) {
        if (!text.empty()) text += ' ';
        text += words[i];
    }
    return text.substr(0, 2000);
}

// Greedy word wrap by measured width.
std::vector<std::string> wrap(PFont& font, const std::string& text, float width) {
    std::vector<std::string> lines;
    std::istringstream words(text);
    std::string word, line;
    while (words >> word) {
        const std::string candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && font.textWidth(candidate, 1) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Copies each quad's atlas coverage to its place (quads are whole pixels at density 1), keeping the larger.
void composite_line(const PFont::Atlas& atlas, const std::vector<PFont::TexturedQuad>& quads, int ox, int oy,
                    std::vector<uint8_t>& image, int w, int h) {
    for (const PFont::TexturedQuad& q : quads) {
        const int x0 = ox + static_cast<int>(std::lround(q.corners[0].x));
        const int y0 = oy + static_cast<int>(std::lround(q.corners[0].y));
        const int ax = static_cast<int>(std::lround(q.corners[0].u * atlas.width));
        const int ay = static_cast<int>(std::lround(q.corners[0].v * atlas.height));
        const int qw = static_cast<int>(std::lround(q.corners[2].x - q.corners[0].x));
        const int qh = static_cast<int>(std::lround(q.corners[2].y - q.corners[0].y));
        for (int r = 0; r < qh; r++) {
            for (int c = 0; c < qw; c++) {
                const int x = x0 + c, y = y0 + r;
                if (x < 0 || y < 0 || x >= w || y >= h) continue;
                uint8_t& pixel = image[static_cast<size_t>(y) * w + x];
                pixel = std::max(pixel, atlas.coverage[static_cast<size_t>(ay + r) * atlas.width + ax + c]);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s FONT SIZE WIDTH OUT.png [TEXT]\n", argv[0]);
        return 2;
    }
    PFont font(std::string(argv[1]), static_cast<float>(std::atof(argv[2])));
    PFont::Atlas* atlas = font.atlas_for(1);
    if (atlas == nullptr) return 1;
    const std::string text = argc > 5 ? argv[5] : sample_paragraph();
    const std::vector<std::string> lines = wrap(font, text, static_cast<float>(std::atof(argv[3])));
    const int margin = 8;
    const int line_step = static_cast<int>(std::lround(font.leading));
    int width = 0;
    for (const std::string& line : lines) width = std::max(width, static_cast<int>(font.textWidth(line, 1)));
    width += 2 * margin;
    const int height = 2 * margin + atlas->ascent + atlas->descent + line_step * static_cast<int>(lines.size() - 1);
    std::vector<uint8_t> coverage(static_cast<size_t>(width) * height, 0);
    std::vector<PFont::TexturedQuad> quads;
    for (size_t i = 0; i < lines.size(); i++) {
        PFont::generate_text_quads(*font.font_data, *atlas, lines[i], quads);
        composite_line(*atlas, quads, margin, margin + line_step * static_cast<int>(i), coverage, width, height);
        if (std::getenv("KELVANE_PRINT_LINES") != nullptr) std::printf("%s\n", lines[i].c_str());
    }
    // One grey channel: dark text on white.
    for (uint8_t& c : coverage) c = static_cast<uint8_t>(255 - c);
    return stbi_write_png(argv[4], width, height, 1, coverage.data(), width) != 0 ? 0 : 1;
}
