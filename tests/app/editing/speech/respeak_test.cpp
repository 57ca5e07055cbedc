// A speech voice's text edit ended by RETURN speaks the new text once the key handler has let go of
// the scene lock: a slow synthesiser renders with the lock free while the audio thread keeps taking
// it. A request for a voice deleted meanwhile is dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/editing/text_typing.h"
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

// The synthesiser replaced by one that takes its time, noting whether the scene lock was free.
struct SlowSynthesiser {
    static inline std::vector<std::string> texts;
    static inline std::vector<bool> lock_free;
    static bool render(const KelvaneSamVoice& voice, float rate, KelvaneSamSample& out) {
        lock_free.push_back(lock_is_free(std::chrono::milliseconds(100)));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        texts.push_back(voice.text);
        out.frames.assign(1234, 0.25f);
        out.sample_rate = static_cast<int>(rate);
        return true;
    }
};

// The audio thread's longest wait for the scene lock, one chunk per buffer.
class LockWaitProbe : public KelvaneBenchmarkFeed {
public:
    std::atomic<unsigned long long> longest{0};
    std::atomic<unsigned long long> buffers{0};
    bool enabled() const override { return true; }
    void audio_block(unsigned long long, unsigned long long lock_wait_ns, unsigned long long, const unsigned long long*,
                     unsigned) override {
        if (lock_wait_ns > longest.load()) longest.store(lock_wait_ns);
        buffers.fetch_add(1);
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
        SlowSynthesiser::lock_free.clear();
    }
    void TearDown() override {
        KelvaneGeneratorSAM::renderer = saved;
        benchmark_feed = nullptr;
        EditingTest::TearDown();
    }
    // The voice's TEXT opened for typing as parameter mode opens it.
    void start_editing() {
        undo_begin_pending(UNDO_PENDING_TEXT, "EDIT Generator SAM[001]");
        undo_text_before = voice->text;
        undo_text_created = false;
        parameter_tweak_entity = voice;
        voice->editing = true;
        voice->cursor = voice->text.size();
    }
};

TEST_F(Respeak, ReturnSpeaksTheNewTextAfterTheUnlock) {
    constexpr uint32_t rate = 48000;
    kelvane_prepare_audio(kelvane_chunk_frames);
    root_room.update_capacity();
    LockWaitProbe probe;
    benchmark_feed = &probe;
    std::atomic<bool> running{true};
    std::thread audio_thread([&] {
        ostrel::AudioUnitInfo info;
        info.sample_rate = rate;
        info.buffer_size = kelvane_chunk_frames;
        info.input_channels = 0;
        info.output_channels = 2;
        ostrel::PAudio audio(&info);
        audio.allocate_buffers();
        // Paced like a device: a chunk, then the rest of its time free.
        while (running.load()) {
            audioEvent(audio);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });

    start_editing();
    type(" hi");
    while (probe.buffers.load() < 20) std::this_thread::yield();
    probe.longest.store(0);
    const unsigned long long buffers_before = probe.buffers.load();
    tap(scan(scancode_return));
    const unsigned long long buffers_during = probe.buffers.load() - buffers_before;
    running.store(false);
    audio_thread.join();

    EXPECT_EQ(SlowSynthesiser::texts, (std::vector<std::string>{"kelvane hi"}));
    EXPECT_EQ(SlowSynthesiser::lock_free, (std::vector<bool>{true}));
    ASSERT_NE(voice->sampler, nullptr);
    EXPECT_EQ(voice->sampler->length, 1234);
    EXPECT_FALSE(voice->editing);
    EXPECT_EQ(notices(), (std::vector<std::string>{"EDIT Generator SAM[001]"}));
    // The audio went on while the voice rendered. Its longest wait for the lock is far below the
    // render's 150 ms (rendering under the lock would make it that long); the chunk-sized goal is
    // the benchmark's to measure, on a machine not shared with the rest of the suite.
    EXPECT_GE(buffers_during, 3u);
    EXPECT_LT(probe.longest.load(), 75'000'000u);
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
