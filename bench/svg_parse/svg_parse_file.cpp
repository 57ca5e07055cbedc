// Parses one SVG file with the framework's parser and prints its size and shape count: the program the
// parse benchmark (svg_parse_hyperfine.sh) times beside rsvg-convert.
#include <cstdio>

#include "framework/graphics/svg/svg_image.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: svg_parse_file FILE.svg\n");
        return 2;
    }
    ostrel::SvgImage* image = ostrel::nsvgParseFromFile(argv[1], "px", 96.0f);
    if (!image) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    int shapes = 0;
    for (const ostrel::SvgShape* s = image->shapes; s; s = s->next) ++shapes;
    std::printf("%g x %g, %d shapes\n", static_cast<double>(image->width), static_cast<double>(image->height), shapes);
    ostrel::nsvgDelete(image);
    return 0;
}
