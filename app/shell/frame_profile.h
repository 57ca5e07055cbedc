// Frame statistics of "--profile-frames": the time from one frame start to the next and the time
// each frame spends drawing, printed as one console line every 300 frames. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct FrameProfiler {
    int report_every = 300;
    std::vector<float> intervals_ms;
    std::vector<float> draw_ms;
    uint64_t last_frame_start = 0;  // steady-clock nanoseconds
    bool has_last_frame = false;

    // Reserves room for report_every values in each list.
    FrameProfiler();

    // A frame starts at now (nanoseconds): records the interval since the previous start.
    void frame_started(uint64_t now_ns);
    // The frame's drawing ended at now: records its draw time and, once report_every intervals are
    // in, prints the statistics and empties both lists. True when it printed.
    bool frame_drawn(uint64_t now_ns);
};

extern FrameProfiler frame_profiler;

// Counts of intervals lasting 1, 2, 3 and 4 or more 60 Hz refresh periods (nearest count, at
// least 1).
std::array<int, 4> vblank_histogram(const std::vector<float>& intervals_ms);
// The statistics line: frame rate, interval percentiles and maximum, draw average and maximum,
// and the refresh-period histogram.
std::string frame_stats_line(const FrameProfiler& profiler);
// Prints frame_stats_line on the console.
void print_frame_stats(const FrameProfiler& profiler);
