// Pixel operations on plain images and, through the hooks, on a graphics object's framebuffer.
#include <gtest/gtest.h>

#include "framework/api/color.h"
#include "framework/graphics/blend_modes.h"
#include "framework/graphics/pimage.h"
#include "framework/runtime/settings.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/fresh_process.h"
#include "tests/support/log_capture.h"

namespace {

using kelvane_test::in_a_fresh_process;

using namespace ostrel;

// Pixel operations are checked on small images whose pixels can be told apart, so a wrong offset
// shows up as a wrong value. The log members inherited here, `warnings` and `errors`, are compared
// as complete lists in many tests, which also catches messages that should not have come.
class Pixels : public LogCapture {
protected:
    // A w × h image whose pixel at (x, y) is x + 16·y with full alpha.
    static PImage numbered(int w, int h) {
        // The low bits identify the position as long as x stays below 16: in a 10 x 10 image the
        // values run from 0 to 9 + 16 x 9 = 153 without a repeat.
        PImage image(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image.pixels[y * w + x] = 0xFF000000u | static_cast<uint32_t>(x + 16 * y);
        return image;
    }
    static uint32_t at(const PImage& image, int x, int y) {
        // `width` is a float, so it is converted before it takes part in the index. There is no
        // bounds check; callers stay inside the image.
        return image.pixels[y * static_cast<int>(image.width) + x];
    }
};

// The rectangles go in as doubles and come out as whole pixels. `expected` is compared only when
// `ok` is true.
struct ClipCase {
    const char* label;
    double sx, sy, sw, sh, dx, dy, dw, dh;
    bool ok;
    CopyRegion expected;
};

class Clipping : public Pixels, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(Clipping, KeepsTheMappingBetweenTheRectangles) {
    const ClipCase& c = GetParam();
    CopyRegion region;
    // Both images are 10 x 10. The result must match `ok` before the region means anything, hence
    // the assertion and the early return.
    ASSERT_EQ(clip_copy_region(10, 10, 10, 10, c.sx, c.sy, c.sw, c.sh, c.dx, c.dy, c.dw, c.dh, region), c.ok);
    if (!c.ok) return;
    const CopyRegion& e = c.expected;
    EXPECT_EQ(
        std::vector<int>({region.src_x, region.src_y, region.src_width, region.src_height, region.dst_x, region.dst_y,
                          region.dst_width, region.dst_height}),
        std::vector<int>({e.src_x, e.src_y, e.src_width, e.src_height, e.dst_x, e.dst_y, e.dst_width, e.dst_height}));
}

// What is cut from one rectangle is cut from the other in proportion. A source starting at -5
// loses 5 columns, so the destination starts at 5 and is 5 wide. A destination from -10 with width
// 20 shows the source at scale 2: its 10 hidden columns are 5 source columns, which leaves source
// 5 to 9 on destination 0 to 9.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, Clipping,
    ::testing::Values(
        ClipCase{"source_left_of_image", -5, 0, 10, 10, 0, 0, 10, 10, true, {0, 0, 5, 10, 5, 0, 5, 10}},
        ClipCase{"destination_left_of_image_scaled", 0, 0, 10, 10, -10, 0, 20, 10, true, {5, 0, 5, 10, 0, 0, 10, 10}},
        ClipCase{"inside", 2, 3, 4, 5, 1, 1, 8, 5, true, {2, 3, 4, 5, 1, 1, 8, 5}},
        ClipCase{"wholly_outside", 20, 0, 5, 5, 0, 0, 5, 5, false, {}},
        ClipCase{"empty", 0, 0, 0, 5, 0, 0, 5, 5, false, {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Pixels, CopyHandlesOverlapScaleAndDegenerateRectangles) {
    // The degenerate-rectangle warnings come once per process and operation, as the three rounds
    // below show. Warnings already given by other tests would make the list come out short.
    in_a_fresh_process([&] {
        PImage image = numbered(8, 8);
        // The expected values have to come from a copy, since the next call overwrites part of its
        // own source.
        const PImage before(image);
        // Source 0 to 3 and destination 2 to 5 overlap. Copied in place from the top left, (2, 2)
        // would be overwritten by (0, 0) before being read for (4, 4).
        image.copy(0, 0, 4, 4, 2, 2, 4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) ASSERT_EQ(at(image, x + 2, y + 2), at(before, x, y)) << x << "," << y;

        PImage target(10, 10);
        const PImage source = numbered(10, 10);
        target.copy(&source, 0, 0, 10, 10, -10, 0, 20, 10);  // right half of the source at scale 2
        EXPECT_EQ(warnings.size(), 0u);

        for (int i = 0; i < 3; ++i) {
            target.copy(0, 0, 0, 5, 0, 0, 5, 5);
            // Even the empty result is an image on the heap that belongs to the caller.
            delete target.get(0, 0, 5, 0);
            target.blend(0, 0, 5, 5, 0, 0, -1, 5, BLEND);
        }
        EXPECT_EQ(warnings, (std::vector<std::string>{
                                "'copy' :: degenerate rectangle ( width or height <= 0 ), ignoring",
                                "'get' :: degenerate rectangle ( width or height <= 0 ), returning empty image",
                                "'blend' :: degenerate rectangle ( width or height <= 0 ), ignoring"}));
        PImage empty;
        // The source is valid; it is the destination without pixels that causes the error.
        empty.copy(&source, 0, 0, 2, 2, 0, 0, 2, 2);
        EXPECT_EQ(errors, std::vector<std::string>{"'copy' :: pixel buffer not initialized"});
    });
}

TEST_F(Pixels, GetAndSetClipToTheImage) {
    const PImage source = numbered(10, 10);
    // Two rows and two columns of the request lie inside the image. The result still has the full
    // 4 x 4 size, with (1, 1) taken from (9, 9) and the rest left at 0, fully transparent.
    std::unique_ptr<PImage> corner(source.get(8, 8, 4, 4));
    ASSERT_EQ(corner->width, 4.0f);
    EXPECT_EQ(at(*corner, 1, 1), at(source, 9, 9));
    EXPECT_EQ(at(*corner, 2, 2), 0u);
    EXPECT_EQ(at(*corner, 3, 0), 0u);
    std::unique_ptr<PImage> empty(source.get(0, 0, 0, 5));
    EXPECT_EQ(empty->width, 0.0f);

    PImage target(4, 4);
    // Placed at (2, 2) in a 4 x 4 image, only the top left quarter of `corner` fits, so its (1, 1)
    // ends up at (3, 3).
    target.set(2, 2, corner.get());
    EXPECT_EQ(at(target, 3, 3), at(source, 9, 9));
    target.set(0, 0, nullptr);
    EXPECT_EQ(warnings.back(), "'set' :: source image is null ( note: `set(x, y, 0)` resolves to this overload )");
}

struct ChannelCase {
    BlendMode mode;
    // `s` is the source channel and `d` the destination channel, both from 0 to 1. The order
    // matters: SUBTRACT gives d - s, so 0.25 from 0.75 is 0.5, while 0.75 from 0.5 stops at 0.
    float s, d, expected;
};

// OVERLAY and HARD_LIGHT are given swapped inputs: both compute 2 x 1 x 0.25 = 0.5, one switching
// on the destination, the other on the source. DODGE with source 1 and BURN with source 0 would
// divide by zero and must give 1 and 0. An ordinary DODGE is 0.25 / (1 - 0.5) = 0.5. An unknown
// mode returns the source, as BLEND does.
TEST_F(Pixels, BlendChannelFormulasAndTies) {
    const ChannelCase cases[] = {
        {ADD, 0.75f, 0.5f, 1.0f},
        {SUBTRACT, 0.75f, 0.5f, 0.0f},
        {SUBTRACT, 0.25f, 0.75f, 0.5f},
        {OVERLAY, 0.5f, 0.5f, 0.5f},
        {HARD_LIGHT, 0.5f, 0.5f, 0.5f},
        {OVERLAY, 1.0f, 0.25f, 0.5f},
        {HARD_LIGHT, 0.25f, 1.0f, 0.5f},
        {DODGE, 1.0f, 0.0f, 1.0f},
        {DODGE, 0.5f, 0.25f, 0.5f},
        {BURN, 0.0f, 1.0f, 0.0f},
        {BURN, 0.5f, 0.75f, 0.5f},
        {DIFFERENCE, 0.2f, 0.9f, 0.7f},
        {DIFFERENCE, 0.9f, 0.2f, 0.7f},
        {SOFT_LIGHT, 0.5f, 0.5f, 0.5f},
        {EXCLUSION, 0.5f, 0.5f, 0.5f},
        {BLEND, 0.3f, 0.9f, 0.3f},
        {static_cast<BlendMode>(144), 0.3f, 0.9f, 0.3f},
    };
    for (const ChannelCase& c : cases)
        EXPECT_NEAR(blend_channel(c.mode, c.s, c.d), c.expected, 1e-6f) << c.mode << " " << c.s << " " << c.d;
}

TEST_F(Pixels, BlendMixesBySourceAlpha) {
    PImage red(1, 1);
    PImage dst(1, 1);
    const uint32_t grey_half = color_pack_i(100, 100, 100, 128);
    red.pixels[0] = color_pack_i(255, 0, 0, 255);
    dst.pixels[0] = grey_half;
    dst.blend(&red, 0, 0, 1, 1, 0, 0, 1, 1, BLEND);
    // An opaque source replaces the destination completely, and the alpha rises from 128 to 255.
    EXPECT_EQ(dst.pixels[0], color_pack_i(255, 0, 0, 255));

    // With source alpha 0 the destination must come through bit for bit, its own alpha of 128
    // included, whatever the mode computes for the colours.
    red.pixels[0] = color_pack_i(255, 0, 0, 0);
    for (BlendMode mode : {BLEND, ADD, MULTIPLY}) {
        dst.pixels[0] = grey_half;
        dst.blend(&red, 0, 0, 1, 1, 0, 0, 1, 1, mode);
        EXPECT_EQ(dst.pixels[0], grey_half) << mode;
    }
    red.pixels[0] = color_pack_i(200, 0, 0, 10);
    dst.blend(&red, 0, 0, 1, 1, 0, 0, 1, 1, REPLACE);
    // REPLACE does no mixing: the low alpha of 10 is copied along with the colour instead of
    // weighting it.
    EXPECT_EQ(dst.pixels[0], color_pack_i(200, 0, 0, 10));

    // The images are fully opaque, so the two multiply modes have to agree, and source and
    // destination are the same pixels.
    PImage a = numbered(4, 4);
    PImage b = numbered(4, 4);
    a.blend(0, 0, 4, 4, 0, 0, 4, 4, MULTIPLY);  // with itself
    b.blend(0, 0, 4, 4, 0, 0, 4, 4, MULTIPLY_ALPHA);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a.pixels[i], b.pixels[i]);
}

struct FilterCase {
    const char* label;
    FilterMode mode;
    // Ignored by the modes that need no parameter; those rows pass 0.
    float param;
    uint32_t in;
    uint32_t expected;
};

class PointFilters : public Pixels, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(PointFilters, MapEachPixel) {
    const FilterCase& c = GetParam();
    // One pixel is enough because these modes look at no neighbours.
    PImage image(1, 1);
    image.pixels[0] = c.in;
    image.filter(c.mode, c.param);
    EXPECT_EQ(image.pixels[0], c.expected);
}

// THRESHOLD goes by the brightest channel: 128 / 255 is just over 0.5 although green and blue are
// 0. POSTERIZE limits its levels to 2 to 255. With 2 levels, 127 falls to 0 and 128 rises to 255;
// with 255 levels, 77 x 255 / 256 gives level 76, and 76 x 255 / 254 is again 76. OPAQUE alone
// changes the alpha; the odd alpha values in the other rows prove that they keep it.
INSTANTIATE_TEST_SUITE_P(
    Modes, PointFilters,
    ::testing::Values(
        FilterCase{"threshold_at_half", THRESHOLD, 0.5f, color_pack_i(128, 0, 0, 10), color_pack_i(255, 255, 255, 10)},
        FilterCase{"threshold_below", THRESHOLD, 0.5f, color_pack_i(127, 127, 127, 10), color_pack_i(0, 0, 0, 10)},
        FilterCase{"threshold_negative_passes", THRESHOLD, -1.0f, color_pack_i(0, 0, 0, 9),
                   color_pack_i(255, 255, 255, 9)},
        FilterCase{"posterize_two", POSTERIZE, 2.0f, color_pack_i(127, 128, 255, 7), color_pack_i(0, 255, 255, 7)},
        FilterCase{"posterize_one_is_two", POSTERIZE, 1.0f, color_pack_i(127, 128, 0, 7), color_pack_i(0, 255, 0, 7)},
        FilterCase{"posterize_many_is_255", POSTERIZE, 1000.0f, color_pack_i(1, 77, 255, 7),
                   color_pack_i(0, 76, 255, 7)},
        FilterCase{"gray", GRAY, 0.0f, color_pack_i(255, 0, 0, 3), color_pack_i(76, 76, 76, 3)},
        FilterCase{"opaque", OPAQUE, 0.0f, color_pack_i(1, 2, 3, 4), color_pack_i(1, 2, 3, 255)},
        FilterCase{"invert", INVERT, 0.0f, color_pack_i(1, 2, 3, 4), color_pack_i(254, 253, 252, 4)},
        FilterCase{"unknown_changes_nothing", static_cast<FilterMode>(232), 0.0f, 5u, 5u}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Pixels, NeighbourhoodFiltersAndBlurEdges) {
    PImage spot(5, 5);
    std::fill_n(spot.pixels, 25, 0xFF000000u);
    // Index 12 is (2, 2), the centre, so all of its neighbours exist.
    spot.pixels[12] = 0xFFFFFFFFu;
    PImage eroded(spot);
    eroded.filter(ERODE);
    // A lone white pixel has darker neighbours, so eroding removes it.
    for (int i = 0; i < 25; ++i) EXPECT_EQ(eroded.pixels[i], 0xFF000000u);
    spot.filter(DILATE);
    for (int i = 0; i < 25; ++i) {
        // Dilation reaches the pixels above, below, left and right: 12 ± 5 and 12 ± 1. Diagonals
        // such as 6 stay black.
        const bool plus = i == 12 || i == 7 || i == 17 || i == 11 || i == 13;
        EXPECT_EQ(spot.pixels[i], plus ? 0xFFFFFFFFu : 0xFF000000u) << i;
    }

    PImage clear(6, 6);  // all 0x00000000
    clear.pixels[0] = 0xFF0000FFu;
    clear.filter(BLUR, 1.0f);
    EXPECT_EQ(clear.pixels[35], 0u);  // beyond radius 3: still fully transparent
    // The colour must not be darkened by the transparent black around it. Blurring spreads the
    // alpha, but dividing by it afterwards leaves pure blue; the mask ignores the alpha itself.
    EXPECT_EQ(clear.pixels[1] & 0x00FFFFFFu, 0x0000FFu) << "colour is un-premultiplied";

    PImage image(2, 2);
    image.filter(static_cast<FilterMode>(232));
    EXPECT_EQ(warnings, std::vector<std::string>{"'filter' :: unknown filter mode: 232"});
}

TEST_F(Pixels, BlurOfZeroOrLessDoesNotTouchTheGraphics) {
    fakes::CpuGraphics graphics(4, 4);
    // `graphics.calls` would show an upload if the filter wrote pixels back. Nothing is expected
    // for a radius that blurs nothing.
    graphics.filter(BLUR, 0.0f);
    graphics.filter(BLUR, -1.0f);
    // `rfind` with position 0 matches only at the start of the string, so this is a prefix test;
    // an empty list passes as well.
    for (const std::string& call : graphics.calls) EXPECT_EQ(call.rfind("colorbuffer_up", 0), std::string::npos);
}

TEST_F(Pixels, MaskTakesBlueAsAlphaAndChecksSizes) {
    PImage image = numbered(2, 2);
    // Blue sits in bits 16 to 23 of a packed colour. 0xFF there gives full alpha, and pixel 3, at
    // (1, 1), keeps its colour value 1 + 16 = 17.
    image.mask(std::vector<uint32_t>(4, 0x00FF0000u));
    EXPECT_EQ(image.pixels[3], 0xFF000000u | 17u);
    // A mask value of 0x10 in the blue byte becomes an alpha of 0x10.
    image.mask(std::vector<uint32_t>{0x00100000u, 0, 0, 0});
    EXPECT_EQ(image.pixels[0] >> 24, 0x10u);
    // Two rows match but three columns do not, so the size is refused. The vector form can compare
    // just the length, 5 against 4.
    const PImage other(3, 2);
    image.mask(&other);
    image.mask(std::vector<uint32_t>(5));
    image.mask(static_cast<const PImage*>(nullptr));
    EXPECT_EQ(errors, (std::vector<std::string>{"'mask' :: mask dimensions (3x2) must match image dimensions (2x2)",
                                                "'mask' :: mask length (5) must match image length (4)",
                                                "'mask' :: mask image is null"}));
}

TEST_F(Pixels, ResizeKeepsAspectAndRefusesEmptyResults) {
    PImage wide(100, 30);
    // A side given as 0 follows from the other one: 30 x 50 / 100 = 15.
    wide.resize(50, 0, nullptr);
    EXPECT_EQ(wide.width, 50.0f);
    EXPECT_EQ(wide.height, 15.0f);
    PImage tall(30, 90);
    tall.resize(0, 20, nullptr);
    // 30 x 20 / 90 is not whole. The size keeps the fraction, unlike the row and column counts.
    EXPECT_NEAR(tall.width, 6.6667f, 1e-3f);
    EXPECT_EQ(tall.height, 20.0f);
    EXPECT_EQ(tall.texture_id, -1);

    PImage thin(100, 1);
    thin.resize(10, 0, nullptr);  // 10 × 0.1 truncates to no rows: refused
    EXPECT_EQ(thin.width, 100.0f);
    ASSERT_NE(thin.pixels, nullptr);
    thin.resize(0, 0, nullptr);
    EXPECT_EQ(warnings.back(),
              "'resize' :: invalid dimensions for resize: width=0, height=0. one must be greater than 0");
    thin.resize(70000, 70000, nullptr);  // past the pixel cap
    EXPECT_EQ(thin.width, 100.0f);

    fakes::CpuGraphics graphics(4, 4);
    PImage shown(4, 4);
    // The first upload creates texture 1, so later traffic can be read from `calls`.
    shown.updatePixels(&graphics);
    shown.resize(4, 4, &graphics);  // same size: no texture traffic
    EXPECT_EQ(graphics.calls, std::vector<std::string>{"create 1 4 4"});
    // A real change of size deletes the old texture before it creates one of the new size.
    shown.resize(2, 2, &graphics);
    EXPECT_EQ(graphics.calls, (std::vector<std::string>{"create 1 4 4", "delete 1", "create 2 2 2"}));
}

TEST_F(Pixels, ClearFillsWithoutAGraphicsAndUploadsWithOne) {
    PImage image(2, 2);
    image.clear(0xFF0000FFu);  // `g` is null: the pixels change all the same
    EXPECT_EQ(image.pixels[3], 0xFF0000FFu);
    image.clear(nullptr, 0xFF00FF00u);
    EXPECT_EQ(image.pixels[0], 0xFF00FF00u);
    fakes::CpuGraphics graphics(4, 4);
    image.clear(&graphics, 7u);
    // `at` throws if there is no such texture, so this also proves that clearing created one and
    // stored its id in the image.
    EXPECT_EQ(graphics.textures.at(image.texture_id).pixels[2], 7u);
    PImage empty;
    empty.clear(nullptr, 1u);
    EXPECT_EQ(errors, std::vector<std::string>{"'clear' :: pixel array not initialized"});
}

}  // namespace
