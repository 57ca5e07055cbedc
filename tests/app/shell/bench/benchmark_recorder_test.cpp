// The benchmark recorder: series statistics, the measuring window, underruns, allocations and
// the checks the frame road relies on to end a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scene/audio_pass.h"
#include "app/shell/allocation_counting.h"
#include "app/shell/benchmark.h"
#include "framework/audio/audio_unit.h"
#include "tests/app/shell/bench/bench_test_support.h"

using bench_test::ms;
using bench_test::no_stages;
using bench_test::second;

namespace {

// The samples vector is sized to the input first because add() stores only into slots that already
// exist. An empty input therefore gives a series with no room at all, and to_json() must still
// return a full object of zeros.
std::string series_json(const std::vector<float>& values) {
    KelvaneSeries s;
    s.samples.assign(values.size(), 0.0f);
    for (float v : values) s.add(v);
    return s.to_json();
}

}  // namespace

// A percentile is the sorted value at an index cut down from count times fraction, with no
// averaging of neighbours. For {4, 1, 3, 2} the p50 index is 4 * 0.50 = 2, which gives 3 and not
// the midpoint 2.5, and the p95 index is 4 * 0.95 = 3.8, cut to 3, which gives 4.
TEST(BenchmarkSeries, Statistics) {
    struct Case {
        std::vector<float> samples;
        const char* json;
    };
    const Case cases[] = {
        {{}, R"({"p50": 0.0000, "p95": 0.0000, "p99": 0.0000, "max": 0.0000, "mean": 0.0000, "count": 0})"},
        {{4, 1, 3, 2}, R"({"p50": 3.0000, "p95": 4.0000, "p99": 4.0000, "max": 4.0000, "mean": 2.5000, "count": 4})"},
        {{7.25f}, R"({"p50": 7.2500, "p95": 7.2500, "p99": 7.2500, "max": 7.2500, "mean": 7.2500, "count": 1})"},
        // Ten samples: indices 5, 9 and 9 of the sorted values.
        {{9, 3, 0, 8, 1, 7, 2, 6, 5, 4},
         R"({"p50": 5.0000, "p95": 9.0000, "p99": 9.0000, "max": 9.0000, "mean": 4.5000, "count": 10})"},
        // A value too large for any fixed-size text still comes out whole.
        {{3e38f}, nullptr},
    };
    for (const Case& c : cases) {
        const std::string json = series_json(c.samples);
        if (c.json) {
            EXPECT_EQ(json, c.json);
        } else {
            // Finding the closing member proves the text was not cut short. 3e38 prints as 39
            // digits plus ".0000", so its five copies alone take 220 characters, more than the 192
            // checked next.
            EXPECT_NE(json.find("\"count\": 1}"), std::string::npos) << json;
            EXPECT_GT(json.size(), 192u);
        }
    }
}

TEST(BenchmarkSeries, DropsSamplesBeyondItsCapacity) {
    KelvaneSeries s;
    s.samples.assign(2, 0.0f);
    for (float v : {1.0f, 2.0f, 3.0f}) s.add(v);
    // The count stops at the capacity and does not tell how many times add() was called, so it can
    // be used as the number of valid samples.
    EXPECT_EQ(s.count.load(), 2u);
    EXPECT_EQ(s.samples, (std::vector<float>{1, 2}));
}

TEST(BenchmarkRecorder, PrepareReservesEverySeries) {
    KelvaneBenchmark b;
    b.prepare();
    EXPECT_EQ(b.audio_compute.samples.size(), 18000u);
    EXPECT_EQ(b.frame_second_window.samples.size(), 18000u);
    EXPECT_EQ(b.underrun_events.size(), 4096u);
    // The start timeout is measured from this stamp, and zero stands for "not prepared".
    EXPECT_NE(b.prepare_time, 0u);

    // The longest run the command line accepts must not try to reserve terabytes.
    b.seconds = 999999999;
    // A second prepare() on the same recorder sizes the series anew from the current seconds.
    b.prepare();
    EXPECT_EQ(b.split_reverb.samples.size(), KelvaneBenchmark::max_series_samples);

    // An offline render of known blocks keeps one sample per block (and a margin), and a small
    // reserve for frames it never draws.
    KelvaneBenchmark offline;
    offline.offline = true;
    // The block length has to be known before prepare(), which derives the number of blocks from
    // it: 10 s * 48000 / 64 = 7500, and the margin adds 2.
    offline.set_audio_config(64, 48000);
    offline.prepare();
    EXPECT_EQ(offline.audio_compute.samples.size(), 7502u);  // 10 s = 7500 blocks
    EXPECT_EQ(offline.split_reverb.samples.size(), 7502u);
    EXPECT_EQ(offline.frame_second_window.samples.size(), KelvaneBenchmark::offline_frame_samples);
}

