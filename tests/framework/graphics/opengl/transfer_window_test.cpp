// Pixels between CPU and GPU on Xvfb's Mesa: image textures up and down, the colour buffer through its three
// upload roads and the memo of its blocking read, GPU copy against the CPU copy; and the lighting record the lit
// programs read. A GL error fails the case.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_debug_output.h"
#include "framework/graphics/opengl/gl_diagnostics.h"
#include "framework/graphics/opengl/gl_state_cache.h"
#include "framework/graphics/opengl/opengl_window.h"
#include "framework/graphics/opengl/pgraphics_opengl_3.h"
#include "framework/graphics/pixel_functions.h"
#include "framework/platform/backend.h"
#include "framework/platform/sdl_calls.h"
#include "framework/runtime/settings.h"
#include "tests/framework/graphics/opengl/gl_context_fixture.h"
#include "tests/framework/graphics/opengl/log_capture.h"
#include "tests/support/x_display.h"

namespace {

using namespace ostrel;

// The generator is seeded and std::mt19937 yields a fixed sequence, so the same seed gives the
// same pixels in every run. All 32 bits are random, alpha included, so a caller that needs opaque
// pixels has to set the top byte itself.
std::vector<uint32_t> random_pixels(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> out(n);
    for (uint32_t& p : out) p = random();
    return out;
}

// Every pixel differs from its mirror images, so a flipped or shifted transfer cannot pass.
std::vector<uint32_t> asymmetric(int w, int h) {
    std::vector<uint32_t> out(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Red counts columns, green counts rows and blue mixes both: pixel (2, 1) is
            // 0xFF020707. Red must stay below 256 or it spills into green, and green likewise into
            // blue, which limits the pattern to 85 columns and 51 rows.
            out[static_cast<size_t>(y * w + x)] = 0xFF000000u | static_cast<uint32_t>(x * 3 + 1) |
                                                  static_cast<uint32_t>(y * 5 + 2) << 8 |
                                                  static_cast<uint32_t>((x * y) & 0xFF) << 16;
        }
    }
    return out;
}

// Fixture for the transfer and the lighting cases. The sketch globals `g`, `pixels` and
// `pixels_length` are set by the cases that need them and cleared here after each case.
class Transfer : public kelvane_test::GlContextFixture {
protected:
    void TearDown() override {
        // The graphics and pixel vectors are locals of the test body and are already destroyed
        // here, so the globals would dangle into the next case. They are cleared before the base
        // fixture does its own teardown.
        g = nullptr;
        ostrel::pixels = nullptr;
        ostrel::pixels_length = 0;
        kelvane_test::GlContextFixture::TearDown();
    }

    static std::unique_ptr<PGraphicsOpenGL_3> offscreen(int w, int h, int samples = 1) {
        // The sample count reaches the graphics through a global setting, so it has to be in place
        // before construction and init. It goes back to 1 afterwards, because some cases build a
        // graphics without this helper and expect a single-sample one.
        antialiasing(samples);
        auto graphics = std::make_unique<PGraphicsOpenGL_3>(true);
        graphics->init(nullptr, w, h, false);
        antialiasing(1);
        return graphics;
    }

    // Blocking read of the whole colour buffer, top row first.
    static std::vector<uint32_t> read(PGraphicsOpenGL_3& graphics) {
        // Sized from the framebuffer and not from `width` and `height`, which a density-2 case
        // sets to the smaller logical size.
        std::vector<uint32_t> out(static_cast<size_t>(graphics.framebuffer.width) *
                                  static_cast<size_t>(graphics.framebuffer.height));
        // Without this the memo could skip the download when nothing was drawn since the last
        // read, and the zero-filled vector would come back untouched.
        graphics.forget_pixel_read();
        graphics.download_colorbuffer(out.data(), true);
        return out;
    }
};

