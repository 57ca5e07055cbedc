// Prints what the fill, stroke and font code produce, as JSON, for the outside oracles in the Python checks:
//   core3_probe fills | strokes | joins | short
//   core3_probe shape FONT SIZE TEXT | metrics FONT SIZE | outline FONT SIZE TEXT
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/graphics/pfont.h"
#include "framework/graphics/pfont_data.h"
#include "framework/graphics/pgraphics.h"
#include "framework/graphics/shape_processor.h"
#include "framework/graphics/stroke_outliner.h"
#include "tests/framework/graphics/core3/core3_cases.h"

namespace {

using namespace ostrel;

// Writes a JSON array of [x,y] pairs with five decimals; the comma goes before each pair but the
// first, so an empty list gives [].
void print_points(const std::vector<glm::vec2>& points) {
    std::printf("[");
    for (size_t i = 0; i < points.size(); i++) std::printf("%s[%.5f,%.5f]", i ? "," : "", points[i].x, points[i].y);
    std::printf("]");
}

// Prints each polygon beside its triangles so that a reader can compare the two. The triangles are
// one flat list, three points each.
int fills() {
    std::printf("[");
    bool first = true;
    for (const FillCase& c : fill_cases()) {
        std::vector<Vertex> polygon;
        for (glm::vec2 p : c.points) {
            Vertex v;
            v.position = glm::vec4(p, 0.0f, 1.0f);
            polygon.push_back(v);
        }
        std::vector<glm::vec2> triangles;
        for (const Vertex& v : PGraphics::triangulate_good(polygon)) triangles.emplace_back(v.position.x, v.position.y);
        // Names are printed unescaped, so a case name must not hold a quote or a backslash.
        std::printf("%s{\"name\":\"%s\",\"polygon\":", first ? "" : ",", c.name);
        print_points(c.points);
        std::printf(",\"triangles\":");
        print_points(triangles);
        std::printf("}\n");
        first = false;
    }
    std::printf("]\n");
    return 0;
}

// `cap` is passed apart from the case's own stroke because the line program draws no caps: its
// entries report FLAT whatever the case asks for.
void print_stroke(bool first, const char* name, const char* program, const StrokeCase& c, int cap,
                  const std::vector<glm::vec2>& triangles) {
    std::printf(
        "%s{\"name\":\"%s\",\"program\":\"%s\",\"closed\":%s,\"weight\":%.3f,\"join\":%d,\"cap\":%d,"
        "\"miter_limit\":%.3f,\"points\":",
        first ? "" : ",", name, program, c.closed ? "true" : "false", c.stroke.stroke_weight, c.stroke.stroke_join, cap,
        c.stroke.miter_limit);
    print_points(c.points);
    std::printf(",\"triangles\":");
    print_points(triangles);
    std::printf("}\n");
}

// The line program's triangles in pixels, placed as its vertex stage places them without a projection: each vertex
// moved normal.w across the direction in its normal (not at all for a direction of zero length).
std::vector<glm::vec2> line_program_triangles(const StrokeCase& c) {
    UShape shape;
    shape.mode = POLYGON;
    shape.closed = c.closed;
    shape.stroke = c.stroke;
    for (glm::vec2 p : c.points) {
        Vertex v;
        v.position = glm::vec4(p, 0.0f, 1.0f);
        shape.vertices.push_back(v);
    }
    std::vector<Vertex> out;
    ShapeProcessor::process_stroke_shape_for_line_shader(shape, out);
    std::vector<glm::vec2> triangles;
    for (const Vertex& v : out) {
        const glm::vec2 d(v.normal);
        // Normalizing a zero vector would give NaN, so such a vertex stays where it is. Otherwise,
        // for direction (2, 0) and w = 7, t is (1, 0) and the vertex moves by (0, 7).
        const glm::vec2 t = glm::length(d) > 0.0f ? glm::normalize(d) : glm::vec2(0.0f);
        triangles.push_back(glm::vec2(v.position) + glm::vec2(-t.y, t.x) * v.normal.w);
    }
    return triangles;
}

// The outline of every case; with `line_program` also the line program's triangles, which have no caps.
int strokes(const std::vector<StrokeCase>& cases, bool line_program) {
    std::printf("[");
    bool first = true;
    for (const StrokeCase& c : cases) {
        std::vector<glm::vec2> triangles;
        outline_polyline(c.points, c.closed, c.stroke, triangles);
        print_stroke(first, c.name, "outline", c, c.stroke.stroke_cap, triangles);
        // Passes false for `first` because the outline entry of the same case always precedes it
        // and a comma is due.
        if (line_program) print_stroke(false, c.name, "line", c, FLAT, line_program_triangles(c));
        first = false;
    }
    std::printf("]\n");
    return 0;
}

int shape(PFont& font, const std::string& text) {
    PFont::Atlas* atlas = font.atlas_for(1);
    // Leaves before anything is printed, so a failure gives an exit code and no half-written JSON.
    if (atlas == nullptr) return 1;
    shape_text(font.font_data->buffer, atlas->hb_font, text);
    unsigned int count = 0;
    // Both arrays belong to the HarfBuzz buffer and hold only until it changes, so they are
    // printed before the calls below that work on the same font again.
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(font.font_data->buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(font.font_data->buffer, &count);
    std::printf("{\"glyphs\":[");
    for (unsigned int i = 0; i < count; i++) {
        // After shaping, `codepoint` holds the glyph's index in the font, not a Unicode value. The
        // advance is printed as HarfBuzz gives it, unscaled.
        std::printf("%s[%u,%d]", i ? "," : "", infos[i].codepoint, positions[i].x_advance);
    }
    std::vector<PFont::TexturedQuad> quads;
    PFont::generate_text_quads(*font.font_data, *atlas, text, quads);
    std::printf("],\"width\":%.3f,\"quads\":%zu}\n", font.textWidth(text, 1), quads.size());
    return 0;
}

int metrics(PFont& font) {
    std::printf("{\"ascent\":%.4f,\"descent\":%.4f,\"cap_height\":%.4f}\n", font.textAscent(1), font.textDescent(1),
                font.text_cap_height(1));
    return 0;
}

// Prints one array of points per contour, each on its own line; text without contours gives [].
int outline(PFont& font, const std::string& text) {
    std::vector<std::vector<glm::vec2>> contours;
    font.outline(text, contours);
    std::printf("[");
    for (size_t i = 0; i < contours.size(); i++) {
        std::printf("%s", i ? ",\n" : "");
        print_points(contours[i]);
    }
    std::printf("]\n");
    return 0;
}

}  // namespace

// Exit codes: 0 on success, 1 when the font or its atlas cannot be had, 2 for missing arguments or
// an unknown command. The case commands come first because they need no font.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string command = argv[1];
    if (command == "fills") return fills();
    if (command == "strokes") return strokes(stroke_cases(), false);
    // Only the join cases are also run through the line program, which gives two entries per case.
    if (command == "joins") return strokes(join_cases(), true);
    if (command == "short") return strokes(short_segment_cases(), false);
    if (argc < 4) return 2;
    // atof gives 0 for text that is not a number, so a mistyped size reaches the font as 0 and not
    // as a usage error.
    PFont font(std::string(argv[2]), static_cast<float>(std::atof(argv[3])));
    if (!font.is_loaded()) return 1;
    // Has to come before the next count check, as this command takes no TEXT argument.
    if (command == "metrics") return metrics(font);
    if (argc < 5) return 2;
    if (command == "shape") return shape(font, argv[4]);
    if (command == "outline") return outline(font, argv[4]);
    return 2;
}
