// The synthesiser's entry: null results, determinism, conversion, fades, timing and hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

#include "tests/app/entities/speech/speech_test_support.h"

using speech_test::render;

namespace {

KelvaneSamVoice phonemes(const std::string& text) {
    KelvaneSamVoice v;
    v.text = text;
    v.phonemes = true;
    return v;
}

TEST(SamRender, HelloWorldIsDeterministicAndStartsAndEndsAtZero) {
    const KelvaneSamSample a = render({.text = "hello world"}, 48000.0f);
    const KelvaneSamSample b = render({.text = "hello world"}, 48000.0f);
    ASSERT_FALSE(a.frames.empty());
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.sample_rate, 48000);
    EXPECT_EQ(a.frames.front(), 0.0f);
    EXPECT_EQ(a.frames.back(), 0.0f);
    const double seconds = a.frames.size() / 48000.0;
    EXPECT_GT(seconds, 0.4);
    EXPECT_LT(seconds, 1.5);
}

// Every call works on its own states: renders on several threads at once match a lone render.
TEST(SamRender, ConcurrentCallsDoNotInterfere) {
    const KelvaneSamVoice voices[] = {{.text = "hello world"}, {.text = "speech", .mouth = 40, .throat = 200}};
    std::vector<KelvaneSamSample> results(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = render(voices[i % 2], 48000.0f); });
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i].frames, render(voices[i % 2], 48000.0f).frames);
}

TEST(SamRender, NothingToSayGivesNoSample) {
    const struct {
        KelvaneSamVoice voice;
        float rate;
    } cases[] = {
        {{.text = ""}, 48000.0f},       {phonemes(""), 48000.0f},
        {phonemes("HEHLOX"), 48000.0f},                             // unknown phoneme name
        {phonemes("hello"), 48000.0f},                              // lower-case phoneme text
        {phonemes("AA9"), 48000.0f},                                // stress digits are 1 to 8
        {phonemes("AA0"), 48000.0f},    {{.text = "hello"}, 0.5f},  // a rate below 1
        {{.text = "hello"}, -48000.0f}, {{.text = "hello"}, NAN},
        {{.text = "hello"}, INFINITY},
    };
    for (const auto& c : cases) {
        KelvaneSamSample s;
        s.frames.assign(3, 1.0f);
        EXPECT_FALSE(sam_render(c.voice, c.rate, s)) << c.voice.text << " @ " << c.rate;
        EXPECT_TRUE(s.frames.empty());
    }
}

TEST(SamRender, PhonemeInputBypassesTheReciter) {
    const KelvaneSamSample spoken = render(phonemes("/HEH4LOW"));
    const KelvaneSamSample recited = render({.text = "/HEH4LOW"});
    ASSERT_FALSE(spoken.frames.empty());
    ASSERT_FALSE(recited.frames.empty());
    EXPECT_NE(spoken.frames.size(), recited.frames.size());
    EXPECT_TRUE(render({.text = "HEHLOX"}).frames.size() > 0);  // as English it is just letters
}

// An output byte the renderer never wrote is the midpoint: silence, not a full-scale -1 click.
TEST(SamRender, SilenceIsZeroWithoutOffset) {
    const KelvaneSamSample s = render(phonemes("AA4.       ."));
    ASSERT_FALSE(s.frames.empty());
    size_t silent = 0;
    for (size_t i = s.frames.size() / 2; i < s.frames.size(); ++i) silent += s.frames[i] == 0.0f;
    EXPECT_GT(silent, s.frames.size() / 4);  // the closing full stops render as exact zeros
    for (float f : s.frames) ASSERT_GE(f, -1.0f);
    // The first output lands three samples in: the bytes before it were never written.
    const KelvaneSamSample native = render(phonemes("AA4"), 22050.0f);
    ASSERT_GT(native.frames.size(), 3u);
    EXPECT_EQ(native.frames[1], 0.0f);
    EXPECT_EQ(native.frames[2], 0.0f);
}

TEST(SamRender, FadesBothEndsOverFiveMilliseconds) {
    const KelvaneSamSample s = render(phonemes("AAAAAAAA"), 48000.0f);
    ASSERT_GT(s.frames.size(), 480u);
    // Inside the fade every frame is scaled by i/240 of an amplitude that never exceeds 1.
    for (size_t i = 0; i < 240; ++i) {
        EXPECT_LE(std::abs(s.frames[i]), i / 240.0f + 1e-6f) << i;
        EXPECT_LE(std::abs(s.frames[s.frames.size() - 1 - i]), i / 240.0f + 1e-6f) << i;
    }
}

// One phrase of F frames lasts 72 steps for its first frame and `speed` steps for each other one,
// each step 162/50 samples at 22050 Hz.
TEST(SamRender, DurationFollowsSpeed) {
    const int frames = 4 * sam::kPhonemes[9].length_unstressed;  // AA AA AA AA
    for (int speed : {1, 40, 72, 150, 255}) {
        KelvaneSamVoice v = phonemes("AAAAAAAA");
        v.speed = speed;
        const size_t expected = (72 + (frames - 1) * speed) * 162 / 50;
        EXPECT_NEAR(static_cast<double>(render(v).frames.size()), expected, 2.0) << speed;
    }
    KelvaneSamVoice slow{.text = "hello world", .speed = 150};
    EXPECT_GT(render(slow).frames.size(), render({.text = "hello world"}).frames.size() * 3 / 2);
}

