/*
 * Checks wavetable filling, the noise generator behind it and the oscillator that reads the
 * tables. Expected values come from exact properties of each shape, from replaying the generator
 * step by step, or from a second table filled the same way. The generator's state is kept for each
 * thread, so tests that depend on noise set the seed first. Oscillator tests write the public
 * fields directly, tick, and look at both the output and the state left behind. Warnings are
 * caught by a handler installed for the length of a scope.
 */
#include "framework/audio/wavetable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "framework/console/console.h"

namespace ostrel {
namespace {

// The literal indexes and counts in the tests, such as 256 for a quarter period, hold only for
// this table length.
constexpr uint32_t N = 1024;

// Uses the fill without a parameter. It is kept apart from the overload below because each form
// accepts different waveforms.
std::vector<float> filled(int32_t code) {
    std::vector<float> table(N);
    Wavetable::fill(table.data(), N, code);
    return table;
}

std::vector<float> filled(int32_t code, int32_t parameter) {
    std::vector<float> table(N);
    Wavetable::fill(table.data(), N, code, parameter);
    return table;
}

// Compares floats exactly, so it suits only values that a fill must hit without rounding, such as
// 1, -1 and 0.
long count_of(const std::vector<float>& table, float value) { return std::count(table.begin(), table.end(), value); }

float peak(const std::vector<float>& table) {
    float p = 0.0f;
    for (float v : table) p = std::max(p, std::fabs(v));
    return p;
}

// Collects warning lines while alive.
struct WarningCapture {
    std::vector<std::string> lines;
    WarningCapture() {
        // The handler holds this object's address, so a capture must stay where it was made until
        // it is destroyed.
        set_warning_output_function([this](const std::string& line) { lines.push_back(line); });
    }
    // Installs an empty function and not the handler that was there before, so captures cannot be
    // nested.
    ~WarningCapture() { set_warning_output_function({}); }
};

TEST(WavetableFill, BasicShapesHitTheirCorners) {
    const auto saw = filled(Wavetable::SAWTOOTH);
    EXPECT_EQ(saw.front(), -1.0f);
    EXPECT_EQ(saw.back(), 1.0f);
    // Parameter 1 turns the sawtooth round, while 0 gives the same table as passing no parameter.
    const auto falling = filled(Wavetable::SAWTOOTH, 1);
    EXPECT_EQ(falling.front(), 1.0f);
    EXPECT_EQ(falling.back(), -1.0f);
    EXPECT_EQ(filled(Wavetable::SAWTOOTH, 0), saw);

    // The triangle starts at 0 and rises first: its peak is a quarter of the way in, at 256, and
    // its trough at three quarters, 768.
    const auto tri = filled(Wavetable::TRIANGLE);
    EXPECT_EQ(tri[0], 0.0f);
    EXPECT_EQ(tri[256], 1.0f);
    EXPECT_EQ(tri[768], -1.0f);

    const auto square = filled(Wavetable::SQUARE);
    EXPECT_EQ(std::count(square.begin(), square.begin() + 512, 1.0f), 512);
    EXPECT_EQ(std::count(square.begin() + 512, square.end(), -1.0f), 512);
}

TEST(WavetableFill, PulseDutyCycle) {
    struct Case {
        int32_t duty;
        long positive;
    };
    // The duty is a percentage of the table: 25 gives 256 positive entries of 1024. Values outside
    // 0 to 100 are clamped, so 250 fills the whole table with 1 and -10 leaves none.
    for (const Case& c : {Case{25, 256}, Case{50, 512}, Case{0, 0}, Case{100, 1024}, Case{250, 1024}, Case{-10, 0}}) {
        const auto table = filled(Wavetable::PULSE, c.duty);
        EXPECT_EQ(count_of(table, 1.0f), c.positive) << c.duty;
        EXPECT_EQ(count_of(table, -1.0f), 1024 - c.positive) << c.duty;
        // The counts alone would also accept scattered entries. This requires all the positive
        // ones to come first.
        EXPECT_TRUE(std::is_partitioned(table.begin(), table.end(), [](float v) { return v > 0; }));
    }
}

TEST(WavetableFill, AdditiveTablesAreNormalised) {
    for (int32_t code : {Wavetable::TRIANGLE_HARMONICS, Wavetable::SQUARE_HARMONICS, Wavetable::SAWTOOTH_HARMONICS}) {
        // The peak must be 1 both for a sum of 16 harmonics and for a single one, so the parameter
        // changes the shape and not the level.
        EXPECT_EQ(peak(filled(code, 16)), 1.0f) << code;
        EXPECT_EQ(peak(filled(code, 1)), 1.0f) << code;
    }
    // The 16th harmonic of a triangle has amplitude 0.
    EXPECT_EQ(filled(Wavetable::TRIANGLE_HARMONICS, 16), filled(Wavetable::TRIANGLE_HARMONICS, 15));
    // The triangle is a cosine series: it starts at its peak.
    EXPECT_EQ(filled(Wavetable::TRIANGLE_HARMONICS, 16)[0], 1.0f);
}

TEST(WavetableFill, NoOrNegativeHarmonicsGiveSilence) {
    for (int32_t harmonics : {0, -1, -1000}) {
        for (int32_t code :
             {Wavetable::TRIANGLE_HARMONICS, Wavetable::SQUARE_HARMONICS, Wavetable::SAWTOOTH_HARMONICS}) {
            // Filled with 0.5 beforehand, so the zeros prove that each entry was written. A NaN
            // from scaling a silent table by its zero peak would not be counted either.
            std::vector<float> table(N, 0.5f);
            Wavetable::fill(table.data(), N, code, harmonics);
            EXPECT_EQ(count_of(table, 0.0f), 1024) << code << " with " << harmonics;
        }
    }
}

TEST(WavetableFill, UnsupportedCombinationsWarnAndGiveASine) {
    const auto sine = filled(Wavetable::SINE);
    EXPECT_EQ(sine[256], 1.0f);
    struct Case {
        int32_t code;
        bool with_parameter;
    };
    // The flag picks the overload. Sine and noise take no parameter, pulse and the harmonic shapes
    // need one, and 99 and -1 are no waveform at all.
    const Case cases[] = {{Wavetable::SINE, true},
                          {Wavetable::NOISE, true},
                          {Wavetable::PULSE, false},
                          {Wavetable::SQUARE_HARMONICS, false},
                          {99, false},
                          {-1, true}};
    for (const Case& c : cases) {
        // A new capture for each case, so that exactly one warning is expected from each fill.
        WarningCapture capture;
        const auto table = c.with_parameter ? filled(c.code, 16) : filled(c.code);
        EXPECT_EQ(table, sine) << c.code;
        // An ASSERT, because the next check reads the first line and must not run on an empty
        // list.
        ASSERT_EQ(capture.lines.size(), 1u) << c.code;
        EXPECT_NE(
            capture.lines[0].find("'fill' :: waveform not supported with harmonics parameter, defaulting to sine wave"),
            std::string::npos);
    }
}

TEST(WavetableNoise, StepsTheStateOncePerEntryAndRepeatsFromTheSameSeed) {
    AudioUtilities::x32Seed = 23;
    const auto first = filled(Wavetable::NOISE);
    uint32_t expected = 23;
    // Replays the generator beside the fill: 1024 entries must use exactly 1024 steps, or whatever
    // draws noise next would get a different sequence.
    for (uint32_t i = 0; i < N; ++i) expected = AudioUtilities::x32_step(expected);
    EXPECT_EQ(AudioUtilities::x32Seed, expected);
    AudioUtilities::x32Seed = 23;
    EXPECT_EQ(filled(Wavetable::NOISE), first);
    for (float v : first) {
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 1.0f);
    }
    // A state of 0 or 1 starts from 1, and no step ever yields 0.
    EXPECT_EQ(AudioUtilities::x32_step(0), AudioUtilities::x32_step(1));
    uint32_t x = 0;
    // Feeds each result back in, starting from 0, so it walks 100000 successive states and not the
    // same step again.
    for (int i = 0; i < 100000; ++i) ASSERT_NE(x = AudioUtilities::x32_step(x), 0u);
}

TEST(WavetableNoise, SkippingStepsLandsWhereSteppingDoes) {
    for (const uint32_t start : {0u, 1u, 23u, 0xdeadbeefu}) {
        uint32_t stepped = start;
        uint64_t done = 0;
        // The counts must ascend: the stepped state carries over from one to the next, and only
        // the difference is stepped. The skip begins at the start value each time. With 0 steps it
        // has to return the state untouched, even a 0.
        for (const uint64_t steps : {0ull, 1ull, 2ull, 63ull, 64ull, 1000ull, 32000ull}) {
            for (; done < steps; ++done) stepped = AudioUtilities::x32_step(stepped);
            EXPECT_EQ(AudioUtilities::x32_skip(start, steps), stepped) << start << " + " << steps;
        }
    }
}

TEST(WavetableNoise, OtherThreadsDoNotDisturbThisThreadsSequence) {
    AudioUtilities::x32Seed = 23;
    Wavetable reference(48000.0f);
    // Jitter makes the output depend on the generator, so a disturbed sequence would show in the
    // samples.
    reference.jitter = 0.5f;
    std::vector<float> expected;
    for (int i = 0; i < 4096; ++i) expected.push_back(reference.tick());

    // Goes back to the same seed before the second oscillator is made, so that both runs begin
    // from the same state.
    AudioUtilities::x32Seed = 23;
    Wavetable voice(48000.0f);
    voice.jitter = 0.5f;
    // Takes 200 x 1024 noise steps on another thread while this one ticks. With one state for all
    // threads, those steps would mix into the samples below.
    std::thread filler([] {
        std::vector<float> table(N);
        for (int i = 0; i < 200; ++i) Wavetable::fill(table.data(), N, Wavetable::NOISE);
    });
    std::vector<float> got;
    for (int i = 0; i < 4096; ++i) got.push_back(voice.tick());
    filler.join();
    EXPECT_EQ(got, expected);
}

TEST(Wavetable, IncrementFollowsTheFrequency) {
    Wavetable osc(48000.0f);
    // The increment is in table entries per tick: the default 220 Hz gives 220 x 1024 / 48000,
    // about 4.69.
    EXPECT_EQ(osc.increment, 220.0f * (1024.0f / 48000.0f));
    // A negative frequency is stored as its absolute value, so it does not run the table
    // backwards.
    osc.set_frequency(-110.0f);
    EXPECT_EQ(osc.get_frequency(), 110.0f);
    EXPECT_EQ(osc.increment, 110.0f * (1024.0f / 48000.0f));
    // NaN and infinity are ignored and the earlier value stays: 110 Hz from above, and the default
    // amplitude 0.75.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        osc.set_frequency(bad);
        EXPECT_EQ(osc.get_frequency(), 110.0f);
        osc.set_amplitude(bad);
        EXPECT_EQ(osc.amplitude, 0.75f);
    }
    WarningCapture capture;
    // A sample rate of 0 cannot serve as the divisor of the increment, so 48000 takes its place,
    // with one warning.
    EXPECT_EQ(Wavetable(0.0f).sample_rate, 48000.0f);
    EXPECT_EQ(capture.lines.size(), 1u);
}

