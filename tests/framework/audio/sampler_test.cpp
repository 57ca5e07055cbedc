/*
 * Drives a sample player one tick at a time and compares the returned values, and the fields it
 * leaves behind, with values worked out by hand. Most tests use a ramp whose values name their
 * frame, so a wrong read position shows up as a wrong number. Settings such as the section points,
 * loop and fades are written straight into the player's fields. Because starting places the read
 * position, tests that need another position set it after the start. The last tests cover buffers
 * shared between players and conversion to another sample rate.
 */
#include "framework/audio/sampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "framework/console/console.h"

namespace ostrel {
namespace {

using Sampler = SamplerT<float>;

// Copies the samples into a buffer of the player's own, so the caller's vector may be a temporary.
// The length is passed in frames, one value to a frame.
Sampler make_player(const std::vector<float>& samples, float rate = 48000.0f) {
    std::shared_ptr<float[]> buffer(new float[samples.size()]);
    std::copy(samples.begin(), samples.end(), buffer.get());
    return Sampler(std::move(buffer), static_cast<int32_t>(samples.size()), rate);
}

// Sample values that differ at every frame: frame i holds i + 1 (0 stays distinguishable from silence).
std::vector<float> ramp(int n) {
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) v[i] = static_cast<float>(i + 1);
    return v;
}

// Counts calls instead of setting a flag, so that a report made twice is noticed as well as one
// left out.
struct CountingListener : SamplerListener {
    int finished = 0;
    void sampler_finished() override { ++finished; }
};

// Takes the player by reference: position and playing state carry over, so a second call goes on
// where the first one ended.
std::vector<float> play(Sampler& s, int ticks) {
    std::vector<float> out;
    for (int i = 0; i < ticks; ++i) out.push_back(s.tick());
    return out;
}

TEST(Sampler, PlaysTheSectionOnceAndTellsEachListenerOnce) {
    Sampler s = make_player({0.1f, 0.2f, 0.3f, 0.4f});
    CountingListener a, b;
    s.add_listener(&a);
    s.add_listener(&b);
    s.start();
    // Four frames need a fifth tick to show the end: it returns silence, and after it the player
    // has stopped and both listeners have been told.
    EXPECT_EQ(play(s, 5), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.0f}));
    EXPECT_FALSE(s.playing);
    EXPECT_EQ(a.finished, 1);
    EXPECT_EQ(b.finished, 1);
    // Ticking a stopped player must not report the same end again.
    play(s, 3);
    EXPECT_EQ(a.finished, 1);
}

TEST(Sampler, ListenersHearOfAStopOnlyAfterAStart) {
    Sampler s = make_player(ramp(8));
    CountingListener listener;
    s.add_listener(&listener);
    play(s, 4);  // never started: nothing to report
    EXPECT_EQ(listener.finished, 0);
    s.start();
    s.stop();  // stopped before any tick still ends what was started
    play(s, 2);
    EXPECT_EQ(listener.finished, 1);
    // A new start allows one more report, so the count goes from 1 to 2.
    s.start();
    s.tick();
    s.stop();
    s.tick();
    EXPECT_EQ(listener.finished, 2);

    // With no buffer and no frames, a start still has to end: the first tick returns silence and
    // reports it, which takes the shared count from 2 to 3.
    Sampler empty(nullptr, 0, 48000.0f);
    empty.add_listener(&listener);
    empty.start();
    EXPECT_EQ(empty.tick(), 0.0f);
    EXPECT_EQ(listener.finished, 3);
}

