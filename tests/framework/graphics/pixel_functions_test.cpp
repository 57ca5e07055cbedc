// The sketch's pixel and colour functions on `g`, with a CPU graphics and without any graphics.
#include "framework/graphics/pixel_functions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/api/color.h"
#include "framework/graphics/pgraphics.h"
#include "framework/runtime/settings.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/fresh_process.h"
#include "tests/support/log_capture.h"

namespace {

using kelvane_test::in_a_fresh_process;

using namespace ostrel;

// Tests here share the framework's globals: use() points them at a graphics that lives in the test
// body, so a test calls it again for each new graphics.
class PixelFunctions : public LogCapture {
protected:
    void TearDown() override {
        // The pointer may lead into a graphics of the finished test or into `logical`, which dies
        // with the fixture, so it must not outlive either.
        ostrel::pixels = nullptr;
        ostrel::pixels_length = 0;
        LogCapture::TearDown();
    }

    // `g` with the pixel mirror the runtime keeps: its own array at density 1, a logical copy above.
    void use(fakes::CpuGraphics& graphics) {
        // The array has to exist before its address is copied into ostrel::pixels below.
        ASSERT_TRUE(graphics.ensure_pixel_buffer());
        g = &graphics;
        ostrel::width = graphics.width;
        ostrel::height = graphics.height;
        // Counts logical pixels, whatever the density: 4 x 3 gives 12 at density 1 and 2 alike.
        const size_t n = static_cast<size_t>(graphics.width) * static_cast<size_t>(graphics.height);
        if (graphics.displayDensity() < 2) {
            ostrel::pixels = graphics.pixels;
        } else {
            // Sized before data() is taken, since a growing vector may move its storage.
            logical.assign(n, 0u);
            ostrel::pixels = logical.data();
        }
        ostrel::pixels_length = n;
    }

