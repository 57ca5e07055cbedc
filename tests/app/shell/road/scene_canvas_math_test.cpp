// The scene canvas's density and its limits, the grid step for the view, the second window's
// letterbox and the splash's fade.
#include "app/shell/scene_canvas_math.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "tests/support/warning_capture.h"

namespace {

TEST(SceneCanvasDensity, CoversTheSecondWindowsPixels) {
    struct Case {
        const char* what;
        int forced;
        int display;
        bool second;
        KelvaneSecondScreen screen;
        int expected;
    };
    // Unless forced, the density is the larger of the display's own and what the second window
    // needs, rounded up. 3840 pixels at density 2 are 7680, four times 1920, while 1921 already
    // needs 2. With another aspect ratio only the letterboxed part counts: 960 x 540 of 960 x 720.
    const Case cases[] = {
        {"half-size second window", 0, 2, true, {960, 540, 1}, 2},
        {"double-size second window at density 2", 0, 2, true, {3840, 2160, 2}, 4},
        {"other aspect ratio", 0, 1, true, {960, 720, 1}, 1},
        {"slightly larger second window", 0, 1, true, {1921, 1081, 1}, 2},
        {"no second window", 0, 2, false, {}, 2},
        {"no graphics yet", 0, 0, false, {}, 1},
        {"forced", 1, 2, true, {3840, 2160, 2}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scene_canvas_density(c.forced, c.display, 1920, 1080, c.second ? &c.screen : nullptr), c.expected)
            << c.what;
    }
    // A main window of no size asks for more than any canvas can have; the limits decide.
    const KelvaneSecondScreen screen{960, 540, 1};
    EXPECT_EQ(scene_canvas_density(0, 1, 0, 0, &screen), INT_MAX);
}

TEST(SceneCanvasDensity, FitsTheGraphicsLimits) {
    struct Case {
        const char* what;
        int density;
        int width, height;
        KelvaneCanvasLimits limits;
        int expected;
    };
    const KelvaneCanvasLimits usual{16384, 16384};
    // The longer side times the density must stay within both limits: 1920 x 8 = 15360 fits 16384,
    // 1920 x 4 = 7680 fits 8192 and 1920 x 2 = 3840 fits 4096. The pixel budget grows with the
    // square, so four windows' worth of pixels allows density 2. A result of 0 means that no
    // density fits.
    const Case cases[] = {
        {"within", 2, 1920, 1080, usual, 2},
        {"huge option value", 999999999, 1920, 1080, usual, 8},
        {"largest density", INT_MAX, 1920, 1080, usual, 8},
        // The texture would take density 20; pixelDensity takes at most 8.
        {"beyond the largest pixel density", 20, 800, 600, usual, 8},
        {"huge option value, small window", 999999999, 800, 600, usual, 8},
        {"renderbuffer limit", 999, 1920, 1080, {16384, 8192}, 4},
        {"texture limit", 999, 1920, 1080, {4096, 16384}, 2},
        {"taller than wide", 999, 1080, 1920, {4096, 16384}, 2},
        {"pixel budget", 999, 1920, 1080, {16384, 16384, 1920LL * 1080 * 4}, 2},
        {"window beyond the limit", 1, 20000, 1080, usual, 0},
        {"window of no size", 2, 0, 1080, usual, 0},
        {"unknown limits", 2, 1920, 1080, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fitting_scene_density(c.density, c.width, c.height, c.limits), c.expected) << c.what;
    }
}

// The canvas's storage: per sample RGBA8 colour and packed depth-stencil, and with samples the resolve copy.
TEST(SceneCanvasDensity, KeepsTheCanvasWithinTheMemoryBudget) {
    struct Case {
        const char* what;
        int density;
        int width, height;
        int samples;
        int expected;
    };
    // The budget is 1536 MiB. With 8 samples a pixel takes 8 x 8 + 4 = 68 bytes, so 1920 x 1080 at
    // density 3 needs about 1.27 GB and fits, while density 4 would need 2.26 GB. A window of 8192
    // x 8192 with 4 samples takes 2.4 GB even at density 1, hence 0.
    const Case cases[] = {
        // 15360 x 8640 with 4 samples would take 4.8 GB; 7680 x 4320 takes 1.2 GB.
        {"density 8, 4 samples", 8, 1920, 1080, 4, 4},
        {"density 4 for a 4K window at density 2", 4, 1920, 1080, 4, 4},
        {"4K window", 8, 3840, 2160, 4, 2},
        {"8K window", 2, 7680, 4320, 4, 1},
        {"one sample per pixel", 8, 1920, 1080, 0, 8},
        {"8 samples", 8, 1920, 1080, 8, 3},
        {"not even density 1", 1, 8192, 8192, 4, 0},
    };
    for (const Case& c : cases) {
        KelvaneCanvasLimits limits{16384, 16384};
        limits.samples = c.samples;
        const KelvaneDensityFit fit = fit_scene_density(c.density, c.width, c.height, limits);
        EXPECT_EQ(fit.density, c.expected) << c.what;
        // Widened to 64 bits before multiplying, because the byte counts compared below can exceed
        // what 32 bits hold.
        const int64_t pixels = int64_t{c.width} * c.height * fit.density * fit.density;
        EXPECT_LE(pixels * canvas_bytes_per_pixel(c.samples), kelvane_canvas_budget_bytes) << c.what;
        // The fit also tells what lowered the density. The side limits of 16384 leave room in all
        // these cases, so only memory can be the reason.
        EXPECT_EQ(fit.bound, c.expected < c.density ? KelvaneCanvasBound::memory_budget : KelvaneCanvasBound::none)
            << c.what;
    }
    EXPECT_EQ(canvas_bytes_per_pixel(4), 36);
    // Without multisampling there is one sample of 4 + 4 bytes and no resolve copy.
    EXPECT_EQ(canvas_bytes_per_pixel(0), 8);
}

using SceneDensityLimiter = WarningCapture;

TEST_F(SceneDensityLimiter, NamesTheDensityTheBudgetAllows) {
    KelvaneSceneDensityLimiter limiter;
    KelvaneCanvasLimits limits{16384, 16384};
    limits.samples = 4;
    EXPECT_EQ(limiter.limit(8, 1920, 1080, limits), 4);
    // The same request in a later frame gets the same answer but no second warning.
    EXPECT_EQ(limiter.limit(8, 1920, 1080, limits), 4);
    ASSERT_EQ(warnings.size(), 1u);
    // Density 8 is 15360 x 8640 pixels of 36 bytes each, 4,777,574,400 bytes or 4556 MiB.
    EXPECT_TRUE(
        warned("scene canvas: density 8 for 1920x1080 with 4 samples takes 4556 MiB, beyond the 1536 MiB a "
               "canvas may take. using density 4 instead."))
        << warnings[0];
}

TEST_F(SceneDensityLimiter, WarnsOnceWhenItLowersTheDensity) {
    KelvaneSceneDensityLimiter limiter;
    const KelvaneCanvasLimits limits{16384, 16384};
    EXPECT_EQ(limiter.limit(2, 1920, 1080, limits), 2);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(limiter.limit(999999999, 1920, 1080, limits), 8);
    // This window is lowered to another density, 3840 x 4 = 15360, and still adds no warning: the
    // limiter reports once and not once per size.
    EXPECT_EQ(limiter.limit(999999999, 3840, 2160, limits), 4);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warned("using density 8 instead."));
}