TEST_F(Transfer, ImageTexturesRoundTripAndTakeRectanglesInPlace) {
    auto graphics = offscreen(8, 8);
    const int w = 257;
    const int h = 131;
    PImage image(w, h);
    const std::vector<uint32_t> original = random_pixels(static_cast<size_t>(w * h), 7);
    std::copy(original.begin(), original.end(), image.pixels);
    graphics->upload_texture(&image, image.pixels, w, h, 0, 0);
    ASSERT_GT(image.texture_id, 0);
    // The array is wiped so that the comparison below can succeed only with pixels that came back
    // from the texture.
    std::fill(image.pixels, image.pixels + w * h, 0u);
    graphics->download_texture(&image);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), image.pixels)) << "rows must come back as uploaded";
    // Starts at -1 so that the query has to write the 0. A row length left over from the upload
    // would make later uploads step through their rows with the wrong stride.
    GLint unpack = -1;
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpack);
    EXPECT_EQ(unpack, 0);

    // A 10 x 10 rectangle at (5, 5) of a 20 x 20 image lands at the same place; the rest stays.
    PImage small(20, 20);
    std::fill(small.pixels, small.pixels + 400, 0xFF000000u);
    // `other` covers the whole 20 x 20 image, not just the rectangle: the source is addressed with
    // the image's stride and offset, so the texel at (5, 5) comes from other[5 * 20 + 5] =
    // other[105].
    const std::vector<uint32_t> other = random_pixels(400, 3);
    // First upload with an offset: the texture is made and the rectangle of `other` still goes in.
    graphics->upload_texture(&small, other.data(), 10, 10, 5, 5);
    ASSERT_GT(small.texture_id, 0);
    graphics->download_texture(&small);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
            const uint32_t want = inside ? other[static_cast<size_t>(y * 20 + x)] : 0xFF000000u;
            ASSERT_EQ(small.pixels[y * 20 + x], want) << x << "," << y;
        }
    }
    EXPECT_EQ(gl_state_cache.texture_2d[0].value, 0u) << "the binding of the current texture comes back";

    struct Refusal {
        PImage* image;
        const uint32_t* pixels;
        int w, h, x, y;
        const char* message;
    };
    // Each entry breaks one precondition and must log its message exactly once. In the fourth, 5 +
    // 16 = 21 passes the 20 columns by one; in the fifth the offset is negative.
    const Refusal refusals[] = {
        {nullptr, other.data(), 1, 1, 0, 0, "'upload_texture' :: image is nullptr."},
        {&small, nullptr, 1, 1, 0, 0, "'upload_texture' :: pixel data is nullptr"},
        {&small, other.data(), 0, 1, 0, 0, "'upload_texture' :: invalid width or height"},
        {&small, other.data(), 16, 1, 5, 0, "'upload_texture' :: parameters exceed image dimensions"},
        {&small, other.data(), 1, 1, -1, 0, "'upload_texture' :: parameters exceed image dimensions"},
    };
    // Taken after the download above, so it holds the texture's content with the rectangle in
    // place. Downloading again after the refusals shows that none of them altered the texture.
    const std::vector<uint32_t> before(small.pixels, small.pixels + 400);
    for (const Refusal& r : refusals) {
        // The capture lives for one entry, so each count covers a single call.
        LogCapture log;
        graphics->upload_texture(r.image, r.pixels, r.w, r.h, r.x, r.y);
        EXPECT_EQ(LogCapture::count(log.errors, r.message), 1u) << r.message;
    }
    graphics->download_texture(&small);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), small.pixels));
    LogCapture log;
    graphics->download_texture(nullptr);
    EXPECT_EQ(LogCapture::count(log.errors, "'download_texture' :: image is nullptr"), 1u);
}