TEST(Sampler, SpeedAndDirection) {
    Sampler s = make_player(ramp(4));
    // Set before the start, because the direction decides where the start puts the position:
    // backwards it begins at the last frame, value 4.
    s.set_speed(-1.0f);
    s.start();
    EXPECT_EQ(play(s, 5), (std::vector<float>{4, 3, 2, 1, 0}));

    s.set_speed(0.0f);  // holds the frame, keeps the direction
    EXPECT_FALSE(s.forward);
    // Still facing backwards, the start goes to the last frame again, and a step of 0 then reads
    // the value 4 on every tick.
    s.start();
    EXPECT_EQ(play(s, 3), (std::vector<float>{4, 4, 4}));

    // A NaN or infinite step would spoil the position for good, so after such a speed both the
    // speed and the step must be 0.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        s.set_speed(bad);
        EXPECT_EQ(s.speed, 0.0f);
        EXPECT_EQ(s.step, 0.0);
    }
}

TEST(Sampler, FractionalSpeedInterpolates) {
    struct Case {
        int32_t interpolation;
        std::vector<float> expected;
    };
    // Linear data: linear and Catmull-Rom reading both give the exact in-between values.
    const Case cases[] = {
        {0, {3, 3, 4, 4, 5, 5}},
        {1, {3, 3.5f, 4, 4.5f, 5, 5.5f}},
        {2, {3, 3.5f, 4, 4.5f, 5, 5.5f}},
    };
    for (const Case& c : cases) {
        Sampler s = make_player(ramp(8));
        s.interpolation = c.interpolation;
        // Each tick moves half a frame, so from 2.0 the reads fall at 2.0, 2.5, 3.0 and so on. At
        // 2.5, between the values 3 and 4, mode 0 returns the lower frame's 3 while modes 1 and 2
        // return 3.5.
        s.set_speed(0.5f);
        s.start();
        s.position = 2.0;  // away from the section's start, where the neighbours are clamped
        const auto out = play(s, 6);
        for (size_t i = 0; i < out.size(); ++i) EXPECT_FLOAT_EQ(out[i], c.expected[i]) << c.interpolation << " @" << i;
    }
}

TEST(Sampler, SectionPointsAreClamped) {
    // The points are plain fields that can hold anything until a tick corrects them. An out point
    // of 200 before the in point 500 is raised to 500, and 5000 is lowered to the last frame, 999.
    Sampler s = make_player(ramp(1000));
    s.in_point = 500;
    s.out_point = 200;
    s.start();
    s.tick();
    EXPECT_EQ(s.in_point, 500);
    EXPECT_EQ(s.out_point, 500);
    s.out_point = 5000;
    s.tick();
    EXPECT_EQ(s.out_point, 999);
}

// Loop 100..109 over a ramp: what each frame reads, by crossfade length, weighting and in point.
TEST(Sampler, LoopSeamCrossfade) {
    const std::vector<float> b = ramp(200);
    // Places the position at 106 after the start, so that five ticks read 106 to 109 and then
    // cross the seam back to 100.
    auto loop_player = [&](int32_t in_point, int32_t crossfade, bool equal_power) {
        Sampler s = make_player(b);
        s.in_point = in_point;
        s.loop_in = 100;
        s.loop_out = 109;
        s.looping = true;
        s.crossfade_length = crossfade;
        s.equal_power = equal_power;
        s.start();
        s.position = 106;
        return s;
    };
    {
        // A crossfade of 4 covers frames 106 to 109, and the frames blended in lie one loop
        // length, 10, earlier: 96 to 99. Their weight rises 0, 1/3, 2/3, 1, so the last frame of
        // the loop is wholly b[99] and the wrap to b[100] continues the ramp without a jump.
        Sampler s = loop_player(0, 4, false);
        const auto out = play(s, 5);
        EXPECT_FLOAT_EQ(out[0], b[106]);
        EXPECT_FLOAT_EQ(out[1], 2.0f / 3.0f * b[107] + 1.0f / 3.0f * b[97]);
        EXPECT_FLOAT_EQ(out[2], 1.0f / 3.0f * b[108] + 2.0f / 3.0f * b[98]);
        EXPECT_FLOAT_EQ(out[3], b[99]);
        EXPECT_FLOAT_EQ(out[4], b[100]);  // wrapped to loop_in
    }
    {
        // A crossfade of 3 covers 107 to 109, so 108 is its middle. There both equal-power weights
        // are cos(pi/4), about 0.707, where linear ones would be 0.5.
        Sampler s = loop_player(0, 3, true);
        s.position = 108;
        const float c = std::cos(std::numbers::pi_v<float> / 4);
        EXPECT_NEAR(s.tick(), c * b[108] + c * b[98], 1e-4f);
    }
    {
        Sampler s = loop_player(100, 4, false);  // no frames before the loop: no crossfade
        EXPECT_EQ(play(s, 5), (std::vector<float>{b[106], b[107], b[108], b[109], b[100]}));
    }
    {
        Sampler s = loop_player(80, 50, false);  // limited by the loop length: X = 10
        // There are 20 frames before the loop but only 10 in it, so the loop is the tighter limit.
        // The fade then starts at 100 with none of the earlier frames and ends at 109 with nothing
        // but b[99].
        s.position = 100;
        EXPECT_FLOAT_EQ(s.tick(), b[100]);
        s.position = 109;
        EXPECT_FLOAT_EQ(s.tick(), b[99]);
    }
}