TEST(Wavetable, TickWithoutJitterAdvancesByTheIncrementAndStepsTheState) {
    Wavetable osc(48000.0f);
    AudioUtilities::x32Seed = 23;
    const float first = osc.tick();
    EXPECT_EQ(first, 0.0f);  // 0.75 x sin(0)
    // The output is read before the phase moves, so after one tick the phase is a single
    // increment.
    EXPECT_EQ(osc.phase, osc.increment);
    // The generator takes one step per tick even when jitter is 0, so turning jitter on or off
    // does not shift the sequence for what follows.
    EXPECT_EQ(AudioUtilities::x32Seed, AudioUtilities::x32_step(23));
    EXPECT_EQ(osc.last_output, first);
}

TEST(Wavetable, PhaseStaysInsideTheTable) {
    struct Case {
        float frequency, jitter;
    };
    // Steps far beyond the table, and jitter above 1 that makes steps negative.
    for (const Case& c : {Case{3e7f, 0.0f}, Case{1e38f, 0.0f}, Case{5000.0f, 3.0f}, Case{200.0f, 25.0f}}) {
        Wavetable osc(48000.0f);
        // At 3e7 Hz one tick moves 640000 entries, 625 whole tables, so taking off a single table
        // length would not bring the phase back.
        osc.set_frequency(c.frequency);
        osc.jitter = c.jitter;
        for (int i = 0; i < 5000; ++i) {
            const float s = osc.tick();
            ASSERT_TRUE(std::isfinite(s)) << c.frequency;
            ASSERT_GE(osc.phase, 0.0f) << c.frequency;
            // The bound is strict because entry 1024 does not exist. Wrapping a tiny negative
            // phase by adding 1024 can round to exactly 1024 in float.
            ASSERT_LT(osc.phase, 1024.0f) << c.frequency;
        }
    }
}

