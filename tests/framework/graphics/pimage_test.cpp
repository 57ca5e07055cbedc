// Images: construction, conversion, copying, texture hand-over and the upload calls, with the CPU back end.
#include "framework/graphics/pimage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "framework/api/color.h"
#include "framework/runtime/settings.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/fresh_process.h"
#include "tests/support/log_capture.h"

namespace {

using kelvane_test::in_a_fresh_process;

using namespace ostrel;

using Images = LogCapture;

// `bytes` holds exactly one pixel, so its length equals `channels`. An empty `expected_error`
// means that no error may be logged.
struct ChannelCase {
    const char* label;
    std::vector<unsigned char> bytes;
    unsigned char channels;
    uint32_t expected;
    const char* expected_error;
};

class ChannelConversion : public Images, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(ChannelConversion, PacksOnePixel) {
    const ChannelCase& c = GetParam();
    PImage image(c.bytes.data(), 1, 1, c.channels);
    // Holds for five channels too: that case logs an error but still yields an image with one
    // pixel of value 0.
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(image.pixels[0], c.expected);
    if (*c.expected_error != '\0') {
        EXPECT_EQ(errors, std::vector<std::string>{c.expected_error});
    } else {
        EXPECT_TRUE(errors.empty());
    }
}

// A gray value is repeated in all three colours. Alpha is 255 unless the data brings its own, as
// the second of two bytes or the fourth of four.
INSTANTIATE_TEST_SUITE_P(
    Channels, ChannelConversion,
    ::testing::Values(
        ChannelCase{"gray", {128}, 1, color_pack_i(128, 128, 128, 255), ""},
        ChannelCase{"gray_alpha", {16, 32}, 2, color_pack_i(16, 16, 16, 32), ""},
        ChannelCase{"rgb", {1, 2, 3}, 3, color_pack_i(1, 2, 3, 255), ""},
        ChannelCase{"rgba", {1, 2, 3, 4}, 4, color_pack_i(1, 2, 3, 4), ""},
        ChannelCase{"five", {1, 2, 3, 4, 5}, 5, 0u, "unsupported image channels: 5. returning a blank (black) image."}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Images, ConstructorsRefuseBadSizesAndOversizedArrays) {
    // A size without pixels is allowed here and stays silent: the error list further down has
    // entries for the two byte constructors alone.
    const PImage none(0, 5);
    EXPECT_EQ(none.pixels, nullptr);
    EXPECT_FALSE(none.owns_pixels);
    const PImage six(3, 2);
    ASSERT_NE(six.pixels, nullptr);
    // A new image is transparent black, not uninitialized memory.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(six.pixels[i], 0u);

    const unsigned char byte = 1;
    const PImage zero_width(&byte, 0, 4, 1);
    EXPECT_EQ(zero_width.pixels, nullptr);
    // The requested size is kept even though no pixels were made, so `pixels` and not the size
    // tells whether there is data.
    EXPECT_EQ(zero_width.height, 4.0f);
    const PImage null_bytes(nullptr, 2, 2, 4);
    EXPECT_EQ(null_bytes.pixels, nullptr);
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "failed to create image. dimension is not valid: width=0, height=4. must be greater than 0",
                          "failed to create image. raw byte data is null"}));
    // Emptied so that the count below covers the oversized image alone.
    errors.clear();

    // 65536 × 65536 wraps to 0 in 32 bits and would be 16 GiB: refused with an error, no array.
    const PImage huge(65536, 65536);
    EXPECT_EQ(huge.pixels, nullptr);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("image too large"), std::string::npos);
}

