// Dashed stack rings, the dotted ATTACH preview and the rectangle of a rectangle selection.
#include "app/shell/overlay_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "app/shell/frame_state.h"

namespace {

TEST(OverlayGeometry, RingDashCount) {
    struct Case {
        float r;
        int expected;
    };
    // The counts fit one dash for every 6 units of circumference, rounded down: radius 10 gives
    // 62.8 / 6, so 10. Small rings keep at least 8 dashes, and huge or infinite ones stop at the
    // maximum.
    const Case cases[] = {
        {10, 10},
        {5, 8},
        {1, 8},
        {100, 104},
        {std::numeric_limits<float>::infinity(), kelvane_max_dashes},
        {1e30f, kelvane_max_dashes},
    };
    for (const Case& c : cases) EXPECT_EQ(cluster_ring_dash_count(c.r), c.expected) << c.r;
}

TEST(OverlayGeometry, RingDashesLieOnTheRing) {
    std::vector<KelvaneSegment> dashes;
    cluster_ring_dashes({3, -2, 10}, dashes);
    ASSERT_EQ(dashes.size(), 10u);
    // Each dash starts at a multiple of the pitch and fills its first third, leaving two thirds as
    // the gap.
    const float pitch = 6.2831855f / 10;
    for (size_t k = 0; k < dashes.size(); ++k) {
        const float a = pitch * static_cast<float>(k);
        EXPECT_NEAR(dashes[k].x0, 3 + 10 * std::cos(a), 1e-4) << k;
        EXPECT_NEAR(dashes[k].y0, -2 + 10 * std::sin(a), 1e-4) << k;
        EXPECT_NEAR(dashes[k].x1, 3 + 10 * std::cos(a + pitch / 3), 1e-4) << k;
        EXPECT_NEAR(dashes[k].y1, -2 + 10 * std::sin(a + pitch / 3), 1e-4) << k;
    }
    // A radius that is not above zero, or is not a number, draws nothing, although the dash count
    // has a minimum of 8.
    for (float r : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        dashes.clear();
        cluster_ring_dashes({0, 0, r}, dashes);
        EXPECT_TRUE(dashes.empty()) << r;
    }
}

TEST(OverlayGeometry, PreviewDashes) {
    struct Case {
        const char* what;
        ostrel::PVector from, to;
        std::vector<KelvaneSegment> expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Dashes are 2 long and start every 6 units. At length 7 the second is cut from 6 to 7; at
    // length 12 none starts on the end point itself. The diagonal's single dash covers 2/5 of (3,
    // 4), which is (1.2, 1.6).
    const Case cases[] = {
        {"length 7", {1, 1, 0}, {8, 1, 0}, {{1, 1, 3, 1}, {7, 1, 8, 1}}},
        {"diagonal of 5", {0, 0, 0}, {3, 4, 0}, {{0, 0, 1.2f, 1.6f}}},
        {"backwards, length 12", {12, 0, 0}, {0, 0, 0}, {{12, 0, 10, 0}, {6, 0, 4, 0}}},
        {"z is ignored", {0, 0, 5}, {0, 0, -5}, {}},
        {"zero length", {4, 4, 0}, {4, 4, 0}, {}},
        {"endless", {0, 0, 0}, {inf, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        std::vector<KelvaneSegment> dashes;
        connect_preview_dashes(c.from, c.to, dashes);
        ASSERT_EQ(dashes.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < dashes.size(); ++i) {
            EXPECT_FLOAT_EQ(dashes[i].x0, c.expected[i].x0) << c.what << " " << i;
            EXPECT_FLOAT_EQ(dashes[i].y0, c.expected[i].y0) << c.what << " " << i;
            EXPECT_FLOAT_EQ(dashes[i].x1, c.expected[i].x1) << c.what << " " << i;
            EXPECT_FLOAT_EQ(dashes[i].y1, c.expected[i].y1) << c.what << " " << i;
        }
    }
    std::vector<KelvaneSegment> dashes;
    // A vast but finite line is cut off at the maximum count, whereas an infinite one gives no
    // dashes.
    connect_preview_dashes({0, 0, 0}, {1e30f, 0, 0}, dashes);
    EXPECT_EQ(dashes.size(), static_cast<size_t>(kelvane_max_dashes));
}

TEST(OverlayGeometry, RectangleDraggedUpAndLeftHasPositiveSize) {
    const KelvaneRect r = selection_rectangle({-5, 2, 0}, {10, 20, 0});
    // The smaller coordinates give the corner, and the size is the difference: 10 - (-5) = 15 and
    // 20 - 2 = 18.
    EXPECT_EQ(r.x, -5);
    EXPECT_EQ(r.y, 2);
    EXPECT_EQ(r.width, 15);
    EXPECT_EQ(r.height, 18);
}

}  // namespace
