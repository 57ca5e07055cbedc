// Rendered speech measured from outside: WAV files analysed with numpy (tests/.../speech_oracle.py).
#include <gtest/gtest.h>

#include "tests/app/entities/speech/speech_test_support.h"

using speech_test::measure;

namespace {

KelvaneSamVoice sustained(const char* vowel, int repeats = 8) {
    KelvaneSamVoice v;
    for (int i = 0; i < repeats; ++i) v.text += vowel;
    v.phonemes = true;
    return v;
}

class SpeechAudio : public testing::Test {
protected:
    void SetUp() override {
        if (!speech_test::have_numpy()) GTEST_SKIP() << "python3 with numpy is needed to measure the audio";
    }
};

// F1 and F2 of sustained vowels against the adult averages of Peterson & Barney (IY 270/2290 Hz,
// AA 730/1090 Hz, UW 300/870 Hz), with room for the 27 Hz steps of the engine's formant tables.
TEST_F(SpeechAudio, VowelFormantsSitNearPublishedNorms) {
    const struct {
        const char* vowel;
        double f1_low, f1_high, f2_low, f2_high;
    } cases[] = {{"IY", 150, 400, 1900, 2600}, {"AA", 550, 900, 1000, 1300}, {"UW", 200, 450, 1000, 1000}};
    for (const auto& c : cases) {
        const std::vector<double> f = measure(sustained(c.vowel), "formants", std::string(c.vowel) + ".wav");
        ASSERT_EQ(f.size(), 2u) << c.vowel;
        EXPECT_GE(f[0], c.f1_low) << c.vowel;
        EXPECT_LE(f[0], c.f1_high) << c.vowel;
        if (c.f2_low != c.f2_high) {
            EXPECT_GE(f[1], c.f2_low) << c.vowel;
            EXPECT_LE(f[1], c.f2_high) << c.vowel;
        }
    }
}

// Fricative noise after the spectra of English fricatives: S hisses highest, SH peaks near 3-4 kHz.
TEST_F(SpeechAudio, FricativeNoiseSitsWhereTheFricativesDo) {
    const std::vector<double> s = measure(sustained("S", 4), "noisepeak", "s.wav");
    const std::vector<double> sh = measure(sustained("SH", 4), "noisepeak", "sh.wav");
    ASSERT_EQ(s.size(), 1u);
    ASSERT_EQ(sh.size(), 1u);
    EXPECT_GE(s[0], 4000.0);
    EXPECT_GE(sh[0], 2500.0);
    EXPECT_LE(sh[0], 4500.0);
}

// The period in synthesis steps is pitch + stress offset - F1/2; a step lasts 162/50 samples.
TEST_F(SpeechAudio, FundamentalFollowsThePitchSetting) {
    for (int pitch : {50, 64, 90}) {
        KelvaneSamVoice v = sustained("IY");
        v.pitch = pitch;
        const std::vector<double> f0 = measure(v, "f0", "pitch" + std::to_string(pitch) + ".wav");
        ASSERT_EQ(f0.size(), 1u);
        const double period_steps = pitch - 10 / 2;  // IY: F1 10 at the default mouth
        EXPECT_NEAR(f0[0], 22050.0 * 50 / 162 / period_steps, 4.0) << pitch;
    }
}

TEST_F(SpeechAudio, SingModeKeepsThePitchFromDroppingWithF1) {
    KelvaneSamVoice speak = sustained("AA");
    KelvaneSamVoice sing = speak;
    sing.sing = true;
    const double spoken = measure(speak, "f0", "speak.wav").at(0);
    const double sung = measure(sing, "f0", "sing.wav").at(0);
    EXPECT_NEAR(sung, 22050.0 * 50 / 162 / 64, 3.0);
    EXPECT_GT(spoken, sung * 1.15);  // AA's F1 of 26 shortens the spoken period by 13 steps
}

TEST_F(SpeechAudio, FullStopFallsAndQuestionRises) {
    KelvaneSamVoice statement = sustained("AA4", 4), question = sustained("AA4", 4);
    statement.text += ".";
    question.text += "?";
    const std::vector<double> fall = measure(statement, "f0ends", "statement.wav");
    const std::vector<double> rise = measure(question, "f0ends", "question.wav");
    ASSERT_EQ(fall.size(), 2u);
    ASSERT_EQ(rise.size(), 2u);
    EXPECT_LT(fall[1], fall[0] * 0.85);
    EXPECT_GT(rise[1], rise[0] * 1.15);
}

}  // namespace