// A full stop at the end leaves an empty phrase behind its break: it adds nothing, rather than
// replaying the 256 frames left in the frame tables.
TEST(SamRender, AnEmptyLastPhraseAddsNoSound) {
    const size_t plain = render(phonemes("AA4AA4")).frames.size();
    const size_t stop = render(phonemes("AA4AA4.")).frames.size();
    const size_t frame = 72 * 162 / 50;
    EXPECT_GT(stop, plain);
    EXPECT_LT(stop, plain + 40 * frame);  // the full stop's 18 frames and the lengthened vowel
}

TEST(SamRender, ResamplesToTheDeviceRate) {
    const KelvaneSamSample low = render(phonemes("AAAA"), 22050.0f);
    const KelvaneSamSample high = render(phonemes("AAAA"), 48000.0f);
    EXPECT_NEAR(static_cast<double>(high.frames.size()) / low.frames.size(), 48000.0 / 22050.0, 0.001);
}

// A run of short phonemes with no pause to breathe at makes one phrase longer than the phrase
// arrays: it is split, rendered completely, and nothing is written past the arrays.
TEST(SamRender, OverlongPhrasesAreSplitNotOverrun) {
    const KelvaneSamSample s = render(phonemes(std::string(200, 'S')));
    ASSERT_FALSE(s.frames.empty());
    const KelvaneSamSample half = render(phonemes(std::string(100, 'S')));
    EXPECT_GT(s.frames.size(), half.frames.size() * 3 / 2);
}

TEST(SamRender, HostileLongTextsAreBounded) {
    const std::string texts[] = {std::string(100000, 'a'), std::string(100000, '9'), std::string(100000, ' '),
                                 std::string(100000, '.'), std::string(50000, 'S') + "AA"};
    for (const std::string& text : texts) {
        for (bool phoneme_input : {false, true}) {
            KelvaneSamVoice v;
            v.text = text;
            v.phonemes = phoneme_input;
            const KelvaneSamSample s = render(v, 48000.0f);
            EXPECT_LT(s.frames.size(), 48000u * 60) << text.substr(0, 8);  // at most 254 phonemes are spoken
        }
    }
}

// Bounds on speech are checked against the measured length before anything is rendered, so the
// measure must be the rendering's own length: sibilant bursts at the fastest speed and the 72-step first
// frame of many short phrases are where a guess from the phoneme lengths goes wrong.
TEST(SamRender, MeasuringGivesTheRenderedLength) {
    const KelvaneSamVoice voices[] = {
        {.text = "hello world"},
        {.text = std::string(500, 's') + " sss", .speed = 1},
        {.text = "a. b. c. d. e. f. g. h. i. j. k.", .speed = 1},
        {.text = "/HEH4LOW", .speed = 255, .pitch = 4, .phonemes = true},
        {.text = "ZZZZZZZZ VVVV", .pitch = 200, .sing = true, .phonemes = true},
        {.text = std::string(100000, 'a')},
        {.text = ""},
        {.text = "hello", .phonemes = true},  // lower-case phoneme text reads as nothing
    };
    for (const KelvaneSamVoice& v : voices) {
        for (float rate : {22050.0f, 48000.0f, 0.5f}) {
            SCOPED_TRACE(v.text.substr(0, 16) + " at " + std::to_string(rate));
            EXPECT_EQ(sam_rendered_frames(v, rate), render(v, rate).frames.size());
        }
    }
}

TEST(SamRender, VoiceSettingsUseTheirLowEightBits) {
    KelvaneSamVoice a{.text = "hi", .speed = 72 + 256, .pitch = 64 - 256};
    EXPECT_EQ(render(a).frames, render({.text = "hi"}).frames);
}

// A voiced stop's one-frame release parts give a pitch transition over zero frames: skipped, not
// divided by.
TEST(SamRender, TransitionsBetweenOneFrameEntriesAreSkipped) {
    for (const char* text : {"AABAA", "AADIY", "AAGUW", "BDG"}) EXPECT_FALSE(render(phonemes(text)).frames.empty());
}

TEST(SamRender, ZeroMouthAndThroatStillRender) {
    KelvaneSamVoice v{.text = "hello", .mouth = 0, .throat = 0};
    EXPECT_FALSE(render(v).frames.empty());
}

// Random bytes, long texts and every voice extreme: nothing may crash or touch memory outside its
// buffers (run under AddressSanitizer and UndefinedBehaviorSanitizer).
TEST(SamRender, RandomInputRaisesNothing) {
    std::mt19937 rng(1234);
    const char alphabet[] = "AEIOUYHLRWMNSZTDPBKGCQJXV/*.,?!-' 0123456789ehlo{[#$%&";
    for (int i = 0; i < 10000; ++i) {
        KelvaneSamVoice v;
        const int length = i % 50 == 0 ? 2000 : static_cast<int>(rng() % 24);
        for (int k = 0; k < length; ++k)
            v.text += (i % 3 == 0) ? static_cast<char>(1 + rng() % 255) : alphabet[rng() % (sizeof alphabet - 1)];
        v.phonemes = i % 2 == 1;
        v.speed = static_cast<int>(rng() % 300);
        v.pitch = static_cast<int>(rng() % 300);
        v.mouth = static_cast<int>(rng() % 256);
        v.throat = static_cast<int>(rng() % 256);
        v.sing = rng() % 4 == 0;
        KelvaneSamSample s;
        if (sam_render(v, i % 7 == 0 ? 44100.0f : 8000.0f, s)) {
            ASSERT_GE(s.frames.size(), 2u);
            ASSERT_EQ(s.frames.front(), 0.0f);
        }
    }
}

}  // namespace
