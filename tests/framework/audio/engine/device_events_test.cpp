// Device hot-plug and shutdown: pushed SDL audio-device events on SDL's dummy driver and on the fake layer, and
// a real threaded unit whose callbacks stay idle until setup_post.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "fake_audio_devices.h"
#include "framework/audio/audio_streams.h"
#include "framework/audio/audio_subsystem_sdl.h"
#include "framework/audio/audio_unit.h"
#include "framework/platform/events.h"
#include "framework/runtime/sketch_callbacks.h"
#include "tests/support/allocation_counter.h"

namespace {

using fake_audio::Log;
using fake_audio::world;

// Only the type, device id and direction are set and the rest stays zero; push_and_dispatch
// recognises its event by type and id alone.
SDL_Event device_event(Uint32 type, SDL_AudioDeviceID which, bool recording) {
    SDL_Event e{};
    e.type = type;
    e.adevice.which = which;
    e.adevice.recording = recording;
    return e;
}

// Pushes the event through SDL's queue and hands what comes out to the record's event slot, as the frame
// loop's dispatch does.
void push_and_dispatch(ostrel::Subsystem& record, SDL_Event pushed) {
    SDL_PumpEvents();  // SDL's own device events from start-up are not part of the test
    // The range is inclusive and covers added, removed and format-changed events. Pumping first
    // matters: events still waiting in the driver would otherwise enter the queue after the flush
    // and be polled below.
    SDL_FlushEvents(SDL_EVENT_AUDIO_DEVICE_ADDED, SDL_EVENT_AUDIO_DEVICE_FORMAT_CHANGED);
    // A fatal assertion in a helper returns from the helper only, so after a failed push the
    // calling test still runs on to its own checks.
    ASSERT_TRUE(SDL_PushEvent(&pushed)) << SDL_GetError();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // Polling drains the whole queue, but unrelated events are dropped, so a device event that
        // SDL raises by itself cannot add log lines to a test that counts them.
        if (e.type == pushed.type && e.adevice.which == pushed.adevice.which) {
            const ostrel::OstrelEvent translated = ostrel::backend::translate_event(&e);
            record.event(&translated);
        }
    }
}

// Zero input channels makes the unit output only. A block of 512 frames at 48000 Hz lasts about
// 10.7 ms, which the waiting times in the threaded test build on.
ostrel::AudioUnitInfo stereo_out() {
    ostrel::AudioUnitInfo info;
    info.input_channels = 0;
    info.output_channels = 2;
    info.sample_rate = 48000;
    info.buffer_size = 512;
    return info;
}

class DummyDriver : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_EVENTS)) << SDL_GetError();
        record.reset(ostrel::ostrel_create_subsystem_audio_sdl());
    }
    void TearDown() override {
        // Shutdown has to come before SDL_Quit, while the unit's devices and streams still exist.
        // The record object itself is freed later, with the fixture, when SDL is already down.
        record->shutdown();
        ostrel::set_audioEventPAudio_callback(nullptr);
        SDL_Quit();
    }
    std::unique_ptr<ostrel::Subsystem> record;
};

TEST_F(DummyDriver, RemovedPlaybackDeviceIsReboundToTheDefault) {
    ostrel::AudioUnitInfo info = stereo_out();
    ostrel::PAudio* u = record->create_audio(&info);
    ASSERT_NE(u, nullptr);
    // This is a reference, so reads after the event see the rebound ids. The old id and name are
    // copied for the opposite reason: the rebind overwrites both.
    ostrel::AudioUnitStreams& r = *ostrel::audio_unit_streams()[0];
    const SDL_AudioDeviceID old_device = r.output_device;
    const std::string old_name = u->output_device_name;
    ASSERT_NE(old_device, 0u);
    // Capture starts after the unit exists, so that lines printed while creating it do not upset
    // the exact counts below.
    Log log;
    push_and_dispatch(*record, device_event(SDL_EVENT_AUDIO_DEVICE_REMOVED, old_device, false));
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_NE(
        log.warnings[0].find("audio output device '" + old_name + "' removed. rebinding to default output device."),
        std::string::npos);
    // The ids are compared and not the names, because the default may be the same device under the
    // same name; a fresh open still gives a new id.
    EXPECT_NE(r.output_device, old_device);
    // SDL is asked for the real binding, which catches a record that was updated while its stream
    // stayed unbound or on another device.
    EXPECT_EQ(SDL_GetAudioStreamDevice(r.output_stream), r.output_device);
    ASSERT_EQ(log.console.size(), 1u);
    EXPECT_NE(log.console[0].find("rebound audio output to: '" + u->output_device_name + "' [" +
                                  std::to_string(r.output_device) + "]"),
              std::string::npos);
}

