// Unit creation against a fake device layer: settling channels, rate and block size, device lookup, streams,
// ids, and the AUDIO INFO report.
#include <gtest/gtest.h>

#include "fake_audio_devices.h"
#include "framework/audio/audio_streams.h"
#include "framework/audio/audio_subsystem_sdl.h"
#include "framework/audio/audio_unit.h"
#include "framework/platform/audio_calls.h"
#include "framework/runtime/settings.h"

namespace {

using fake_audio::Log;
using fake_audio::world;

// Installs a fake device layer with one microphone and two playback devices, whose differing rates
// and block sizes make it visible which device a settled value came from. Tests change the fake
// world to cause failures, then look at the returned unit, its stream record and the captured log.
// Teardown shuts audio down while the fake is still installed, so streams and devices are released
// through the layer that made them.
class CreateAudio : public ::testing::Test {
protected:
    void SetUp() override {
        fake_audio::install();
        // Default recording device at 44100 Hz / 512 frames, default playback at 48000 Hz / 1024 frames.
        world().devices = {{10, "Mic In", true, 1, 44100, 512},
                           {20, "Speakers", false, 2, 48000, 1024},
                           {21, "External USB", false, 6, 96000, 256}};
        world().default_recording = 10;
        world().default_playback = 20;
    }
    void TearDown() override {
        ostrel::audio_shutdown();
        fake_audio::uninstall();
    }
    // The base request for most tests: output only, at the speakers' own rate, with explicit
    // values so that nothing is left to the devices. Tests then change the one field they are
    // about.
    static ostrel::AudioUnitInfo stereo_out() {
        ostrel::AudioUnitInfo info;
        info.input_channels = 0;
        info.output_channels = 2;
        info.sample_rate = 48000;
        info.buffer_size = 512;
        return info;
    }
};

TEST_F(CreateAudio, DefaultsTakeTheLargerDeviceValuesAndSayTheyDiffer) {
    Log log;
    // An untouched description asks for the device's value in each field, so both sides are
    // opened. Rate and block size are settled separately, each as the larger of the two:
    // max(44100, 48000) and max(512, 1024).
    ostrel::AudioUnitInfo info;
    ostrel::PAudio* u = ostrel::create_audio(&info);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->sample_rate, 48000u);
    EXPECT_EQ(u->buffer_size, 1024u);
    EXPECT_EQ(u->input_channels, 1);
    EXPECT_EQ(u->output_channels, 2);
    EXPECT_TRUE(log.has(log.warnings, "input and output sample rate differ (44100 != 48000) using max value"));
    EXPECT_TRUE(log.has(log.warnings, "input and output block size differ (512 != 1024) using max value"));
    EXPECT_TRUE(log.has(log.console, "set to default"));
    EXPECT_TRUE(log.has(log.console, ": in(44100) out(48000)"));
    ASSERT_EQ(ostrel::audio_unit_streams().size(), 1u);
    const ostrel::AudioUnitStreams& r = *ostrel::audio_unit_streams()[0];
    EXPECT_NE(r.input_stream, nullptr);
    EXPECT_NE(r.output_stream, nullptr);
    // A threaded duplex unit is driven from its output stream only.
    EXPECT_EQ(fake_audio::stream(r.output_stream)->get_callback, &ostrel::audio_output_stream_callback);
    EXPECT_EQ(fake_audio::stream(r.input_stream)->put_callback, nullptr);
    // 1024 frames * 1 input channel, and 1024 * 2 output channels below.
    EXPECT_EQ(u->input_samples.size(), 1024u);
    EXPECT_EQ(u->output_samples.size(), 2048u);
}

// One row of the settling table: a requested rate or block size, the value the unit must end up
// with, and what is logged on the way.
struct Settle {
    const char* name;
    // Signed and wider than the field, so a row can hold -5. Stored in the unsigned field it
    // becomes 4294967291, yet the warning must still print -5.
    int64_t requested;  // as the signed `audio()` call would pass it
    bool rate;          // rate or block size
    uint32_t expected;
    const char* warning;  // expected warning text, or "" for none
    bool default_lines;   // "differ" / "set to default" lines printed
};

// Makes gtest print a row by its name instead of dumping its bytes.
void PrintTo(const Settle& c, std::ostream* os) { *os << c.name; }

class SettleValues : public CreateAudio, public ::testing::WithParamInterface<Settle> {};