// A live run measures from 500 ms after the first audio block, inclusive, until the default 10 s
// later, exclusive, so the window keeps its full length despite the late start. An offline run has
// no warm-up and measures at any time, even with no start set.
TEST(BenchmarkRecorder, MeasuringWindow) {
    const uint64_t start = 100 * second;
    struct Case {
        bool offline;
        uint64_t start_time;
        uint64_t t;
        bool measuring;
    };
    // Times are unsigned nanoseconds, so subtracting the start from an earlier stamp would wrap to
    // a huge value. The row with such a stamp expects it to count as outside.
    const Case cases[] = {
        {false, 0, start + second, false},  // the audio has not started
        {false, start, start, false},
        {false, start, start + 499 * ms, false},
        {false, start, start + 500 * ms, true},
        {false, start, start + 10 * second + 499 * ms, true},
        {false, start, start + 10 * second + 500 * ms, false},
        {false, start, start - second, false},  // a stamp before the start
        {true, 0, 1, true},
        {true, start, start, true},
    };
    for (const Case& c : cases) {
        KelvaneBenchmark b;
        b.offline = c.offline;
        b.start_time = c.start_time;
        EXPECT_EQ(b.is_measuring(c.t), c.measuring) << c.offline << " " << c.start_time << " " << c.t;
    }
}

TEST(BenchmarkRecorder, AudioBlocksInsideTheWindowOnly) {
    KelvaneBenchmark b;
    b.prepare();
    const uint64_t start = 50 * second;
    const uint64_t stages[5] = {1 * ms, 2 * ms, 3 * ms, 4 * ms, 5 * ms};
    // The first block sets the start and is itself too early to be measured. Of the other two, 600
    // ms lies inside the window and 11 s lies past its end at 10.5 s, so slot 0 of each series
    // must hold the middle block's figures.
    b.audio_block(start, 1 * ms, 2 * ms, stages, 0);
    EXPECT_EQ(b.start_time.load(), start);
    b.audio_block(start + 600 * ms, 3 * ms, 4 * ms, stages, 0);
    b.audio_block(start + 11 * second, 3 * ms, 4 * ms, stages, 0);
    EXPECT_EQ(b.start_time.load(), start);
    ASSERT_EQ(b.audio_compute.count.load(), 1u);
    EXPECT_FLOAT_EQ(b.audio_lock_wait.samples[0], 3.0f);
    EXPECT_FLOAT_EQ(b.audio_compute.samples[0], 4.0f);
    // The stages array is positional: entry 0 goes to the transporters and entry 4 to the reverb.
    // Distinct values from 1 to 5 ms would expose a swap of these two.
    EXPECT_FLOAT_EQ(b.split_transporters.samples[0], 1.0f);
    EXPECT_FLOAT_EQ(b.split_reverb.samples[0], 5.0f);

    KelvaneBenchmark offline;
    offline.offline = true;
    offline.prepare();
    // These blocks fall 0, 1 and 2 ms after the start, where a live run would drop them all.
    for (int i = 0; i < 3; ++i) offline.audio_block(start + i * ms, 0, 1 * ms, no_stages, 0);
    EXPECT_EQ(offline.audio_compute.count.load(), 3u);
}

