// A speech voice speaks again once the key handler has let go of the scene lock: after its text edit
// ends with RETURN, after each step of a voice setting and after an undo of them. A slow synthesiser
// renders with the lock free while the audio thread keeps taking it. A request for a voice deleted
// meanwhile is dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/editing/parameter_mode.h"
#include "app/entities/generator_sam.h"
#include "app/shell/benchmark.h"
#include "framework/audio/audio_unit.h"
#include "tests/app/editing/editing_harness.h"

namespace {

using namespace editing_test;

// Whether another thread can take the scene lock within the time: the caller does not hold it (the
// audio thread holds it only a chunk at a time).
bool lock_is_free(std::chrono::milliseconds within) {
    bool free = false;
    std::thread other([&] {
        const auto until = std::chrono::steady_clock::now() + within;
        while (!free && std::chrono::steady_clock::now() < until) {
            if (kelvane_mutex.try_lock()) {
                kelvane_mutex.unlock();
                free = true;
            } else {
                std::this_thread::yield();
            }
        }
    });
    other.join();
    return free;
}

// Counts the buffers the audio thread finishes, one chunk each: each took the scene lock.
class LockWaitProbe : public KelvaneBenchmarkFeed {
public:
    std::atomic<unsigned long long> buffers{0};
    bool enabled() const override { return true; }
    void audio_block(unsigned long long, unsigned long long, unsigned long long, const unsigned long long*,
                     unsigned) override {
        buffers.fetch_add(1);
    }
    // Whether the audio thread finished `more` buffers before the deadline, which only passes when
    // the scene lock stays taken.
    bool goes_on(unsigned long long more) const {
        const unsigned long long target = buffers.load() + more;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (buffers.load() < target) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    }
};

// The synthesiser replaced by one that takes its time, noting whether the scene lock was free and,
// with an audio probe, whether the audio went on meanwhile.
struct SlowSynthesiser {
    static inline std::vector<std::string> texts;
    static inline std::vector<int> speeds;
    static inline std::vector<bool> lock_free;
    static inline std::vector<bool> audio_went_on;
    static inline const LockWaitProbe* audio = nullptr;
    static bool render(const KelvaneSamVoice& voice, float rate, KelvaneSamSample& out) {
        lock_free.push_back(lock_is_free(std::chrono::milliseconds(100)));
        if (audio) audio_went_on.push_back(audio->goes_on(3));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        texts.push_back(voice.text);
        speeds.push_back(voice.speed);
        out.frames.assign(1234, 0.25f);
        out.sample_rate = static_cast<int>(rate);
        return true;
    }
};

class Respeak : public EditingTest {
protected:
    KelvaneGeneratorSAM::Renderer saved = KelvaneGeneratorSAM::renderer;
    KelvaneGeneratorSAM* voice = nullptr;

    void SetUp() override {
        EditingTest::SetUp();
        voice = add<KelvaneGeneratorSAM>(root_room.generators, 0, 0, 48000.0f);
        KelvaneGeneratorSAM::renderer = &SlowSynthesiser::render;
        SlowSynthesiser::texts.clear();
        SlowSynthesiser::speeds.clear();
        SlowSynthesiser::lock_free.clear();
        SlowSynthesiser::audio_went_on.clear();
        SlowSynthesiser::audio = nullptr;
        tweak_selected_index = 0;
    }
    void TearDown() override {
        stop_audio();
        SlowSynthesiser::audio = nullptr;
        KelvaneGeneratorSAM::renderer = saved;
        benchmark_feed = nullptr;
        EditingTest::TearDown();
    }
    // Parameter mode on the voice, on its row `name`.
    void edit_row(const std::string& name) {
        move_to(0, 0);
        frame();
        tap(ch('p'));
        ASSERT_EQ(parameter_tweak_entity, voice);
        auto row = [] { return get_tweak_parameters()[static_cast<size_t>(tweak_selected_index)].name; };
        for (int i = 0; i < 20 && row() != name; ++i) tap(scan(scancode_down));
        ASSERT_EQ(row(), name);
    }

