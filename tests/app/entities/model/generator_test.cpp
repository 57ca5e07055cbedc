/*
 * Tests what a generator does around its sound, using a voice that outputs silence and counts the
 * calls it receives. The trigger tests feed it frame by frame with a trigger count and mask, which
 * process compares with those of earlier frames to decide on note_on and note_off. The others let
 * modulation glide over many frames, load and save JSON, read parameter texts and the curve ring,
 * and pass the peak level between two threads. Timings are counted in samples, so the expected
 * numbers depend on the sample rate.
 */
#include "app/entities/generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "app/scene/global_settings.h"
#include "framework/json/json_value.h"
#include "model_test_support.h"

namespace {

// A generator whose voice is silent and which counts its note events.
class CountingVoice : public KelvaneGenerator {
public:
    int ons = 0;
    int offs = 0;
    // apply_playback(true) counts as a reset and apply_playback(false) as a glide. Loading a
    // different playback resets, while changing it through the tweak parameter glides.
    int resets = 0;
    int glides = 0;
    explicit CountingVoice(float rate = 48000) : KelvaneGenerator(rate) {}
    void draw(ostrel::PGraphics*) override {}
    std::string type_name() const override { return "counting"; }
    float output() const override { return 0; }
    void note_on() override { ++ons; }
    void note_off() override { ++offs; }
    void apply_playback(bool reset) override { ++(reset ? resets : glides); }
};

// One frame as the audio pass runs it: the triggers covering the generator, then process.
void frame(KelvaneGenerator& g, int count, uint64_t mask) {
    // Both values have to be set before process, which reads them as the triggers of this frame.
    // The mask has 64 bits, so manipulators whose ids are 64 apart share one.
    g.trigger_count = count;
    g.trigger_mask = mask;
    g.process();
}

class Triggers : public ::testing::Test {
protected:
    CountingVoice voice;
    void SetUp() override {
        voice.playback = TRIGGERED;
        // With retriggering on, a trigger wrongly taken as new shows up as an extra note_on.
        global_settings.retrigger = true;
    }
    // The settings are global, so a changed retrigger would leak into later tests.
    void TearDown() override { global_settings = KelvaneGlobalSettings(); }
};

TEST_F(Triggers, NoteOffComesExactlyAfterTheHoldOff) {
    frame(voice, 1, 1u << 3);
    EXPECT_EQ(voice.ons, 1);
    for (int i = 0; i < 100; ++i) frame(voice, 1, 1u << 3);
    EXPECT_EQ(voice.ons, 1);
    // The hold-off is 5 ms, which is 240 frames at 48000 Hz. This loop runs 239 of them without a
    // trigger, and the single frame after it completes the count.
    for (int i = 1; i < 240; ++i) frame(voice, 0, 0);
    EXPECT_EQ(voice.offs, 0) << "released before the hold-off";
    frame(voice, 0, 0);
    EXPECT_EQ(voice.offs, 1);
}

TEST_F(Triggers, HoldOffFollowsTheRate) {
    CountingVoice v(44100);
    v.playback = TRIGGERED;
    frame(v, 1, 1);
    // 5 ms at 44100 Hz are 220.5 frames, cut to 220: 219 frames pass silently and the next one
    // releases.
    for (int i = 0; i < 219; ++i) frame(v, 0, 0);
    EXPECT_EQ(v.offs, 0);
    frame(v, 0, 0);
    EXPECT_EQ(v.offs, 1);
}

TEST_F(Triggers, LeavingAndReturningWithinHoldOffChangesNothing) {
    frame(voice, 1, 1);
    // 200 frames stay below the hold-off of 240. The returning trigger is not new although the
    // count rises from 0 to 1, and the 1000 frames after it show that the pending release was
    // dropped.
    for (int i = 0; i < 200; ++i) frame(voice, 0, 0);
    frame(voice, 1, 1);
    for (int i = 0; i < 1000; ++i) frame(voice, 1, 1);
    EXPECT_EQ(voice.ons, 1);
    EXPECT_EQ(voice.offs, 0);
}

TEST_F(Triggers, FurtherTriggersRetriggerOnlyWithTheSetting) {
    struct Case {
        bool retrigger;
        int second_count;
        uint64_t second_mask;
        int ons;
    };
    // A trigger is new when the count rises or the mask has a bit the previous one lacked. Going
    // from 0b01 to 0b10 keeps the count at 1 but brings a new bit, so looking at the count alone
    // would miss it.
    const Case cases[] = {
        {true, 2, 0b11, 2},   // a second manipulator arrives
        {false, 2, 0b11, 1},  //
        {true, 1, 0b10, 2},   // another one replaces the first in the same frame
        {false, 1, 0b10, 1},  //
        {true, 2, 0b01, 2},   // ids 64 apart share the bit, the count still rises
        {true, 1, 0b01, 1},   // nothing new
    };
    for (const Case& c : cases) {
        CountingVoice v;
        v.playback = TRIGGERED;
        global_settings.retrigger = c.retrigger;
        frame(v, 1, 0b01);
        frame(v, c.second_count, c.second_mask);
        EXPECT_EQ(v.ons, c.ons) << c.retrigger << " " << c.second_count << " " << c.second_mask;
        // A retrigger calls note_on again without a note_off in between.
        EXPECT_EQ(v.offs, 0);
    }
}

TEST_F(Triggers, ContinuousPlaybackIgnoresTriggers) {
    voice.playback = CONTINUOUS;
    frame(voice, 1, 1);
    // 500 frames are more than twice the hold-off, so a release would have shown by now.
    for (int i = 0; i < 500; ++i) frame(voice, 0, 0);
    EXPECT_EQ(voice.ons + voice.offs, 0);
}

TEST_F(Triggers, RewindMakesAPresentTriggerNew) {
    frame(voice, 1, 1);
    // rewind forgets the triggers seen so far, so the same manipulator starts the note again.
    voice.rewind();
    frame(voice, 1, 1);
    EXPECT_EQ(voice.ons, 2);
}

TEST_F(Triggers, PlaybackParameterResetsOnlyOnAChange) {
    TweakParameter p = voice.playback_tweak_parameter();
    frame(voice, 1, 1);
    // Setting the value it already has must leave the remembered triggers alone, or a trigger
    // still present would count as new in the next frame.
    p.set(1);  // already TRIGGERED
    EXPECT_EQ(voice.trigger_count_previous, 1);
    EXPECT_EQ(voice.glides, 0);
    p.set(0);
    EXPECT_EQ(voice.playback, CONTINUOUS);
    EXPECT_EQ(voice.trigger_count_previous, 0);
    EXPECT_EQ(voice.trigger_mask_previous, 0u);
    EXPECT_EQ(voice.glides, 1);
    EXPECT_EQ(voice.resets, 0);
}

TEST(GeneratorModulation, RecordsGlideToTheirLimits) {
    struct Case {
        int kind;
        float offset;
        float factor;
    };
    // Radius and volume use 1 + offset, cutoff and resonance 2 to the power of offset, each held
    // within its own limits. A volume offset of -2 gives -1 and becomes 0; a resonance offset of 7
    // gives 128 and becomes 64.
    const Case cases[] = {
        {PARAMETER_RADIUS, 1, 2},  {PARAMETER_RADIUS, 5, 4},    {PARAMETER_CUTOFF, 12, 1024},
        {PARAMETER_VOLUME, -2, 0}, {PARAMETER_FILTER_Q, 7, 64}, {PARAMETER_FILTER_Q, -7, 1.0f / 64},
    };
    for (const Case& c : cases) {
        CountingVoice v;
        ModulatedValue* m = v.parameter_modulation(c.kind);
        ASSERT_NE(m, nullptr);
        for (int i = 0; i < 20000; ++i) {
            // The offset is written again before each process call, so the target holds for the
            // whole glide.
            m->offset = c.offset;
            v.process();
        }
        // The tolerance is relative for factors above 1 and a fixed 0.001 below, where a relative
        // one would be very tight for 1/64.
        EXPECT_NEAR(m->factor, c.factor, std::max(c.factor, 1.0f) * 1e-3) << c.kind << " " << c.offset;
    }
    CountingVoice v;
    // A plain generator has no pitch to modulate, so callers must be ready for null, as with an
    // unknown kind.
    EXPECT_EQ(v.parameter_modulation(PARAMETER_PITCH), nullptr);
    EXPECT_EQ(v.parameter_modulation(9), nullptr);
}

TEST(GeneratorFilter, CutoffAndResonanceInUseStayInRange) {
    struct Case {
        float cutoff, q, cutoff_offset;
        float used_cutoff, used_q;
    };
    // The cutoff in use stays between 10 Hz and 0.49 times the rate, here 23520 Hz, and the
    // resonance between 0.5 and 20. The limits apply after modulation: 22000 raised by twelve
    // octaves ends at 23520.
    const Case cases[] = {
        {5, 0.707f, 0, 10, 0.707f},
        {22000, 0.707f, 0, 22000 * 1.0f, 0.707f},
        {22000, 0.707f, 12, 0.49f * 48000, 0.707f},
        {1000, 100, 0, 1000, 20},
        {1000, 0.1f, 0, 1000, 0.5f},
    };
    for (const Case& c : cases) {
        CountingVoice v;
        v.cutoff.value = c.cutoff;
        v.filter_q.value = c.q;
        for (int i = 0; i < 20000; ++i) {
            v.cutoff.offset = c.cutoff_offset;
            v.process();
        }
        EXPECT_FLOAT_EQ(v.filter.cutoff, std::min(c.used_cutoff, 0.49f * 48000)) << c.cutoff;
        EXPECT_FLOAT_EQ(v.filter.q, c.used_q) << c.q;
        v.update_display_state();
        EXPECT_FLOAT_EQ(v.display_cutoff, v.filter.cutoff);
    }
}

// The filter starts at the lower of 22000 Hz and 0.49 times the rate: 10804.5 Hz at 22050, but
// 22000 at 96000, where 0.49 times the rate would be 47040.
TEST(GeneratorFilter, InitialCutoffIsBelowNyquist) {
    CountingVoice low(22050);
    EXPECT_FLOAT_EQ(low.filter.cutoff, 0.49f * 22050);
    CountingVoice high(96000);
    EXPECT_FLOAT_EQ(high.filter.cutoff, 22000);
}

using GeneratorJson = WarningCapture;

TEST_F(GeneratorJson, RoundTripsEveryKey) {
    CountingVoice a;
    a.set_position({10, 20, 0});
    a.radius_ = {80, 0, 0.5f, 3, 1, false};
    a.mute = true;
    a.volume.value = 2.5f;
    a.volume.max_factor = 2;
    a.cutoff.value = 1234;
    a.filter_q.value = 3;
    a.set_curve(-2.5f);
    ostrel::JSONObject json;
    a.serialize(json);
    // A new voice is CONTINUOUS, so storing TRIGGERED makes the load a real change, which accounts
    // for the one reset expected below.
    json.setString("playback", "TRIGGERED");

    CountingVoice b;
    b.deserialize(json);
    EXPECT_EQ(b.position(), a.position());
    EXPECT_FLOAT_EQ(b.radius_.value, 80);
    EXPECT_FLOAT_EQ(b.radius_.min_factor, 0.5f);
    EXPECT_FLOAT_EQ(b.radius_.max_factor, 3);
    EXPECT_TRUE(b.mute);
    EXPECT_FLOAT_EQ(b.volume.value, 2.5f);
    EXPECT_FLOAT_EQ(b.gain, 2.5f) << "no glide after loading";
    EXPECT_FLOAT_EQ(b.volume.max_factor, 2);
    EXPECT_FLOAT_EQ(b.cutoff.value, 1234);
    EXPECT_FLOAT_EQ(b.filter_q.value, 3);
    EXPECT_FLOAT_EQ(b.curve, -2.5f);
    // curve_norm is expm1(-curve), so a curve of -2.5 gives e^2.5 - 1, about 11.18. It has to be
    // recomputed whenever the curve is set.
    EXPECT_FLOAT_EQ(b.curve_norm, std::expm1(2.5f));
    EXPECT_EQ(b.playback, TRIGGERED);
    EXPECT_EQ(b.resets, 1);

    ostrel::JSONObject again;
    b.serialize(again);
    // The ids are made equal so that the text comparison is about the other keys.
    again.setInt("id", json.getInt("id"));
    EXPECT_EQ(again.serialize(0), json.serialize(0));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(GeneratorJson, StoredValuesAreLimited) {
    struct Case {
        const char* json;
        float radius, volume, q, curve;
    };
    // 1e39 is beyond the largest float, about 3.4e38, and still has to end at the radius limit
    // instead of infinity. Keys missing from that row give the defaults.
    const Case cases[] = {
        {R"({"radius": 1e9, "volume": 9, "filter_q": 100, "curve": 30})", 1e6f, 4, 20, 10},
        {R"({"radius": -5, "volume": -1, "filter_q": 0.1, "curve": -30})", 0, 0, 0.5f, -10},
        {R"({"radius": 1e39})", 1e6f, 1, 0.707f, 0},
    };
    for (const Case& c : cases) {
        CountingVoice v;
        v.set_curve(3);
        v.deserialize(parse_json(c.json));
        EXPECT_FLOAT_EQ(v.radius_.value, c.radius) << c.json;
        EXPECT_FLOAT_EQ(v.volume.value, c.volume) << c.json;
        EXPECT_FLOAT_EQ(v.filter_q.value, c.q) << c.json;
        EXPECT_FLOAT_EQ(v.curve, c.curve) << c.json;  // a missing curve resets to 0
    }
}

TEST_F(GeneratorJson, UnknownPlaybackWarnsAndIsContinuous) {
    CountingVoice v;
    v.playback = TRIGGERED;
    // Names are matched with their case, so the lower-case spelling is unknown. Falling back from
    // TRIGGERED is a change and therefore resets.
    v.deserialize(parse_json(R"({"playback": "triggered"})"));
    EXPECT_EQ(v.playback, CONTINUOUS);
    EXPECT_TRUE(warned("unknown playback 'triggered'. using CONTINUOUS."));
    EXPECT_EQ(v.resets, 1);

    CountingVoice same;
    same.deserialize(parse_json(R"({"playback": "CONTINUOUS"})"));
    EXPECT_EQ(same.resets, 0) << "no change, no reset";
}

TEST_F(GeneratorJson, RadiusParameterIsLimited) {
    CountingVoice v;
    for (TweakParameter& p : v.generator_tweak_parameters()) {
        if (p.name == "RADIUS") {
            EXPECT_LE(p.max, KelvaneGenerator::max_radius);
            // The value is far above the parameter's max, so the limit has to hold in the setter
            // too.
            p.set(5e7f);
        }
    }
    EXPECT_FLOAT_EQ(v.radius_.value, KelvaneGenerator::max_radius);
}

TEST(GeneratorParameters, TextsShowBaseAndEffective) {
    CountingVoice v;
    auto text = [&v](const std::string& name) {
        for (TweakParameter& p : v.generator_tweak_parameters()) {
            // A parameter without a formatter gives "-" and an absent name gives "missing", so a
            // failure tells the two apart.
            if (p.name == name) return p.format ? p.format() : std::string("-");
        }
        return std::string("missing");
    };
    EXPECT_EQ(text("CUTOFF"), "22000Hz");
    EXPECT_EQ(text("Q"), "0.71");
    EXPECT_EQ(text("RADIUS"), "50");
    EXPECT_EQ(text("VOLUME"), "1.00 ( 0.0dB )");
    // The arrow and second number appear once the factor moves the effective value away from the
    // base: 0.707 * 2 = 1.414 reads as 1.41.
    v.radius_.factor = 2;
    v.cutoff.factor = 0.5f;
    v.filter_q.factor = 2;
    EXPECT_EQ(text("RADIUS"), "50->100");
    EXPECT_EQ(text("CUTOFF"), "22000->11000Hz");
    EXPECT_EQ(text("Q"), "0.71->1.41");
    std::vector<std::string> names;
    for (TweakParameter& p : v.generator_tweak_parameters()) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"VOLUME", "CUTOFF", "Q", "RADIUS", "CURVE", "MUTE"}));
}

