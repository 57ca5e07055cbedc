// Window sizes, pixel density and frame pacing with SDL's answers injected.
#include "framework/graphics/opengl/window_sizes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "framework/platform/sdl_calls.h"
#include "framework/runtime/settings.h"
#include "tests/framework/graphics/opengl/log_capture.h"

namespace {

using namespace ostrel;

// A made-up address: the window functions injected below ignore their window argument and never
// dereference it. It has to be non-null, because OGL_frame_pacing answers false for a null window
// without asking for a swap interval.
SDL_Window* const fake_window = reinterpret_cast<SDL_Window*>(uintptr_t{0x40});

// What the injected SDL answers.
struct Answers {
    int w = 0, h = 0;
    bool size_ok = true;
    int pw = 0, ph = 0;
    bool pixels_ok = true;
    float density = 1;
    SDL_DisplayID display = 1;
    bool has_mode = true;
    float refresh = 60;
    bool swap_interval_accepted = true;
    std::vector<int> swap_intervals;  // every interval asked for
};
// The lambdas in SetUp capture nothing, so they reach the answers through this namespace-scope
// object. Tests change it after SetUp, and the next SDL call sees the new values.
Answers answers;

// A test writes to `answers`, calls the code under test, then reads back the result, the recorded
// swap intervals and the captured log. SDL's function table, the pacing decision, the vsync
// setting and the window size are process-wide, so SetUp has to put them in a known state before
// each test.
class InjectedSdl : public ::testing::Test {
protected:
    void SetUp() override {
        answers = Answers{};
        backend::SdlCalls& sdl = backend::sdl_calls();
        sdl.GetWindowSize = [](SDL_Window*, int* w, int* h) {
            *w = answers.w;
            *h = answers.h;
            return answers.size_ok;
        };
        sdl.GetWindowSizeInPixels = [](SDL_Window*, int* w, int* h) {
            *w = answers.pw;
            *h = answers.ph;
            return answers.pixels_ok;
        };
        sdl.GetWindowPixelDensity = [](SDL_Window*) { return answers.density; };
        sdl.GetDisplayForWindow = [](SDL_Window*) { return answers.display; };
        // Static because the caller receives a pointer to it after the lambda has returned. It is
        // rebuilt on each call, so a test can change the refresh rate between two pacing calls.
        sdl.GetCurrentDisplayMode = [](SDL_DisplayID) -> const SDL_DisplayMode* {
            static SDL_DisplayMode mode;
            mode = SDL_DisplayMode{};
            mode.refresh_rate = answers.refresh;
            return answers.has_mode ? &mode : nullptr;
        };
        sdl.GL_SetSwapInterval = [](int interval) {
            // Recorded before the answer is given, so refused requests are listed too.
            answers.swap_intervals.push_back(interval);
            // The error text is set before returning false, as SDL would do; the refusal test
            // expects it at the end of the warning.
            if (!answers.swap_interval_accepted) SDL_SetError("refused");
            return answers.swap_interval_accepted;
        };
        // OGL_frame_pacing remembers its last decision. Several tests use 60 Hz with a target of
        // 60, and one kept from an earlier test would leave `swap_intervals` empty.
        reset_frame_pacing();
        config.vsync.is_set = false;
        // The same numbers as in the no_window_size row, where SDL reports a window of 0 x 0 and
        // the pointer scale must still come out as 1.
        width = 1024;
        height = 768;
    }
    void TearDown() override {
        // The injected functions would otherwise stay in the shared table for later tests in the
        // same process.
        backend::reset_sdl_calls();
        reset_frame_pacing();
        config.vsync.is_set = false;
    }
    // As a member it exists before SetUp runs and outlives TearDown, so it covers the whole test.
    LogCapture log;
};

struct SizeCase {
    // googletest finds this by argument-dependent lookup and prints the label in failures instead
    // of the raw bytes of the struct.
    friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.label; }
    const char* label;
    int w, h, pw, ph;
    float density;
    int pixel_density;
    int graphics_w, graphics_h, framebuffer_w, framebuffer_h;
    bool mismatch;
    // Factor from window coordinates to graphics coordinates. It is 1 when the graphics size
    // equals the window size, and pixels / window size when the graphics run at framebuffer size.
    float scale_x, scale_y;
};

class Sizes : public InjectedSdl, public ::testing::WithParamInterface<SizeCase> {};