    LockWaitProbe probe;
    std::atomic<bool> running{false};
    std::thread audio_thread;

    // An audio thread paced like a device (a chunk, then the rest of its time free), running the
    // audio callback until stop_audio.
    void start_audio() {
        kelvane_prepare_audio(kelvane_chunk_frames);
        root_room.update_capacity();
        benchmark_feed = &probe;
        running.store(true);
        audio_thread = std::thread([this] {
            ostrel::AudioUnitInfo info;
            info.sample_rate = 48000;
            info.buffer_size = kelvane_chunk_frames;
            info.input_channels = 0;
            info.output_channels = 2;
            ostrel::PAudio audio(&info);
            audio.allocate_buffers();
            while (running.load()) {
                audioEvent(audio);
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
        while (probe.buffers.load() < 20) std::this_thread::yield();
    }
    void stop_audio() {
        running.store(false);
        if (audio_thread.joinable()) audio_thread.join();
    }
};

TEST_F(Respeak, ReturnSpeaksTheNewTextAfterTheUnlock) {
    start_audio();
    edit_row("TEXT");
    tap(scan(scancode_return));
    ASSERT_TRUE(voice->editing);
    type(" hi");
    SlowSynthesiser::audio = &probe;
    tap(scan(scancode_return));
    stop_audio();

    EXPECT_EQ(SlowSynthesiser::texts, (std::vector<std::string>{"kelvane hi"}));
    EXPECT_EQ(SlowSynthesiser::lock_free, (std::vector<bool>{true}));
    ASSERT_NE(voice->sampler, nullptr);
    EXPECT_EQ(voice->sampler->length, 1234);
    EXPECT_FALSE(voice->editing);
    EXPECT_EQ(notices(), (std::vector<std::string>{"EDIT Generator SAM[001]"}));
    // The audio went on while the voice rendered, which it cannot while the lock is held; how long it waited is
    // the benchmark's to measure, on a machine not shared with the rest of the suite.
    EXPECT_EQ(SlowSynthesiser::audio_went_on, (std::vector<bool>{true}));
}

// Each step of SPEED speaks after its key press has let go of the lock; the five are one undo step,
// and undoing them speaks at the old speed.
TEST_F(Respeak, SteppedVoiceSettingsSpeakAfterTheUnlock) {
    start_audio();
    edit_row("SPEED");
    SlowSynthesiser::audio = &probe;
    for (int i = 0; i < 5; ++i) tap(scan(scancode_right));
    EXPECT_EQ(voice->speed, 77);
    EXPECT_EQ(SlowSynthesiser::speeds, (std::vector<int>{73, 74, 75, 76, 77}));
    EXPECT_EQ(notices(), (std::vector<std::string>{"TWEAK SPEED Generator SAM[001]"}));

    command(ch('z'));
    stop_audio();
    ASSERT_EQ(root_room.generators.size(), 1u);
    EXPECT_EQ(static_cast<KelvaneGeneratorSAM*>(root_room.generators[0])->speed, 72);
    ASSERT_FALSE(SlowSynthesiser::speeds.empty());
    EXPECT_EQ(SlowSynthesiser::speeds.back(), 72);
    EXPECT_EQ(SlowSynthesiser::lock_free, std::vector<bool>(SlowSynthesiser::speeds.size(), true));
    EXPECT_EQ(SlowSynthesiser::audio_went_on, std::vector<bool>(SlowSynthesiser::speeds.size(), true));
}

TEST_F(Respeak, ARequestForAVoiceDeletedMeanwhileIsDropped) {
    request_respeak(voice->id);
    request_respeak(voice->id);  // asked twice, spoken once
    run_respeak_requests();
    EXPECT_EQ(SlowSynthesiser::texts.size(), 1u);
    request_respeak(voice->id);
    root_room.clear();
    run_respeak_requests();
    EXPECT_EQ(SlowSynthesiser::texts.size(), 1u);
}

}  // namespace
