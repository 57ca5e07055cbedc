// What the SVG loaders make of files, for the comparisons with rsvg-convert (svg_raster_check.py):
//   svg_raster_probe png OUT_DIR [--scale=S] [--font=PATH] FILE...
//       each FILE drawn by loadSVGImage into OUT_DIR/<name>.png
//   svg_raster_probe shapes [--font=PATH] FILE...
//       one JSON object per file and line: the fill triangles of each child of loadShape's group,
//       {"file": F, "children": [{"name": N, "fill": 0|1, "color": packed, "triangles": [x0, y0, x1, y1, ...],
//        "colors": [packed colour of each triangle corner], "stroke": weight (0 without), "stroke_color": packed,
//        "outlines": [{"closed": 0|1, "points": [...]}]}]}
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/api/color.h"
#include "framework/api/image_files.h"
#include "framework/graphics/pimage.h"
#include "framework/graphics/shape_functions.h"

namespace {

// Files are either drawn to PNG or printed as JSON geometry, depending on the first argument. The
// main function reads the options before it loads the first file, so a scale or font applies to
// the whole run, and then handles the files one by one. A file that does not load stops nothing:
// it leaves no PNG, or a line with an empty children list, and the exit code stays 0. Numbers that
// are not finite are printed as 0, since standard JSON has no form for them.
void print_number(float v) { std::printf("%.6g", std::isfinite(v) ? static_cast<double>(v) : 0.0); }

void print_shapes(const std::string& file) {
    std::unique_ptr<ostrel::PShape> group(ostrel::loadShape(file));
    std::printf("{\"file\":\"%s\",\"children\":[", file.c_str());
    // Testing group here keeps the line valid JSON when loading fails: the loop is skipped and the
    // brackets are still closed.
    for (int i = 0; group && i < group->getChildCount(); ++i) {
        const ostrel::PShape* child = group->getChild(i);
        bool ok = false;
        const std::vector<ostrel::Vertex> triangles =
            child->fill_enabled ? child->compute_fill_triangles(ok) : std::vector<ostrel::Vertex>{};
        std::printf("%s{\"name\":\"%s\",\"fill\":%d,\"color\":%u,\"triangles\":[", i ? "," : "", child->name.c_str(),
                    child->fill_enabled ? 1 : 0, child->getFill(-1));
        for (size_t k = 0; k < triangles.size(); ++k) {
            if (k) std::printf(",");
            print_number(triangles[k].position.x);
            std::printf(",");
            print_number(triangles[k].position.y);
        }
        std::printf("],\"colors\":[");
        // There is one colour per corner but two coordinates, so a single triangle gives 6 numbers
        // above and 3 colours here.
        for (size_t k = 0; k < triangles.size(); ++k) {
            const glm::vec4& c = triangles[k].color;
            std::printf(k ? ",%u" : "%u", ostrel::color_pack_f(c.r, c.g, c.b, c.a));
        }
        std::printf("],\"stroke\":");
        print_number(child->stroke_enabled ? child->stroke_weight : 0.0f);
        std::printf(",\"stroke_color\":%u,\"outlines\":[", child->getStroke(-1));
        // A child without contours still gets one pass, at c = 0, in which the range below spans
        // all its vertices as a single outline.
        for (size_t c = 0; c < child->contours.size() || (c == 0 && child->contours.empty()); ++c) {
            const ostrel::ContourRange range =
                child->contours.empty() ? ostrel::ContourRange{0, static_cast<int32_t>(child->vertices.size())}
                                        : child->contours[c];
            std::printf("%s{\"closed\":%d,\"points\":[", c ? "," : "",
                        child->is_contour_closed(static_cast<int>(c)) ? 1 : 0);
            for (int32_t k = 0; k < range.count; ++k) {
                // Contours are slices of one shared vertex list: a range with start 4 and count 3
                // prints vertices 4, 5 and 6.
                const glm::vec4& p = child->vertices[static_cast<size_t>(range.start + k)].position;
                if (k) std::printf(",");
                print_number(p.x);
                std::printf(",");
                print_number(p.y);
            }
            std::printf("]}");
        }
        std::printf("]}");
    }
    std::printf("]}\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: svg_raster_probe png OUT_DIR [--scale=S] FILE... | shapes FILE...\n");
        return 2;
    }
    const std::string mode = argv[1];
    // In png mode argv[2] is the output folder, so options and files start one place later.
    int first = mode == "png" ? 3 : 2;
    float scale = 1.0f;
    // Options count only ahead of the first file; a later argument that starts with two dashes is
    // taken as a file name. Searching backwards from position 0 makes rfind a test of the prefix.
    for (; first < argc && std::string(argv[first]).rfind("--", 0) == 0; ++first) {
        const std::string option = argv[first];
        // The 8 is the length of "--scale=", so "--scale=2.5" leaves "2.5". Text that is not a
        // number makes std::stof throw.
        if (option.rfind("--scale=", 0) == 0) scale = std::stof(option.substr(8));
        if (option.rfind("--font=", 0) == 0) ostrel::set_svg_default_font(option.substr(7));
    }
    for (int i = first; i < argc; ++i) {
        const std::string file = argv[i];
        if (mode == "shapes") {
            print_shapes(file);
            continue;
        }
        std::unique_ptr<ostrel::PImage> image(ostrel::loadSVGImage(file, scale));
        const std::string name = std::filesystem::path(file).stem().string();
        // The name keeps neither folder nor extension: "a/b.svg" goes to OUT_DIR/b.png, so inputs
        // with the same stem share one output path.
        if (image) ostrel::saveImage(image.get(), std::string(argv[2]) + "/" + name + ".png");
    }
    return 0;
}
