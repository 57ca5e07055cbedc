/*
 * Runs an envelope one sample at a time at 48 kHz and checks its level, its state and how many
 * ticks a stage lasts. The tick-counting helper measures stages from outside, so the expected
 * counts are simply seconds times sample rate. Some tests write the level and state directly to
 * begin in the middle of a stage instead of playing up to it. Others set a stage time to zero,
 * which shortens that stage to a single tick and lets the test reach the next one quickly.
 */
#include "framework/audio/adsr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "framework/console/console.h"

namespace ostrel {
namespace {

// Ticks until `done` holds (at most `limit` ticks); returns the number of ticks taken.
int ticks_until(ADSR& env, const std::function<bool(const ADSR&)>& done, int limit = 1000000) {
    // The condition is checked after a tick, so the result is at least 1 even if the condition
    // already held on entry.
    for (int n = 1; n <= limit; ++n) {
        env.tick();
        if (done(env)) return n;
    }
    // No tick count is negative, so a stage that never ends fails the caller's comparison instead
    // of hanging the test.
    return -1;
}

bool in_state(const ADSR& env, int32_t state) { return env.state == state; }

TEST(ADSR, DefaultStagesAt48kHz) {
    ADSR env(48000.0f);
    env.start();
    // The default times give the expected counts: 0.01 s * 48000 = 480 ticks of attack, 0.2 s *
    // 48000 = 9600 of decay and 0.5 s * 48000 = 24000 of release.
    const int attack = ticks_until(env, [](const ADSR& e) { return e.level == 1.0f; });
    EXPECT_EQ(attack, 480);
    EXPECT_EQ(env.state, ADSR::DECAY);
    const int decay = ticks_until(env, [](const ADSR& e) { return in_state(e, ADSR::SUSTAIN); });
    EXPECT_NEAR(decay, 9600, 1);
    EXPECT_EQ(env.level, 0.6f);
    env.tick();
    EXPECT_EQ(env.level, 0.6f);  // sustain holds
    env.stop();
    const int release = ticks_until(env, [](const ADSR& e) { return in_state(e, ADSR::IDLE); });
    EXPECT_NEAR(release, 24000, 1);
    EXPECT_EQ(env.level, 0.0f);
}

TEST(ADSR, ZeroTimeStagesTakeOneTick) {
    ADSR env(48000.0f);
    env.set_attack(0.0f);
    env.set_decay(0.0f);
    env.set_release(0.0f);
    env.start();
    env.tick();
    EXPECT_EQ(env.level, 1.0f);
    EXPECT_EQ(env.state, ADSR::DECAY);
    env.tick();
    EXPECT_EQ(env.level, 0.6f);
    EXPECT_EQ(env.state, ADSR::SUSTAIN);
    env.stop();
    env.tick();
    EXPECT_EQ(env.level, 0.0f);
    EXPECT_EQ(env.state, ADSR::IDLE);
}

TEST(ADSR, NoteOnDuringReleaseRisesFromTheCurrentLevel) {
    ADSR env(48000.0f);
    env.level = 0.3f;
    env.state = ADSR::RELEASE;
    env.start();
    EXPECT_EQ(env.state, ADSR::ATTACK);
    env.tick();
    EXPECT_GT(env.level, 0.3f);
    // The tick above already belongs to the attack, hence the + 1 below. Rising from 0.3 keeps the
    // slope of a full attack, so it takes (1 - 0.3) * 480 = 336 ticks rather than 480.
    const int rest = ticks_until(env, [](const ADSR& e) { return in_state(e, ADSR::DECAY); });
    EXPECT_NEAR(rest + 1, 336, 1);  // 70 % of 480
}

TEST(ADSR, StopOnlyActsOnASoundingEnvelope) {
    ADSR env(48000.0f);
    env.stop();
    EXPECT_EQ(env.state, ADSR::IDLE);

    env.start();
    env.stop();  // at level 0: a release of length 0
    EXPECT_EQ(env.state, ADSR::RELEASE);
    EXPECT_EQ(env.stage_length, 0u);
    env.tick();
    EXPECT_EQ(env.state, ADSR::IDLE);

    // Setting a level on the idle envelope gives the forced release something to fall from without
    // playing a note.
    env.level = 0.5f;
    env.force_release();
    const float delta = env.delta;
    env.stop();  // already releasing: unchanged
    EXPECT_EQ(env.delta, delta);
    EXPECT_EQ(env.state, ADSR::RELEASE);
}

TEST(ADSR, FullSustainSkipsTheDecay) {
    ADSR env(48000.0f);
    env.set_sustain(1.0f);
    env.set_attack(0.0f);
    env.start();
    // This tick completes the zero-time attack and enters a decay with no distance to cover, from
    // 1.0 to 1.0. Its step and length must both be 0, and the next tick moves on to sustain.
    env.tick();
    EXPECT_EQ(env.delta, 0.0f);
    EXPECT_EQ(env.stage_length, 0u);
    env.tick();
    EXPECT_EQ(env.state, ADSR::SUSTAIN);
    EXPECT_EQ(env.level, 1.0f);
}

TEST(ADSR, SettersClampAndRefuseNonFiniteValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value, expected_sustain;
    };
    // Finite values are clamped to 0..1, while NaN is refused and leaves the default of 0.6 in
    // place.
    for (const Case& c : {Case{1.5f, 1.0f}, Case{-0.2f, 0.0f}, Case{0.25f, 0.25f}, Case{nan, 0.6f}}) {
        ADSR env(48000.0f);
        env.set_sustain(c.value);
        EXPECT_EQ(env.get_sustain(), c.expected_sustain) << c.value;
    }
    ADSR env(48000.0f);
    // A negative time clamps to 0, which differs from the default attack. The later check for 0
    // therefore shows that refused values keep the last accepted setting and do not restore the
    // default.
    env.set_attack(-1.0f);
    EXPECT_EQ(env.get_attack(), 0.0f);
    for (float bad : {nan, inf, -inf}) {
        env.set_attack(bad);
        env.set_decay(bad);
        env.set_release(bad);
    }
    EXPECT_EQ(env.get_attack(), 0.0f);
    EXPECT_EQ(env.get_decay(), 0.2f);
    EXPECT_EQ(env.get_release(), 0.5f);
    env.start();
    // 20000 ticks cover the one-tick attack, the 9600-tick decay and a long stretch of sustain.
    for (int n = 0; n < 20000; ++n) {
        env.tick();
        ASSERT_TRUE(std::isfinite(env.level));
    }
}

TEST(ADSR, SustainChangeDuringDecayReaimsTheRamp) {
    ADSR env(48000.0f);
    env.set_attack(0.0f);
    env.start();
    env.tick();
    // The level is now about 1 - 0.4 / 4 = 0.9. The new ramp to 0.2 takes the full decay time
    // again, not the 7200 ticks that were left.
    for (int n = 0; n < 2400; ++n) env.tick();  // a quarter of the decay
    env.set_sustain(0.2f);
    EXPECT_EQ(env.state, ADSR::DECAY);
    const int rest = ticks_until(env, [](const ADSR& e) { return in_state(e, ADSR::SUSTAIN); });
    EXPECT_NEAR(rest, 9600, 1);  // `decay` seconds from the current level
    EXPECT_EQ(env.level, 0.2f);

    ADSR idle(48000.0f);
    idle.set_sustain(0.2f);
    EXPECT_EQ(idle.state, ADSR::IDLE);
    EXPECT_EQ(idle.level, 0.0f);
}

TEST(ADSR, RetriggerFadesToZeroBeforeTheAttack) {
    ADSR env(48000.0f);
    env.retrigger = true;
    env.level = 0.6f;
    env.state = ADSR::SUSTAIN;
    env.start();
    EXPECT_EQ(env.state, ADSR::RETRIGGER);
    env.tick();
    // Read after a tick, when the level has already moved, so a fade worked out anew from the
    // current level would show up as a different step.
    const float delta = env.delta;
    env.start();  // a second note-on during the fade changes nothing
    EXPECT_EQ(env.delta, delta);
    const int fade = ticks_until(env, [](const ADSR& e) { return in_state(e, ADSR::ATTACK); });
    EXPECT_NEAR(fade + 1, 480, 1);
    EXPECT_EQ(env.level, 0.0f);  // the tick that ends the fade does not rise yet
    env.tick();
    EXPECT_GT(env.level, 0.0f);
}

TEST(ADSR, InvalidSampleRatesFallBackTo48kHz) {
    std::vector<std::string> lines;
    set_warning_output_function([&](const std::string& line) { lines.push_back(line); });
    for (float rate :
         {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(ADSR(rate).sample_rate, 48000.0f) << rate;
    }
    // Restored before the assertion below, which may leave the test early, because the installed
    // function refers to the local `lines`.
    set_warning_output_function({});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("'validate_sample_rate' :: sample_rate <= 0 is invalid; clamping to 48000."),
              std::string::npos);
    EXPECT_EQ(ADSR(44100.0f).sample_rate, 44100.0f);
}

}  // namespace
}  // namespace ostrel