TEST_F(Transfer, ColourBufferUploadsReplaceThePictureOnEveryRoad) {
    const int w = 37;
    const int h = 23;
    const std::vector<uint32_t> pattern = asymmetric(w, h);
    // The same steps run against a single-sample and a multisampled target, and the picture read
    // back must be bit-exact in both.
    for (const int samples : {1, 4}) {
        auto graphics = offscreen(w, h, samples);
        ASSERT_EQ(graphics->framebuffer.msaa, samples > 1);
        // Uploads work from a copy, so `pattern` stays an untouched reference to compare with.
        std::vector<uint32_t> up = pattern;
        graphics->upload_colorbuffer(up.data());
        EXPECT_EQ(read(*graphics), pattern) << samples;

        // Inside a pass, after an additive blend mode: the upload still replaces what was drawn.
        graphics->beginDraw();
        graphics->background_f(0.5f, 0.5f, 0.5f, 1.0f);
        // Were the upload blended with ADD, the grey would show through: red of pixel (0, 0) is 1
        // in the pattern and would come out near 129.
        graphics->blendMode(ADD);
        graphics->upload_colorbuffer(up.data());
        graphics->endDraw();
        EXPECT_EQ(read(*graphics), pattern) << samples;

        // A rectangle goes straight into a single-sample texture, rows flipped into GL's order.
        std::vector<uint32_t> changed = pattern;
        // Changes columns 3 to 7 of rows 2 to 5, counted from the top, the same area as the
        // rectangle (3, 2, 5, 4) uploaded next. An upload landing in the wrong rows would leave
        // the pattern there.
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 5; ++x) changed[static_cast<size_t>((y + 2) * w + x + 3)] = 0xFF00FF00u;
        }
        graphics->upload_colorbuffer(changed.data(), 3, 2, 5, 4);
        EXPECT_EQ(read(*graphics), changed) << samples;
        // Outside the buffer: the whole buffer goes up instead.
        changed[0] = 0xFFFFFFFFu;
        // 35 + 5 = 40 exceeds the 37 columns. Pixel 0 lies outside the requested rectangle, so it
        // can turn white only if the whole buffer was sent.
        graphics->upload_colorbuffer(changed.data(), 35, 0, 5, 1);
        EXPECT_EQ(read(*graphics), changed) << samples;
    }
    // A graphics that draws into the window: the upload is drawn over the window's picture, also replacing it.
    ColorTarget window_stand_in;
    // The target has to exist before the window graphics is initialised and must outlive it, hence
    // the reset of `on_window` ahead of the release below.
    window_stand_in.ensure(w, h);
    auto on_window = std::make_unique<PGraphicsOpenGL_3>(false);
    on_window->init(nullptr, w, h, false);
    std::vector<uint32_t> up = pattern;
    on_window->beginDraw();
    on_window->background_f(0.5f, 0.5f, 0.5f, 1.0f);
    on_window->blendMode(ADD);
    on_window->upload_colorbuffer(up.data());
    on_window->endDraw();
    EXPECT_EQ(read(*on_window), pattern);
    on_window.reset();
    window_stand_in.release();

    auto graphics = offscreen(4, 4);
    LogCapture log;
    graphics->upload_colorbuffer(nullptr);
    // The rectangle overload checks for null as well and logs the same text as the full upload, so
    // the count below is 2.
    graphics->upload_colorbuffer(nullptr, 0, 0, 1, 1);
    graphics->download_colorbuffer(nullptr, true);
    EXPECT_EQ(LogCapture::count(log.errors, "pixels pointer is null, cannot upload color buffer."), 2u);
    EXPECT_EQ(LogCapture::count(log.errors, "'download_colorbuffer' :: pixels pointer is null."), 1u);
}

TEST_F(Transfer, BlockingReadIsSkippedUntilThePictureOrTheSketchBufferChanges) {
    auto graphics = offscreen(6, 5);
    ASSERT_TRUE(graphics->ensure_pixel_buffer());
    // loadPixels, updatePixels, get and set are free functions that work on the sketch globals, so
    // these must describe this graphics first. At density 1 the sketch's `pixels` is the graphics'
    // own array, with 6 * 5 = 30 entries.
    g = graphics.get();
    ostrel::width = graphics->width;
    ostrel::height = graphics->height;
    ostrel::pixels = graphics->pixels;
    ostrel::pixels_length = 30;
    const std::vector<uint32_t> pattern = asymmetric(6, 5);
    std::vector<uint32_t> up = pattern;
    graphics->upload_colorbuffer(up.data());

    loadPixels();
    EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), graphics->pixels));
    graphics->pixels[1] = 0x12345678u;  // behind everyone's back: the memo still holds
    loadPixels();
    EXPECT_EQ(graphics->pixels[1], 0x12345678u) << "the second read without drawing is skipped";

    set(0u, 0u, 0xFF0000FFu);
    // The write is visible in the array at once but has not reached the colour buffer, so the
    // loadPixels below brings the pattern back over it.
    EXPECT_EQ(get(0u, 0u), 0xFF0000FFu);
    loadPixels();
    EXPECT_EQ(get(0u, 0u), pattern[0]) << "a pixel write makes the next read happen";
    // The stray value written at index 1 earlier is gone too, which shows that the whole array was
    // read again.
    EXPECT_EQ(graphics->pixels[1], pattern[1]);

    set(0u, 0u, 0xFF0000FFu);
    // This time the array is sent up before the read, so the red pixel becomes part of the colour
    // buffer and survives loadPixels.
    updatePixels();
    loadPixels();
    EXPECT_EQ(get(0u, 0u), 0xFF0000FFu) << "updatePixels sends the write to the colour buffer";

    // Non-blocking: the first read is synchronous, later ones deliver the previous call's picture, and a
    // blocking read after them is never skipped.
    std::vector<uint32_t> late(30, 0u);
    graphics->download_colorbuffer(late.data(), false);
    EXPECT_EQ(late[0], 0xFF0000FFu);
    std::vector<uint32_t> green(30, 0xFF00FF00u);
    graphics->upload_colorbuffer(green.data());
    // Waits for the GPU, so that the transfer started by the previous non-blocking call is
    // complete and the result of the next one does not depend on timing.
    glFinish();
    // Delivers the picture captured by the call before the green upload, so red is still expected;
    // green arrives with the following call.
    graphics->download_colorbuffer(late.data(), false);
    EXPECT_EQ(late[0], 0xFF0000FFu);
    glFinish();
    graphics->download_colorbuffer(late.data(), false);
    EXPECT_EQ(late[0], 0xFF00FF00u);
    // Cleared so that a skipped blocking read would leave 0 here and fail, instead of passing on
    // the green already delivered.
    late.assign(30, 0u);
    graphics->download_colorbuffer(late.data(), true);
    EXPECT_EQ(late[0], 0xFF00FF00u);
}