TEST_P(SettleValues, ClampsAndRefusesNegativeValues) {
    const Settle& c = GetParam();
    Log log;
    ostrel::AudioUnitInfo info;
    info.output_channels = 2;
    info.input_channels = 1;
    info.sample_rate = 48000;
    // Both fields start out valid and the row overwrites one of them, so the other cannot add a
    // warning of its own.
    info.buffer_size = 512;
    (c.rate ? info.sample_rate : info.buffer_size) = static_cast<uint32_t>(c.requested);
    ostrel::PAudio* u = ostrel::create_audio(&info);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(c.rate ? u->sample_rate : u->buffer_size, c.expected);
    if (*c.warning != '\0') {
        EXPECT_TRUE(log.has(log.warnings, c.warning)) << c.name;
    }
    // Checked in both directions: the device comparison is logged for a DEFAULT request and must
    // stay silent for rows whose value was clamped or replaced.
    EXPECT_EQ(log.has(log.warnings, " differ ("), c.default_lines) << c.name;
    EXPECT_EQ(log.has(log.console, "set to default"), c.default_lines) << c.name;
}

// Values out of range go to the nearest limit: 8000 to 11025 and 200000 to 192000 for rates, 16 to
// 32 and 10000 to 8192 for blocks. Zero and negative values are not clamped to the lower limit but
// take the larger device value, 48000 or 1024. Of these, the negative ones also get a warning, and
// -1 is DEFAULT rather than an error.
INSTANTIATE_TEST_SUITE_P(
    Table, SettleValues,
    ::testing::Values(
        Settle{"rate_low", 8000, true, 11025, "", false}, Settle{"rate_high", 200000, true, 192000, "", false},
        Settle{"rate_negative", -5, true, 48000, "invalid sample rate ( -5 ). using the devices' value.", false},
        Settle{"rate_zero", 0, true, 48000, "", false},
        Settle{"rate_default", -1, true, 48000, "sample rate differ (44100 != 48000)", true},
        Settle{"block_low", 16, false, 32, "", false}, Settle{"block_high", 10000, false, 8192, "", false},
        Settle{"block_negative", -5, false, 1024, "invalid buffer size ( -5 ).", false},
        Settle{"block_zero", 0, false, 1024, "", false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(CreateAudio, NoChannelsOnEitherSideMakesNoUnit) {
    Log log;
    // Read before the refused request, so the ids handed out afterwards can be compared with it.
    const int32_t next = ostrel::config.audio_unit_id_counter;
    ostrel::AudioUnitInfo info = stereo_out();
    info.output_channels = 0;
    // The error names the devices as input/output. With no input name the text starts at the
    // slash, giving "/Speakers".
    info.output_device_name = "Speakers";
    EXPECT_EQ(ostrel::create_audio(&info), nullptr);
    EXPECT_TRUE(log.has(log.errors,
                        "either input channels or output channels must be greater than 0 or set to `DEFAULT`. not "
                        "creating audio device: /Speakers"));
    EXPECT_TRUE(ostrel::audio_unit_streams().empty());
    // The id counter did not move: the next unit takes the id the refused one would have had.
    info = stereo_out();
    EXPECT_EQ(ostrel::create_audio(&info)->unique_id, next);
    EXPECT_EQ(ostrel::create_audio(&info)->unique_id, next + 1);
}

TEST_F(CreateAudio, OutputOnlyRequestOpensOneStreamAndNamesBothSides) {
    Log log;
    ostrel::AudioUnitInfo info = stereo_out();
    ostrel::PAudio* u = ostrel::create_audio(&info);
    const ostrel::AudioUnitStreams& r = *ostrel::audio_unit_streams()[0];
    EXPECT_EQ(r.input_stream, nullptr);
    EXPECT_NE(r.output_stream, nullptr);
    // The input side has no channels and no stream, yet the unit still takes the name of the
    // default recording device.
    EXPECT_EQ(u->input_device_name, "Mic In");
    EXPECT_EQ(u->output_device_name, "Speakers");
    EXPECT_EQ(u->input_buffer, nullptr);
    EXPECT_TRUE(log.has(log.console, "input device format                     : 1 channels, 44100 Hz"));
    // A side with 0 channels was not asked for, so its missing stream must not cause a warning.
    EXPECT_FALSE(log.has(log.warnings, "requested"));
    EXPECT_TRUE(log.has(log.console, "updating output device name from '' to 'Speakers'"));
    // The device runs at 48000 Hz too, so no conversion is mentioned; nothing claims conversion fails.
    EXPECT_FALSE(log.has(log.console, "sample rate conversion"));
    EXPECT_FALSE(log.has(log.warnings, "not working"));
}

TEST_F(CreateAudio, RateDifferenceIsReportedAsConversionNotFailure) {
    Log log;
    ostrel::AudioUnitInfo info = stereo_out();
    info.sample_rate = 44100;
    ostrel::create_audio(&info);
    EXPECT_TRUE(log.has(log.console, "sample rate conversion from 44100 to 48000 Hz is done by the audio stream"));
    EXPECT_FALSE(log.has(log.warnings, "not working"));
}

TEST_F(CreateAudio, UnreadableDeviceFormatWithDefaultChannelsIsWarned) {
    // Index 1 is the default playback device, the speakers.
    world().devices[1].format_fails = true;
    Log log;
    ostrel::AudioUnitInfo info = stereo_out();
    // With DEFAULT the channel count comes from the device format. That format cannot be read
    // here, so the count becomes 0. The unit is still created, and the warning is what tells the
    // user why it is silent.
    info.output_channels = ostrel::DEFAULT;
    ostrel::PAudio* u = ostrel::create_audio(&info);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->output_channels, 0);
    EXPECT_TRUE(log.has(log.warnings, "Get output format failed: "));
    EXPECT_TRUE(log.has(log.warnings,
                        "the output device format could not be read, so its DEFAULT channel count is 0 "
                        ":: this unit will have no output."));
    // Both formats unknown on the rate/size side falls back to the other device's values.
    EXPECT_EQ(u->buffer_size, 512u);
}

TEST_F(CreateAudio, FailingOpenLeavesTheSideUnboundAndSaysSo) {
    world().open_fails = true;
    Log log;
    ostrel::AudioUnitInfo info = stereo_out();
    // A device that fails to open does not fail the whole unit. The stream still exists but is
    // bound to nothing, shown as device id 0 in both the record and the fake stream.
    ASSERT_NE(ostrel::create_audio(&info), nullptr);
    EXPECT_TRUE(log.has(log.errors, "couldn't create audio output stream: cannot open device"));
    const ostrel::AudioUnitStreams& r = *ostrel::audio_unit_streams()[0];
    EXPECT_EQ(r.output_device, 0u);
    EXPECT_EQ(fake_audio::stream(r.output_stream)->device, 0u);
}

TEST_F(CreateAudio, MissingStreamIsWarnedAbout) {
    world().create_stream_fails = true;
    Log log;
    ostrel::AudioUnitInfo info = stereo_out();
    // Requesting an input channel as well makes both sides lose their stream, so each of the two
    // warnings can be checked. The unit itself is still returned.
    info.input_channels = 1;
    ASSERT_NE(ostrel::create_audio(&info), nullptr);
    EXPECT_TRUE(log.has(log.errors, "couldn't create audio output stream: no stream"));
    EXPECT_TRUE(log.has(log.warnings,
                        "audio OUTPUT requested (2 ch) but no output stream was created :: this unit "
                        "will produce no output."));
    EXPECT_TRUE(log.has(log.warnings,
                        "audio INPUT requested (1 ch) but no input stream was created :: this unit will "
                        "deliver no input."));
}

TEST_F(CreateAudio, FailingBindIsReported) {
    world().bind_fails = true;
    Log log;
    ostrel::AudioUnitInfo info = stereo_out();
    ostrel::create_audio(&info);
    EXPECT_TRUE(log.has(log.errors, "could not bind output stream to device: bind refused"));
    // The binding message may appear only after a successful bind, or the log would contradict the
    // error above.
    EXPECT_FALSE(log.has(log.console, "binding audio output stream"));
}

TEST_F(CreateAudio, MainLoopUnitGetsTheUnderrunNoteAndNoCallback) {
    Log log;
    ostrel::AudioUnitInfo info = stereo_out();
    info.threaded = false;
    ostrel::create_audio(&info);
    EXPECT_TRUE(log.has(log.console, "audio in main-loop mode                 : audio is pumped once per frame."));
    // Without a callback the device thread never asks this unit for samples; the main loop has to
    // supply them.
    EXPECT_EQ(fake_audio::stream(ostrel::audio_unit_streams()[0]->output_stream)->get_callback, nullptr);
}

// One row of the device lookup table. An id of 0 or more is a position in the device list, -1 is
// the system default and -2 selects by name.
struct Lookup {
    const char* name;
    int32_t id;
    const char* device_name;
    SDL_AudioDeviceID expected;
    const char* console;
    const char* warning;
};

void PrintTo(const Lookup& c, std::ostream* os) { *os << c.name; }

// Takes the fake devices from the fixture and its rows from the table below.
class DeviceLookup : public CreateAudio, public ::testing::WithParamInterface<Lookup> {};

TEST_P(DeviceLookup, ResolvesPlaybackChoices) {
    const Lookup& c = GetParam();
    Log log;
    // False selects playback devices, so the microphone is left out and positions start at the
    // speakers: 0 is Speakers and 1 is External USB.
    const auto devices = ostrel::list_audio_devices(false);
    EXPECT_EQ(ostrel::find_audio_device(devices, c.id, c.device_name, false, SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK),
              c.expected);
    if (*c.console != '\0') {
        EXPECT_TRUE(log.has(log.console, c.console));
    }
    if (*c.warning != '\0') {
        EXPECT_TRUE(log.has(log.warnings, c.warning));
    } else {
        // Rows without an expected warning must log none at all, which separates a plain default
        // choice from a failed search.
        EXPECT_TRUE(log.warnings.empty());
    }
}

// A failed search falls back to the default device with a warning: position 3 lies beyond the two
// playback devices, and "ext" does not match "External USB" because case counts. An empty name and
// a negative id other than -2 fall back silently; for -7 the name "Ext" is ignored although it
// would match.
INSTANTIATE_TEST_SUITE_P(
    Table, DeviceLookup,
    ::testing::Values(Lookup{"system_default", -1, "", SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, "", ""},
                      Lookup{"by_position", 1, "", 21, "found audio device by id: 1 'External USB' [21]", ""},
                      Lookup{"position_past_end", 3, "", SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, "",
                             "could not find audio device by id '3' using default device"},
                      Lookup{"name_prefix", -2, "Ext", 21, "found audio device by name: 'External USB' [21]", ""},
                      Lookup{"name_is_case_sensitive", -2, "ext", SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, "",
                             "could not find audio device by name: 'ext' using default device"},
                      Lookup{"empty_name", -2, "", SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, "", ""},
                      Lookup{"other_negative", -7, "Ext", SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, "", ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(CreateAudio, NamedDeviceIsOpenedAtItsOwnFormat) {
    ostrel::AudioUnitInfo info = stereo_out();
    info.output_device_id = -2;
    info.output_device_name = "Ext";
    // Leaving the rate to the devices shows that the named device was really used: its 96000 Hz is
    // above the microphone's 44100, whereas the default speakers would have given 48000.
    info.sample_rate = ostrel::DEFAULT;
    ostrel::PAudio* u = ostrel::create_audio(&info);
    EXPECT_EQ(u->sample_rate, 96000u);
    EXPECT_EQ(u->output_device_name, "External USB");
}

TEST_F(CreateAudio, UnitsCreatedAfterStartRunAtOnce) {
    ostrel::AudioUnitInfo info = stereo_out();
    ostrel::create_audio(&info);
    // A unit created before the setup step has finished stays idle until that step starts it. One
    // created afterwards has no later step to wait for, so it must be running as soon as creation
    // returns.
    EXPECT_FALSE(ostrel::audio_unit_streams()[0]->running.load());
    ostrel::audio_setup_post();
    EXPECT_TRUE(ostrel::audio_unit_streams()[0]->running.load());
    ostrel::create_audio(&info);
    EXPECT_TRUE(ostrel::audio_unit_streams()[1]->running.load());
}

TEST_F(CreateAudio, StartAndStopResumeAndPauseTheUnitsDevices) {
    ostrel::AudioUnitInfo info = stereo_out();
    ostrel::PAudio* u = ostrel::create_audio(&info);
    const SDL_AudioDeviceID device = ostrel::audio_unit_streams()[0]->output_device;
    ostrel::subsystem::stop(u);
    EXPECT_TRUE(ostrel::backend::audio_calls().AudioDevicePaused(device));
    ostrel::subsystem::start(u);
    EXPECT_FALSE(ostrel::backend::audio_calls().AudioDevicePaused(device));

    Log log;
    // Built directly rather than through `create_audio`, so it has no stream record and neither
    // call can find it.
    ostrel::PAudio stranger(&info);
    stranger.output_device_name = "Nowhere";
    ostrel::subsystem::stop(&stranger);
    ostrel::subsystem::start(&stranger);
    // A null unit is ignored without a message, which is why the error count below stays at 2.
    ostrel::subsystem::start(nullptr);
    EXPECT_TRUE(log.has(log.errors, "could not stop audio device: could not find /Nowhere"));
    EXPECT_TRUE(log.has(log.errors, "could not start audio device: +Nowhere"));
    EXPECT_EQ(log.errors.size(), 2u);
}

TEST_F(CreateAudio, AllocatingWithAnUnsettledBlockSizeIsRefused) {
    Log log;
    ostrel::AudioUnitInfo info = stereo_out();
    info.buffer_size = static_cast<uint32_t>(ostrel::DEFAULT);
    // Constructing the unit directly skips the settling step, so the block size is still
    // 0xFFFFFFFF. Taken as a frame count, two float channels would need about 34 GB, so allocation
    // has to be refused and the buffer left null.
    ostrel::PAudio u(&info);
    u.allocate_buffers();
    EXPECT_TRUE(u.output_samples.empty());
    EXPECT_EQ(u.output_buffer, nullptr);
    EXPECT_TRUE(log.has(log.warnings, "'allocate_buffers' :: block size is still `DEFAULT`"));
}

TEST_F(CreateAudio, ReportListsDriversAndDevices) {
    // Adds eleven devices, ids 30 to 40, to the two playback devices already there, for 13 in
    // total. Reaching two-digit positions also tests that the name column stays aligned between
    // [3] and [12].
    for (SDL_AudioDeviceID id = 30; id < 41; ++id) world().devices.push_back({id, "Out", false, 2, 44100, 512});
    Log log;
    const auto playback = ostrel::subsystem::get_audio_info();
    EXPECT_EQ(playback.size(), 13u);
    EXPECT_TRUE(log.has(log.console, "- [0]\tfakedriver"));
    EXPECT_TRUE(log.has(log.console, "( current audio driver: 'fakedriver' )"));
    EXPECT_TRUE(log.has(log.console,
                        "- [0]  Mic In                           : input channels: 1, 44100 Hz (physical "
                        "id: 10)"));
    // Positions count playback devices in list order: 20, 21 and 30 come first, so position 3 is
    // id 31 and position 12 is id 40.
    EXPECT_TRUE(log.has(log.console, "- [3]  Out                              : output channels: 2, 44100 Hz"));
    EXPECT_TRUE(log.has(log.console,
                        "- [12] Out                              : output channels: 2, 44100 Hz "
                        "(physical id: 40)"));
}

TEST_F(CreateAudio, ReportWithoutDriversOrDevicesKeepsItsHeadings) {
    world().devices.clear();
    world().drivers.clear();
    Log log;
    EXPECT_TRUE(ostrel::subsystem::get_audio_info().empty());
    std::vector<std::string> bare;
    // Cuts the prefix up to the first " : " from each line, so the comparison covers the report
    // text alone.
    for (const std::string& l : log.console) bare.push_back(l.substr(l.find(" : ") + 3));
    const std::string eq(78, '='), dash(78, '-');
    // With nothing to list, each section shrinks to its heading between two rules, which is why
    // two dashed lines meet where one section ends and the next begins.
    EXPECT_EQ(bare, (std::vector<std::string>{eq, "AUDIO INFO", dash, "AUDIO DEVICE DRIVERS", dash, dash,
                                              "AUDIO INPUT DEVICES", dash, dash, "AUDIO OUTPUT DEVICES", dash, eq}));
}

TEST_F(CreateAudio, UnreadableDeviceIsLeftOutOfTheList) {
    // Index 2 is External USB. Of the two playback devices only the speakers remain in the list,
    // and the warning names the one left out.
    world().devices[2].format_fails = true;
    Log log;
    EXPECT_EQ(ostrel::list_audio_devices(false).size(), 1u);
    EXPECT_TRUE(log.has(log.warnings, "failed to acquire audio device info for device:External USB"));
}

}  // namespace