TEST_F(DummyDriver, AddedDeviceIsOnlyReported) {
    Log log;
    int count = 0;
    SDL_AudioDeviceID* ids = SDL_GetAudioPlaybackDevices(&count);
    ASSERT_GT(count, 0);
    // The id is copied out because the array belongs to the caller and is freed on the next line.
    const SDL_AudioDeviceID id = ids[0];
    SDL_free(ids);
    push_and_dispatch(*record, device_event(SDL_EVENT_AUDIO_DEVICE_ADDED, id, false));
    ASSERT_EQ(log.console.size(), 1u);
    EXPECT_NE(log.console[0].find("audio device added: '" + std::string(SDL_GetAudioDeviceName(id)) + "' [" +
                                  std::to_string(id) + "] ( playback )"),
              std::string::npos);
}

std::atomic<int> real_calls{0};
// Starts at -1 so that a callback that never ran cannot pass for one that allocated nothing.
std::atomic<int> audio_thread_allocations{-1};

// Counts the allocations this thread makes between its first and its latest block: the audio road around the
// sketch, SDL's conversions in between (which use malloc, not the counted operator new) included.
void counting_sketch(const ostrel::PAudio& u) {
    static thread_local kelvane_test::AllocationScope* scope = nullptr;
    static thread_local unsigned char storage[sizeof(kelvane_test::AllocationScope)];
    // Placement new into static storage keeps the making of the scope itself off the heap. It
    // happens in the first block on the audio thread, and the scope is never destroyed, so the
    // count runs on across blocks: at block 20 it covers the 19 gaps before it.
    if (scope == nullptr) scope = new (storage) kelvane_test::AllocationScope();
    audio_thread_allocations = scope->count();
    // The factor 2 is the channel count from stereo_out, giving 512 * 2 = 1024 samples. A unit
    // with other channels would need another bound.
    for (uint32_t i = 0; i < u.buffer_size * 2; ++i) u.output_buffer[i] = 0.0f;
    // Raised last, so a test that sees 20 calls also sees an allocation count stored by the 20th
    // block or a later one.
    real_calls.fetch_add(1);
}

TEST_F(DummyDriver, CallbacksWaitForSetupPostAndAllocateNothing) {
    real_calls = 0;
    ostrel::set_audioEventPAudio_callback(counting_sketch);
    ostrel::AudioUnitInfo info = stereo_out();
    ASSERT_NE(record->create_audio(&info), nullptr);
    // 150 ms is room for about 14 blocks, so a unit that started before setup_post would show up
    // in the counter.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(real_calls.load(), 0);
    record->setup_post();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Twenty blocks take roughly 215 ms; the five seconds only bound the wait on a slow machine,
    // and the check after the loop decides the result.
    while (real_calls.load() < 20 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(real_calls.load(), 20);
    EXPECT_EQ(audio_thread_allocations.load(), 0);
}

class FakeDevices : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come first, since install clears the world and would wipe the devices set below.
        fake_audio::install();
        world().devices = {{10, "Mic", true, 1, 48000, 512},
                           {20, "Speakers", false, 2, 48000, 512},
                           {21, "Headset", false, 2, 44100, 512}};
        world().default_recording = 10;
        world().default_playback = 20;
    }
    void TearDown() override {
        // The units have to let go of their devices and streams while the fakes are still in
        // place, because uninstall restores SDL's calls and frees the fake streams.
        ostrel::audio_shutdown();
        fake_audio::uninstall();
    }
    // Calls the handler directly, without SDL's queue. The direction flag is false even when the
    // duplex test passes an input device, so the side to rebind has to be found by id.
    static void removed(SDL_AudioDeviceID id) {
        SDL_Event e = device_event(SDL_EVENT_AUDIO_DEVICE_REMOVED, id, false);
        ostrel::OstrelEvent oe{};
        oe.raw_event = &e;
        ostrel::audio_event(&oe);
    }
};

