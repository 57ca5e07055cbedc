// SVG files drawn into images: loadSVGImage's sizes and failures, and PShape::rasterize's fit and centring.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/pimage.h"
#include "framework/graphics/shape_functions.h"
#include "tests/framework/graphics/svg/svg_raster_test_support.h"
#include "tests/support/log_capture.h"

namespace {

// SVG text is written to a temporary file, loaded through loadSVGImage or loadShape, and judged by
// image size, by alpha and by the log lines captured in errors and warnings. Those lists grow
// through a test, so a test either clears them before a call or counts on from what is there. The
// file helper uses the same name each time, so a case must finish with its document before the
// next is written; this includes PShape::rasterize, which parses the source file again.
class SvgImageFiles : public LogCapture {
protected:
    svgtest::TempFolder folder;

    std::string file(const std::string& svg) { return folder.write("image.svg", svg); }
};

int image_width(const ostrel::PImage* image) { return static_cast<int>(image->width); }
int image_height(const ostrel::PImage* image) { return static_cast<int>(image->height); }
// Pixels are stored row by row with alpha in the top byte, so the shift leaves 0 to 255. The
// coordinates are not checked and must lie inside the image.
unsigned alpha(const ostrel::PImage* image, int x, int y) { return image->pixels[y * image_width(image) + x] >> 24; }

TEST_F(SvgImageFiles, TheSizeIsTheDocumentsTimesTheScaleRoundedUp) {
    const std::string path = file("<svg width='100.2' height='50'><rect width='100.2' height='50'/></svg>");
    struct Case {
        float scale;
        int width, height;
    };
    // Scales of 0 and below count as 1. At scale 2 the width is 200.4, rounded up to 201; at 0.1
    // it is 10.02, rounded up to 11. The height of 5 at 0.1 relies on float arithmetic: 0.1f is
    // slightly above 0.1, so the product kept in double would exceed 5 and round up to 6.
    for (const Case c :
         {Case{1.0f, 101, 50}, Case{0.0f, 101, 50}, Case{-2.0f, 101, 50}, Case{2.0f, 201, 100}, Case{0.1f, 11, 5}}) {
        const std::unique_ptr<ostrel::PImage> image(ostrel::loadSVGImage(path, c.scale));
        ASSERT_NE(image, nullptr) << c.scale;
        EXPECT_EQ(image_width(image.get()), c.width) << c.scale;
        EXPECT_EQ(image_height(image.get()), c.height) << c.scale;
        // The rectangle covers the whole document, so the first pixel is fully opaque at each
        // scale; only the last column can be partly covered.
        EXPECT_EQ(alpha(image.get(), 0, 0), 255u);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(SvgImageFiles, SizesPastTheImageLimitFailWithTheRasterisationError) {
    struct Case {
        const char* svg;
        float scale;
    };
    // The third case gives sides of 1e8, which fit an int, but 1e16 pixels, which do not: the
    // sides and their product both need a check.
    const Case cases[] = {
        {"<svg width='1e9' height='10'><rect width='5' height='5'/></svg>", 1.0f},  // 1e10 pixels
        {"<svg width='1e30' height='1e30'/>", 1.0f},                                // no int holds the side
        {"<svg width='100' height='100'/>", 1e6f},                                  // a scale that overflows
        {"<svg width='0' height='0'/>", 1.0f},                                      // nothing to draw
    };
    for (const Case& c : cases) {
        errors.clear();
        EXPECT_EQ(ostrel::loadSVGImage(file(c.svg), c.scale), nullptr) << c.svg;
        // This must stop the test on failure, since the next line reads errors[0].
        ASSERT_EQ(errors.size(), 1u) << c.svg;
        EXPECT_NE(errors[0].find("loadSVGImage() rasterization failed: "), std::string::npos) << errors[0];
    }
}

TEST_F(SvgImageFiles, AMissingFileIsReportedWithItsResolvedPath) {
    const std::string missing = folder.path() + "/missing.svg";
    EXPECT_EQ(ostrel::loadSVGImage(missing, 1.0f), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    // The expected text has the same path as given and as resolved, which holds because the
    // folder's path needs no further resolving.
    EXPECT_EQ(errors[0], "loadSVGImage() file not found: '" + missing + "' (resolved: '" + missing + "')");
}

TEST_F(SvgImageFiles, DocumentsPastALimitAreRefusedWithOneErrorLineThatNamesIt) {
    std::string elements = "<svg width='4' height='4'>";
    // These elements alone only reach the limit; the svg root around them is the one that goes
    // past it.
    for (int i = 0; i < ostrel::SVG_MAX_ELEMENTS; ++i) elements += "<a/>";
    struct Case {
        std::string svg, note;
    };
    // The path data is "M0 0" and then as many spaces as the limit allows bytes, so it is 4 bytes
    // too long. The spaces draw nothing, which shows that the limit counts bytes and not segments.
    const Case cases[] = {
        {elements + "</svg>", " (more than " + std::to_string(ostrel::SVG_MAX_ELEMENTS) + " elements)"},
        {"<svg width='4' height='4'><path d='M0 0" + std::string(ostrel::SVG_MAX_PATH_DATA, ' ') + "'/></svg>",
         " (a path of more than " + std::to_string(ostrel::SVG_MAX_PATH_DATA) + " bytes of data)"},
    };
    for (const Case& c : cases) {
        const std::string path = file(c.svg);
        errors.clear();
        EXPECT_EQ(ostrel::loadSVGImage(path, 1.0f), nullptr);
        EXPECT_EQ(errors, std::vector<std::string>{"loadSVGImage() failed to parse SVG: " + path + c.note});
        errors.clear();
        // Both loaders must refuse the same file with the same note, each under its own prefix.
        EXPECT_EQ(ostrel::loadShape(path), nullptr);
        EXPECT_EQ(errors, std::vector<std::string>{"load_svg_shape() failed to parse SVG: " + path + c.note});
    }
}

TEST_F(SvgImageFiles, RasterizeFitsAndCentresTheDocument) {
    struct Case {
        const char* svg;
        int width, height;
        int firstRow, lastRow;  // rows that are drawn; those outside stay transparent
    };
    // In the second case the stroke of 4 becomes 2 and is centred on y = 32, so it covers y from
    // 31 to 33, which is rows 31 and 32. The edges in both cases fall on pixel borders, so no row
    // is partly covered.
    const Case cases[] = {
        // 200 × 100 into 100 × 100: scale 0.5, moved down by 25.
        {"<svg width='200' height='100'><rect width='200' height='100'/></svg>", 100, 100, 25, 74},
        // No height (a horizontal line's bounds): drawn at scale 1 about the middle of the image, at row 32. (The
        // parser halves the stroke: the mean of the view scales 1 and 0.)
        {"<svg><line x2='10' stroke='#000' stroke-width='4'/></svg>", 64, 64, 31, 32},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<ostrel::PShape> group(ostrel::loadShape(file(c.svg)));
        ASSERT_NE(group, nullptr);
        const std::unique_ptr<ostrel::PImage> image(group->rasterize(c.width, c.height));
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image_width(image.get()), c.width);
        // Two pixels right of the middle is still inside the line, whose 10 units are centred at x
        // = 32 and reach from 27 to 37; the column tested there is 34.
        const int column = image_width(image.get()) / 2 + 2;
        for (int y = 0; y < c.height; ++y) {
            EXPECT_EQ(alpha(image.get(), column, y), y >= c.firstRow && y <= c.lastRow ? 255u : 0u) << c.svg << y;
        }
    }
}

TEST_F(SvgImageFiles, RasterizeNeedsAShapeLoadedFromAFileThatStillParses) {
    const std::unique_ptr<ostrel::PShape> made(ostrel::createShape());
    EXPECT_EQ(made->rasterize(10, 10), nullptr);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "PShape::rasterize() is only supported on SVG-sourced shapes (loadShape(\".svg\"))");

    const std::string path = file("<svg width='10' height='10'><rect width='4' height='4'/></svg>");
    const std::unique_ptr<ostrel::PShape> group(ostrel::loadShape(path));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getChild(0)->rasterize(10, 10), nullptr);  // a child has no source
    EXPECT_EQ(warnings.size(), 2u);
    EXPECT_EQ(group->rasterize(0, 10), nullptr);  // an empty size: null and no message
    EXPECT_EQ(warnings.size(), 2u);
    EXPECT_TRUE(errors.empty());
    // Each side fits an int, but the product is 2^32 pixels.
    EXPECT_EQ(group->rasterize(1 << 16, 1 << 16), nullptr);  // past the image limit
    ASSERT_EQ(errors.size(), 1u);
    // The group stays loaded, yet rasterize fails once the file is gone, because it goes back to
    // the source on each call.
    std::filesystem::remove(path);
    EXPECT_EQ(group->rasterize(10, 10), nullptr);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], "PShape::rasterize() failed to re-parse source SVG: " + path);
}

}  // namespace