TEST(GeneratorCurveRing, HalfGainDistanceAndDashCount) {
    struct Case {
        float curve, display_radius;
        float distance;
        int dashes;
    };
    // Without a curve, half gain lies at half the radius. 52 dashes on a circumference of about
    // 314 make one per 6 units; that spacing would give 5 on the ring at distance 5, yet 8 are
    // expected. An infinite radius must meet the dash limit before conversion to int, which is
    // undefined for infinity.
    const Case cases[] = {
        {0, 100, 50, 52},
        {0, 10, 5, 8},
        {0, 0, 0, 0},
        {0, 1e6f, 5e5f, KelvaneGenerator::max_dashes},
        {0, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
         KelvaneGenerator::max_dashes},
    };
    for (const Case& c : cases) {
        CountingVoice v;
        v.set_curve(c.curve);
        v.display_radius = c.display_radius;
        const auto ring = v.curve_ring();
        EXPECT_FLOAT_EQ(ring.distance, c.distance) << c.display_radius;
        EXPECT_EQ(ring.dashes, c.dashes) << c.display_radius;
    }
    // With a curve the ring sits where the listener's gain is one half.
    for (float curve : {-6.0f, -1.0f, 2.0f, 10.0f}) {
        CountingVoice v;
        v.set_curve(curve);
        v.display_radius = 100;
        // t runs from 0 at the edge to 1 at the centre, where the gain is 1. For curve 2, half
        // gain falls at t = 0.283, a distance of about 71.7.
        const float t = 1 - v.curve_ring().distance / 100;
        EXPECT_NEAR(std::expm1(-curve * t) / v.curve_norm, 0.5f, 1e-5) << curve;
    }
}