TEST(BenchmarkRecorder, UnderrunEventsOnePerIncrease) {
    KelvaneBenchmark b;
    b.prepare();
    const uint64_t start = 10 * second;
    // The last argument is a running total, not the underruns of this block. The totals 0, 2, 2, 7
    // rise twice, so they make two events however large each step is.
    b.audio_block(start, 0, 0, no_stages, 0);
    b.audio_block(start + 100 * ms, 0, 0, no_stages, 2);
    b.phase = 1;
    b.audio_block(start + 200 * ms, 0, 0, no_stages, 2);
    b.phase = 2;
    b.audio_block(start + 2 * second, 0, 0, no_stages, 7);
    ASSERT_EQ(b.underrun_event_count.load(), 2u);
    EXPECT_EQ(b.last_underrun_count, 7u);
    // Event times are seconds since the first block. This one lies at 100 ms, before the measuring
    // window opens, so underruns are kept during the warm-up too.
    EXPECT_DOUBLE_EQ(b.underrun_events[0].time, 0.1);
    EXPECT_EQ(b.underrun_events[0].phase, 0);
    EXPECT_DOUBLE_EQ(b.underrun_events[1].time, 2.0);
    // An event takes the phase current at its own block. Phase 1 saw no increase and so leaves no
    // event.
    EXPECT_EQ(b.underrun_events[1].phase, 2);

    // Past 4096 events the list is full, but the counter is still followed.
    for (uint32_t c = 8; c < 5000; ++c) b.audio_block(start + 3 * second, 0, 0, no_stages, c);
    // Totals 8 to 4999 are 4992 more increases. With the two earlier events that makes 4994, of
    // which the list keeps 4096.
    EXPECT_EQ(b.underrun_event_count.load(), 4096u);
    EXPECT_EQ(b.last_underrun_count, 4999u);
}

// The allocations of the first measured block belong to the run, not to its baseline.
TEST(BenchmarkRecorder, AllocationsCountFromTheFirstMeasuredBlock) {
    KelvaneBenchmark offline;
    offline.offline = true;
    offline.prepare();
    // The counter is global and is raised by hand here, so the recorder has to report a difference
    // from a baseline. Offline that baseline must date from before the first block, or these two
    // would be lost.
    kelvane_allocation_count += 2;  // made while the first block rendered
    offline.audio_block(1 * second, 0, 0, no_stages, 0);
    EXPECT_EQ(offline.allocations.load(), 2u);
    kelvane_allocation_count += 1;
    offline.audio_block(1 * second + 20 * ms, 0, 0, no_stages, 0);
    EXPECT_EQ(offline.allocations.load(), 3u);

    KelvaneBenchmark live;
    live.prepare();
    const uint64_t start = 10 * second;
    kelvane_allocation_count += 5;  // start-up blocks
    live.audio_block(start, 0, 0, no_stages, 0);
    // The block at 100 ms is still outside the window, so the baseline moves up to it and all ten
    // allocations so far drop out. Only the one added before the block at 600 ms is counted.
    kelvane_allocation_count += 5;
    live.audio_block(start + 100 * ms, 0, 0, no_stages, 0);
    EXPECT_EQ(live.allocations.load(), 0u);
    kelvane_allocation_count += 1;
    live.audio_block(start + 600 * ms, 0, 0, no_stages, 0);
    EXPECT_EQ(live.allocations.load(), 1u);
}

TEST(BenchmarkRecorder, FrameStretchesNeverGoNegative) {
    KelvaneBenchmark b;
    b.offline = true;
    b.prepare();
    KelvaneFrameTimes f;
    f.frame_start = 10 * second;
    f.lock_acquired = f.frame_start + 1 * ms;
    f.update_done = f.frame_start + 3 * ms;
    f.lock_released = f.update_done;
    f.scene_done = f.frame_start + 6 * ms;
    f.blit_done = f.frame_start + 5 * ms;  // earlier than its predecessor
    f.osd_done = f.frame_start + 7 * ms;
    f.second_window_done = f.osd_done;
    f.frame_end = f.frame_start + 8 * ms;
    b.frame(f);
    // Without this exception the first interval would be measured from zero and enter the series
    // as 10 s.
    EXPECT_EQ(b.frame_interval.count.load(), 0u);  // no earlier frame
    EXPECT_FLOAT_EQ(b.frame_draw.samples[0], 8.0f);
    EXPECT_FLOAT_EQ(b.frame_lock_wait.samples[0], 1.0f);
    EXPECT_FLOAT_EQ(b.frame_lock_held.samples[0], 2.0f);
    EXPECT_FLOAT_EQ(b.frame_update.samples[0], 2.0f);
    EXPECT_FLOAT_EQ(b.frame_scene.samples[0], 3.0f);
    EXPECT_FLOAT_EQ(b.frame_blit.samples[0], 0.0f);
    // Each stretch starts at the raw stamp before it, even one that is out of order: 7 - 5 = 2 ms
    // here, although the blit stretch itself, 5 - 6, was held at zero.
    EXPECT_FLOAT_EQ(b.frame_osd.samples[0], 2.0f);
    EXPECT_FLOAT_EQ(b.frame_second_window.samples[0], 0.0f);

    // Only the start moves, so the other stamps now lie before it. The interval depends on the two
    // starts alone and is the one figure checked.
    f.frame_start += 16 * ms;
    b.frame(f);
    ASSERT_EQ(b.frame_interval.count.load(), 1u);
    EXPECT_FLOAT_EQ(b.frame_interval.samples[0], 16.0f);
}

