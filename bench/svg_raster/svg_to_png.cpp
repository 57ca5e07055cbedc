// An SVG file drawn into a PNG file through loadSVGImage and saveImage: the program the raster benchmark
// (svg_raster_hyperfine.sh) times beside rsvg-convert.
//   svg_to_png IN.svg OUT.png [WIDTH]
// WIDTH scales the document to that many pixels across (its height follows); without it the scale is 1.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "framework/api/image_files.h"
#include "framework/graphics/pimage.h"
#include "framework/graphics/shape_functions.h"
#include "framework/graphics/svg/svg_image.h"

namespace {

// The scale that makes the document `width` pixels wide; 1 when it has no width.
float scale_for(const char* path, float width) {
    ostrel::SvgImage* image = ostrel::nsvgParseFromFile(path, "px", 96.0f);
    const float scale = image && image->width > 0.0f ? width / image->width : 1.0f;
    ostrel::nsvgDelete(image);
    return scale;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: svg_to_png IN.svg OUT.png [WIDTH]\n");
        return 2;
    }
    const float scale = argc == 4 ? scale_for(argv[1], static_cast<float>(std::atof(argv[3]))) : 1.0f;
    const std::unique_ptr<ostrel::PImage> image(ostrel::loadSVGImage(argv[1], scale));
    return image && ostrel::saveImage(image.get(), argv[2]) ? 0 : 1;
}
