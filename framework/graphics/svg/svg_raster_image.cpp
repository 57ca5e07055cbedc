// SVG files drawn into CPU images: `loadSVGImage` at a scale, and `PShape::rasterize` of the file a shape group was
// loaded from, fitted and centred. Both parse the file afresh and draw it with the software rasteriser.
#include <cmath>
#include <memory>
#include <string>

#include "framework/api/files.h"
#include "framework/api/loading.h"
#include "framework/console/console.h"
#include "framework/graphics/pimage.h"
#include "framework/graphics/pshape.h"
#include "framework/graphics/shape_functions.h"
#include "framework/graphics/svg/svg_loading.h"
#include "framework/graphics/svg/svg_rasterizer.h"

namespace ostrel {

namespace {

// Lets ParsedImage free the whole parsed tree on every return path of the loaders; unique_ptr
// skips the deleter when parsing gave null.
struct ImageDeleter {
    void operator()(SvgImage* image) const { nsvgDelete(image); }
};
using ParsedImage = std::unique_ptr<SvgImage, ImageDeleter>;

// Lengths come out in pixels at 96 per inch, so a scale of 1 means one image pixel per such unit.
ParsedImage parse_file(const std::string& path, SvgRefusal* refusal) {
    return ParsedImage(nsvgParseFromFile(path.c_str(), "px", 96.0f, refusal));
}

// The pixels of a side of `length` at `scale`, rounded up; -1 when it is no size an image can have.
int64_t scaled_side(float length, float scale) {
    // A side of 10.5 at scale 1.5 is 15.75 and becomes 16, so the last partial pixel is kept.
    const double side = std::ceil(static_cast<double>(length * scale));
    // The range test comes before the cast because converting NaN or an out-of-range double to an
    // integer is undefined; NaN fails both comparisons and yields -1. Zero passes, so the caller
    // has to reject it.
    return side >= 0.0 && side <= static_cast<double>(MAX_IMAGE_PIXELS) ? static_cast<int64_t>(side) : -1;
}

}  // namespace

// Each note starts with a space so that it can be appended straight to a message; other failures
// add nothing.
std::string svg_parse_failure_note(SvgRefusal refusal) {
    if (refusal == SVG_REFUSED_ELEMENTS) return " (more than " + std::to_string(SVG_MAX_ELEMENTS) + " elements)";
    if (refusal == SVG_REFUSED_PATH_DATA) {
        return " (a path of more than " + std::to_string(SVG_MAX_PATH_DATA) + " bytes of data)";
    }
    return "";
}

// The caller owns the returned image. `tx` and `ty` are in target pixels, added after scaling, not
// in SVG units.
PImage* rasterize_svg_image(const SvgImage* image, int width, int height, float scale, float tx, float ty) {
    if (width < 1 || height < 1) return nullptr;
    // Widened before multiplying: 65536 x 65536 would overflow an int.
    if (static_cast<int64_t>(width) * height > MAX_IMAGE_PIXELS) return nullptr;
    SvgRasterizer* rasterizer = nsvgCreateRasterizer();
    if (!rasterizer) return nullptr;
    // The image's zeroed pixel array is the working buffer: packed colours are R, G, B, A bytes in memory.
    auto* out = new PImage(width, height);
    // Blending leaves premultiplied colours in the buffer until the last step of this call turns
    // them into straight alpha.
    nsvgRasterize(rasterizer, image, tx, ty, scale, reinterpret_cast<unsigned char*>(out->pixels), width, height,
                  width * 4);
    nsvgDeleteRasterizer(rasterizer);
    return out;
}

PImage* loadSVGImage(const std::string& path, float scale) {
    const std::string resolved = resolve_data_path(path);
    if (!file_exists(resolved)) {
        error("loadSVGImage() file not found: '", path, "' (resolved: '", resolved, "')");
        return nullptr;
    }
    SvgRefusal refusal = SVG_REFUSED_NONE;
    const ParsedImage image = parse_file(resolved, &refusal);
    if (!image) {
        error("loadSVGImage() failed to parse SVG: ", path, svg_parse_failure_note(refusal));
        return nullptr;
    }
    // Written as a negation so that NaN, like zero and negative scales, falls back to 1.
    if (!(scale > 0.0f)) scale = 1.0f;
    const int64_t width = scaled_side(image->width, scale);
    const int64_t height = scaled_side(image->height, scale);
    // Both sides must be positive before the product is tested, otherwise two -1 results would
    // multiply to 1 and pass. Narrowing to int happens only after these tests.
    PImage* out =
        width > 0 && height > 0 && width * height <= MAX_IMAGE_PIXELS
            ? rasterize_svg_image(image.get(), static_cast<int>(width), static_cast<int>(height), scale, 0.0f, 0.0f)
            : nullptr;
    if (!out) error("loadSVGImage() rasterization failed: ", path);
    return out;
}

PImage* PShape::rasterize(int width, int height) {
    if (svg_source_path.empty()) {
        warning("PShape::rasterize() is only supported on SVG-sourced shapes (loadShape(\".svg\"))");
        return nullptr;
    }
    if (static_cast<int64_t>(width) * height > MAX_IMAGE_PIXELS) {
        error("PShape::rasterize() rasterization failed: ", width, " x ", height, " pixels are too many");
        return nullptr;
    }
    SvgRefusal refusal = SVG_REFUSED_NONE;
    const ParsedImage image = parse_file(svg_source_path, &refusal);
    if (!image) {
        error("PShape::rasterize() failed to re-parse source SVG: ", svg_source_path, svg_parse_failure_note(refusal));
        return nullptr;
    }
    const float w = image->width, h = image->height;
    float scale = 1.0f;
    // The smaller ratio keeps the proportions and fits both sides: 100 x 50 into 200 x 200 gives
    // min(2, 4) = 2.
    if (w > 0.0f && h > 0.0f) scale = std::fmin(static_cast<float>(width) / w, static_cast<float>(height) / h);
    // Half of the space left over goes on each side; in that example tx is 0 and ty is (200 - 100)
    // / 2 = 50.
    const float tx = (static_cast<float>(width) - w * scale) / 2.0f;
    const float ty = (static_cast<float>(height) - h * scale) / 2.0f;
    return rasterize_svg_image(image.get(), width, height, scale, tx, ty);
}

}  // namespace ostrel