TEST(BenchmarkRecorder, FramesBeforeTheWindowStillSetThePreviousStart) {
    KelvaneBenchmark b;
    b.prepare();
    KelvaneFrameTimes f;
    f.frame_start = 5 * second;  // the audio has not started
    b.frame(f);
    // The start is remembered even for a frame that is not recorded. The first measured frame then
    // has a true interval, here 6 s - 5 s = 1000 ms, instead of none.
    EXPECT_EQ(b.last_frame_start, f.frame_start);
    EXPECT_EQ(b.frame_draw.count.load(), 0u);
    b.start_time = 5 * second;
    f.frame_start = 6 * second;
    b.frame(f);
    ASSERT_EQ(b.frame_interval.count.load(), 1u);
    EXPECT_FLOAT_EQ(b.frame_interval.samples[0], 1000.0f);
}

TEST(BenchmarkRecorder, DoneOnlyAfterTheWindowAndItsTail) {
    KelvaneBenchmark b;
    b.seconds = 2;
    EXPECT_FALSE(b.is_done());  // audio never started
    // is_done() reads the clock itself, so the test moves the start into the past instead of
    // waiting. With 2 s asked for, the window closes at 2.5 s: 2 s after the start is too early,
    // and 2.8 s is past the tail as well.
    const uint64_t now = kelvane_now_ns();
    b.start_time = now - 2 * second;
    EXPECT_FALSE(b.is_done());
    b.start_time = now - 2 * second - 800 * ms;
    EXPECT_TRUE(b.is_done());
}

TEST(BenchmarkRecorder, AudioThatNeverStartsTimesOut) {
    KelvaneBenchmark b;
    EXPECT_FALSE(b.audio_start_timed_out(kelvane_now_ns()));  // not prepared
    b.prepare();
    const uint64_t prepared = b.prepare_time;
    EXPECT_FALSE(b.audio_start_timed_out(prepared + 4 * second));
    EXPECT_TRUE(b.audio_start_timed_out(prepared + 5 * second + 1));
    // A time before prepare() must not wrap into a huge unsigned wait, which would look like a
    // timeout.
    EXPECT_FALSE(b.audio_start_timed_out(prepared - second));
    // One block is enough to rule out the timeout for good, because it sets the start time.
    b.audio_block(prepared + second, 0, 0, no_stages, 0);
    EXPECT_FALSE(b.audio_start_timed_out(prepared + 60 * second));
}

// The audio callback's road into the recorder: counting is on for the callback's own work and
// off again before the block is recorded; the block starts the clock.
TEST(BenchmarkRecorder, AudioCallbackFeedsTheRecorder) {
    // The callback reaches the recorder through the globals benchmark and benchmark_feed, so this
    // test has to set those up instead of a local recorder.
    benchmark.enabled = true;
    benchmark.set_audio_config(256, 48000);
    benchmark.prepare();
    benchmark_feed = kelvane_benchmark_feed();
    kelvane_prepare_audio(256);
    ostrel::AudioUnitInfo info;
    info.sample_rate = 48000;
    info.buffer_size = 256;
    info.input_channels = 0;
    info.output_channels = 2;
    ostrel::PAudio audio(&info);
    audio.allocate_buffers();

    audioEvent(audio);
    EXPECT_FALSE(kelvane_count_allocations);
    EXPECT_NE(benchmark.start_time.load(), 0u);
    EXPECT_FALSE(benchmark.audio_start_timed_out(benchmark.prepare_time + 60 * second));

    // Outside a benchmark run nothing counts and nothing is recorded.
    benchmark.enabled = false;
    const uint64_t start = benchmark.start_time.load();
    // The start is cleared by hand so that a recorded block would show by setting it again. The
    // feed stays installed, which leaves the enabled flag as the only thing that stops the
    // recording.
    benchmark.start_time = 0;
    EXPECT_FALSE(benchmark_feed->enabled());
    EXPECT_FALSE(kelvane_count_allocations);
    audioEvent(audio);
    EXPECT_EQ(benchmark.start_time.load(), 0u);
    EXPECT_NE(start, 0u);
    // The feed is global, so it is taken out again before other tests of this process run.
    benchmark_feed = nullptr;
}
