// Frame statistics: the refresh-period histogram, the printed line and when it is printed.
#include "app/shell/frame_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "framework/console/console.h"

namespace {

TEST(FrameProfile, RefreshPeriodsPerInterval) {
    struct Case {
        float ms;
        int periods;
    };
    // An interval is divided by the 60 Hz period of 16.67 ms and rounded: 25 ms is 1.5 periods and
    // counts as 2, 24.9 as 1. Results below 1, even from a negative interval, go to the first bin,
    // and those above 4 to the last.
    const Case cases[] = {{25, 2}, {24.9f, 1}, {58.3f, 3}, {58.34f, 4}, {16.7f, 1},
                          {5, 1},  {0, 1},     {33.4f, 2}, {1e6f, 4},   {-3, 1}};
    for (const Case& c : cases) {
        std::array<int, 4> expected{};
        expected[static_cast<size_t>(c.periods) - 1] = 1;
        EXPECT_EQ(vblank_histogram({c.ms}), expected) << c.ms;
    }
}

TEST(FrameProfile, LineFormat) {
    FrameProfiler p;
    // Sorted, the intervals are 10, 20, 30, 40. The median is entry 4 x 0.5 = 2, which is 30, and
    // the mean of 25 ms gives 40 frames per second.
    p.intervals_ms = {40, 10, 30, 20};
    p.draw_ms = {5, 7};
    EXPECT_EQ(frame_stats_line(p),
              "FRAMES fps(avg) 40.0 | interval ms p50 30.0 p95 40.0 p99 40.0 max 40.0 | draw ms avg 6.0 max 7.0 | "
              "vblanks 1:2 2:2 3:0 4+:0");
    EXPECT_EQ(frame_stats_line(FrameProfiler()),
              "FRAMES fps(avg) 0.0 | interval ms p50 0.0 p95 0.0 p99 0.0 max 0.0 | draw ms avg 0.0 max 0.0 | "
              "vblanks 1:0 2:0 3:0 4+:0");
}

TEST(FrameProfile, PercentilesOfThreeHundredIntervals) {
    FrameProfiler p;
    p.intervals_ms.resize(300);
    // Each value equals its sorted place, so p95 must read entry 300 x 0.95 = 285. The shuffle
    // makes sure the values get sorted first.
    std::iota(p.intervals_ms.begin(), p.intervals_ms.end(), 0.0f);
    std::shuffle(p.intervals_ms.begin(), p.intervals_ms.end(), std::mt19937(7));
    const std::string line = frame_stats_line(p);
    EXPECT_NE(line.find("p50 150.0 p95 285.0 p99 297.0 max 299.0"), std::string::npos) << line;
}

TEST(FrameProfile, FirstLineComesInFrame301ThenEvery300) {
    std::vector<std::string> printed;
    ostrel::set_console_output_function([&](const std::string& line) { printed.push_back(line); });
    FrameProfiler p;
    const uint64_t period = 16'666'667;  // 60 Hz, in nanoseconds
    std::vector<int> printing_frames;
    for (int frame = 1; frame <= 601; ++frame) {
        const uint64_t start = 1'000'000'000ULL + static_cast<uint64_t>(frame) * period;
        // The first frame has no predecessor and adds no interval, so 300 intervals are complete
        // in frame 301.
        p.frame_started(start);
        if (frame == 1) {
            EXPECT_TRUE(p.intervals_ms.empty());
        }
        if (p.frame_drawn(start + 4'000'000)) printing_frames.push_back(frame);
        if (frame == 1) {
            EXPECT_EQ(p.draw_ms.size(), 1u);
        }
    }
    // The function refers to the local vector and must not outlast it.
    ostrel::set_console_output_function({});
    EXPECT_EQ(printing_frames, (std::vector<int>{301, 601}));
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_NE(printed[0].find("FRAMES fps(avg) 60.0 | interval ms p50 16.7"), std::string::npos) << printed[0];
    EXPECT_NE(printed[0].find("draw ms avg 4.0 max 4.0 | vblanks 1:300 2:0 3:0 4+:0"), std::string::npos) << printed[0];
    EXPECT_TRUE(p.intervals_ms.empty());
    EXPECT_TRUE(p.draw_ms.empty());
    // Emptying the lists after a line keeps their storage for the next 300 frames.
    EXPECT_GE(p.intervals_ms.capacity(), 300u);
}

TEST(FrameProfile, DrawTimeNeedsAFrameStart) {
    FrameProfiler p;
    EXPECT_FALSE(p.frame_drawn(123));
    EXPECT_TRUE(p.draw_ms.empty());
}

}  // namespace