// At density 2 the sketch sees a logical buffer: loading averages each 2 x 2 block, updating replicates it.
TEST_F(Transfer, DensityTwoLoadsTheLinearDownscaleAndUpdatesReplicatedBlocks) {
    const int w = 8;
    const int h = 6;
    // One logical picture per sample count. Both passes use seed 11, so the two must be equal at
    // the end.
    std::vector<uint32_t> loaded[2];
    for (const int samples : {1, 4}) {
        auto graphics = offscreen(2 * w, 2 * h, samples);
        // The graphics is created at device size, 16 x 12, and then told by hand that its logical
        // size is 8 x 6 at density 2. This comes before ensure_pixel_buffer and before any pixel
        // call.
        graphics->width = static_cast<float>(w);
        graphics->height = static_cast<float>(h);
        graphics->pixel_density = 2;
        ASSERT_TRUE(graphics->ensure_pixel_buffer());
        std::vector<uint32_t> logical(static_cast<size_t>(w * h));
        g = graphics.get();
        ostrel::width = static_cast<float>(w);
        ostrel::height = static_cast<float>(h);
        // Here the sketch's array is a separate logical one of 48 entries, while graphics->pixels
        // holds the 192 device pixels.
        ostrel::pixels = logical.data();
        ostrel::pixels_length = logical.size();

        const std::vector<uint32_t> device = random_pixels(static_cast<size_t>(4 * w * h), 11);
        std::vector<uint32_t> up = device;
        // random_pixels gives random alpha; the pixels are made opaque so that only the three
        // colour channels matter in the average.
        for (uint32_t& p : up) p |= 0xFF000000u;
        graphics->upload_colorbuffer(up.data());
        loadPixels(true, true);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int channel = 0; channel < 3; ++channel) {
                    int sum = 0;
                    for (int j = 0; j < 2; ++j) {
                        for (int i = 0; i < 2; ++i) {
                            // Sums one channel over the device block behind a logical pixel.
                            // Logical (1, 0) takes device indices 2, 3, 18 and 19, the device row
                            // being 16 wide.
                            sum += static_cast<int>(
                                up[static_cast<size_t>((2 * y + j) * 2 * w + 2 * x + i)] >> (8 * channel) & 0xFFu);
                        }
                    }
                    const int got = static_cast<int>(logical[static_cast<size_t>(y * w + x)] >> (8 * channel) & 0xFFu);
                    // The mean of four bytes can end in a fraction, so one level of rounding
                    // either way is accepted.
                    ASSERT_NEAR(got, sum / 4.0, 1.0) << samples << " " << x << "," << y << " channel " << channel;
                }
            }
        }
        loaded[samples > 1 ? 1 : 0] = logical;

        const std::vector<uint32_t> pattern = asymmetric(w, h);
        std::copy(pattern.begin(), pattern.end(), logical.begin());
        updatePixels(true);
        // With false as first argument the device array is filled instead of the logical one,
        // which lets the check below see each replicated pixel.
        loadPixels(false, true);
        for (int y = 0; y < 2 * h; ++y) {
            for (int x = 0; x < 2 * w; ++x) {
                // The integer division comes before the multiplication: device pixel (5, 3) maps
                // to 3 / 2 * 8 + 5 / 2 = 10, the logical pixel (2, 1).
                ASSERT_EQ(graphics->pixels[y * 2 * w + x], pattern[static_cast<size_t>(y / 2 * w + x / 2)])
                    << samples << " " << x << "," << y;
            }
        }
        // The graphics dies at the end of this pass, so `g` must not keep pointing at it.
        g = nullptr;
    }
    EXPECT_EQ(loaded[0], loaded[1]) << "multisampled and single-sample targets give the same pixels";
}