TEST(Sampler, LoopNeverEndsAndWrapsBothWays) {
    Sampler s = make_player(ramp(50));
    s.loop_in = 10;
    s.loop_out = 19;
    s.looping = true;
    s.edge_fade = 4;
    s.start();
    const auto out = play(s, 200);
    EXPECT_TRUE(s.playing);
    EXPECT_EQ(out[0], 0.0f);               // fades in from in_point
    EXPECT_FLOAT_EQ(out[2], 0.5f * 3.0f);  // frame 2 at 2/4
    for (int i = 10; i < 200; ++i) {       // inside the loop: no fade
        // For example, tick 25 is 15 ticks past loop_in, so it has wrapped once and reads frame
        // 15, whose value is 16.
        EXPECT_EQ(out[i], static_cast<float>(10 + (i - 10) % 10 + 1)) << i;
    }

    // Reversed while playing, without a new start. After frame 10 the next step would reach 9,
    // outside the loop, so it goes to 19, value 20.
    s.set_speed(-1.0f);
    s.position = 10;
    EXPECT_EQ(play(s, 2), (std::vector<float>{11, 20}));  // loop_in, then wraps to loop_out
}

TEST(Sampler, EdgeFadesSilenceTheSectionEnds) {
    // With every sample at 1 the output is the fade's gain itself: frame 5 of a 10-frame fade
    // gives 0.5, and the last frame, 29, gives 0.
    Sampler s = make_player(std::vector<float>(30, 1.0f));
    s.edge_fade = 10;
    s.start();
    const auto out = play(s, 30);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[5], 0.5f);
    EXPECT_EQ(out[10], 1.0f);
    EXPECT_EQ(out[29], 0.0f);
}

TEST(Sampler, SharedBufferOutlivesItsFirstOwner) {
    auto original = std::make_unique<Sampler>(make_player(ramp(4), 44100.0f));
    original->name = "kick.wav";
    // The copy takes the name and rate with it and holds the buffer too, so destroying the
    // original must not free the samples it reads.
    Sampler copy = original->share();
    original.reset();
    EXPECT_EQ(copy.name, "kick.wav");
    EXPECT_EQ(copy.sample_rate, 44100.0f);
    EXPECT_FALSE(copy.playing);
    copy.start();
    EXPECT_EQ(play(copy, 4), (std::vector<float>{1, 2, 3, 4}));
}

