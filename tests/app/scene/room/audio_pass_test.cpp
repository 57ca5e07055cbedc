/*
 * Runs the audio callback and the pieces beneath it on small scenes and checks which frames are
 * rendered, when, and onto which channels. The pass works on global state, so the fixture resets
 * it first; a test then typically fills root_room, calls update_capacity, and renders through
 * audioEvent with a device buffer or through render_chunk one frame at a time. The underrun
 * detector is tested alone, with made-up times.
 */
#include "app/scene/audio_pass.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/entities/listener_stereo.h"
#include "app/entities/transporter_circle.h"
#include "app/scene/beat_clock.h"
#include "app/scene/global_settings.h"
#include "framework/audio/audio_unit.h"
#include "room_test_support.h"
#include "tests/support/audio_unit.h"

namespace {

using Device = kelvane_test::AudioUnit;

// Puts the audio pass's globals back to a quiet start.
class AudioPass : public ::testing::Test {
protected:
    // Also called by hand to start each case of a table afresh. The wait limits are restored
    // because one test raises them to ten seconds.
    void SetUp() override {
        root_room.clear();
        current_room = &root_room;
        playing = align_pending = solo = swap_stereo_channels = false;
        draw_waits_for_lock = false;
        kelvane_draw_wait_limit_ns = 2'000'000;
        kelvane_draw_wait_min_ns = 100'000;
        global_settings = KelvaneGlobalSettings();
        beat_clock.realign();
        beat_clock.last_bpm = 0;
        kelvane_prepare_audio(256);
    }
    void TearDown() override {
        draw_waits_for_lock = false;
        root_room.clear();
    }