TEST_F(Transfer, GpuCopyEqualsTheCpuCopyForUnscaledRectangles) {
    const int w = 24;
    const int h = 16;
    struct Case {
        const char* name;
        int source_samples, target_samples;
        bool same;
    };
    const Case cases[] = {
        {"other single", 1, 1, false},
        {"other multisampled", 4, 4, false},
        {"within single", 1, 1, true},
        {"within multisampled", 4, 4, true},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> results[2];
        // Each road gets freshly built and filled buffers, so the second copy does not start from
        // the result of the first.
        for (const bool gpu : {false, true}) {
            auto source = offscreen(w, h, c.source_samples);
            auto target = offscreen(w, h, c.target_samples);
            PGraphicsOpenGL_3& into = c.same ? *source : *target;
            std::vector<uint32_t> a = asymmetric(w, h);
            // The target starts with the pattern reversed, so pixels the copy should leave alone
            // differ from those it brings in.
            std::vector<uint32_t> b(a.rbegin(), a.rend());
            source->upload_colorbuffer(a.data());
            target->upload_colorbuffer(b.data());
            into.hint(gpu ? ENABLE_GPU_COPY : DISABLE_GPU_COPY);
            ASSERT_TRUE(into.ensure_pixel_buffer());
            // The counter is static and so shared by all graphics; it is sampled directly before
            // the copy so that the uploads above do not count towards the rise.
            const uint64_t generation = PGraphicsOpenGL::draw_generation;
            // A null source means copying within the same buffer. Source columns 2 to 10 and
            // target columns 11 to 19 do not overlap, so the result does not depend on the order
            // in which pixels are copied.
            into.copy(c.same ? nullptr : source.get(), 2, 1, 9, 7, 11, 6, 9, 7);
            if (gpu) {
                EXPECT_GT(PGraphicsOpenGL::draw_generation, generation) << c.name;
            }
            results[gpu ? 1 : 0] = read(into);
        }
        EXPECT_EQ(results[0], results[1]) << c.name;
        // Logical y = 1 is near the top of the picture: the copied pixel sits in row 6 from the top.
        EXPECT_EQ(results[1][static_cast<size_t>(6 * w + 11)], asymmetric(w, h)[static_cast<size_t>(1 * w + 2)])
            << c.name;
    }
}