TEST(Sampler, ResampleCarriesThePointsOver) {
    Sampler s = make_player(std::vector<float>(44100, 0.25f), 44100.0f);
    // Shares the buffer before the conversion, which therefore has to build a new one and not
    // write into the old.
    Sampler other = s.share();
    s.out_point = 22050;
    s.crossfade_length = 441;
    s.edge_fade = 44;
    s.loop_in = 4410;
    s.loop_out = 44099;
    // Points and lengths scale by 48000/44100 and are rounded: 44 becomes 47.89, stored as 48. A
    // loop end on the last frame must land on the new last frame, whatever length the resampler
    // gives.
    ASSERT_TRUE(s.resample(44100, 48000));
    EXPECT_NEAR(s.length, 48000, 2);
    EXPECT_EQ(s.out_point, 24000);
    EXPECT_EQ(s.crossfade_length, 480);
    EXPECT_EQ(s.edge_fade, 48);
    EXPECT_EQ(s.loop_in, 4800);
    EXPECT_EQ(s.loop_out, s.length - 1);
    EXPECT_EQ(s.sample_rate, 48000.0f);
    EXPECT_EQ(other.length, 44100);  // the shared sample stays as it was
    EXPECT_EQ(other.buffer[44099], 0.25f);

    // Here the out point was never set. It must still follow the end of the sample after the
    // conversion.
    Sampler whole = make_player(std::vector<float>(22050, 0.0f), 22050.0f);
    whole.crossfade_length = 441;
    ASSERT_TRUE(whole.resample(22050, 24000));
    EXPECT_EQ(whole.crossfade_length, 480);
    EXPECT_EQ(whole.out_point, whole.length - 1);
}

TEST(Sampler, ResampledSineMatchesTheSineAtTheNewRate) {
    std::vector<float> sine(4410);
    for (size_t i = 0; i < sine.size(); ++i) sine[i] = std::sin(2.0 * std::numbers::pi * 441.0 * i / 44100.0);
    std::vector<float> out;
    ASSERT_TRUE(resample_buffer(sine.data(), sine.size(), 44100, 48000, 1, out));
    ASSERT_NEAR(static_cast<double>(out.size()), 4800.0, 2.0);
    // The resampler's low-pass filter delays the signal by a little over one output frame.
    double best = 1.0;
    // Tries delays in steps of 1/16 frame and keeps the one whose worst error is smallest. The
    // nearest step is at most 1/32 frame off, which at 441 Hz costs about 0.0018, just under the
    // 0.002 allowed, so a coarser step could fail a correct resampler.
    for (double lag = -2.0; lag <= 0.0; lag += 0.0625) {
        double worst = 0.0;
        // Leaves out 8 frames at each end, where the filter runs into and out of the signal.
        for (size_t i = 8; i < out.size() - 8; ++i) {
            const double expected = std::sin(2.0 * std::numbers::pi * 441.0 * (i + lag) / 48000.0);
            worst = std::max(worst, std::fabs(out[i] - expected));
        }
        best = std::min(best, worst);
    }
    EXPECT_LT(best, 0.002);
}

TEST(Sampler, FailedResampleKeepsTheSample) {
    std::vector<std::string> errors;
    set_error_output_function([&](const std::string& line) { errors.push_back(line); });
    Sampler s = make_player(ramp(1000), 1.0f);
    s.out_point = 500;
    const float* before = s.buffer.get();
    EXPECT_FALSE(s.resample(1, 4000000000u));  // would exceed what a player can index
    EXPECT_FALSE(s.resample(0, 48000));
    // The same pointer, length and out point show that a refused conversion changes nothing, not
    // even in part.
    EXPECT_EQ(s.buffer.get(), before);
    EXPECT_EQ(s.length, 1000);
    EXPECT_EQ(s.out_point, 500);

    // Starts with one element, so that an empty result proves a failure clears the output.
    std::vector<float> out{1.0f};
    const float in[2] = {0.0f, 1.0f};
    EXPECT_FALSE(resample_buffer(in, 2, 0, 48000, 1, out));
    EXPECT_TRUE(out.empty());
    // The handler refers to the local errors vector, so it is removed before the first ASSERT
    // after it can leave the function.
    set_error_output_function({});
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("resample_buffer: failed to init resampler"), std::string::npos);
}

}  // namespace
}  // namespace ostrel