TEST(Wavetable, PhaseOffsetShiftsTheRead) {
    Wavetable osc(48000.0f);
    // The offset is a fraction of the table: 0.5 of 1024 entries moves the read from 0 to 512.
    osc.phase_offset = 0.5f;
    osc.amplitude = 1.0f;
    EXPECT_EQ(osc.tick(), osc.table[512]);
    osc.phase_offset = -3.0f;  // out of contract: read unshifted rather than out of the table
    // The first tick moved the phase on, so it goes back to 0 for the read to fall on entry 0.
    osc.phase = 0.0f;
    EXPECT_EQ(osc.tick(), osc.table[0]);
}

TEST(Wavetable, FrequencyRampEndsExactlyOnTarget) {
    Wavetable osc(48000.0f);
    osc.set_frequency(100.0f);
    // The step deliberately does not fit the target: three steps of 10 from 100 give only 130. The
    // last ramp tick has to store the target itself, 150, and the fourth tick must leave it there.
    osc.frequency_step = 10.0f;
    osc.frequency_target = 150.0f;
    osc.frequency_ramp_samples = 3;
    std::vector<float> seen;
    for (int i = 0; i < 4; ++i) {
        osc.tick();
        seen.push_back(osc.get_frequency());
    }
    EXPECT_EQ(seen, (std::vector<float>{110.0f, 120.0f, 150.0f, 150.0f}));
    EXPECT_EQ(osc.increment, 150.0f * (1024.0f / 48000.0f));

    // The ramp takes the absolute value of its target too, so it ends at 50 and not at -50.
    osc.set_frequency_ramp(-50.0f, 4);
    for (int i = 0; i < 4; ++i) osc.tick();
    EXPECT_EQ(osc.get_frequency(), 50.0f);
    // From the default 0.75 to 0.25 in two ticks is a step of -0.25, which passes through 0.5.
    osc.set_amplitude_ramp(0.25f, 2);
    osc.tick();
    EXPECT_EQ(osc.amplitude, 0.5f);
    osc.tick();
    EXPECT_EQ(osc.amplitude, 0.25f);
}

