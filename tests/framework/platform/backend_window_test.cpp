// Main-window control against a fake SDL window and display set.
#include <gtest/gtest.h>

#include "framework/platform/backend.h"
#include "framework/runtime/settings.h"
#include "platform_fakes.h"
#include "tests/support/fresh_process.h"

namespace {

using namespace ostrel;

SDL_DisplayMode mode(int w, int h) {
    SDL_DisplayMode m{};
    m.w = w;
    m.h = h;
    return m;
}

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        fakes::install();
        auto& w = fakes::world();
        w.displays = {{1, "Primary", {mode(1920, 1080), mode(1280, 720)}}, {2, "Second", {mode(2560, 1440)}}};
        w.primary = 1;
        ostrel::width = 1600;
        ostrel::height = 900;
    }
    void TearDown() override { fakes::uninstall(); }
    fakes::WarningCapture warnings;
    fakes::ConsoleCapture console;
};

// With both modes 500 away the earlier one in SDL's list wins.
TEST_F(MainWindow, FullscreenPicksClosestModeEarlierOnTie) {
    backend::set_fullscreen(true, -1);
    ASSERT_NE(fakes::world().fullscreen_mode, nullptr);
    EXPECT_EQ(fakes::world().fullscreen_mode->w, 1920);
    EXPECT_EQ(ostrel::width, 1920);
    EXPECT_EQ(ostrel::height, 1080);
    EXPECT_TRUE(fakes::world().window_flags & SDL_WINDOW_FULLSCREEN);
    EXPECT_TRUE(warnings.lines.empty());
    EXPECT_TRUE(console.contains("switching to fullscreen: (1) 1920×1080"));
    EXPECT_TRUE(console.contains("   [1] (2) Second"));
}

TEST_F(MainWindow, FullscreenOnChosenDisplayAndOutOfRangeFallsBackToPrimary) {
    backend::set_fullscreen(true, 1);
    EXPECT_EQ(fakes::world().fullscreen_mode->w, 2560);
    EXPECT_TRUE(warnings.lines.empty());

    backend::set_fullscreen(false, -1);
    backend::set_fullscreen(true, 5);
    EXPECT_TRUE(warnings.contains("requested display index 5 out of range; using primary display."));
    EXPECT_EQ(fakes::world().fullscreen_mode->w, 1920);
}

TEST_F(MainWindow, FullscreenWithoutModesUsesDesktopMode) {
    fakes::world().displays[0].modes.clear();
    backend::set_fullscreen(true, -1);
    EXPECT_TRUE(fakes::world().mode_was_set);
    EXPECT_EQ(fakes::world().fullscreen_mode, nullptr);
    EXPECT_TRUE(console.contains("switching to fullscreen: (1) desktop mode"));
    EXPECT_EQ(ostrel::width, 1600);
}

// Going fullscreen twice must not remember the fullscreen size as the size to return to.
TEST_F(MainWindow, SecondFullscreenSwitchKeepsTheWindowedSize) {
    backend::set_fullscreen(true, -1);
    backend::set_fullscreen(true, 1);
    backend::set_fullscreen(false, -1);
    EXPECT_EQ(fakes::world().window_w, 1600);
    EXPECT_EQ(fakes::world().window_h, 900);
    EXPECT_EQ(ostrel::width, 1600);
    EXPECT_EQ(ostrel::height, 900);
    EXPECT_FALSE(fakes::world().window_flags & SDL_WINDOW_FULLSCREEN);
}

// The size to go back to is kept for the process once a window went fullscreen: here none has yet.
TEST_F(MainWindow, WindowedBeforeAnyFullscreenUsesCurrentSize) {
    kelvane_test::in_a_fresh_process([&] {
        ostrel::width = 640.7f;
        ostrel::height = 480;
        backend::set_fullscreen(false, -1);
        EXPECT_EQ(fakes::world().window_w, 640);
        EXPECT_EQ(fakes::world().window_h, 480);
        EXPECT_TRUE(console.contains("switching to windowed: 640×480"));
    });
}

TEST_F(MainWindow, WindowOperationsWithoutWindow) {
    backend::set_native_window(nullptr);
    backend::set_fullscreen(true, -1);
    backend::set_window_shape({}, 0, 0, false);
    EXPECT_TRUE(warnings.contains("set_fullscreen: no window registered"));
    EXPECT_TRUE(warnings.contains("set_window_shape: no window registered"));
    int w = -1, h = -1;
    backend::get_window_size(w, h);
    backend::get_window_position(w, h);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(backend::get_main_window_id(), 0u);
    EXPECT_EQ(backend::get_window_title(), "");
    EXPECT_FALSE(fakes::world().mode_was_set);
}