// With a whole density that the pixel size confirms, graphics keep the window size and the density
// goes into `pixel_density`: 1440 x 2 = 2880. Otherwise the density is 1, graphics take the
// framebuffer size and the pointer is scaled: at 1.5, 1440 becomes 2160 and a pointer at x = 100
// lands on 150.
TEST_P(Sizes, FollowTheIntegerDensity) {
    const SizeCase& c = GetParam();
    answers.w = c.w;
    answers.h = c.h;
    answers.pw = c.pw;
    answers.ph = c.ph;
    answers.density = c.density;
    const WindowSizes s = compute_window_sizes(fake_window);
    EXPECT_EQ(s.pixel_density, c.pixel_density);
    EXPECT_EQ(s.graphics_width, c.graphics_w);
    EXPECT_EQ(s.graphics_height, c.graphics_h);
    EXPECT_EQ(s.framebuffer_width, c.framebuffer_w);
    EXPECT_EQ(s.framebuffer_height, c.framebuffer_h);
    EXPECT_EQ(s.density_mismatch, c.mismatch);
    EXPECT_FLOAT_EQ(s.mouse_scale_x, c.scale_x);
    EXPECT_FLOAT_EQ(s.mouse_scale_y, c.scale_y);
}

// The last rows cover zero answers. A density of 0 counts as 1 when window and pixels agree, so it
// is no mismatch. A pixel size of 0 x 0 falls back to the window size with density 1, which is a
// mismatch because SDL reported 2.
INSTANTIATE_TEST_SUITE_P(
    Windows, Sizes,
    ::testing::Values(SizeCase{"density_2", 1440, 900, 2880, 1800, 2.0f, 2, 1440, 900, 2880, 1800, false, 1, 1},
                      SizeCase{"density_1_5", 1440, 900, 2160, 1350, 1.5f, 1, 2160, 1350, 2160, 1350, true, 1.5f, 1.5f},
                      SizeCase{"density_1", 640, 360, 640, 360, 1.0f, 1, 640, 360, 640, 360, false, 1, 1},
                      SizeCase{"density_3", 100, 50, 300, 150, 3.0f, 3, 100, 50, 300, 150, false, 1, 1},
                      // SDL says density 1 but the pixels disagree: the pointer follows the pixels.
                      SizeCase{"pixels_without_density", 800, 600, 1600, 1200, 1.0f, 1, 1600, 1200, 1600, 1200, true, 2,
                               2},
                      SizeCase{"no_density", 640, 360, 640, 360, 0.0f, 1, 640, 360, 640, 360, false, 1, 1},
                      SizeCase{"no_pixel_size", 640, 360, 0, 0, 2.0f, 1, 640, 360, 640, 360, true, 1, 1},
                      SizeCase{"no_window_size", 0, 0, 1024, 768, 1.0f, 1, 1024, 768, 1024, 768, false, 1, 1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(InjectedSdl, DensityLineSaysWhenTheDensityIsNotAnInteger) {
    // Filled by hand, so the wording is tested apart from the size computation. The first print
    // leaves `density_mismatch` at its default and expects the short line.
    WindowSizes s;
    s.pixel_density = 2;
    print_pixel_density(s);
    s.pixel_density = 1;
    s.reported_density = 1.5f;
    s.density_mismatch = true;
    print_pixel_density(s);
    EXPECT_EQ(log.console,
              (std::vector<std::string>{fl("pixel_density") + "2",
                                        fl("pixel_density") + "1 ( reported density 1.5 is not an integer :: running "
                                                              "at framebuffer size with pixel density 1 )"}));
}

struct PacingCase {
    friend void PrintTo(const PacingCase& c, std::ostream* os) { *os << c.label; }
    const char* label;
    float refresh;
    float target;
    // True when the settings switch vsync off explicitly; false leaves the setting unset.
    bool vsync_off;
    bool has_mode;
    int interval;
    bool paced;
};

class Pacing : public InjectedSdl, public ::testing::WithParamInterface<PacingCase> {};

// The rows fit an interval of refresh / target rounded, with swap pacing kept if refresh /
// interval lands close to the target. 120 / 41 is about 2.9, so 3, and 120 / 3 = 40 is near enough
// to 41. 144 / 60 = 2.4 would give 2 and 72 fps, too far from 60, so the frame timer paces with
// interval 1.
TEST_P(Pacing, ChoosesTheSwapIntervalAndWhoPaces) {
    const PacingCase& c = GetParam();
    answers.refresh = c.refresh;
    answers.has_mode = c.has_mode;
    if (c.vsync_off) {
        config.vsync.value = false;
        // The value counts only once it is marked as set; the other rows leave the mark off and
        // get a non-zero interval.
        config.vsync.is_set = true;
    }
    EXPECT_EQ(OGL_frame_pacing(fake_window, c.target), c.paced);
    // The repeated call must return the same answer from the stored decision. The single entry in
    // `swap_intervals` and the single log line below show that nothing was decided twice.
    EXPECT_EQ(OGL_frame_pacing(fake_window, c.target), c.paced);
    EXPECT_EQ(answers.swap_intervals, std::vector<int>{c.interval});
    // An assertion rather than an expectation, because `log.console[0]` is read below.
    ASSERT_EQ(log.console.size(), 1u);
    // Default stream formatting is part of the expectation: 59.94f must appear as 59.94 and 60
    // without decimals. Without a display mode the line reports 0 Hz.
    std::ostringstream expected;
    expected << format_label("frame pacing", 39) << (c.paced ? "buffer swap" : "frame timer") << " ( display "
             << (c.has_mode ? c.refresh : 0.0f) << " Hz, target " << c.target << " fps, swap interval " << c.interval
             << " )";
    EXPECT_EQ(log.console[0], expected.str());
}

INSTANTIATE_TEST_SUITE_P(Displays, Pacing,
                         ::testing::Values(PacingCase{"hz60", 60, 60, false, true, 1, true},
                                           PacingCase{"hz120", 120, 60, false, true, 2, true},
                                           PacingCase{"hz144", 144, 60, false, true, 1, false},
                                           PacingCase{"hz59_94", 59.94f, 60, false, true, 1, true},
                                           PacingCase{"hz120_target41", 120, 41, false, true, 3, true},
                                           PacingCase{"no_target", 60, 0, false, true, 1, false},
                                           PacingCase{"vsync_off", 60, 60, true, true, 0, false},
                                           PacingCase{"no_refresh", 0, 60, false, true, 1, false},
                                           PacingCase{"no_mode", 60, 60, false, false, 1, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// The display suits the target, 60 / 60 = 1, so the refusal alone is what hands pacing to the
// timer.
TEST_F(InjectedSdl, ARefusedSwapIntervalLeavesPacingToTheTimer) {
    answers.swap_interval_accepted = false;
    EXPECT_FALSE(OGL_frame_pacing(fake_window, 60));
    EXPECT_EQ(log.warnings, std::vector<std::string>{"frame pacing: could not set swap interval 1: refused"});
}

// Both refresh rate and target belong to the stored decision. 60 / 60 asks for interval 1 and 120
// / 60 for 2; then 120 / 50 = 2.4 has no close whole interval, so the timer takes over with 1. The
// null window adds neither a request nor a log line, hence three of each.
TEST_F(InjectedSdl, ANewRefreshRateOrTargetIsDecidedAgain) {
    EXPECT_TRUE(OGL_frame_pacing(fake_window, 60));
    answers.refresh = 120;
    EXPECT_TRUE(OGL_frame_pacing(fake_window, 60));
    EXPECT_FALSE(OGL_frame_pacing(fake_window, 50));
    EXPECT_FALSE(OGL_frame_pacing(nullptr, 60));
    EXPECT_EQ(answers.swap_intervals, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(log.console.size(), 3u);
}

// The first swaps after a decision for swap pacing show whether the driver waits for the display.
class Probation : public InjectedSdl, public ::testing::WithParamInterface<double> {};

TEST_P(Probation, KeepsSwapPacingOnlyForSwapsThatWait) {
    const double spacing = GetParam();
    // Probation follows a decision for swap pacing, so the rest of the test means nothing if this
    // one fails.
    ASSERT_TRUE(OGL_frame_pacing(fake_window, 60));
    // Nine time stamps in seconds make eight spacings. They are invented, so the test neither
    // sleeps nor depends on the machine's speed.
    for (int i = 0; i <= 8; ++i) note_buffer_swap(10.0 + i * spacing);
    // The 15 ms limit merely separates the two parameters: about 16.7 ms is a swap that waits for
    // a 60 Hz display, 12.5 ms is one that does not.
    const bool waits = spacing > 0.015;
    EXPECT_EQ(OGL_frame_pacing(fake_window, 60), waits);
    // The decision itself writes one line; falling back to the frame timer writes a second.
    EXPECT_EQ(log.console.size(), waits ? 1u : 2u);
    if (!waits) {
        EXPECT_NE(log.console[1].find("frame timer ( swaps came every 12.5 ms"), std::string::npos);
    }
    // Later swaps change nothing; a new decision starts a new probation.
    for (int i = 0; i <= 8; ++i) note_buffer_swap(20.0 + i * 0.001);
    EXPECT_EQ(OGL_frame_pacing(fake_window, 60), waits);
}

// 80 frames per second for a 60 Hz display: the loop's 0.75 T threshold without waiting swaps.
INSTANTIATE_TEST_SUITE_P(Spacings, Probation, ::testing::Values(1.0 / 60.0, 0.0125));

}  // namespace
