/*
 * Drives the speech generator through a counting renderer and checks what it speaks, stores and
 * plays. The fixture puts probing_render in the static KelvaneGeneratorSAM::renderer, so each
 * rendering adds to renders and reports whether kelvane_mutex was free at that moment.
 * Constructing a generator already renders once, which is why counts in the tests start at 1. Text
 * edits render in the calling thread through text_changed() or speak(), while parameter setters
 * leave a request that run_respeak_requests() carries out. The tests then look at the swapped
 * sampler, the output level or the JSON.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/entities/generator_sam.h"
#include "app/entities/listener.h"
#include "app/scene/audio_pass.h"
#include "framework/json/json_text.h"
#include "framework/json/json_value.h"

namespace {

constexpr float rate = 48000;

// Counts finished renderings and records whether the scene lock was free while each one ran.
std::atomic<int> renders{0};
// Cleared by the probe thread and set back to true in SetUp alone, so a single rendering under the
// lock is still visible at the end of a test with several renderings.
std::atomic<bool> lock_free_during_render{true};

// Stands in for sam_render with the same signature, passing its arguments and result through
// unchanged, so generators behave as they would without the probe.
bool probing_render(const KelvaneSamVoice& voice, float sample_rate, KelvaneSamSample& out) {
    // Another thread tries the lock: the rendering thread itself may not.
    std::thread probe([] {
        if (kelvane_mutex.try_lock()) {
            kelvane_mutex.unlock();
        } else {
            lock_free_during_render = false;
        }
    });
    // Joined before the synthesis starts, so the probe's own brief hold on the mutex is over and
    // its verdict is written before renders goes up.
    probe.join();
    const bool ok = sam_render(voice, sample_rate, out);
    // Counted after sam_render has returned: a thread that sees the new count knows the synthesis
    // is finished, not merely begun.
    ++renders;
    return ok;
}

class SamGenerator : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to happen before the test body constructs a generator, because the constructor
        // renders and that rendering is expected in the count.
        KelvaneGeneratorSAM::renderer = &probing_render;
        renders = 0;
        lock_free_during_render = true;
    }
    // The renderer is static and outlives the fixture, so it is put back for whatever generator is
    // constructed next in the process.
    void TearDown() override { KelvaneGeneratorSAM::renderer = &sam_render; }
};

// Returns a reference into the caller's list, so the list must outlive it and must not grow
// meanwhile. An unknown name fails the test and yields the first entry, which needs a list that is
// not empty.
TweakParameter& find(std::vector<TweakParameter>& list, const std::string& name) {
    for (TweakParameter& p : list) {
        if (p.name == name) return p;
    }
    ADD_FAILURE() << "no parameter " << name;
    return list.front();
}

// Advances the generator by the given number of frames, so a second call measures the stretch
// after the first, not the same one again.
float peak_of(KelvaneGeneratorSAM& g, int frames) {
    float peak = 0;
    for (int i = 0; i < frames; ++i) {
        g.process();
        peak = std::max(peak, std::fabs(g.output()));
    }
    return peak;
}

// Takes well-formed object text only, since the parser's result is dereferenced unchecked.
ostrel::JSONObject parse(const std::string& text) {
    ostrel::JsonCursor c{text};
    return *ostrel::parse_json_document_object(c);
}

// The placeholder for unspeakable text is recognised by its length of 2 frames. A null sampler
// gives false, so a generator without any sample does not pass for a silent one.
bool silent_sample(const KelvaneGeneratorSAM& g) { return g.sampler && g.sampler->length == 2; }

TEST_F(SamGenerator, NewGeneratorSpeaksItsDefaultTextAudibly) {
    KelvaneGeneratorSAM g(rate);
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(g.text, "kelvane");
    ASSERT_NE(g.sampler, nullptr);
    EXPECT_EQ(g.sampler->name, "SAM");
    EXPECT_EQ(g.sample_name, "SAM");
    // More than 0.2 s, that is 9600 frames at 48 kHz, which rules out the 2-frame silent sample.
    EXPECT_GT(g.sampler->length, static_cast<int32_t>(0.2f * rate));
    EXPECT_GT(peak_of(g, static_cast<int>(rate)), 0.05f);
    EXPECT_EQ(g.type_name(), "generator_sam");
    EXPECT_EQ(g.display_name(), "Generator SAM");
}

TEST_F(SamGenerator, FinishedEditRerendersOutsideTheLockAndSwapsTheSample) {
    KelvaneGeneratorSAM g(rate);
    const int32_t before = g.sampler->length;
    g.editing = true;
    g.text.clear();
    // The cursor goes back with the cleared text, since its old position could lie past the new
    // end.
    g.cursor = 0;
    for (char c : std::string("a much longer sentence to speak")) g.insert_char(static_cast<unsigned char>(c));
    EXPECT_EQ(renders, 1);  // typing does not render
    g.editing = false;
    g.text_changed();
    EXPECT_EQ(renders, 2);
    EXPECT_TRUE(lock_free_during_render);
    EXPECT_GT(g.sampler->length, before);
    EXPECT_GT(peak_of(g, static_cast<int>(rate)), 0.05f);
    // The swap took the lock and let it go again.
    ASSERT_TRUE(kelvane_mutex.try_lock());
    kelvane_mutex.unlock();
    EXPECT_FALSE(draw_waits_for_lock.load());
}

// A listener next to the generator hears the speech, before and after a text change.
TEST_F(SamGenerator, ListenerHearsTheVoiceAcrossAReRender) {
    KelvaneGeneratorSAM g(rate);
    KelvaneListener listener;
    const std::vector<KelvaneGenerator*> generators{&g};
    listener.update_capacity(generators);
    auto heard = [&] {
        float peak = 0;
        for (int i = 0; i < static_cast<int>(rate); ++i) {
            float left = 0, right = 0;
            g.process();
            listener.mix(generators, left, right);
            peak = std::max(peak, std::fabs(left));
        }
        return peak;
    };
    EXPECT_GT(heard(), 0.02f);
    g.text = "the scene keeps talking";
    g.text_changed();
    // Exactly one entry shows that the generator registered itself with the new sampler, and did
    // so once.
    EXPECT_EQ(g.sampler->listeners.size(), 1u);
    EXPECT_GT(heard(), 0.02f);
}

TEST_F(SamGenerator, SynthesisProceedsWhileTheAudioSideHoldsTheLock) {
    KelvaneGeneratorSAM g(rate);
    // Kept for comparing addresses after the swap, not for reading through.
    const ostrel::SamplerT<float>* before = g.sampler.get();
    std::unique_lock<std::mutex> audio_side(kelvane_mutex);
    std::atomic<bool> spoken{false};
    std::thread editor([&] {
        g.text = "spoken while the audio thread renders";
        g.text_changed();
        spoken = true;
    });
    // The rendering finishes although the lock is taken; only the swap waits for it.
    while (renders < 2) std::this_thread::yield();
    // The deadline turns a missing announcement into a failed expectation below instead of an
    // endless wait.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!draw_waits_for_lock.load() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    EXPECT_TRUE(draw_waits_for_lock.load());  // the editor waits for the lock with precedence
    // Checked while this thread still owns the mutex: text_changed() cannot return before its
    // swap, so the flag must still be false.
    EXPECT_FALSE(spoken);
    // Must come before the join. The editor needs the mutex to finish, so joining first would
    // block both threads for good.
    audio_side.unlock();
    editor.join();
    EXPECT_TRUE(spoken);
    EXPECT_NE(g.sampler.get(), before);
    EXPECT_FALSE(draw_waits_for_lock.load());
}

TEST_F(SamGenerator, EmptyOrUnreadableTextInstallsTheSilentSample) {
    KelvaneGeneratorSAM g(rate);
    auto list = g.get_tweak_parameters();
    g.text.clear();
    g.speak();
    EXPECT_TRUE(silent_sample(g));
    // An empty text shows as a dash, but during editing the field shows exactly what has been
    // typed, here nothing.
    EXPECT_EQ(find(list, "TEXT").format(), "-");
    g.editing = true;
    EXPECT_EQ(find(list, "TEXT").format(), "");
    g.editing = false;

    g.text = "hello world";
    // From here the text is read as phoneme names, so the same "hello world" that would be spoken
    // as words becomes unreadable.
    find(list, "PHONEMES").set(1);
    EXPECT_TRUE(g.phonemes);
    g.speak();  // lower-case letters are no phoneme names
    EXPECT_TRUE(silent_sample(g));
    EXPECT_EQ(peak_of(g, 1000), 0.0f);
    g.text = "/HEH4LOW";
    g.speak();
    EXPECT_FALSE(silent_sample(g));
}

// The setters run with the scene lock held, so they only ask for speech; the editing handlers run
// the requests once they have unlocked.
TEST_F(SamGenerator, VoiceParametersRoundClampAndAskToSpeakOnlyOnChange) {
    auto* voice = new KelvaneGeneratorSAM(rate);
    // The generator goes into root_room before any setter runs, and root_room.clear() at the end
    // takes it out again so that later tests do not meet it.
    root_room.generators.push_back(voice);
    KelvaneGeneratorSAM& g = *voice;
    auto list = g.get_tweak_parameters();
    TweakParameter& speed = find(list, "SPEED");
    // 3.6 rounds to 4. The count stays at 1 after the setter and reaches 2 once the request is
    // run.
    speed.set(3.6f);
    EXPECT_EQ(g.speed, 4);
    EXPECT_EQ(renders, 1);
    run_respeak_requests();
    EXPECT_EQ(renders, 2);
    EXPECT_TRUE(lock_free_during_render);
    speed.set(4);
    run_respeak_requests();
    EXPECT_EQ(renders, 2);
    EXPECT_EQ(speed.format(), "4");
    // Below the range, so it stops at 1; the pitch of 999 stops at 255 and the mouth of -1 at 0.
    speed.set(-20);
    EXPECT_EQ(g.speed, 1);
    find(list, "PITCH").set(999);
    EXPECT_EQ(g.pitch, 255);
    find(list, "MOUTH").set(-1);
    EXPECT_EQ(g.mouth, 0);
    run_respeak_requests();
    EXPECT_EQ(renders, 3);      // three changes, one request
    find(list, "SING").set(0);  // always asks, even unchanged
    run_respeak_requests();
    EXPECT_EQ(renders, 4);

    const std::vector<std::string> order{"TEXT", "PLAYBACK", "SPEED", "PITCH", "MOUTH",     "THROAT",
                                         "SING", "PHONEMES", "IN",    "OUT",   "CROSSFADE", "VOLUME"};
    // Pins the first twelve entries by position; parameters appended after them would not fail
    // here.
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(list[i].name, order[i]);
    root_room.clear();
}

TEST_F(SamGenerator, JsonDefaultsClampingAndRoundTrip) {
    KelvaneGeneratorSAM g(rate);
    ostrel::JSONObject o;
    g.serialize(o);
    EXPECT_EQ(o.getString("type"), "generator_sam");
    EXPECT_EQ(o.getString("text"), "kelvane");
    EXPECT_EQ(o.getInt("voice_speed"), 72);
    EXPECT_EQ(o.getInt("voice_pitch"), 64);
    EXPECT_EQ(o.getInt("mouth"), 128);
    EXPECT_EQ(o.getInt("throat"), 128);
    EXPECT_FALSE(o.getBoolean("sing"));
    EXPECT_FALSE(o.getBoolean("phonemes"));
    EXPECT_TRUE(o.hasKey("sample_name"));
    EXPECT_TRUE(o.hasKey("loop_crossfade"));

    // One JSON input and the four values expected after reading it. A key left out keeps its
    // default, as the pitch of 64 and throat of 128 in the first row show.
    struct Case {
        const char* json;
        int speed, pitch, mouth, throat;
    };
    const Case cases[] = {
        {R"({"voice_speed": 0, "mouth": -5})", 1, 64, 0, 128},
        {R"({"voice_speed": 1, "voice_pitch": 300, "throat": 256})", 1, 255, 128, 255},
        {R"({"voice_speed": 300})", 255, 64, 128, 128},
    };
    for (const Case& c : cases) {
        // A fresh generator for each row, so values read from one row cannot pass for the defaults
        // of the next.
        KelvaneGeneratorSAM r(rate);
        r.deserialize(parse(c.json));
        EXPECT_EQ(r.speed, c.speed) << c.json;
        EXPECT_EQ(r.pitch, c.pitch) << c.json;
        EXPECT_EQ(r.mouth, c.mouth) << c.json;
        EXPECT_EQ(r.throat, c.throat) << c.json;
        EXPECT_EQ(r.text, "kelvane");  // no "text": the default stays
    }

    KelvaneGeneratorSAM a(rate);
    a.text = "round trip";
    a.pitch = 90;
    a.sing = true;
    a.playback = TRIGGERED;
    a.set_out(0.75f);
    ostrel::JSONObject stored;
    a.serialize(stored);
    KelvaneGeneratorSAM b(rate);
    // Makes the ids equal beforehand, so that the comparison of the two texts cannot fail on
    // identity.
    b.id = a.id;
    b.deserialize(stored);
    ostrel::JSONObject again;
    b.serialize(again);
    std::string t1, t2;
    ostrel::write_json_object(t1, stored, 0, 0);
    ostrel::write_json_object(t2, again, 0, 0);
    EXPECT_EQ(t1, t2);
    EXPECT_FALSE(silent_sample(b));
    // The out point is the stored fraction of the last frame index, recomputed against the sample
    // b rendered from the loaded text.
    EXPECT_EQ(b.sampler->out_point, static_cast<int32_t>(0.75f * static_cast<float>(b.sampler->length - 1)));
}

}  // namespace
