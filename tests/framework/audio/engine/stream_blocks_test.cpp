// Block arithmetic of the stream callbacks and of the main-loop pump against fake streams, the error counters
// and their report, the per-sample modes, and an allocation count over ten seconds of blocks.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "fake_audio_devices.h"
#include "framework/audio/audio_streams.h"
#include "framework/audio/audio_subsystem_sdl.h"
#include "framework/audio/audio_unit.h"
#include "framework/audio/movie.h"
#include "framework/runtime/settings.h"
#include "framework/runtime/sketch_callbacks.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/fresh_process.h"

namespace {

using kelvane_test::in_a_fresh_process;

using fake_audio::Log;
using fake_audio::Stream;
using fake_audio::world;

// What the sketch saw: the first input sample of every block, and the number of blocks.
struct Sketch {
    // Keeps counting past 64, while the two arrays hold the first 64 blocks only.
    int calls = 0;
    std::array<float, 64> first_input{};
    std::array<float, 64> last_input{};
};
// One instance shared by the callback and every test; SetUp replaces it, so indices and counts
// start at zero in each test.
Sketch sketch;

// The input of a block is stored under the old count and the output written with the new one: the
// first block fills index 0 and puts out 1.0.
void record_block(const ostrel::PAudio& u) {
    // The bound protects the arrays in the allocation test, which runs 938 blocks through this
    // callback.
    if (u.input_buffer != nullptr && sketch.calls < 64) {
        sketch.first_input[static_cast<size_t>(sketch.calls)] = u.input_buffer[0];
        // The buffer is interleaved, so a stereo block of 512 frames ends at index 512 * 2 - 1 =
        // 1023.
        sketch.last_input[static_cast<size_t>(sketch.calls)] =
            u.input_buffer[u.buffer_size * static_cast<uint32_t>(u.input_channels) - 1];
    }
    ++sketch.calls;
    // Output block n carries n + 1 in every sample.
    if (u.output_buffer != nullptr) {
        for (uint32_t i = 0; i < u.buffer_size * static_cast<uint32_t>(u.output_channels); ++i) {
            u.output_buffer[i] = static_cast<float>(sketch.calls);
        }
    }
}

class Blocks : public ::testing::Test {
protected:
    void SetUp() override {
        fake_audio::install();
        // Both devices run at the rate and block size that make() asks for; the ids 10 and 20 are
        // the defaults set below.
        world().devices = {{10, "Mic", true, 2, 48000, 512}, {20, "Speakers", false, 2, 48000, 512}};
        world().default_recording = 10;
        world().default_playback = 20;
        sketch = Sketch{};
        ostrel::set_audioEventPAudio_callback(record_block);
        // The counters are global and outlive a test, so they are cleared here and the tests can
        // compare absolute values.
        ostrel::audio_backend_stats.input_read_errors = 0;
        ostrel::audio_backend_stats.input_underruns = 0;
        ostrel::audio_backend_stats.output_write_errors = 0;
        ostrel::audio_backend_stats.xruns = 0;
    }
    void TearDown() override {
        // Shutdown comes first, while the fake devices are still installed, since the units'
        // streams belong to them.
        ostrel::audio_shutdown();
        ostrel::set_audioEventPAudio_callback(nullptr);
        // Undoes the mode for the per-sample tests, which switch it on and leave it on.
        ostrel::config.audio_per_sample_mode.is_set = false;
        fake_audio::uninstall();
    }
    // A unit of 512 frames; `in` and `out` channel counts; running unless asked otherwise.
    ostrel::AudioUnitStreams& make(int in, int out, bool threaded, bool running = true) {
        ostrel::AudioUnitInfo info;
        info.input_channels = static_cast<int8_t>(in);
        info.output_channels = static_cast<int8_t>(out);
        info.sample_rate = 48000;
        info.buffer_size = 512;
        info.threaded = threaded;
        ostrel::create_audio(&info);
        // The unit just created is the last in the list, so a test that makes two units gets the
        // right one each time.
        ostrel::AudioUnitStreams& r = *ostrel::audio_unit_streams().back();
        // Without this call the unit stays idle and its callback produces nothing, which the idle
        // test relies on.
        if (running) ostrel::audio_setup_post();
        return r;
    }
    static Stream& in(ostrel::AudioUnitStreams& r) { return *fake_audio::stream(r.input_stream); }
    static Stream& out(ostrel::AudioUnitStreams& r) { return *fake_audio::stream(r.output_stream); }
    // Queues `blocks` stereo input blocks of 512 frames; block b holds the value b + 1.
    static void queue_input(ostrel::AudioUnitStreams& r, double blocks) {
        // A stereo block is 512 * 2 = 1024 samples, so 0.5 blocks give 512 samples and 2.5 give
        // 2560.
        const size_t samples = static_cast<size_t>(blocks * 1024);
        std::vector<float> v(samples);
        // The integer division numbers the blocks: samples 0 to 1023 hold 1, and sample 1024
        // starts the block of 2s.
        for (size_t i = 0; i < samples; ++i) v[i] = static_cast<float>(i / 1024 + 1);
        in(r).push(v.data(), v.size());
    }
    // Plays the device's part by moving the read position on. It does not check that so many bytes
    // are queued, so callers must drain no more than is there.
    static void drain(Stream& s, size_t bytes) { s.head += bytes; }
};

struct Request {
    const char* name;
    int bytes;
    // Also gives the expected number of sketch calls, at 4096 bytes a block.
    long expected_bytes;
};

// GoogleTest finds this by overload and prints the case's name instead of the raw bytes of the
// struct.
void PrintTo(const Request& c, std::ostream* os) { *os << c.name; }

class OutputRequest : public Blocks, public ::testing::WithParamInterface<Request> {};

// A block is 512 frames * 2 channels * 4 bytes = 4096 bytes, and requests are rounded up to it:
// 5000 bytes take two blocks, 8192 bytes and two sketch calls, while 0 bytes take none.
TEST_P(OutputRequest, IsMetWithWholeBlocks) {
    ostrel::AudioUnitStreams& r = make(0, 2, true);
    ostrel::audio_output_stream_callback(&r, r.output_stream, GetParam().bytes, GetParam().bytes);
    EXPECT_EQ(out(r).put_bytes, GetParam().expected_bytes);
    EXPECT_EQ(sketch.calls, GetParam().expected_bytes / 4096);
}

INSTANTIATE_TEST_SUITE_P(Table, OutputRequest,
                         ::testing::Values(Request{"less_than_a_block", 100, 4096}, Request{"one_block", 4096, 4096},
                                           Request{"just_over_one_block", 5000, 8192}, Request{"nothing", 0, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Blocks, IdleUnitPutsNothingAndNeverCallsTheSketch) {
    ostrel::AudioUnitStreams& r = make(0, 2, true, false);
    ostrel::audio_output_stream_callback(&r, r.output_stream, 4096, 4096);
    EXPECT_EQ(out(r).put_bytes, 0);
    EXPECT_EQ(sketch.calls, 0);
    // The same request on the same stream now reaches the sketch, so it was the idle state alone
    // that held it back.
    ostrel::audio_setup_post();
    ostrel::audio_output_stream_callback(&r, r.output_stream, 4096, 4096);
    EXPECT_EQ(sketch.calls, 1);
}

// Half a block is 512 samples, so indices 0 to 511 carry the queued 1.0 and 512 to 1023 must be
// zero. The short read counts as one underrun.
TEST_F(Blocks, DuplexCallbackPadsAShortInputBlockWithSilence) {
    ostrel::AudioUnitStreams& r = make(2, 2, true);
    queue_input(r, 0.5);
    ostrel::audio_output_stream_callback(&r, r.output_stream, 4096, 4096);
    const ostrel::PAudio& u = *r.audio;
    EXPECT_EQ(u.input_buffer[0], 1.0f);
    EXPECT_EQ(u.input_buffer[511], 1.0f);
    EXPECT_EQ(u.input_buffer[512], 0.0f);
    EXPECT_EQ(u.input_buffer[1023], 0.0f);
    EXPECT_EQ(ostrel::audio_backend_stats.input_underruns.load(), 1u);
}

// The first call empties the input queue. A plain short read would then give silence, so seeing
// 1.0 again shows that a failed read leaves the buffer alone. Output goes on regardless: two
// blocks, 8192 bytes.
TEST_F(Blocks, DuplexCallbackKeepsThePreviousBlockWhenTheReadFails) {
    ostrel::AudioUnitStreams& r = make(2, 2, true);
    queue_input(r, 1);
    ostrel::audio_output_stream_callback(&r, r.output_stream, 4096, 4096);
    in(r).read_failures_left = 1;
    ostrel::audio_output_stream_callback(&r, r.output_stream, 4096, 4096);
    EXPECT_EQ(sketch.first_input[1], 1.0f);
    EXPECT_EQ(ostrel::audio_backend_stats.input_read_errors.load(), 1u);
    EXPECT_EQ(out(r).put_bytes, 8192);
}

// 10000 bytes would need three blocks. The sketch has already run for the first when its put
// fails, and the remaining two are not attempted.
TEST_F(Blocks, FailedPutEndsTheCallbackAndIsCounted) {
    ostrel::AudioUnitStreams& r = make(0, 2, true);
    out(r).put_failures_left = 1;
    ostrel::audio_output_stream_callback(&r, r.output_stream, 10000, 10000);
    EXPECT_EQ(sketch.calls, 1);
    EXPECT_EQ(out(r).put_bytes, 0);
    EXPECT_EQ(ostrel::audio_backend_stats.output_write_errors.load(), 1u);
}

// Of 3.5 blocks, three are processed and 512 samples, 2048 bytes, stay queued for a later call.
// The byte amounts passed are 0, so the work follows from what is queued and not from the
// arguments.
TEST_F(Blocks, InputCallbackProcessesWholeBlocksAndLeavesTheRest) {
    ostrel::AudioUnitStreams& r = make(2, 0, true);
    EXPECT_EQ(in(r).put_callback, &ostrel::audio_input_stream_callback);
    queue_input(r, 3.5);
    ostrel::audio_input_stream_callback(&r, r.input_stream, 0, 0);
    EXPECT_EQ(sketch.calls, 3);
    EXPECT_EQ(sketch.first_input[2], 3.0f);
    EXPECT_EQ(in(r).queued(), 2048u);
}

// The pump tops the queue up to 2 * 4096 bytes. After one block is drained, a single new block is
// enough, and it carries 3.0 as the third one made.
TEST_F(Blocks, MainLoopOutputKeepsTwoBlocksQueued) {
    ostrel::AudioUnitStreams& r = make(0, 2, false);
    ostrel::audio_update_loop();
    EXPECT_EQ(sketch.calls, 2);
    EXPECT_EQ(out(r).queued(), 8192u);
    drain(out(r), 4096);
    ostrel::audio_update_loop();
    EXPECT_EQ(sketch.calls, 3);
    EXPECT_EQ(out(r).floats().back(), 3.0f);
}

TEST_F(Blocks, MainLoopSkipsAPausedOutputDevice) {
    ostrel::AudioUnitStreams& r = make(0, 2, false);
    // Had the device been running, this first pump would have called the sketch twice.
    ostrel::subsystem::stop(r.audio);
    ostrel::audio_update_loop();
    EXPECT_EQ(sketch.calls, 0);
}

// Of 2.5 queued blocks, the first is dropped and the second, holding 2.0, goes to the sketch. The
// unfinished half, 2048 bytes, stays queued to be completed.
TEST_F(Blocks, MainLoopInputOnlyReadsTheNewestWholeBlock) {
    ostrel::AudioUnitStreams& r = make(2, 0, false);
    queue_input(r, 2.5);
    ostrel::audio_update_loop();
    EXPECT_EQ(sketch.calls, 1);
    EXPECT_EQ(sketch.first_input[0], 2.0f);
    EXPECT_EQ(in(r).queued(), 2048u);
}

// Unlike the input-only pump, this one drops nothing: blocks 1 and 2 go with the two output blocks
// of the first fill, and block 3 waits until the output has room again.
TEST_F(Blocks, MainLoopDuplexTakesOneInputBlockPerOutputBlock) {
    ostrel::AudioUnitStreams& r = make(2, 2, false);
    queue_input(r, 3);
    ostrel::audio_update_loop();
    ASSERT_EQ(sketch.calls, 2);
    EXPECT_EQ(sketch.first_input[0], 1.0f);
    EXPECT_EQ(sketch.first_input[1], 2.0f);
    // Checks the end of the block too, so that a block pieced together from two queued ones would
    // be noticed.
    EXPECT_EQ(sketch.last_input[1], 2.0f);
    drain(out(r), 4096);
    ostrel::audio_update_loop();
    ASSERT_EQ(sketch.calls, 3);
    EXPECT_EQ(sketch.first_input[2], 3.0f);
    EXPECT_EQ(in(r).queued(), 0u);
}

// Draining one of two queued blocks leaves 4096 bytes and counts nothing; the pump then refills to
// 8192, and draining all of that leaves the queue empty, which is the one xrun.
TEST_F(Blocks, MainLoopCountsAnEmptyOutputQueueAsAnXrun) {
    ostrel::AudioUnitStreams& r = make(0, 2, false);
    ostrel::audio_update_loop();  // the first fill of an empty queue is no xrun
    EXPECT_EQ(ostrel::audio_backend_stats.xruns.load(), 0u);
    drain(out(r), 4096);
    ostrel::audio_update_loop();
    EXPECT_EQ(ostrel::audio_backend_stats.xruns.load(), 0u);
    drain(out(r), 8192);
    ostrel::audio_update_loop();
    EXPECT_EQ(ostrel::audio_backend_stats.xruns.load(), 1u);
}

TEST_F(Blocks, ReportPrintsOnceASecondAndOnlyWithCounts) {
    using namespace std::chrono;
    Log log;
    // The times are handed to the report as arguments, so the test steps through 2.5 seconds
    // without sleeping.
    const auto t0 = steady_clock::now();
    ostrel::reset_audio_backend_report();
    // Starts the interval at t0: nothing may be printed at 999 ms, and the counts are due at 1000
    // ms.
    ostrel::report_audio_backend_stats(t0);
    ostrel::audio_backend_stats.input_read_errors = 2;
    ostrel::audio_backend_stats.output_write_errors = 1;
    ostrel::report_audio_backend_stats(t0 + milliseconds(999));
    EXPECT_TRUE(log.warnings.empty());
    ostrel::report_audio_backend_stats(t0 + milliseconds(1000));
    ostrel::report_audio_backend_stats(t0 + milliseconds(1500));
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_NE(log.warnings[0].find("audio backend: 2 input read error(s), 0 input underrun(s), 1 output write "
                                   "error(s), 0 xrun(s) in the last second"),
              std::string::npos);
    // 1.5 seconds after the printed report another is due, but no errors have come in since, so
    // nothing is printed.
    ostrel::report_audio_backend_stats(t0 + milliseconds(2500));
    EXPECT_EQ(log.warnings.size(), 1u);
}

// Per-sample callbacks write frame numbers, so the output shows which callback shaped it.
int per_sample_frames = 0;
// The left channel counts frames from 1 and the right is its negative, so a sample's value tells
// both its frame and its channel.
void per_sample_2(float& l, float& r) {
    l = static_cast<float>(++per_sample_frames);
    r = -l;
}
float last_in_left = 0, last_in_right = 0;
// Passes input through to output and keeps the latest input frame for the tests to compare.
void per_sample_4(const float& il, const float& ir, float& ol, float& orr) {
    last_in_left = il;
    last_in_right = ir;
    ol = il;
    orr = ir;
}

TEST_F(Blocks, PerSampleModeFillsTheMainUnitBeforeTheBlockCallback) {
    per_sample_frames = 0;
    // The block callback runs after the per-sample one and would overwrite its samples with 1.0.
    ostrel::set_audioEventPAudio_callback(nullptr);
    ostrel::set_audioEventFloatRef_2_callback(per_sample_2);
    ostrel::config.audio_per_sample_mode(1);
    ostrel::AudioUnitStreams& r = make(0, 2, true);
    // Marks this unit as the main one, the only one the per-sample callback serves.
    ostrel::audio_device = r.audio;
    ostrel::audio_output_stream_callback(&r, r.output_stream, 4096, 4096);
    const std::vector<float> got = out(r).floats();
    EXPECT_EQ(got[0], 1.0f);
    EXPECT_EQ(got[1], -1.0f);
    // Index 1023 is the right sample of frame 512, hence -512.
    EXPECT_EQ(got[1023], -512.0f);
    // A second unit is processed by blocks only.
    ostrel::AudioUnitStreams& other = make(0, 2, true);
    ostrel::audio_output_stream_callback(&other, other.output_stream, 4096, 4096);
    // Would be 1024 had the second unit also gone through the per-sample callback.
    EXPECT_EQ(per_sample_frames, 512);
    ostrel::set_audioEventFloatRef_2_callback(nullptr);
    ostrel::audio_device = nullptr;
}

TEST_F(Blocks, PerSampleModeWarnsOnceForAMonoOutput) {
    // The warning is given once per process, so one already given by another test would leave this
    // log empty.
    in_a_fresh_process([&] {
        ostrel::config.audio_per_sample_mode(1);
        ostrel::AudioUnitStreams& r = make(0, 1, true);
        ostrel::audio_device = r.audio;
        Log log;
        // A mono block is 512 * 4 = 2048 bytes, so each call makes exactly one block and the
        // warning has three chances to repeat.
        for (int i = 0; i < 3; ++i) ostrel::audio_output_stream_callback(&r, r.output_stream, 2048, 2048);
        ASSERT_EQ(log.warnings.size(), 1u);
        EXPECT_NE(log.warnings[0].find("'acquire_audio_buffer_per_sample_no_input' :: currently only stereo output (2 "
                                       "channels) is supported"),
                  std::string::npos);
        EXPECT_EQ(out(r).floats().back(), 3.0f);  // the block callback alone shaped it
        ostrel::audio_device = nullptr;
    });
}

TEST_F(Blocks, PerSampleModeDuplicatesAMonoInput) {
    in_a_fresh_process([&] {
        // The device must be mono before make() opens the unit on it.
        world().devices[0].channels = 1;
        ostrel::set_audioEventFloatRef_4_callback(per_sample_4);
        ostrel::config.audio_per_sample_mode(2);
        ostrel::AudioUnitStreams& r = make(1, 2, true);
        ostrel::audio_device = r.audio;
        // One full mono block, so that no padding with silence can reach the last frame checked
        // below.
        std::vector<float> mono(512, 0.25f);
        in(r).push(mono.data(), mono.size());
        ostrel::set_audioEventPAudio_callback(nullptr);
        Log log;
        ostrel::audio_output_stream_callback(&r, r.output_stream, 4096, 4096);
        EXPECT_EQ(last_in_left, 0.25f);
        EXPECT_EQ(last_in_right, 0.25f);
        EXPECT_TRUE(log.has(log.warnings, "detected mono input. duplicating input for right channel"));
        ostrel::set_audioEventFloatRef_4_callback(nullptr);
        ostrel::audio_device = nullptr;
    });
}

// Adds up the frames it is asked for, to show that the movie audio is pumped along with the
// blocks.
struct CountingSource : ostrel::IMovieAudioSource {
    long frames = 0;
    void pump_audio_block(unsigned int f, unsigned int) override { frames += f; }
};

// Runs the duplex path with movie audio, the per-sample callback and the block callback together,
// so an allocation in any of them fails the test.
TEST_F(Blocks, TenSecondsOfBlocksAllocateNothing) {
    CountingSource source;
    ostrel::register_movie_audio_source(&source);
    ostrel::set_audioEventFloatRef_4_callback(per_sample_4);
    ostrel::config.audio_per_sample_mode(2);
    ostrel::AudioUnitStreams& r = make(2, 2, true);
    ostrel::audio_device = r.audio;
    // Keeps the fake from gathering 938 blocks of output, whose growing storage would count as
    // allocations.
    out(r).discard_puts = true;
    // 480000 / 512 is 937 in integers; one more block makes 480256 frames, just over ten seconds.
    const int blocks = 10 * 48000 / 512 + 1;
    int allocations = 0;
    {
        // Opened after all the setup, whose allocations are allowed, and closed before the
        // expectations.
        kelvane_test::AllocationScope scope;
        for (int b = 0; b < blocks; ++b) {
            if (b % 100 == 0) {
                // Starts the fake's queue over every 100 blocks, so its positions stay within 100
                // * 4096 bytes however long the loop runs.
                in(r).head = in(r).tail = 0;
            }
            // Moves the write position without writing samples, as the input values do not matter
            // here. 1000 bytes are 125 stereo frames, well short of a block.
            in(r).tail += b % 3 == 0 ? 4096 : 1000;  // whole and short input blocks
            ostrel::audio_output_stream_callback(&r, r.output_stream, 4096, 4096);
        }
        allocations = scope.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(source.frames, blocks * 512L);
    EXPECT_EQ(sketch.calls, blocks);
    // The source lives on this test's stack, so it must be unregistered before the test returns.
    ostrel::unregister_movie_audio_source(&source);
    ostrel::set_audioEventFloatRef_4_callback(nullptr);
    ostrel::audio_device = nullptr;
}

}  // namespace
