/*
 * Collects two lists of times, frame start to frame start and frame start to end of drawing, and
 * condenses them into one console line per batch. Each frame must report its start before its end,
 * because both measurements use the stored start time. The start time outlives the printing, so
 * the interval that spans two batches is counted in the second.
 */
#include "app/shell/frame_profile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/console/console.h"

FrameProfiler frame_profiler;

namespace {

constexpr float refresh_period_ms = 16.666666f;

float elapsed_ms(uint64_t now_ns, uint64_t since_ns) {
    // The unsigned difference is read as signed, so a time slightly before the start gives a small
    // negative value instead of an enormous one.
    return static_cast<float>(static_cast<int64_t>(now_ns - since_ns)) / 1000000.0f;
}

std::string one_decimal(float v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(v));
    return text;
}

float float_sum(const std::vector<float>& values) {
    float sum = 0;
    for (float v : values) sum += v;
    return sum;
}

// sorted[min(n - 1, truncate(n * q))], the product in float.
float percentile(const std::vector<float>& sorted, float q) {
    // The list must not be empty, or n - 1 would wrap around; the caller checks this. For 300
    // values and q = 0.5 the index is 150.
    const size_t n = sorted.size();
    const auto at = static_cast<size_t>(static_cast<float>(n) * q);
    return sorted[std::min(n - 1, at)];
}

}  // namespace

FrameProfiler::FrameProfiler() {
    intervals_ms.reserve(static_cast<size_t>(report_every));
    draw_ms.reserve(static_cast<size_t>(report_every));
}

void FrameProfiler::frame_started(uint64_t now_ns) {
    // The first frame has no predecessor and adds no interval, so the first batch holds 301 draw
    // times for its 300 intervals.
    if (has_last_frame) intervals_ms.push_back(elapsed_ms(now_ns, last_frame_start));
    last_frame_start = now_ns;
    has_last_frame = true;
}

bool FrameProfiler::frame_drawn(uint64_t now_ns) {
    if (!has_last_frame) return false;
    draw_ms.push_back(elapsed_ms(now_ns, last_frame_start));
    // A report_every of zero or less prints after every frame.
    if (static_cast<size_t>(std::max(report_every, 0)) > intervals_ms.size()) return false;
    print_frame_stats(*this);
    intervals_ms.clear();
    draw_ms.clear();
    return true;
}

std::array<int, 4> vblank_histogram(const std::vector<float>& intervals_ms) {
    std::array<int, 4> counts{};
    for (float v : intervals_ms) {
        // Adding a half before cutting rounds to the nearest count: 40 ms is 2.4 periods, becomes
        // 2.9 and counts as 2. The negated comparison that follows also catches NaN, which a plain
        // k < 1 would let through to the index.
        float k = std::trunc(v / refresh_period_ms + 0.5f);
        // Clamped as a float so that no value, however odd, converts out of range.
        if (!(k >= 1)) k = 1;
        if (k > 4) k = 4;
        ++counts[static_cast<size_t>(k) - 1];
    }
    return counts;
}

std::string frame_stats_line(const FrameProfiler& profiler) {
    const std::vector<float>& intervals = profiler.intervals_ms;
    const std::array<int, 4> vblanks = vblank_histogram(intervals);
    float fps = 0, p50 = 0, p95 = 0, p99 = 0, max = 0;
    if (!intervals.empty()) {
        const float mean = float_sum(intervals) / static_cast<float>(intervals.size());
        // The rate comes from the mean interval, so 20 ms gives 50 frames per second; a mean of
        // zero leaves it at 0 rather than dividing by it.
        if (mean > 0) fps = 1000.0f / mean;
        // Sorted as a copy, because the profiler is passed as const and keeps its values in order
        // of arrival.
        std::vector<float> sorted = intervals;
        std::sort(sorted.begin(), sorted.end());
        p50 = percentile(sorted, 0.5f);
        p95 = percentile(sorted, 0.95f);
        p99 = percentile(sorted, 0.99f);
        max = sorted.back();
    }
    float draw_average = 0, draw_max = 0;
    if (!profiler.draw_ms.empty()) {
        draw_average = float_sum(profiler.draw_ms) / static_cast<float>(profiler.draw_ms.size());
        draw_max = *std::max_element(profiler.draw_ms.begin(), profiler.draw_ms.end());
    }
    return "FRAMES fps(avg) " + one_decimal(fps) + " | interval ms p50 " + one_decimal(p50) + " p95 " +
           one_decimal(p95) + " p99 " + one_decimal(p99) + " max " + one_decimal(max) + " | draw ms avg " +
           one_decimal(draw_average) + " max " + one_decimal(draw_max) + " | vblanks 1:" + std::to_string(vblanks[0]) +
           " 2:" + std::to_string(vblanks[1]) + " 3:" + std::to_string(vblanks[2]) +
           " 4+:" + std::to_string(vblanks[3]);
}

void print_frame_stats(const FrameProfiler& profiler) { ostrel::console(frame_stats_line(profiler)); }