TEST_F(FakeDevices, RemovingAnUnusedDevicePrintsNothing) {
    ostrel::AudioUnitInfo info = stereo_out();
    ostrel::create_audio(&info);
    Log log;
    // 9999 matches nothing: the listed devices are 10, 20 and 21, and opened ones count up from
    // 1000. The null event after it must be ignored as quietly.
    removed(9999);
    ostrel::audio_event(nullptr);
    EXPECT_TRUE(log.console.empty());
    EXPECT_TRUE(log.warnings.empty());
}

TEST_F(FakeDevices, BothSidesOfADuplexUnitAreRebound) {
    ostrel::AudioUnitInfo info = stereo_out();
    info.input_channels = 1;
    // This is a position among the playback devices and not an SDL id: 0 is Speakers (20), 1 is
    // Headset (21).
    info.output_device_id = 1;  // Headset
    ostrel::PAudio* u = ostrel::create_audio(&info);
    ostrel::AudioUnitStreams& r = *ostrel::audio_unit_streams()[0];
    EXPECT_EQ(u->output_device_name, "Headset");
    Log log;
    removed(r.output_device);
    EXPECT_EQ(u->output_device_name, "Speakers");
    EXPECT_TRUE(log.has(log.warnings, "audio output device 'Headset' removed. rebinding to default output device."));
    EXPECT_TRUE(log.has(log.console, "rebound audio output to: 'Speakers' [" + std::to_string(r.output_device) + "]"));
    // Mic is the default recording device and stays listed in the fake world, so the rebind finds
    // the same name again under a new logical id. The console check reads that new id through r.
    removed(r.input_device);
    EXPECT_TRUE(log.has(log.warnings, "audio input device 'Mic' removed. rebinding to default input device."));
    EXPECT_TRUE(log.has(log.console, "rebound audio input to: 'Mic' [" + std::to_string(r.input_device) + "]"));
    EXPECT_EQ(fake_audio::stream(r.input_stream)->device, r.input_device);
}

TEST_F(FakeDevices, FailedRebindKeepsTheOldIdAndSaysWhy) {
    ostrel::AudioUnitInfo info = stereo_out();
    ostrel::create_audio(&info);
    ostrel::AudioUnitStreams& r = *ostrel::audio_unit_streams()[0];
    const SDL_AudioDeviceID old = r.output_device;
    // Switched on only after the unit is made, so the first open succeeds and just the rebind
    // fails.
    world().open_fails = true;
    Log log;
    removed(old);
    EXPECT_TRUE(log.has(log.errors, "could not rebind audio stream to default device: cannot open device"));
    EXPECT_EQ(r.output_device, old);
    // The unit keeps the old id, yet its stream is bound to nothing: the old binding was undone
    // and no new one took its place.
    EXPECT_EQ(fake_audio::stream(r.output_stream)->device, 0u);
}

TEST_F(FakeDevices, ShutdownClosesDevicesAndDestroysStreams) {
    ostrel::AudioUnitInfo info = stereo_out();
    info.input_channels = 1;
    ostrel::create_audio(&info);
    const ostrel::AudioUnitStreams& r = *ostrel::audio_unit_streams()[0];
    // Taken now because shutdown empties the unit list and r must not be used after it. The fake
    // streams themselves belong to the world and outlive their destruction, which only sets a
    // flag.
    fake_audio::Stream* in = fake_audio::stream(r.input_stream);
    fake_audio::Stream* out = fake_audio::stream(r.output_stream);
    info.input_channels = 0;
    ostrel::create_audio(&info);  // output only: its recording side was never opened
    const auto opened = world().opened;
    // Two opens for the duplex unit and one for the output-only unit. Comparing the full lists
    // later proves that each was closed exactly once, in opening order, with no stray close for
    // the side never opened.
    ASSERT_EQ(opened.size(), 3u);
    ostrel::audio_shutdown();
    EXPECT_TRUE(ostrel::audio_unit_streams().empty());
    EXPECT_TRUE(in->destroyed);
    EXPECT_TRUE(out->destroyed);
    EXPECT_EQ(world().closed, opened);
}

}  // namespace