TEST_F(Images, CopiesTakeFreshTextureAndDefaultResizeFilter) {
    // The fields get unusual values, so that a copied value can be told from a default one.
    PImage source(2, 2);
    source.pixels[3] = 0xFF00FF00u;
    source.texture_id = 7;
    source.resize_filter = 2;
    source.texture_wrap_mode = REPEAT;
    source.texture_filter_dirty = false;
    source.release_texture = false;

    const PImage copied(source);
    // The copy must not share texture 7: each image releases its own, and a shared id would be
    // queued twice.
    EXPECT_EQ(copied.texture_id, -1);
    EXPECT_EQ(copied.resize_filter, 5);
    EXPECT_EQ(copied.texture_wrap_mode, REPEAT);
    EXPECT_FALSE(copied.texture_filter_dirty);
    // Reset to true although the source had false, because the copy will own whatever texture it
    // creates.
    EXPECT_TRUE(copied.release_texture);
    // A separate array: editing one image must not change the other.
    ASSERT_NE(copied.pixels, source.pixels);
    EXPECT_EQ(copied.pixels[3], 0xFF00FF00u);

    PImage target(5, 5);
    // Assignment differs from construction. It replaces size and pixels but keeps the target's own
    // resize filter and release flag, so both are set to values that neither the source nor a new
    // image shares in full.
    target.resize_filter = 3;
    target.release_texture = false;
    target = source;
    EXPECT_EQ(target.width, 2.0f);
    EXPECT_EQ(target.resize_filter, 3);  // kept
    EXPECT_FALSE(target.release_texture);
    EXPECT_EQ(target.pixels[3], 0xFF00FF00u);
    target = target;  // NOLINT: self-assignment changes nothing
    EXPECT_EQ(target.pixels[3], 0xFF00FF00u);

    std::unique_ptr<PImage> heap(source.copy());
    EXPECT_EQ(heap->pixels[3], 0xFF00FF00u);
    // The cast selects the constructor that takes a pointer; null gives an empty image instead of
    // a crash.
    const PImage from_null(static_cast<const PImage*>(nullptr));
    EXPECT_EQ(from_null.pixels, nullptr);
}

TEST_F(Images, MovesLeaveAnEmptySourceThatReleasesNothing) {
    fakes::CpuGraphics graphics(4, 4);
    // Image destructors hand their texture to the queue through this global, so it has to be set
    // before the images below go out of scope.
    g = &graphics;
    {
        PImage source(2, 2);
        source.texture_id = 12;
        PImage moved(std::move(source));
        EXPECT_EQ(moved.texture_id, 12);
        EXPECT_EQ(source.width, 0.0f);
        EXPECT_EQ(source.pixels, nullptr);
        // An id left in the source would be queued by its destructor as well, and 12 would be
        // deleted twice. The single 12 at the end confirms one owner after two moves.
        EXPECT_EQ(source.texture_id, -1);
        PImage assigned;
        assigned = std::move(moved);
        EXPECT_EQ(assigned.texture_id, 12);
    }
    // Runs after the closing brace, since the destructors only queue the id.
    graphics.process_deferred_texture_deletes();
    EXPECT_EQ(graphics.deleted_ids, std::vector<int>{12});
}

TEST_F(Images, DestructionQueuesOnlyLiveReleasableTextures) {
    fakes::CpuGraphics graphics(4, 4);
    g = &graphics;
    {
        // Three images, one deletion: id 0 is not a live texture, 5 is marked as not to be
        // released, and 12 is queued.
        PImage zero;
        zero.texture_id = 0;
        PImage kept;
        kept.texture_id = 5;
        kept.release_texture = false;
        PImage live;
        live.texture_id = 12;
    }
    // Without a graphics object there is no queue to go to, so 9 must not show up in the list and
    // the destructor must cope with null.
    g = nullptr;
    {
        PImage without_graphics;
        without_graphics.texture_id = 9;
    }
    graphics.process_deferred_texture_deletes();
    EXPECT_EQ(graphics.deleted_ids, std::vector<int>{12});
}

TEST_F(Images, InitWithNullWarnsAndAdoptsIt) {
    PImage image(3, 3);
    // The new size is taken over together with the null array, so the image says 10 x 10 but has
    // no pixels; the old 3 x 3 array is no longer used.
    image.init(nullptr, 10, 10, true);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 10.0f);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              format_label("PImage::init()", 39) + "pixel buffer is not initialized ( might be intentional )");
}