// Linear reading reproduces a straight line and cubic reading a cubic polynomial exactly.
TEST(Wavetable, InterpolationIsExactOnPolynomials) {
    struct Case {
        uint8_t mode;
        float (*shape)(float);
    };
    const Case cases[] = {
        {Wavetable::LINEAR, [](float x) { return 0.01f * x - 0.5f; }},
        {Wavetable::CUBIC,
         [](float x) {
             const float t = x / 1024.0f;
             return 2.0f * t * t * t - 3.0f * t * t + t;
         }},
    };
    for (const Case& c : cases) {
        Wavetable osc(48000.0f);
        // Asks for a table of its own first. Writing through the shared one would change the sine
        // for other oscillators.
        float* table = osc.writable_table();
        for (uint32_t i = 0; i < N; ++i) table[i] = c.shape(static_cast<float>(i));
        osc.amplitude = 1.0f;
        osc.interpolation = c.mode;
        // Positions well inside the table. Near its ends the neighbours come from the other side,
        // where these polynomials do not join up.
        for (float at : {10.25f, 100.5f, 500.75f}) {
            osc.phase = at;
            EXPECT_NEAR(osc.tick(), c.shape(at), 2e-6f) << int(c.mode) << " at " << at;
        }
    }
    // Truncation reads the entry below the phase.
    Wavetable osc(48000.0f);
    osc.phase = 300.9f;
    osc.amplitude = 1.0f;
    EXPECT_EQ(osc.tick(), osc.table[300]);
}