// A scaled copy blits with GL_LINEAR, which at exactly half size is the mean of each 2 x 2 block: a logical
// rectangle twice the target's, or a density-2 source copied at the same logical size. The CPU copy filters the
// same ramp with a wider kernel in linear light, so the two agree only to a few levels; into a multisampled
// target the blit is refused and the CPU copy runs.
TEST_F(Transfer, ScaledGpuCopyAveragesBlocksAndStaysNearTheCpuCopy) {
    const int w = 24;
    const int h = 16;
    // Device pixels of the source (twice the size at density 2), a gentle ramp in every channel.
    const auto ramp = [](int sw, int sh) {
        std::vector<uint32_t> out(static_cast<size_t>(sw * sh));
        for (int y = 0; y < sh; ++y) {
            for (int x = 0; x < sw; ++x) {
                // The largest source is 48 x 32, where red reaches 4 * 47 + 20 = 208, green 216
                // and blue 166, so no channel spills into the next.
                out[static_cast<size_t>(y * sw + x)] = 0xFF000000u | static_cast<uint32_t>(4 * x + 20) |
                                                       static_cast<uint32_t>(6 * y + 30) << 8 |
                                                       static_cast<uint32_t>(2 * (x + y) + 10) << 16;
            }
        }
        return out;
    };
    const auto channel = [](uint32_t pixel, int c) { return static_cast<int>(pixel >> (8 * c) & 0xFFu); };
    struct Case {
        const char* name;
        int source_density, target_samples;
        int sx, sy, sw, sh;  // logical source rectangle
    };
    const int dx = 13, dy = 7, dw = 8, dh = 6;
    // All three cases shrink 16 x 12 device pixels to 8 x 6. In the density-2 case the logical
    // rectangle 8 x 6 at (1, 3) covers device pixels from (2, 6).
    const Case cases[] = {
        {"half size", 1, 1, 2, 1, 2 * dw, 2 * dh},
        {"density-2 source", 2, 1, 1, 3, dw, dh},
        {"half size into multisampled", 1, 4, 2, 1, 2 * dw, 2 * dh},
    };
    for (const Case& c : cases) {
        const int d = c.source_density;
        const std::vector<uint32_t> device = ramp(d * w, d * h);
        std::vector<uint32_t> results[2];
        for (const bool gpu : {false, true}) {
            // The density-2 source is copied on the GPU road only. results[0] then stays empty,
            // and the comparison with the CPU copy further down is left out for it.
            if (!gpu && d > 1) continue;
            auto source = offscreen(d * w, d * h);
            source->width = static_cast<float>(w);
            source->height = static_cast<float>(h);
            source->pixel_density = d;
            auto target = offscreen(w, h, c.target_samples);
            std::vector<uint32_t> up = device;
            source->upload_colorbuffer(up.data());
            // An opaque black target makes any pixel written outside the destination rectangle
            // visible.
            std::vector<uint32_t> black(static_cast<size_t>(w * h), 0xFF000000u);
            target->upload_colorbuffer(black.data());
            target->hint(gpu ? ENABLE_GPU_COPY : DISABLE_GPU_COPY);
            ASSERT_TRUE(target->ensure_pixel_buffer());
            // The CPU road writes the target's array; the blit never touches it.
            uint32_t& first = target->pixels[dy * w + dx];
            // A marker at the rectangle's top left pixel, index 7 * 24 + 13 = 181. Its alpha of 1
            // cannot come from the opaque ramp, so a CPU copy is certain to replace it.
            first = 0x01020304u;
            target->copy(source.get(), c.sx, c.sy, c.sw, c.sh, dx, dy, dw, dh);
            // The marker survives only if the blit ran, which takes both the hint and a
            // single-sample target.
            EXPECT_EQ(first == 0x01020304u, gpu && c.target_samples == 1) << c.name << (gpu ? " gpu" : " cpu");
            results[gpu ? 1 : 0] = read(*target);
        }
        // Both runs went through the CPU copy here, so the pictures must match exactly and the
        // block average does not apply.
        if (c.target_samples > 1) {
            EXPECT_EQ(results[0], results[1]) << c.name;
            continue;
        }
        int largest = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const size_t at = static_cast<size_t>(y * w + x);
                if (x < dx || x >= dx + dw || y < dy || y >= dy + dh) {
                    ASSERT_EQ(results[1][at], 0xFF000000u) << c.name << " " << x << "," << y;
                    continue;
                }
                // First device column of the block behind target column x. For x = 14 the
                // half-size case gives 1 * 2 + 2 = 4 and the density-2 case 2 * 1 + 2 = 4.
                const int fx = d * c.sx + 2 * (x - dx);
                const int fy = d * c.sy + 2 * (y - dy);
                for (int k = 0; k < 3; ++k) {
                    int sum = 0;
                    for (int j = 0; j < 2; ++j) {
                        for (int i = 0; i < 2; ++i)
                            sum += channel(device[static_cast<size_t>((fy + j) * d * w + fx + i)], k);
                    }
                    ASSERT_NEAR(channel(results[1][at], k), sum / 4.0, 1.0)
                        << c.name << " " << x << "," << y << " channel " << k;
                    if (!results[0].empty()) {
                        // Keeps the worst channel difference over the rectangle, so a mismatch is
                        // reported once for the case and not for each pixel.
                        largest = std::max(largest, std::abs(channel(results[1][at], k) - channel(results[0][at], k)));
                    }
                }
            }
        }
        EXPECT_LE(largest, 3) << c.name << ": GPU and CPU scaled copies of a ramp";
    }
}

using Lights = Transfer;