TEST_F(Images, UploadsGoThroughTheGraphicsObject) {
    PImage empty;
    empty.updatePixels();  // no `g`: silent
    EXPECT_TRUE(errors.empty());
    fakes::CpuGraphics graphics(4, 4);
    g = &graphics;
    // The same call that was silent above now reports an error, because there is a graphics object
    // to upload to.
    empty.updatePixels();
    EXPECT_EQ(errors, std::vector<std::string>{"pixel array not initialized"});
    errors.clear();

    PImage image(10, 10);
    image.updatePixels();
    ASSERT_EQ(graphics.calls, std::vector<std::string>{"create 1 10 10"});
    const std::vector<uint32_t> block(16, 0xFF0000FFu);
    // A 4 x 4 block at 8 would reach column 12 of 10. It is refused as a whole rather than
    // clipped, and the next upload call is the one at 6, where 6 + 4 = 10 just fits.
    image.update(&graphics, block.data(), 4, 4, 8, 8);
    EXPECT_EQ(errors, std::vector<std::string>{"subregion is out of bounds"});
    image.updatePixels(&graphics, 8, 8, 4, 4);  // outside: nothing, silently
    image.update(&graphics, block.data(), 4, 4, 6, 6);
    EXPECT_EQ(graphics.calls.back(), "upload 1 6 6 4 4");
    // The last pixel of the block lands on (9, 9), the last of the texture, while (5, 5), just
    // outside the block, keeps 0.
    EXPECT_EQ(graphics.textures.at(1).pixels[9 * 10 + 9], 0xFF0000FFu);
    EXPECT_EQ(graphics.textures.at(1).pixels[5 * 10 + 5], 0u);

    // Changed in memory but not uploaded, so loading overwrites it with the texture's 0.
    image.pixels[0] = 0xFF123456u;
    image.loadPixels();  // the texture's copy wins
    EXPECT_EQ(image.pixels[0], 0u);
    image.update(&graphics, nullptr);
    EXPECT_EQ(errors.back(), "invalid pixel data");
}

TEST_F(Images, FloatUpdateConvertsWarnsOnceAndRefusesEmptyBlocks) {
    // The out-of-range warning is given once per process, so its count of 1 holds only if no
    // earlier test has triggered it.
    in_a_fresh_process([&] {
        fakes::CpuGraphics graphics(4, 4);
        PImage image(2, 1);
        // The first pixel has values on both sides of the range: -1 is limited to 0 and 2 to 1.
        const float quad[8] = {1.0f, 0.5f, -1.0f, 2.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        image.update_f(&graphics, quad, 2, 1, 0, 0);
        EXPECT_EQ(image.pixels[0], color_pack_f(1.0f, 0.5f, 0.0f, 1.0f));
        // 0 x 5 leaves nothing to convert, so this is reported as invalid data, just like the
        // negative width.
        image.update_f(&graphics, quad, 0, 5, 0, 0);
        image.update_f(&graphics, quad, -2, 3, 0, 0);  // a negative count converts nothing
        EXPECT_EQ(warnings.size(), 1u);
        EXPECT_EQ(errors, (std::vector<std::string>{"invalid pixel data", "invalid pixel data"}));
    });
}

TEST_F(Images, DecodingFailuresLeaveNoPixelsAndOneError) {
    const unsigned char garbage[] = "definitely not an image";
    const PImage decoded(garbage, sizeof(garbage));
    EXPECT_EQ(decoded.pixels, nullptr);
    EXPECT_EQ(decoded.width, 0.0f);
    // One failure gives one message, not one from the decoder and another from the constructor.
    EXPECT_EQ(errors.size(), 1u);
    const PImage missing(std::string("/nonexistent/picture.png"));
    EXPECT_EQ(missing.pixels, nullptr);
    EXPECT_EQ(errors.back(), "file not found: '/nonexistent/picture.png'");
}

}  // namespace