TEST(GeneratorPeak, DrawingTakesTheLevelWhileAudioRaisesIt) {
    CountingVoice v;
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load()) v.finish_sample(0.5f);
    });
    float seen = 0;
    // The deadline ends the wait if no peak ever arrives, so the test fails instead of hanging.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen == 0 && std::chrono::steady_clock::now() < until) seen = std::max(seen, v.take_peak());
    stop = true;
    audio.join();
    EXPECT_GT(seen, 0.0f);
    EXPECT_LT(seen, 1.0f);  // a step of 0.5 through the filter, with its overshoot
    // With the audio thread joined nothing raises the peak any more. This call takes whatever was
    // left, so the next one must find 0.
    v.take_peak();
    EXPECT_EQ(v.take_peak(), 0.0f) << "taken once";
}

TEST(GeneratorRate, InvalidRateBecomes48000) {
    std::vector<std::string> lines;
    // The function holds a reference to lines, so it is replaced again before lines goes away.
    ostrel::set_warning_output_function([&](const std::string& l) { lines.push_back(l); });
    CountingVoice v(0);
    ostrel::set_warning_output_function({});
    EXPECT_FLOAT_EQ(v.sample_rate, 48000);
    // A rate of 0 must be replaced before the filter coefficients are computed, or they could end
    // up not finite.
    EXPECT_TRUE(std::isfinite(v.filter.a1));
    ASSERT_FALSE(lines.empty());
}

}  // namespace