TEST(Wavetable, SetWaveformRefillsWithTheDefaultParameters) {
    Wavetable osc(48000.0f);
    osc.set_waveform(Wavetable::SAWTOOTH_HARMONICS);
    EXPECT_EQ(osc.waveform, Wavetable::SAWTOOTH_HARMONICS);
    // A plain fill without a parameter would warn and give a sine for these shapes, so
    // set_waveform has to supply one: 16 harmonics here and a duty of 50 below.
    EXPECT_EQ(std::vector<float>(osc.table, osc.table + N), filled(Wavetable::SAWTOOTH_HARMONICS, 16));
    osc.set_waveform(Wavetable::PULSE);
    EXPECT_EQ(std::vector<float>(osc.table, osc.table + N), filled(Wavetable::PULSE, 50));
}

// Oscillators share the fixed shapes' tables until one writes its own: the write reaches no other
// oscillator, and a later waveform change reads the shared table again, filled as before.
TEST(Wavetable, WritingATableChangesOnlyThatOscillator) {
    for (const int32_t code : {Wavetable::SINE, Wavetable::SAWTOOTH_HARMONICS, Wavetable::PULSE}) {
        Wavetable writer(48000.0f), other(48000.0f);
        writer.set_waveform(code);
        other.set_waveform(code);
        EXPECT_FALSE(writer.owns_table());
        // The first request for a writable table gives the oscillator a copy with the same
        // contents, so nothing is heard to change until an entry is written.
        float* own = writer.writable_table();
        EXPECT_TRUE(writer.owns_table());
        EXPECT_EQ(std::vector<float>(own, own + N), std::vector<float>(other.table, other.table + N)) << code;
        // No shape goes beyond -1 to 1, so 42 can be in a table only because of this write.
        own[3] = 42.0f;
        EXPECT_EQ(writer.table[3], 42.0f);
        EXPECT_NE(other.table[3], 42.0f) << code;
        // Made after the write, so it would pick up the 42 if that had reached the table kept for
        // later oscillators.
        Wavetable fresh(48000.0f);
        fresh.set_waveform(code);
        EXPECT_NE(fresh.table[3], 42.0f) << code;
        // A noise table is always the oscillator's own: each fill draws new values.
        writer.set_waveform(Wavetable::NOISE);
        EXPECT_TRUE(writer.owns_table());
        // Going back from a table of its own must bring back the unchanged shape, with neither the
        // noise nor the 42 left in it.
        writer.set_waveform(code);
        EXPECT_EQ(std::vector<float>(writer.table, writer.table + N), std::vector<float>(other.table, other.table + N))
            << code;
    }
}

}  // namespace
}  // namespace ostrel