TEST_F(Lights, EachLightFillsItsSlotInEyeSpace) {
    auto graphics = offscreen(4, 4);
    PGraphicsOpenGL_3& l = *graphics;
    // A reference, so each check sees the record as the latest call left it.
    const LightingState& s = l.light_state;
    const glm::mat4 view =
        glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f)), 0.5f, glm::vec3(0.0f, 1.0f, 0.0f));
    // The view matrix is set before any light is added, because a light is moved into eye space
    // when it is added. Its rotation and translation make a mix-up between positions and
    // directions show.
    l.view_matrix = view;
    l.noLights();
    l.lights();
    // One lights() call takes two slots: the ambient light in 0 and the directional light in 1.
    ASSERT_EQ(s.light_count, 2);
    EXPECT_TRUE(l.lights_enabled);
    const glm::vec3 grey(128.0f / 255.0f);
    EXPECT_EQ(s.light_type[0], 0);
    EXPECT_EQ(s.light_ambient[0], grey);
    EXPECT_EQ(s.light_diffuse[0], glm::vec3(0.0f));
    // The origin in eye space is the view's translation, here (1, 2, 3, 1).
    EXPECT_EQ(s.light_position[0], view * glm::vec4(0, 0, 0, 1));
    EXPECT_EQ(s.light_falloff[0], glm::vec3(1, 0, 0));
    EXPECT_EQ(s.light_type[1], 1);
    EXPECT_EQ(s.light_diffuse[1], grey);
    EXPECT_EQ(s.light_specular[1], glm::vec3(0.0f));
    EXPECT_EQ(s.light_position[1], glm::vec4(0.0f));
    // The 3 x 3 part drops the translation, which must not affect a direction. The result is
    // compared with a tolerance because of the normalising.
    const glm::vec3 down = glm::normalize(glm::mat3(view) * glm::vec3(0, 0, -1));
    EXPECT_LT(glm::length(s.light_normal[1] - down), 1e-6f);
    // A light without a cone stores -1, the cosine of half a turn, so no direction falls outside
    // it.
    EXPECT_EQ(s.light_spot[1], glm::vec2(-1, 0));

    // Eight slots; later lights are dropped but still switch lighting on.
    for (int i = 0; i < 4; ++i) l.lights();
    // Two lights are present and four more calls ask for eight, ten in all; the count stops at 8.
    EXPECT_EQ(s.light_count, 8);
    l.noLights();
    EXPECT_FALSE(l.lights_enabled);
    l.lights_enabled = false;
    for (int i = 0; i < 5; ++i) l.lights();
    EXPECT_EQ(s.light_count, 8);
    EXPECT_TRUE(l.lights_enabled);

    // Specular and falloff go to the lights added after them; directional lights never attenuate.
    l.noLights();
    // Both calls only set current values that later lights pick up, so they have to come before
    // the four lights below.
    l.lightSpecular(255, 255, 255);
    l.lightFalloff(1.0f, 0.01f, 0.0f);
    l.pointLight(255, 0, 0, 0, 0, 0);
    l.ambientLight(0, 255, 0, 0, 0, 0);
    // The zero direction is deliberate: normalising it without a check would divide by zero and
    // put NaN in the record.
    l.directionalLight(0, 0, 255, 0, 0, 0);
    l.spotLight(255, 255, 255, 0, 0, 0, 0, 0, -1, 4.0f, 2.0f);
    const glm::vec3 attenuated(1.0f, 0.01f, 0.0f);
    EXPECT_EQ(s.light_specular[0], glm::vec3(1.0f));
    // The ambient light ignores the current specular colour but does take the falloff, as the
    // check on slot 1 below shows.
    EXPECT_EQ(s.light_specular[1], glm::vec3(0.0f));
    EXPECT_EQ(s.light_falloff[0], attenuated);
    EXPECT_EQ(s.light_falloff[1], attenuated);
    EXPECT_EQ(s.light_falloff[2], glm::vec3(1, 0, 0));
    EXPECT_EQ(s.light_falloff[3], attenuated);
    EXPECT_EQ(s.light_normal[2], glm::vec3(0.0f)) << "a zero direction stays zero";
    // The angle passed is 4.0, more than pi; its plain cosine would be about -0.65, but 0 is
    // stored.
    EXPECT_EQ(s.light_spot[3], glm::vec2(0.0f, 2.0f)) << "a cone beyond half a turn has cosine 0";

    // The model matrix does not move a light; the view matrix does.
    l.noLights();
    // If the model matrix were applied, the light below would end up at x = 51 instead of 1.
    l.model_matrix = glm::translate(glm::mat4(1.0f), glm::vec3(50.0f, 0.0f, 0.0f));
    l.view_matrix = glm::mat4(1.0f);
    l.pointLight(255, 255, 255, 1, 2, 3);
    EXPECT_EQ(s.light_position[0], glm::vec4(1, 2, 3, 1));

    // The material persists through noLights and is read in the colour mode.
    l.colorMode(RGB, 1.0f);
    l.specular(0.25f, 0.5f, 1.0f);
    l.shininess(8.0f);
    l.noLights();
    EXPECT_EQ(s.specular, glm::vec4(0.25f, 0.5f, 1.0f, 1.0f));
    EXPECT_EQ(s.shininess, 8.0f);
    // Unlike the material, the falloff for coming lights is reset by noLights to constant 1,
    // although (1, 0.01, 0) was set earlier.
    EXPECT_EQ(s.current_light_falloff, glm::vec3(1, 0, 0));
}

