/*
 * Steps a clock one sample frame at a time, at 48 kHz unless a test says otherwise, and compares
 * the beat it publishes with the count worked out by hand. The beat moves only while playing, goes
 * on from where it stands when tempo or sample rate changes, and returns to zero on a realign.
 * Each test makes its own clock, so nothing carries over between them.
 */
#include "app/scene/beat_clock.h"

#include <gtest/gtest.h>

namespace {

constexpr float rate = 48000;

// Advances the clock `frames` sample frames.
void run(BeatClock& clock, float bpm, int frames, bool playing = true) {
    for (int i = 0; i < frames; ++i) clock.advance(bpm, rate, playing);
}

TEST(BeatClock, RunsAtTheTempoOnlyWhilePlaying) {
    BeatClock clock;
    run(clock, 120, 24000);
    EXPECT_DOUBLE_EQ(clock.beat.load(), 1.0);
    run(clock, 120, 5000, false);
    EXPECT_DOUBLE_EQ(clock.beat.load(), 1.0);
    run(clock, 120, 24000);
    EXPECT_DOUBLE_EQ(clock.beat.load(), 2.0);
    EXPECT_NEAR(clock.previous_beat.load(), 2.0 - 1.0 / 24000, 1e-12);
}

TEST(BeatClock, TempoChangeContinuesWithoutAJump) {
    BeatClock clock;
    // At 120 bpm a beat lasts 60 / 120 * 48000 = 24000 frames, so this stops at beat 8.5.
    run(clock, 120, 8 * 24000 + 12000);
    ASSERT_DOUBLE_EQ(clock.beat.load(), 8.5);
    clock.advance(60, rate, true);
    // Only the new frame counts at the new tempo. Applying 60 bpm to all 204000 frames so far
    // would throw the beat back to about 4.25.
    EXPECT_DOUBLE_EQ(clock.beat.load(), 8.5 + 1.0 / 48000);
    run(clock, 60, 47999);
    EXPECT_DOUBLE_EQ(clock.beat.load(), 9.5);
    // A sample-rate change rebases the same way.
    for (int i = 0; i < 44100; ++i) clock.advance(60, 44100, true);
    EXPECT_DOUBLE_EQ(clock.beat.load(), 10.5);
}

TEST(BeatClock, RealignRestartsFromZeroAtTheSameTempo) {
    BeatClock clock;
    run(clock, 90, 10000);
    clock.realign();
    EXPECT_EQ(clock.restart_count.load(), 1);
    EXPECT_EQ(clock.beat.load(), 0.0);
    EXPECT_EQ(clock.previous_beat.load(), -1.0);
    EXPECT_EQ(clock.last_bpm, 90);
    EXPECT_TRUE(clock.crossed_tick());  // stopped or not, a fresh clock sits on a tick
    run(clock, 90, 32000);
    EXPECT_DOUBLE_EQ(clock.beat.load(), 1.0);
}

TEST(BeatClock, TicksEveryTwentyFourthOfABeat) {
    BeatClock clock;
    // Moves past the tick at beat zero. The 24000 frames that follow are exactly one beat.
    run(clock, 120, 10);
    int ticks = 0, last_tick = 0, widest_gap = 0;
    for (int frame = 11; frame <= 24010; ++frame) {
        clock.advance(120, rate, true);
        if (clock.crossed_tick()) {
            ++ticks;
            if (last_tick > 0) widest_gap = std::max(widest_gap, frame - last_tick);
            last_tick = frame;
        }
    }
    EXPECT_EQ(ticks, 24);
    EXPECT_LE(widest_gap, 1001);  // at 120 bpm and 48 kHz a tick comes every 1000 frames
}

TEST(BeatClock, BeatWithinTheBar) {
    struct Case {
        double beat;
        int expected;
    };
    // 1e12 is a multiple of 4, so one more is beat 2; -0.5 lies in the last beat of the bar before
    // zero.
    const Case cases[] = {{0, 1}, {2.5, 3}, {3.999, 4}, {7.9, 4}, {8.0, 1}, {1e12 + 1, 2}, {-0.5, 4}};
    for (const Case& c : cases) {
        BeatClock clock;
        clock.beat.store(c.beat);
        EXPECT_EQ(clock.beat_in_bar(), c.expected) << "beat " << c.beat;
    }
}

}  // namespace