class WindowShape : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        fakes::world().window_flags = SDL_WINDOW_TRANSPARENT;
        fakes::world().pixel_w = 4;
        fakes::world().pixel_h = 2;
    }
    static constexpr uint32_t opaque = 0xFF0000FFu;
    static constexpr uint32_t clear = 0x00000000u;
};

TEST_F(WindowShape, NotTransparentStopsAfterTheWarning) {
    fakes::world().window_flags = 0;
    std::vector<uint32_t> mask(8, opaque);
    backend::set_window_shape(mask, 4, 2, false);
    EXPECT_TRUE(warnings.contains("window not created transparent. Call config.shaped_window(true) in settings()."));
    EXPECT_EQ(fakes::world().shape_calls, 0);
}

TEST_F(WindowShape, EmptyMaskResetsToOpaqueWholeWindow) {
    backend::set_window_shape({}, 0, 0, false);
    ASSERT_EQ(fakes::world().shape_calls, 1);
    EXPECT_EQ(fakes::world().last_shape_w, 4);
    EXPECT_EQ(fakes::world().last_shape_h, 2);
    for (uint32_t p : fakes::world().last_shape) EXPECT_EQ(p, 0xFF000000u);
}

TEST_F(WindowShape, MatchingMaskIsHandedOverUnchanged) {
    std::vector<uint32_t> mask = {opaque, clear, opaque, clear, clear, opaque, clear, opaque};
    backend::set_window_shape(mask, 4, 2, false);
    ASSERT_EQ(fakes::world().shape_calls, 1);
    EXPECT_EQ(fakes::world().last_shape, mask);
    EXPECT_TRUE(warnings.lines.empty());
}

TEST_F(WindowShape, MaskSizeIsCheckedAgainstWindowAndPixelCount) {
    struct Case {
        const char* name;
        size_t pixels;
        int width, height;
        bool auto_scale;
        const char* warning;
    } cases[] = {
        {"other size, no scaling", 4, 2, 2, false, "mask size (2x2) != window pixel size (4x2)"},
        {"fewer pixels than claimed", 4, 4, 2, false, "mask of 4 pixels does not hold 4x2 pixels"},
        {"fewer pixels, scaling", 2, 2, 2, true, "mask of 2 pixels does not hold 2x2 pixels"},
        {"negative height", 8, 4, -2, true, "does not hold 4x-2 pixels"},
        {"zero width", 8, 0, 2, false, "does not hold 0x2 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.lines.clear();
        std::vector<uint32_t> mask(c.pixels, opaque);
        backend::set_window_shape(mask, c.width, c.height, c.auto_scale);
        EXPECT_TRUE(warnings.contains(c.warning)) << (warnings.lines.empty() ? "" : warnings.lines[0]);
        EXPECT_EQ(fakes::world().shape_calls, 0);
    }
}

TEST_F(WindowShape, AutoScaleStretchesTheMask) {
    std::vector<uint32_t> mask = {opaque, clear};  // left half shown, right half hidden
    backend::set_window_shape(mask, 2, 1, true);
    ASSERT_EQ(fakes::world().shape_calls, 1);
    const auto& shape = fakes::world().last_shape;
    EXPECT_EQ(fakes::world().last_shape_w, 4);
    EXPECT_EQ(shape[0] >> 24, 0xFFu);
    EXPECT_EQ(shape[3] >> 24, 0u);
}

// A failed scale would hand SDL an empty surface and hide the whole window.
TEST_F(WindowShape, FailedScaleStopsAfterTheWarning) {
    fakes::world().blit_fails = true;
    std::vector<uint32_t> mask = {opaque, opaque};
    backend::set_window_shape(mask, 2, 1, true);
    EXPECT_TRUE(warnings.contains("set_window_shape: scale failed: fake blit failure"));
    EXPECT_EQ(fakes::world().shape_calls, 0);
}

TEST(DisplayQueries, SizeAndCountFromFakeDisplays) {
    fakes::install();
    fakes::world().displays = {{5, "A", {mode(2560, 1440)}}, {6, "B", {mode(800, 600)}}};
    fakes::world().primary = 5;
    int w = 0, h = 0, count = 0;
    backend::get_display_size(w, h);
    backend::get_display_count(count);
    EXPECT_EQ(w, 2560);
    EXPECT_EQ(h, 1440);
    EXPECT_EQ(count, 2);

    fakes::WarningCapture warnings;
    fakes::world().primary = 0;
    backend::get_display_size(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_TRUE(warnings.contains("get_display_size: failed to get primary display: "));
    fakes::world().primary = 9;  // no mode for it
    backend::get_display_size(w, h);
    EXPECT_TRUE(warnings.contains("get_display_size: failed to get display mode: "));
    fakes::uninstall();
}

}  // namespace
