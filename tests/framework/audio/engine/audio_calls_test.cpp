// The sketch's audio calls on the SDL audio record: further units, start and stop of the main unit, and getters
// that report the settled values rather than the requested ones.
#include "framework/platform/audio_calls.h"

#include <gtest/gtest.h>

#include "fake_audio_devices.h"
#include "framework/api/settings_calls.h"
#include "framework/audio/audio_streams.h"
#include "framework/audio/audio_subsystem_sdl.h"
#include "framework/audio/audio_unit.h"
#include "framework/runtime/settings.h"
#include "framework/runtime/subsystem.h"

namespace {

using fake_audio::world;

// Gives each test a mono microphone and stereo speakers, but no audio record; a test that needs
// one creates it. Teardown shuts the record down before deleting it and removes the fake device
// layer last, so the shutdown still runs against the fake. The globals are reset so that no
// pointer carries over into the next test.
class AudioCalls : public ::testing::Test {
protected:
    void SetUp() override {
        fake_audio::install();
        world().devices = {{10, "Mic", true, 1, 44100, 256}, {20, "Speakers", false, 2, 48000, 1024}};
        world().default_recording = 10;
        world().default_playback = 20;
        ostrel::set_initialized(true);
    }
    void TearDown() override {
        if (ostrel::subsystem_audio != nullptr) ostrel::subsystem_audio->shutdown();
        delete ostrel::subsystem_audio;
        ostrel::subsystem_audio = nullptr;
        ostrel::audio_device = nullptr;
        fake_audio::uninstall();
    }
};

TEST_F(AudioCalls, WithoutAnAudioRecordNothingIsCreatedOrTouched) {
    ostrel::AudioUnitInfo info;
    EXPECT_EQ(ostrel::createAudio(&info), nullptr);
    ostrel::audio_stop(nullptr);
    EXPECT_EQ(ostrel::get_audio_buffer_size(), 0);
}

TEST_F(AudioCalls, MainUnitIsStoppedStartedAndReportsWhatItGot) {
    ostrel::subsystem_audio = ostrel::ostrel_create_subsystem_audio_sdl();
    ostrel::AudioUnitInfo info;
    info.input_channels = 0;
    info.output_channels = 2;
    info.sample_rate = 8000;
    // The block size is left to the devices and settles at the speakers' 1024 frames, while the
    // requested 8000 Hz is raised to the lowest accepted rate, 11025. The getters must report
    // these settled values.
    info.buffer_size = static_cast<uint32_t>(ostrel::DEFAULT);
    ostrel::audio_device = ostrel::createAudio(&info);
    ASSERT_NE(ostrel::audio_device, nullptr);
    EXPECT_EQ(info.sample_rate, 8000u);  // the caller's description is left as it was
    EXPECT_EQ(ostrel::get_audio_sample_rate(), 11025);
    EXPECT_EQ(ostrel::get_audio_buffer_size(), 1024);
    EXPECT_EQ(ostrel::get_audio_input_channels(), 0);
    EXPECT_EQ(ostrel::get_audio_output_channels(), 2);

    const SDL_AudioDeviceID device = ostrel::audio_unit_streams()[0]->output_device;
    // A null unit stands for the main one, so its output device is the one that pauses.
    ostrel::audio_stop(nullptr);
    EXPECT_TRUE(ostrel::backend::audio_calls().AudioDevicePaused(device));
    ostrel::audio_start(nullptr);
    EXPECT_FALSE(ostrel::backend::audio_calls().AudioDevicePaused(device));

    ostrel::PAudio* second = ostrel::createAudio(&info);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->unique_id, ostrel::audio_device->unique_id + 1);
    // Stopping the second unit must leave the main unit's device running.
    ostrel::audio_stop(second);
    EXPECT_FALSE(ostrel::backend::audio_calls().AudioDevicePaused(device));
}

}  // namespace