TEST_F(SceneDensityLimiter, CapsAtTheLargestPixelDensityWithOneWarning) {
    KelvaneSceneDensityLimiter limiter;
    const KelvaneCanvasLimits limits{16384, 16384};
    // 800 x 20 = 16000 would fit the texture, so the warning has to name the pixel density as the
    // cause and not the graphics limits.
    EXPECT_EQ(limiter.limit(20, 800, 600, limits), 8);
    EXPECT_EQ(limiter.limit(20, 800, 600, limits), 8);
    EXPECT_EQ(limiter.limit(999999999, 800, 600, limits), 8);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warned("scene canvas: density 20 exceeds the largest pixel density ( 8 ). using density 8 instead."))
        << warnings[0];
}

TEST(SceneGrid, StepDoublesUntilAHundredStepsSpanTheView) {
    struct Case {
        float scale;
        float grid;
        float expected;
    };
    // The longer visible side is the window divided by the zoom. At zoom 0.1 it is 19200, or 600
    // steps of 32; doubling gives 300, 150 and then 75 steps, so the step ends at 256.
    const Case cases[] = {
        {1, 32, 32},     // 60 steps across
        {0.5f, 32, 64},  // 3840 wide: 120 steps of 32, 60 of 64
        {0.1f, 32, 256},   {4, 32, 32},
        {1, 19.2f, 19.2f},  // exactly 100 steps stay
        {1, 0, 0},          // no grid spacing, no grid
        {1, -32, 0},       {1, std::numeric_limits<float>::quiet_NaN(), 0},
        {0, 32, 0},  // a view of infinite extent
    };
    for (const Case& c : cases) {
        const KelvaneGridLayout layout = scene_grid_layout(1920, 1080, {0, 0, 0}, c.scale, c.grid);
        EXPECT_FLOAT_EQ(layout.step, c.expected) << "zoom " << c.scale << " grid " << c.grid;
    }
}

