// The platform layer on a real X11 window (run under Xvfb).
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "framework/platform/backend.h"
#include "framework/runtime/settings.h"
#include "platform_fakes.h"
#include "tests/support/x_display.h"

namespace {

using namespace ostrel;

class RealWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion leaves SetUp early, but TearDown still runs, so `window` can be null
        // there.
        ASSERT_TRUE(kelvane_test::init_x11_video({.video = true})) << SDL_GetError();
        window = SDL_CreateWindow("start", 320, 240, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        backend::set_native_window(window);
    }
    void TearDown() override {
        // The platform layer lets go of the window before it is destroyed, and video is shut down
        // last, once no window needs it.
        backend::set_native_window(nullptr);
        if (window != nullptr) SDL_DestroyWindow(window);
        backend::platform_quit();
    }
    SDL_Window* window = nullptr;
    fakes::WarningCapture warnings;
};

TEST_F(RealWindow, TitleSizeAndIdReachTheWindow) {
    backend::set_window_title("Kelvane test");
    EXPECT_EQ(backend::get_window_title(), "Kelvane test");
    EXPECT_EQ(backend::get_main_window_id(), SDL_GetWindowID(window));
    backend::set_window_size(400, 300);
    // A resize on X11 is carried out asynchronously; without this wait the old 320 x 240 could
    // still be read back.
    SDL_SyncWindow(window);
    int w = -1, h = -1;
    backend::get_window_size(w, h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    // An unlikely start value: the window manager may place the window anywhere, so the test only
    // checks that something was written.
    int x = -12345, y = -12345;
    backend::get_window_position(x, y);
    EXPECT_NE(x, -12345);
}

TEST_F(RealWindow, DisplayIsMeasured) {
    int w = 0, h = 0, count = 0;
    backend::get_display_size(w, h);
    backend::get_display_count(count);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    EXPECT_GE(count, 1);
    fakes::ConsoleCapture console;
    backend::print_video_diagnostics();
    // The name of the video driver in use, which shows that the diagnostics describe the real
    // display.
    EXPECT_TRUE(console.contains("x11"));
    EXPECT_TRUE(warnings.lines.empty());
}

TEST_F(RealWindow, CursorsAreCreated) {
    backend::set_cursor_kind(CURSOR_HAND);
    backend::set_cursor_kind(CURSOR_HAND);  // kept from the first call
    // Opaque green, which reads the same whether red or blue is in the low byte.
    std::vector<uint32_t> image(64 * 64, 0xFF00FF00u);
    backend::set_cursor_image(image.data(), 64, 64, 5, 5, 2.0f);
    backend::set_cursor_image(image.data(), 64, 64, 0, 0, 1.0f);
    backend::set_cursor_image(image.data(), 64, 64, 0, 0, 1000.0f);  // logical size rounds to 1 x 1
    backend::set_cursor_visible(false);
    EXPECT_FALSE(SDL_CursorVisible());
    backend::set_cursor_visible(true);
    EXPECT_TRUE(SDL_CursorVisible());
    // The message is evaluated only on failure, when there is at least one line, so lines[0]
    // exists.
    EXPECT_TRUE(warnings.lines.empty()) << warnings.lines[0];
}

TEST_F(RealWindow, ShapeNeedsATransparentWindow) {
    std::vector<uint32_t> mask(320 * 240, 0xFFFFFFFFu);
    // SetUp created the window without flags, so it has no transparency and the request must end
    // in a warning, although the mask matches the window's size.
    backend::set_window_shape(mask, 320, 240, false);
    EXPECT_TRUE(warnings.contains("set_window_shape: window not created transparent."));
}

}  // namespace