    // A generator of constant `value` at (x, 0) heard by an instant-gain stereo listener at the origin
    // (a generator on the right is heard on the right only).
    ConstantGenerator* constant_scene(float value, float x = 0) {
        auto* g = new ConstantGenerator(x, 0, 1e6f);
        g->value = value;
        g->gain = 1;
        auto* l = new KelvaneListenerStereo();
        l->smoothing = 1;
        root_room.generators.push_back(g);
        root_room.listeners.push_back(l);
        root_room.update_capacity();
        return g;
    }
};

// Counts the frames it renders and the blocks it starts.
class CountingGenerator : public ConstantGenerator {
public:
    int frames = 0;
    int blocks = 0;
    std::function<void(int)> on_frame;
    void process() override {
        ConstantGenerator::process();
        if (on_frame) on_frame(frames);
        ++frames;
    }
    void next_block() override { ++blocks; }
};

TEST_F(AudioPass, RendersABufferInChunksAndLetsAWaitingDrawInBetween) {
    auto* g = new CountingGenerator();
    root_room.generators.push_back(g);
    root_room.update_capacity();
    std::atomic<int> frames_seen_by_draw{-1};
    std::thread draw;
    g->on_frame = [&](int frame) {
        if (frame != 10) return;
        draw = std::thread([&] {
            auto lock = kelvane_lock_for_draw();
            frames_seen_by_draw = g->frames;
        });
        // Hold the first chunk until the draw is queued on the lock.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!draw_waits_for_lock.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        // The flag may go up before the thread reaches the lock, so this gives it time to get
        // there.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    // Precedence must not depend on the machine's load.
    kelvane_draw_wait_limit_ns = kelvane_draw_wait_min_ns = 10'000'000'000;
    Device device(100, 2);
    audioEvent(*device.audio);
    draw.join();
    // The 100 frames are split into 64 and 36, and the draw gets the lock between them; next_block
    // still runs once for the whole buffer.
    EXPECT_EQ(frames_seen_by_draw.load(), 64);
    EXPECT_EQ(g->frames, 100);
    EXPECT_EQ(g->blocks, 1);
}

TEST_F(AudioPass, ADrawThatNeverLetsGoOfItsFlagDoesNotStallTheAudio) {
    constant_scene(0.5f);
    // No draw exists to clear the flag, so the audio has to stop waiting by itself. Frame 99 lies
    // in the second chunk and shows that it went on; a centred 0.5 gives 0.5 * sqrt(0.5), about
    // 0.354.
    draw_waits_for_lock = true;
    Device device(100, 2);
    audioEvent(*device.audio);
    EXPECT_NEAR(device.at(99, 0), 0.5f * std::sqrt(0.5f), 1e-4f);
}

TEST_F(AudioPass, MapsTheMixOntoTheDeviceChannels) {
    struct Case {
        int channels;
        bool swap;
        float expected[4];
    };
    // The generator sits to the right: left 0, right 0.5.
    const Case cases[] = {
        {1, false, {0.25f}},
        {2, false, {0, 0.5f}},
        {2, true, {0.5f, 0}},
        {4, false, {0, 0.5f, 0, 0}},
    };
    // One channel gets the mean of both sides, (0 + 0.5) / 2 = 0.25; channels past the second must
    // be silent.
    for (const Case& c : cases) {
        SetUp();
        constant_scene(0.5f, 100);
        swap_stereo_channels = c.swap;
        Device device(100, c.channels);
        // A value far from the expected ones, so a channel that the callback leaves unwritten
        // cannot pass for silence.
        std::fill(device.audio->output_samples.begin(), device.audio->output_samples.end(), 9.0f);
        audioEvent(*device.audio);
        for (uint32_t frame : {0u, 63u, 64u, 99u}) {
            for (int ch = 0; ch < c.channels; ++ch) {
                EXPECT_NEAR(device.at(frame, ch), c.expected[ch], 1e-4f)
                    << c.channels << " channels, swap " << c.swap << ", frame " << frame << ", channel " << ch;
            }
        }
        TearDown();
    }
}

TEST_F(AudioPass, ADeviceBufferLargerThanPreparedIsRenderedInPasses) {
    auto* g = new CountingGenerator();
    root_room.generators.push_back(g);
    root_room.update_capacity();
    Device device(1000, 2);
    // An unchanged capacity shows that the callback reused the prepared buffers instead of growing
    // them for 1000 frames.
    const size_t prepared = audio_left_buffer.capacity();
    audioEvent(*device.audio);
    EXPECT_EQ(audio_left_buffer.capacity(), prepared);
    EXPECT_EQ(g->frames, 1000);
    EXPECT_EQ(g->blocks, 1);
}

TEST_F(AudioPass, MasterGainClampsBeforeTheReverbAndSoloPicksTheCurrentRoom) {
    constant_scene(0.5f);
    global_settings.master = 4;
    float l[1], r[1];
    // The centred generator reaches 0.5 * 0.7071 * 4, about 1.41, and is clamped to 1.
    render_chunk(l, r, 1, 48000, nullptr);
    EXPECT_EQ(l[0], 1.0f);
    EXPECT_EQ(r[0], 1.0f);

    KelvaneRoom inner;
    inner.last_left = 0.1f;
    inner.last_right = -0.05f;
    solo = true;
    render_chunk(l, r, 1, 48000, nullptr);  // solo in the world: the world is heard
    EXPECT_EQ(l[0], 1.0f);
    current_room = &inner;
    // The master gain applies to the soloed room too: 0.1 * 4 = 0.4 and -0.05 * 4 = -0.2, both
    // short of the clamp.
    render_chunk(l, r, 1, 48000, nullptr);
    EXPECT_FLOAT_EQ(l[0], 0.4f);
    EXPECT_FLOAT_EQ(r[0], -0.2f);
}

TEST_F(AudioPass, RealignmentWaitsForTheNextTickWhilePlaying) {
    auto* t = new KelvaneTransporterCircle(48000);
    t->start = 0.25f;
    root_room.transporters.push_back(t);
    root_room.update_capacity();
    float l[64], r[64];

    align_pending = true;  // stopped: at once
    const int restarts = beat_clock.restart_count;
    render_chunk(l, r, 1, 48000, nullptr);
    EXPECT_FALSE(align_pending);
    EXPECT_EQ(beat_clock.restart_count, restarts + 1);

    playing = true;
    for (int i = 0; i < 300; ++i) render_chunk(l, r, 1, 48000, nullptr);
    align_pending = true;
    int waited = 0;
    while (align_pending && waited < 5000) {
        render_chunk(l, r, 1, 48000, nullptr);
        ++waited;
    }
    // 120 bpm at 48 kHz: a 1/24-beat tick every 1000 frames; 300 had passed.
    EXPECT_GE(waited, 700);
    EXPECT_LE(waited, 702);
    EXPECT_EQ(beat_clock.restart_count, restarts + 2);
    // At 24000 frames a beat, 0.001 is 24 frames, so the clock has gone back to zero rather than
    // on from the tick at 1/24.
    EXPECT_LT(beat_clock.beat.load(), 0.001);
}

TEST_F(AudioPass, TriggerRestartsAFinishedOneShotOnceAndHoldsTheRelease) {
    KelvaneTransporterCircle t(48000);
    t.set_loop(false);
    t.finished = true;
    t.phase = 0.7;
    // Marks a touch for the coming update only; calls made without setting it again count as
    // frames away.
    t.trigger_count = 1;
    update_transporter_trigger(t);
    EXPECT_FALSE(t.finished);
    EXPECT_DOUBLE_EQ(t.phase, t.start);

    // Still touching and finished again: no second restart.
    t.finished = true;
    t.trigger_count = 1;
    update_transporter_trigger(t);
    EXPECT_TRUE(t.finished);

    // Leaving for less than 5 ms is not a new touch.
    for (int i = 0; i < 100; ++i) update_transporter_trigger(t);
    // 100 frames at 48 kHz are about 2.1 ms, so this is still the old touch; the 240 further on
    // make the full 5 ms.
    t.trigger_count = 1;
    update_transporter_trigger(t);
    EXPECT_TRUE(t.finished);
    // After 5 ms away it is.
    for (int i = 0; i < 240; ++i) update_transporter_trigger(t);
    t.trigger_count = 1;
    update_transporter_trigger(t);
    EXPECT_FALSE(t.finished);
}

TEST_F(AudioPass, RecordingKeepsLeftAsLeftAndDropsWholeBuffersWhenFull) {
    std::vector<float> samples(KelvaneRecordingRing::size);
    KelvaneRecordingRing ring;
    ring.samples = samples.data();
    ring.recording = true;
    recording_ring = &ring;
    constant_scene(0.5f, 100);
    // Swaps the device's channels only: the right-hand signal comes out on device channel 0 but is
    // recorded as the second sample of each frame.
    swap_stereo_channels = true;
    Device device(100, 2);
    audioEvent(*device.audio);
    EXPECT_EQ(ring.frames_written.load(), 100u);
    EXPECT_EQ(ring.write_index.load(), 200u);
    EXPECT_NEAR(samples[0], 0, 1e-4f);
    EXPECT_NEAR(samples[1], 0.5f, 1e-4f);
    EXPECT_NEAR(device.at(0, 0), 0.5f, 1e-4f);

    ring.write_index = KelvaneRecordingRing::size - 100;  // the writer is behind: 100 floats free
    audioEvent(*device.audio);
    // A buffer of 100 frames needs 200 floats, so nothing of it is stored and the write index
    // stays put.
    EXPECT_EQ(ring.frames_dropped.load(), 100u);
    EXPECT_EQ(ring.write_index.load(), KelvaneRecordingRing::size - 100);
    EXPECT_EQ(ring.in_callback.load(), 0);
    // The ring is local to this test and the fixture does not reset the pointer.
    recording_ring = nullptr;
}

TEST(UnderrunDetectorTest, CountsABufferArrivingLateOnce) {
    UnderrunDetector d;
    const int64_t buffer_ns = 100'000'000;  // 4800 frames at 48 kHz
    int64_t now = 1'000'000'000;
    for (int i = 0; i < 5; ++i, now += buffer_ns) d.update(now, 4800, 48000);
    EXPECT_EQ(d.count.load(), 0);
    now += 3 * buffer_ns;  // stalled for three buffers
    // The loop left now at the next on-time arrival, so this buffer comes 300 ms late.
    d.update(now, 4800, 48000);
    EXPECT_EQ(d.count.load(), 1);
    EXPECT_EQ(d.last_underrun_ms.load(), now / 1'000'000);
    // The stall shifts the expected arrival times, so buffers that keep the new delay add nothing
    // to the count.
    for (int i = 0; i < 5; ++i) d.update(now += buffer_ns, 4800, 48000);  // steady at the new lag
    EXPECT_EQ(d.count.load(), 1);
}

}  // namespace
