// Platform services that need no window: init flags, file loading, cursors' argument checks, surfaces.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "framework/platform/backend.h"
#include "platform_fakes.h"

namespace {

using namespace ostrel;

TEST(InitFlags, EachCapabilityMapsToItsSdlFlag) {
    struct Case {
        SubsystemCapabilities caps;
        uint32_t flags;
    } cases[] = {
        {{}, 0},
        {{.video = true}, 0x20},
        {{.audio = true}, 0x10},
        {{.events = true}, 0x4000},
        {{.gamepad = true}, 0x2000},
        {{.camera = true}, 0x10000},
        {{true, true, true, true, true}, 0x20 | 0x10 | 0x4000 | 0x2000 | 0x10000},
    };
    for (const Case& c : cases) EXPECT_EQ(backend::sdl_init_flags(c.caps), c.flags);
}

TEST(InitFlags, NoCapabilitySucceedsWithoutSdl) {
    EXPECT_TRUE(backend::platform_init_subsystem({}));
    EXPECT_EQ(SDL_WasInit(0), 0u);
    EXPECT_TRUE(backend::platform_init_subsystem({.events = true}));
    EXPECT_NE(SDL_WasInit(SDL_INIT_EVENTS), 0u);
    backend::platform_quit();
}

TEST(LoadFile, ContentsEmptyAndMissing) {
    const std::string dir = testing::TempDir();
    const std::string full = dir + "/bytes.bin";
    const std::string empty = dir + "/empty.bin";
    {
        std::ofstream(full, std::ios::binary) << std::string("a\0b\xff", 4);
        std::ofstream(empty, std::ios::binary);
    }
    fakes::WarningCapture warnings;
    EXPECT_EQ(backend::load_file(full), (std::vector<uint8_t>{'a', 0, 'b', 0xff}));
    EXPECT_TRUE(backend::load_file(empty).empty());
    EXPECT_TRUE(warnings.lines.empty());
    EXPECT_TRUE(backend::load_file(dir + "/missing.bin").empty());
    ASSERT_EQ(warnings.lines.size(), 1u);
    EXPECT_TRUE(warnings.contains("load_file: failed to read '" + dir + "/missing.bin' ("));
}

// A size limit refuses a file before reading it (a sparse 4 GiB file returns at once); files that
// tell no size are still read to their end.
TEST(LoadFile, SizeLimitAndUnsizedFiles) {
    const std::string dir = testing::TempDir();
    const std::string five = dir + "/five.bin";
    const std::string sparse = dir + "/sparse.bin";
    std::ofstream(five, std::ios::binary) << "12345";
    std::ofstream{sparse};
    std::filesystem::resize_file(sparse, uint64_t(4) << 30);
    fakes::WarningCapture warnings;
    EXPECT_EQ(backend::load_file(five, 5).size(), 5u);
    EXPECT_TRUE(backend::load_file(five, 4).empty());
    EXPECT_TRUE(warnings.contains("load_file: '" + five + "' is too large (5 bytes, at most 4)"));
    EXPECT_TRUE(backend::load_file(sparse, 1 << 20).empty());
    EXPECT_TRUE(warnings.contains("load_file: '" + sparse + "' is too large (4294967296 bytes, at most 1048576)"));
    std::filesystem::remove(sparse);
    warnings.lines.clear();
    const std::vector<uint8_t> status = backend::load_file("/proc/self/status");
    EXPECT_NE(std::string(status.begin(), status.end()).find("Pid:"), std::string::npos);
    EXPECT_TRUE(warnings.lines.empty());
}

TEST(BasePath, EndsWithSeparator) {
    const std::string base = backend::get_base_path();
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(base.back(), '/');
}

TEST(Cursor, RejectsUnsupportedKindsAndMissingPixels) {
    fakes::WarningCapture warnings;
    backend::set_cursor_kind(111);
    backend::set_cursor_kind(118);
    backend::set_cursor_image(nullptr, 4, 4, 0, 0, 1.0f);
    uint32_t pixel = 0;
    backend::set_cursor_image(&pixel, 0, 1, 0, 0, 1.0f);
    ASSERT_EQ(warnings.lines.size(), 4u);
    EXPECT_TRUE(warnings.contains("set_cursor_kind: unsupported cursor kind (111)"));
    EXPECT_TRUE(warnings.contains("set_cursor_kind: unsupported cursor kind (118)"));
    EXPECT_TRUE(warnings.contains("set_cursor_image: image is null or has no pixel data"));
}

TEST(Surfaces, PackedPixelsRoundTripAndForeignFormatsConvert) {
    const uint32_t pixels[] = {0x11223344u, 0xFF0000FFu, 0x8000FF00u, 0x00FF0000u, 0x01020304u, 0xFFFFFFFFu};
    SDL_Surface* copy = sdl3::copy_pixels_to_surface(pixels, 3, 2);
    ASSERT_NE(copy, nullptr);
    Uint8 r, g, b, a;
    SDL_ReadSurfacePixel(copy, 1, 0, &r, &g, &b, &a);  // 0xFF0000FF: red 0xFF, alpha 0xFF
    EXPECT_EQ(r, 0xFF);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(a, 0xFF);

    // The same picture in another layout comes back in the packed order.
    SDL_Surface* argb = SDL_ConvertSurface(copy, SDL_PIXELFORMAT_ARGB8888);
    std::vector<uint32_t> back;
    int w = 0, h = 0;
    ASSERT_TRUE(sdl3::surface_to_pixels(argb, back, w, h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(back, std::vector<uint32_t>(std::begin(pixels), std::end(pixels)));
    SDL_DestroySurface(argb);
    SDL_DestroySurface(copy);

    uint32_t own[2] = {1, 2};
    SDL_Surface* borrowed = sdl3::pixels_to_surface(own, 2, 1);
    ASSERT_NE(borrowed, nullptr);
    EXPECT_EQ(borrowed->pixels, own);
    SDL_DestroySurface(borrowed);

    EXPECT_EQ(sdl3::copy_pixels_to_surface(nullptr, 2, 2), nullptr);
    EXPECT_EQ(sdl3::copy_pixels_to_surface(pixels, 0, 2), nullptr);
    EXPECT_FALSE(sdl3::surface_to_pixels(nullptr, back, w, h));
}

}  // namespace
