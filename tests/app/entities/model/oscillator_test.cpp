/*
 * Drives an oscillator frame by frame at 48000 frames per second, so that counts of frames stand
 * for times: 480 are 10 ms. The level of a note comes from the envelope, while the gate fades the
 * oscillator in or out when the playback changes. run sets the trigger fields, processes and
 * returns the loudest sample, and the tests then read the envelope and gate directly. Parameters
 * are looked up by name in a list that has to be fetched again after a playback change, because
 * the envelope entries exist only while triggered.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/entities/generator_oscillator.h"
#include "app/scene/global_settings.h"
#include "app/scene/musical_tables.h"
#include "framework/json/json_value.h"
#include "model_test_support.h"

namespace {

constexpr float rate = 48000;

// Returns the largest absolute output over the frames. A trigger of -1 leaves the trigger fields
// as they are, 0 clears them and a positive value holds a trigger from source bit 0. The fields
// are written before each process call, so a held trigger lasts for the whole run.
float run(KelvaneGeneratorOscillator& osc, int frames, int trigger = -1) {
    float peak = 0;
    for (int i = 0; i < frames; ++i) {
        if (trigger >= 0) {
            osc.trigger_count = trigger;
            osc.trigger_mask = trigger > 0 ? 1 : 0;
        }
        osc.process();
        peak = std::max(peak, std::fabs(osc.output()));
    }
    return peak;
}

// The result points into the list, so the list has to outlive it and must not be reassigned
// meanwhile. Returns null for an absent name, such as ATTACK while the playback is continuous.
TweakParameter* find(std::vector<TweakParameter>& list, const std::string& name) {
    for (TweakParameter& p : list) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

TEST(Oscillator, NewOscillatorPlaysTheHarmonicSawtoothContinuously) {
    KelvaneGeneratorOscillator osc(rate);
    EXPECT_EQ(osc.waveform, ostrel::Wavetable::SAWTOOTH_HARMONICS);
    EXPECT_FLOAT_EQ(osc.wavetable->get_frequency(), 110);
    EXPECT_FLOAT_EQ(osc.wavetable->amplitude, 0.7f);
    EXPECT_EQ(osc.playback, CONTINUOUS);
    // 4800 frames hold 11 periods of 110 Hz, enough to meet the highest point of the waveform.
    const float peak = run(osc, 4800);
    EXPECT_NEAR(peak, 0.7f, 0.02f);
    EXPECT_GT(osc.peak.load(), 0.6f);
}

TEST(Oscillator, TriggeredIsSilentUntilATriggerThenFollowsTheEnvelope) {
    KelvaneGeneratorOscillator osc(rate);
    osc.playback = TRIGGERED;
    // With true the gate closes at once, so the run below is exactly 0 from its first frame.
    osc.apply_playback(true);
    EXPECT_EQ(run(osc, 2000, 0), 0.0f);
    // This frame starts the note, and with the next 479 it makes the 480 frames of the attack. The
    // decay takes 9600, and the run over it adds 20 frames to be surely in sustain.
    run(osc, 1, 1);
    run(osc, 479, 1);  // 10 ms attack
    EXPECT_NEAR(osc.envelope.level, 1.0f, 0.01f);
    run(osc, 9620, 1);  // 0.2 s decay
    EXPECT_EQ(osc.envelope.state, ostrel::ADSR::SUSTAIN);
    EXPECT_FLOAT_EQ(osc.envelope.level, 0.6f);
    run(osc, 240, 0);  // the 5 ms hold-off
    EXPECT_EQ(osc.envelope.state, ostrel::ADSR::RELEASE);
    run(osc, 24000, 0);  // 0.5 s release
    EXPECT_EQ(osc.envelope.state, ostrel::ADSR::IDLE);
    EXPECT_LT(run(osc, 100, 0), 1e-5f);  // only the filter's decaying tail
}

// A change through the parameter fades the gate over the release time, but over no less than 5 ms.
// A release of 0.5 s takes 24000 frames; one of 0.001 s would be 48 frames and takes 240 instead.
TEST(Oscillator, SwitchingToTriggeredFadesOverTheRelease) {
    struct Case {
        float release;
        int frames_to_silence;
    };
    const Case cases[] = {{0.5f, 24000}, {0.001f, 240}};
    for (const Case& c : cases) {
        KelvaneGeneratorOscillator osc(rate);
        osc.envelope.set_release(c.release);
        run(osc, 100);
        auto list = osc.get_tweak_parameters();
        find(list, "PLAYBACK")->set(1);
        EXPECT_EQ(osc.playback, TRIGGERED);
        // Two percent on either side of the expected end: for 240 frames the gate is still open
        // after 236 and must be closed after 244.
        const int margin = c.frames_to_silence / 50;
        run(osc, c.frames_to_silence - margin, 0);
        EXPECT_GT(osc.gate, 0.0f) << c.release;
        run(osc, 2 * margin, 0);
        EXPECT_EQ(osc.gate, 0.0f) << c.release;
    }
}

TEST(Oscillator, LoadingTriggeredStartsSilentAtOnce) {
    KelvaneGeneratorOscillator osc(rate);
    osc.deserialize(parse_json(R"({"playback": "TRIGGERED"})"));
    EXPECT_EQ(osc.gate, 0.0f);
    EXPECT_EQ(run(osc, 100, 0), 0.0f);
}

// The held note goes into its release while the gate rises to 1 in 5 ms, or 240 frames: it is
// below 1 after 230 and exactly 1 after 250.
TEST(Oscillator, ContinuousReleasesAHeldNoteAndGateRises) {
    KelvaneGeneratorOscillator osc(rate);
    osc.playback = TRIGGERED;
    osc.apply_playback(true);
    run(osc, 100, 1);
    auto list = osc.get_tweak_parameters();
    find(list, "PLAYBACK")->set(0);
    EXPECT_EQ(osc.envelope.state, ostrel::ADSR::RELEASE);
    run(osc, 230, 0);
    EXPECT_LT(osc.gate, 1.0f);
    run(osc, 20, 0);
    EXPECT_EQ(osc.gate, 1.0f);
}

TEST(Oscillator, RewindSilencesATriggeredNoteAtOnce) {
    KelvaneGeneratorOscillator osc(rate);
    osc.playback = TRIGGERED;
    osc.apply_playback(true);
    run(osc, 2000, 1);
    osc.rewind();
    EXPECT_EQ(osc.envelope.state, ostrel::ADSR::IDLE);
    EXPECT_EQ(osc.envelope.level, 0.0f);
    // The note is cut without altering the stored release time, so later notes still fade over 0.5
    // s.
    EXPECT_FLOAT_EQ(osc.envelope.get_release(), 0.5f);
}

// The pitch is held between a quarter and four times the base frequency, which for 110 Hz means
// 27.5 to 440 Hz. The display value follows the same limits.
TEST(Oscillator, PitchOffsetStopsAtTwoOctaves) {
    for (auto [offset, factor] : {std::pair{5.0f, 4.0f}, std::pair{-1.0f, 0.25f}}) {
        KelvaneGeneratorOscillator osc(rate);
        for (int i = 0; i < 20000; ++i) {
            osc.frequency.offset = offset;
            osc.process();
        }
        EXPECT_NEAR(osc.wavetable->get_frequency(), 110 * factor, 110 * factor * 1e-3) << offset;
        osc.update_display_state();
        EXPECT_NEAR(osc.display_frequency, 110 * factor, 110 * factor * 1e-3);
    }
}

TEST(Oscillator, MutedKeepsEnvelopeAndGateButNotThePhase) {
    KelvaneGeneratorOscillator osc(rate);
    osc.mute = true;
    // Starting half open lets the check below see the gate move on while muted.
    osc.gate = 0.5f;
    osc.note_on();
    const float phase = osc.wavetable->phase;
    EXPECT_EQ(run(osc, 50), 0.0f);
    EXPECT_EQ(osc.wavetable->phase, phase);
    EXPECT_GT(osc.gate, 0.5f);
    EXPECT_GT(osc.envelope.level, 0.0f);
}

TEST(Oscillator, WaveformsFillTheTable) {
    KelvaneGeneratorOscillator osc(rate);
    osc.set_waveform(ostrel::Wavetable::PULSE);
    const float* t = osc.wavetable->table;
    // The first half of the period is high and the second low.
    for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(t[i], i < 512 ? 1.0f : -1.0f) << i;
    for (int bad : {-1, 9, 1000}) {
        // An index outside the known waveforms is ignored, so the earlier waveform stays in place.
        osc.set_waveform(bad);
        EXPECT_EQ(osc.waveform, ostrel::Wavetable::PULSE) << bad;
    }
    osc.set_waveform(ostrel::Wavetable::SINE);
    // A quarter of the 1024 entries into the period, where a sine peaks.
    EXPECT_NEAR(osc.wavetable->table[256], 1.0f, 1e-6);
    EXPECT_EQ(osc.wavetable->waveform, ostrel::Wavetable::SINE);
}

class ScaleSteps : public ::testing::Test {
protected:
    void SetUp() override {
        // C major with A at 440 Hz: neighbouring notes are one or two semitones apart, and A to B
        // is 440 * 2^(2/12) = 493.88.
        global_settings.scale = scale_index("MAJOR");
        global_settings.root = 0;
        global_settings.tune = 440;
    }
    void TearDown() override { global_settings = KelvaneGlobalSettings(); }
};

TEST_F(ScaleSteps, MoveToTheNeighbouringNote) {
    struct Case {
        int direction;
        float from, to;
    };
    // 445 Hz lies between A and the next semitone, so a step down lands on A itself and not on G.
    // Direction 0 does not pull a frequency onto the scale.
    const Case cases[] = {
        {1, 440, 493.8833f},        {-1, 440, 391.9954f}, {-1, 445, 440}, {0, 445, 445},
        {1, 493.8833f, 523.2511f},   // B to the next octave's C
        {-1, 261.6256f, 246.9417f},  // C down to B below
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(next_scale_frequency(global_settings, c.direction, c.from), c.to, c.to * 1e-4)
            << c.direction << " from " << c.from;
    }
}

TEST_F(ScaleSteps, NonFiniteFrequencyOrTuningIsReturnedUnchanged) {
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(next_scale_frequency(global_settings, 1, inf), inf);
    EXPECT_TRUE(std::isnan(next_scale_frequency(global_settings, -1, std::nanf(""))));
    // Relative to a tuning of 0 Hz a frequency has no finite note number, so there is no neighbour
    // to move to.
    global_settings.tune = 0;
    EXPECT_EQ(next_scale_frequency(global_settings, 1, 440), 440);
}

TEST_F(ScaleSteps, CoarseStepStaysAtMost20000) {
    KelvaneGeneratorOscillator osc(rate);
    // The next note of C major above 19990 Hz is an E near 21096 Hz, so a scale step from here has
    // to be cut at 20000.
    osc.frequency.value = 19990;
    auto list = osc.get_tweak_parameters();
    TweakParameter* f = find(list, "FREQUENCY");
    ASSERT_NE(f, nullptr);
    tweak_step(*f, 1, true);
    EXPECT_LE(osc.frequency.value, 20000);
    EXPECT_GT(osc.frequency.value, 19990);
    tweak_step(*f, 1, false);
    EXPECT_EQ(osc.frequency.value, 20000);
    f->set(-50);
    EXPECT_EQ(osc.frequency.value, 0);
}

TEST(OscillatorParameters, EnvelopeParametersAppearWithTriggeredPlayback) {
    KelvaneGeneratorOscillator osc(rate);
    // Builds the list anew on each call, so it shows the playback set at that moment.
    auto names = [&osc] {
        std::vector<std::string> out;
        for (TweakParameter& p : osc.get_tweak_parameters()) out.push_back(p.name);
        return out;
    };
    const std::vector<std::string> common{"VOLUME", "CUTOFF", "Q", "RADIUS", "CURVE", "MUTE"};
    std::vector<std::string> continuous{"FREQUENCY", "WAVEFORM", "PLAYBACK"};
    continuous.insert(continuous.end(), common.begin(), common.end());
    EXPECT_EQ(names(), continuous);
    osc.playback = TRIGGERED;
    std::vector<std::string> triggered{"FREQUENCY", "WAVEFORM", "PLAYBACK", "ATTACK", "DECAY", "SUSTAIN", "RELEASE"};
    triggered.insert(triggered.end(), common.begin(), common.end());
    EXPECT_EQ(names(), triggered);

    auto list = osc.get_tweak_parameters();
    EXPECT_EQ(find(list, "FREQUENCY")->format(), "110.00Hz");
    osc.frequency.factor = 2;
    // The entry reads the oscillator when formatted, so the list fetched before shows the new
    // factor: 110 * 2 = 220.
    EXPECT_EQ(find(list, "FREQUENCY")->format(), "110.00->220.00Hz");
    EXPECT_EQ(find(list, "ATTACK")->format(), "0.01s");
    find(list, "ATTACK")->set(-3);
    EXPECT_EQ(osc.envelope.get_attack(), 0.0f);
    find(list, "SUSTAIN")->set(7);
    EXPECT_EQ(osc.envelope.get_sustain(), 1.0f);
}

TEST(OscillatorParameters, SustainReaimsARunningDecay) {
    KelvaneGeneratorOscillator osc(rate);
    osc.note_on();
    // 480 ticks of attack and 120 of decay, so the level is still on its way down to the default
    // sustain of 0.6.
    for (int i = 0; i < 600; ++i) osc.envelope.tick();
    ASSERT_EQ(osc.envelope.state, ostrel::ADSR::DECAY);
    auto list = osc.get_tweak_parameters();
    osc.playback = TRIGGERED;
    // Fetched again after the switch, since SUSTAIN is missing from a list made while continuous.
    list = osc.get_tweak_parameters();
    find(list, "SUSTAIN")->set(0.2f);
    for (int i = 0; i < 20000; ++i) osc.envelope.tick();
    EXPECT_FLOAT_EQ(osc.envelope.level, 0.2f);
}

using OscillatorJson = WarningCapture;

TEST_F(OscillatorJson, RoundTripsEveryKey) {
    KelvaneGeneratorOscillator a(rate);
    // The values go by position; the third is min_factor, read back below.
    a.frequency = {261.5f, 0, 0.5f, 2, 1, false};
    a.set_waveform(ostrel::Wavetable::SQUARE_HARMONICS);
    a.envelope.set_attack(0.3f);
    a.envelope.set_decay(1.5f);
    a.envelope.set_sustain(0.25f);
    a.envelope.set_release(2);
    a.set_position({-4, 9, 0});
    ostrel::JSONObject json;
    a.serialize(json);
    EXPECT_EQ(json.getString("type"), "generator_oscillator");
    EXPECT_EQ(json.getString("waveform"), "SQUARE_HARMONICS");

    KelvaneGeneratorOscillator b(rate);
    b.deserialize(json);
    ostrel::JSONObject again;
    b.serialize(again);
    EXPECT_EQ(again.serialize(0), json.serialize(0));
    // Equal texts would not reveal a field that is neither written nor read, so two fields are
    // checked directly.
    EXPECT_EQ(b.waveform, ostrel::Wavetable::SQUARE_HARMONICS);
    EXPECT_FLOAT_EQ(b.frequency.min_factor, 0.5f);
    EXPECT_TRUE(warnings.empty());
}

// Frequency is held to 0 to 20000, attack and release to 0 to 60 seconds and sustain to 0 to 1.
// 1e40 is too large for a float and still ends at 20000, while the keys absent there keep their
// defaults.
TEST_F(OscillatorJson, StoredValuesAreLimited) {
    struct Case {
        const char* json;
        float frequency, attack, sustain, release;
    };
    const Case cases[] = {
        {R"({"frequency": 1e9, "attack": 100, "sustain": 3, "release": -1})", 20000, 60, 1, 0},
        {R"({"frequency": -440, "attack": -2, "sustain": -1, "release": 1000})", 0, 0, 0, 60},
        {R"({"frequency": 1e40})", 20000, 0.01f, 0.6f, 0.5f},
    };
    for (const Case& c : cases) {
        KelvaneGeneratorOscillator osc(rate);
        osc.deserialize(parse_json(c.json));
        EXPECT_FLOAT_EQ(osc.frequency.value, c.frequency) << c.json;
        EXPECT_FLOAT_EQ(osc.envelope.get_attack(), c.attack) << c.json;
        EXPECT_FLOAT_EQ(osc.envelope.get_sustain(), c.sustain) << c.json;
        EXPECT_FLOAT_EQ(osc.envelope.get_release(), c.release) << c.json;
    }
}

TEST_F(OscillatorJson, UnknownOrMissingWaveformGivesTheSawtooth) {
    for (const char* text : {R"({"waveform": "sine"})", "{}"}) {
        warnings.clear();
        KelvaneGeneratorOscillator osc(rate);
        // Starting from another waveform makes the fall back to the sawtooth visible. A missing
        // key resets it too, rather than keeping the sine.
        osc.set_waveform(ostrel::Wavetable::SINE);
        osc.deserialize(parse_json(text));
        EXPECT_EQ(osc.waveform, ostrel::Wavetable::SAWTOOTH_HARMONICS) << text;
        EXPECT_EQ(osc.wavetable->waveform, ostrel::Wavetable::SAWTOOTH_HARMONICS) << text;
    }
    // The list is cleared at the start of each pass, so this speaks for the empty object alone: a
    // missing waveform gives no warning, an unknown one does.
    EXPECT_TRUE(warnings.empty());
    KelvaneGeneratorOscillator osc(rate);
    osc.deserialize(parse_json(R"({"waveform": "sine"})"));
    EXPECT_TRUE(warned("unknown waveform 'sine'. using default."));
}

}  // namespace