TEST(SceneGrid, PointsCoverTheVisibleRectangle) {
    // A 128 x 64 window panned by (16, 0): x from -80 to 48, y from -32 to 32.
    const KelvaneGridLayout layout = scene_grid_layout(128, 64, {16, 0, 0}, 1, 32);
    // The pan is the view's centre with its sign turned: -16 less half the width, 64, is -80.
    EXPECT_EQ(layout.left, -80);
    EXPECT_EQ(layout.right, 48);
    std::vector<ostrel::PVector> points;
    scene_grid_points(layout, points);
    std::vector<ostrel::PVector> expected;
    // Points lie on multiples of the step, row by row. The first column is the multiple at or
    // below the left edge, -96 for -80, and the last is 32, because 64 would lie past 48. Rows
    // exactly on the top and bottom edges are included.
    for (float y : {-32.0f, 0.0f, 32.0f}) {
        for (float x : {-96.0f, -64.0f, -32.0f, 0.0f, 32.0f}) expected.emplace_back(x, y, 0.0f);
    }
    EXPECT_EQ(points, expected);
}

TEST(SceneGrid, FarFromTheOriginTheGridStaysBounded) {
    // There adding one step to a float coordinate does not change it.
    const KelvaneGridLayout layout = scene_grid_layout(1920, 1080, {-1e12f, -1e12f, 0}, 1, 32);
    std::vector<ostrel::PVector> points;
    scene_grid_points(layout, points);
    // Near 1e12 neighbouring floats are 65,536 apart, so a step of 32 is lost there. The bound
    // allows about twice the hundred steps per axis and only has to show that the number of points
    // stays limited.
    EXPECT_LE(points.size(), 203u * 203u);
    // The vector is used again as it is, so an empty layout must also leave no points of the
    // earlier grid in it.
    scene_grid_points(KelvaneGridLayout{}, points);
    EXPECT_TRUE(points.empty());
}

TEST(SecondWindow, SceneIsLetterboxed) {
    struct Case {
        float width, height;
        KelvaneLetterbox expected;
    };
    // The scene is scaled by the smaller of the two ratios and centred. For 1000 x 270 that is 270
    // / 1080 = 0.25, so the scene is 480 wide and (1000 - 480) / 2 = 260 remain on each side.
    const Case cases[] = {
        {960, 720, {0, 90, 960, 540}},    // bars above and below
        {1000, 270, {260, 0, 480, 270}},  // bars left and right
        {1920, 1080, {0, 0, 1920, 1080}},
    };
    for (const Case& c : cases) {
        const KelvaneLetterbox box = second_window_letterbox(1920, 1080, c.width, c.height);
        EXPECT_FLOAT_EQ(box.x, c.expected.x) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(box.y, c.expected.y) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(box.width, c.expected.width) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(box.height, c.expected.height) << c.width << "x" << c.height;
    }
}

TEST(Splash, FadesOverOneAndAHalfSecondsWhileTurning) {
    constexpr float pi = std::numbers::pi_v<float>;
    // Both times are in milliseconds, the current one first and the start second. Progress is the
    // time passed over 1500, so 6499 is still just below 1.
    EXPECT_EQ(splash_progress(5000, 5000), 0);
    EXPECT_LT(splash_progress(6499, 5000), 1);
    EXPECT_EQ(splash_progress(6500, 5000), 1);
    // The turn runs evenly around upright, from about -2.8 to +2.8 degrees.
    EXPECT_FLOAT_EQ(splash_rotation(0), -pi / 64);
    EXPECT_FLOAT_EQ(splash_rotation(1), pi / 64);
}

}  // namespace