// A sphere under one directional light along the view axis follows Lambert's law along its horizontal diameter.
TEST_F(Lights, LitSphereFollowsLambertAndZeroFalloffStaysFinite) {
    const int size = 96;
    auto graphics = offscreen(size, size);
    PGraphicsOpenGL_3& l = *graphics;
    // Fine facets keep the shading close to that of a true sphere, which the 0.03 tolerance below
    // depends on.
    l.sphereDetail(90);
    l.beginDraw();
    l.background_f(0.0f, 0.0f, 0.0f, 1.0f);
    l.noStroke();
    l.fill_f(1.0f, 1.0f, 1.0f, 1.0f);
    // Emissive and specular are black and no ambient light is added, so the picture holds the
    // diffuse term alone.
    l.emissive(0, 0, 0);
    l.specular(0, 0, 0);
    // Without perspective a pixel's distance from the centre is proportional to the sphere's x,
    // which the formula below assumes.
    l.ortho();
    l.directionalLight(255, 255, 255, 0, 0, -1);
    l.translate(size / 2.0f, size / 2.0f, 0.0f);
    l.sphere(size * 0.4f);
    l.endDraw();
    const std::vector<uint32_t> picture = read(l);
    // Start of row 48, the one through the sphere's centre; the background is black, so the first
    // and last pixels with red in them mark the silhouette.
    const size_t row = static_cast<size_t>(size / 2) * size;
    int left = -1;
    int right = -1;
    for (int x = 0; x < size; ++x) {
        if ((picture[row + static_cast<size_t>(x)] & 0xFFu) == 0u) continue;
        if (left < 0) left = x;
        right = x;
    }
    ASSERT_GT(right - left, size / 2) << "the sphere was not drawn";
    // The edges are measured from the picture. With left = 10 and right = 85 the centre is 48 and
    // the radius 38.
    const float centre = (left + right + 1) / 2.0f;
    const float radius = (right + 1 - left) / 2.0f;
    for (int x = left; x <= right; ++x) {
        // Taken at the pixel's centre. With the light along the view axis the cosine is the
        // normal's z, sqrt(1 - u * u): at x = 66, centre 48 and radius 38, u is about 0.487 and
        // the expected value about 0.87.
        const float u = (x + 0.5f - centre) / radius;
        if (std::abs(u) > 0.9f) continue;  // the faceted rim
        const float want = std::sqrt(1.0f - u * u);
        const float got = static_cast<float>(picture[row + static_cast<size_t>(x)] & 0xFFu) / 255.0f;
        EXPECT_NEAR(got, want, 0.03f) << "x " << x;
    }

    // No attenuation at all must not divide by zero in the lit program.
    auto hdr = std::make_unique<PGraphicsOpenGL_3>(true);
    // Set before init, which creates the buffer. A float target keeps infinities and NaN, while an
    // 8-bit one would turn them into ordinary colours and hide them.
    hdr->pixel_format = PIXEL_FORMAT_RGBA32F;
    hdr->init(nullptr, 16, 16, false);
    hdr->beginDraw();
    hdr->background_f(0.0f, 0.0f, 0.0f, 1.0f);
    hdr->noStroke();
    // With all three factors 0 the attenuation's denominator is 0 at every distance. The point and
    // the ambient light below both pick this falloff up.
    hdr->lightFalloff(0, 0, 0);
    hdr->pointLight(255, 255, 255, 8, 8, 0);
    hdr->ambientLight(255, 255, 255, 8, 8, 0);
    hdr->translate(8.0f, 8.0f, 0.0f);
    hdr->sphere(6.0f);
    hdr->endDraw();
    std::vector<float> values(16 * 16 * 4);
    // glReadPixels takes its data from the bound framebuffer and fails on a multisampled one, so
    // this also relies on antialiasing being back at 1.
    OGL_bind_framebuffer(GL_FRAMEBUFFER, hdr->framebuffer.id);
    glReadPixels(0, 0, 16, 16, GL_RGBA, GL_FLOAT, values.data());
    size_t not_finite = 0;
    // Counts NaN as well as both infinities, over all four channels.
    for (const float v : values) not_finite += std::isfinite(v) ? 0 : 1;
    EXPECT_EQ(not_finite, 0u);
}

}  // namespace