    // Counts messages, not occurrences: a message that holds the text twice adds one.
    size_t errors_with(const std::string& text) const {
        size_t n = 0;
        for (const std::string& e : errors) n += e.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    std::vector<uint32_t> logical;
};

TEST_F(PixelFunctions, WithoutGraphicsPixelCallsAreQuietAndImageCallsReportEveryTime) {
    // The unsigned arguments pick the overload for a single pixel, which answers 0 here.
    EXPECT_EQ(get(0u, 0u), 0u);
    set(0u, 0u, 7u);
    loadPixels();
    updatePixels();
    EXPECT_TRUE(errors.empty());

    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const std::vector<Case> cases = {
        {"copy", [] { copy(0, 0, 1, 1, 0, 0, 1, 1); }},
        {"copy", [] { copy(nullptr, 0, 0, 1, 1, 0, 0, 1, 1); }},
        {"blend", [] { blend(0, 0, 1, 1, 0, 0, 1, 1, BLEND); }},
        {"filter", [] { filter(FilterMode{}); }},
        {"filter", [] { filter(FilterMode{}, 0.5f); }},
        {"get", [] { EXPECT_EQ(get(0, 0, 1, 1), nullptr); }},
        {"set", [] { set(0, 0, nullptr); }},
        {"mask", [] { mask(std::vector<unsigned int>{}); }},
    };
    for (const Case& c : cases) {
        // Cleared for each case, because several cases share a name and would add to each other's
        // count.
        errors.clear();
        c.call();
        // The second call tells a report on every call, which gives 2, from one made only the
        // first time, which gives 1.
        c.call();
        EXPECT_EQ(errors_with(std::string("'") + c.name + "' :: graphics is null."), 2u) << c.name;
    }
}

TEST_F(PixelFunctions, ColoursFallBackToRgbAndChannelsWarnOnceForAll) {
    // A warning given once per process could already have been used up by an earlier test, so the
    // count below needs a process of its own.
    in_a_fresh_process([&] {
        struct Case {
            uint32_t got, want;
        };
        // Packed colours hold alpha in the top byte and red in the lowest, so opaque red is
        // 0xFF0000FF. Without graphics the range is 255: color(51, 102) is grey 51 / 255 = 0.2
        // with alpha 102 / 255 = 0.4.
        const Case cases[] = {
            {color(255.0f), color_pack_f(1, 1, 1, 1)},
            {color(255.0f, 0.0f, 0.0f), 0xFF0000FFu},
            {color(51.0f, 102.0f), color_pack_f(0.2f, 0.2f, 0.2f, 0.4f)},
            {color(0.0f, 255.0f, 0.0f, 51.0f), color_pack_f(0, 1, 0, 0.2f)},
            // Channels beyond the range saturate instead of spilling into their neighbours.
            {color(510.0f, -20.0f, 255.0f), 0xFFFF00FFu},
            {color_f(1.0f, 0.0f, 0.0f, 1.0f), 0xFF0000FFu},
            {color_f(0.2f, 1.0f), color_pack_f(0.2f, 0.2f, 0.2f, 1.0f)},
            {lerpColor(0xFF000000u, 0xFF0000FFu, 0.5f), PGraphics::lerpColor(0xFF000000u, 0xFF0000FFu, 0.5f)},
        };
        for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
        // The table only shows that both lerpColor functions agree; this rules out that they agree
        // on a red of 0.
        EXPECT_NE(lerpColor(0xFF000000u, 0xFF0000FFu, 0.5f) & 0xFFu, 0u);

        const std::function<float(unsigned int)> channels[] = {red, green, blue, alpha, hue, saturation, brightness};
        // White would give a non-zero red, green, blue, alpha and brightness if it were really
        // decoded.
        for (const auto& channel : channels) EXPECT_EQ(channel(0xFFFFFFFFu), 0.0f);
        size_t warned = 0;
        for (const std::string& w : warnings) {
            warned += w.find("graphics functions called before graphics system was initialized.") != std::string::npos;
        }
        // Seven channel functions were called, so a single message means they share one warning.
        EXPECT_EQ(warned, 1u);
    });
}

TEST_F(PixelFunctions, WithGraphicsColoursAndChannelsFollowItsMode) {
    fakes::CpuGraphics graphics(4, 3);
    use(graphics);
    // With a range of 1, the value 1.0f is a full channel; in the fallback's range of 255 it would
    // be almost black.
    graphics.colorMode(RGB, 1.0f);
    EXPECT_EQ(color(1.0f, 0.0f, 0.0f), 0xFF0000FFu);
    EXPECT_EQ(color(0.5f), graphics.color(0.5f));
    EXPECT_FLOAT_EQ(red(0xFF0000FFu), 1.0f);
    EXPECT_FLOAT_EQ(blue(0xFF0000FFu), 0.0f);
    EXPECT_EQ(color_f(0.0f, 0.0f, 1.0f, 1.0f), 0xFFFF0000u);
}

TEST_F(PixelFunctions, GetAndSetStayInsideTheBufferOfTheirDensity) {
    struct Case {
        int density;
    };
    for (const Case c : {Case{1}, Case{2}}) {
        fakes::CpuGraphics graphics(4, 3, c.density);
        use(graphics);
        set(3u, 2u, 0xAABBCCDDu);
        EXPECT_EQ(get(3u, 2u), 0xAABBCCDDu) << c.density;
        // With a width of 4, (4, 0) would land on index 4, inside the array, so only a check of x
        // itself rejects it. (0, 3) is index 12, one past the end, and ~0u is what a coordinate of
        // -1 becomes.
        for (const auto& [x, y] : {std::pair{4u, 0u}, std::pair{0u, 3u}, std::pair{~0u, 0u}}) {
            set(x, y, 1u);
            EXPECT_EQ(get(x, y), 0u) << c.density << " " << x << "," << y;
        }
        // The write lands in the array that ostrel::pixels points at: the graphics' own at density
        // 1, the logical copy above.
        const uint32_t* written = c.density < 2 ? graphics.pixels : logical.data();
        EXPECT_EQ(written[2 * 4 + 3], 0xAABBCCDDu) << c.density;
        EXPECT_TRUE(errors.empty()) << c.density;
    }

    fakes::CpuGraphics dense(4, 3, 2);
    use(dense);
    // Only the global pointer is dropped; the graphics keeps its array, so the reports below
    // concern the global alone.
    ostrel::pixels = nullptr;
    EXPECT_EQ(get(0u, 0u), 0u);
    set(0u, 0u, 1u);
    EXPECT_EQ(errors_with("'get' :: pixels is null, cannot get pixel."), 1u);
    EXPECT_EQ(errors_with("'set' :: pixels is null, cannot set pixel."), 1u);
    loadPixels();
    EXPECT_EQ(errors_with("pixels is null, cannot access pixel buffer."), 1u);
}

TEST_F(PixelFunctions, SizeMismatchSkipsLoadAndUpdate) {
    fakes::CpuGraphics graphics(4, 3);
    use(graphics);
    // A load that went ahead would bring this non-zero value into graphics.pixels, where 0 is
    // expected below.
    graphics.framebuffer_pixels.assign(graphics.framebuffer_pixels.size(), 0x11223344u);
    // One less than the 4 x 3 = 12 pixels of the surface; loadPixels and updatePixels each report
    // it, hence 2 messages.
    ostrel::pixels_length = 11;
    loadPixels();
    updatePixels();
    EXPECT_EQ(errors_with("pixel buffer size (11) does not match the surface size (12). skipping."), 2u);
    EXPECT_EQ(graphics.pixels[0], 0u);
    EXPECT_TRUE(graphics.calls.empty());
}

TEST_F(PixelFunctions, UpdateFromLogicalSizeReplicatesEachPixelIntoItsBlock) {
    for (const int density : {2, 3}) {
        fakes::CpuGraphics graphics(3, 2, density);
        use(graphics);
        // Each logical pixel gets a different non-zero value, so a block filled from the wrong
        // pixel shows.
        for (size_t i = 0; i < logical.size(); ++i) logical[i] = static_cast<uint32_t>(i + 1);
        updatePixels(true);
        const int row = 3 * density;
        for (int y = 0; y < 2 * density; ++y) {
            for (int x = 0; x < row; ++x) {
                // Integer division finds the logical pixel of a block: at density 2, (3, 2) gives
                // 1 * 3 + 1 + 1 = 5, the value of logical[4].
                const auto want = static_cast<uint32_t>((y / density) * 3 + x / density + 1);
                ASSERT_EQ(graphics.pixels[y * row + x], want) << density << " " << x << "," << y;
            }
        }
    }
    // Not from the logical size: the graphics array goes up as it is.
    fakes::CpuGraphics graphics(3, 2, 2);
    use(graphics);
    // The size stays the same, so ostrel::pixels remains valid; a 9 in the graphics array would
    // mean the logical copy was used.
    logical.assign(logical.size(), 9u);
    updatePixels(false);
    EXPECT_EQ(graphics.pixels[0], 0u);
}

}  // namespace
