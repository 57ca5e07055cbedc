// MIDI clock output over the scripted PortMidi: which messages fall on which frame, the time
// stamps the delay-locked loop gives them, the ring's bound, and the order of stopping.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/control/midi_clock_out.h"
#include "app/scene/beat_clock.h"
#include "framework/console/console.h"
#include "tests/framework/midi/midi_fake.h"

namespace {

constexpr float rate = 48000;
constexpr float bpm = 120;

// One frame of a scenario: the transport state, the beat and the beat clock's restart count.
struct Frame {
    bool playing;
    double ticks;  // beat × 24
    int restarts = 0;
};

// An expected message: frame index, status, and whether it is sent 1 ms ahead of the frame.
struct Expected {
    size_t frame;
    uint8_t status;
    bool early;
};

class MidiClock : public ::testing::Test {
protected:
    std::unique_ptr<MidiClockOut> clock = std::make_unique<MidiClockOut>();
    std::vector<std::string> errors;

    void SetUp() override {
        midi_fake::install({{"Bus 1"}});
        ostrel::error_emit_timestamp = false;
        ostrel::set_error_output_function([this](const std::string& l) { errors.push_back(l); });
        ostrel::set_console_output_function([](const std::string&) {});
    }
    void TearDown() override {
        clock.reset();
        ostrel::set_error_output_function({});
        ostrel::set_console_output_function({});
        ostrel::error_emit_timestamp = true;
        ostrel::backend::reset_midi_calls();
    }
    void wait_until_sent() {
        for (int i = 0; i < 5000 && clock->unsent_events() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(clock->unsent_events(), 0u);
    }
    // Everything sent while the clock ran, without the final stop of `stop`.
    std::vector<midi_fake::Written> sent() {
        wait_until_sent();
        return midi_fake::state().take_written();
    }
};

TEST_F(MidiClock, TransportChangesAsATable) {
    struct Case {
        const char* name;
        std::vector<Frame> frames;
        std::vector<Expected> expected;
    };
    const uint8_t F8 = MidiClockOut::TIMING_CLOCK, FA = MidiClockOut::START, FB = MidiClockOut::CONTINUE,
                  FC = MidiClockOut::STOP;
    const std::vector<Case> cases = {
        {"first start", {{false, 0}, {true, 0}}, {{1, FA, true}, {1, F8, false}}},
        {"resume without restart",
         {{true, 0}, {true, 0.5}, {false, 0.5}, {true, 0.6}, {true, 0.9}, {true, 1.0}},
         {{0, FA, true}, {0, F8, false}, {2, FC, false}, {3, FB, true}, {5, F8, false}}},
        {"restart while playing",
         {{true, 0}, {true, 0.5}, {true, 0, 1}},
         {{0, FA, true}, {0, F8, false}, {2, FC, true}, {2, FA, true}, {2, F8, false}}},
        {"restart while stopped",
         {{true, 0}, {false, 0.3}, {false, 0, 1}, {true, 0, 1}},
         {{0, FA, true}, {0, F8, false}, {1, FC, false}, {3, FA, true}, {3, F8, false}}},
        {"one clock per frame however far the beat moves",
         {{true, 0}, {true, 5.5}},
         {{0, FA, true}, {0, F8, false}, {1, F8, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock.reset();  // its final stop goes to the previous case's record
        midi_fake::install({{"Bus 1"}});
        clock = std::make_unique<MidiClockOut>();
        ASSERT_TRUE(clock->start("Bus 1", 0));
        midi_fake::state().sim_ns = 1'000'000'000;
        clock->update_time_base(512, rate);
        BeatClock beat;
        std::vector<double> stamps;
        for (const Frame& f : c.frames) {
            beat.beat.store(f.ticks / 24.0);
            beat.restart_count.store(f.restarts);
            stamps.push_back(clock->current_time_stamp());
            clock->process_frame(&beat, f.playing, bpm, rate);
        }
        const auto written = sent();
        std::string got;
        for (const auto& w : written) got += std::to_string(w.status) + " ";
        ASSERT_EQ(written.size(), c.expected.size()) << got;
        for (size_t i = 0; i < written.size(); ++i) {
            const Expected& e = c.expected[i];
            EXPECT_EQ(written[i].status, e.status) << i;
            const double t = stamps[e.frame] - (e.early ? 1 : 0);
            EXPECT_EQ(written[i].stamp, std::lround(t) - 1) << i;
        }
    }
}

TEST_F(MidiClock, KeepsTheTempoPlayingAndStopped) {
    ASSERT_TRUE(clock->start("Bus 1", 0));
    BeatClock beat;
    beat.realign();
    // One second playing from beat 0, then one second stopped from half a tick before beat 2.
    for (int i = 0; i < 48000; ++i) {
        clock->process_frame(&beat, true, bpm, rate);
        beat.advance(bpm, rate, true);
    }
    beat.beat.store(2 - 0.5 / 24);
    clock->process_frame(&beat, true, bpm, rate);
    std::vector<int> stopped_ticks;
    for (int i = 0; i < 48000; ++i) {
        const auto before = clock->unsent_events();
        clock->process_frame(&beat, false, bpm, rate);
        if (clock->unsent_events() > before && i > 0) stopped_ticks.push_back(i);
        if (i % 512 == 0) wait_until_sent();
    }
    const auto written = sent();
    int playing_clocks = 0;
    for (size_t i = 0; i < written.size() && written[i].status != MidiClockOut::STOP; ++i) {
        playing_clocks += written[i].status == MidiClockOut::TIMING_CLOCK;
    }
    EXPECT_EQ(playing_clocks, 48);
    // In phase with where the beat stood: half a tick (500 frames) to the first clock, then every 1000.
    ASSERT_GE(stopped_ticks.size(), 40u);
    EXPECT_NEAR(stopped_ticks[0], 499, 1);
    EXPECT_NEAR(stopped_ticks[1] - stopped_ticks[0], 1000, 1);
}

TEST_F(MidiClock, StampsBeforeTheFirstLoopUpdateLieAtTheOffset) {
    ASSERT_TRUE(clock->start("Bus 1", -100));
    BeatClock beat;
    clock->process_frame(&beat, true, bpm, rate);
    const auto written = sent();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].stamp, -101 - 1);  // start, 1 ms ahead
    EXPECT_EQ(written[1].stamp, -100 - 1);
}

TEST_F(MidiClock, ANewBufferSizeRestartsTheLoop) {
    ASSERT_TRUE(clock->start("Bus 1", 5));
    midi_fake::state().sim_ns = 1'000'000'000;
    clock->update_time_base(512, rate);
    EXPECT_DOUBLE_EQ(clock->current_time_stamp(), 1000 + 2 * 512 / 48.0 + 5);
    midi_fake::state().sim_ns = 1'013'000'000;
    clock->update_time_base(512, rate);  // running: the prediction moves by a fraction of the error
    EXPECT_LT(clock->current_time_stamp(), 1013 + 2 * 512 / 48.0 + 5);
    midi_fake::state().sim_ns = 1'020'000'000;
    clock->update_time_base(256, rate);
    EXPECT_DOUBLE_EQ(clock->current_time_stamp(), 1020 + 2 * 256 / 48.0 + 5);
    clock->update_time_base(256, 44100);
    EXPECT_DOUBLE_EQ(clock->current_time_stamp(), 1020 + 2 * 256 / 44.1 + 5);
}

// 10 s at 120 bpm, 48 kHz, 512-frame buffers that arrive with up to 2 ms of jitter: start, then a
// timing clock every 20.833 ms whose stamps the loop keeps on the grid.
TEST_F(MidiClock, JitteredBuffersGiveAnEvenGrid) {
    ASSERT_TRUE(clock->start("Bus 1", 0));
    BeatClock beat;
    beat.realign();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-2.0, 2.0);
    const double period = 512 / 48.0;
    uint64_t frame = 0;
    for (int buffer = 0; frame < 480000; ++buffer) {
        midi_fake::state().sim_ns = static_cast<int64_t>((1000 + buffer * period + jitter(rng)) * 1e6);
        clock->update_time_base(512, rate);
        for (int i = 0; i < 512 && frame < 480000; ++i, ++frame) {
            clock->process_frame(&beat, true, bpm, rate);
            beat.advance(bpm, rate, true);
        }
    }
    auto written = sent();
    clock->stop();
    const auto with_stop = midi_fake::state().take_written();
    ASSERT_EQ(written.size(), 481u);
    EXPECT_EQ(written[0].status, MidiClockOut::START);
    std::vector<double> residual;
    for (size_t j = 0; j < 480; ++j) {
        ASSERT_EQ(written[j + 1].status, MidiClockOut::TIMING_CLOCK);
        residual.push_back(written[j + 1].stamp + 1 - j * 1000 / 48.0);
    }
    double mean = 0;
    for (size_t j = 96; j < 480; ++j) mean += residual[j];
    mean /= 480 - 96;
    for (size_t j = 96; j < 480; ++j) EXPECT_NEAR(residual[j], mean, 1.0) << j;
    // The final stop comes from the stopping thread, after the sender has gone.
    ASSERT_EQ(with_stop.size(), 482u);
    EXPECT_EQ(with_stop.back().status, MidiClockOut::STOP);
    EXPECT_EQ(with_stop.back().thread, std::this_thread::get_id());
    for (size_t i = 0; i + 1 < with_stop.size(); ++i) EXPECT_NE(with_stop[i].thread, std::this_thread::get_id());
}

// While the sender is held inside its first write, the ring takes only what fits; every event the
// sender had not yet loaded is still sent afterwards, and the clock resumes in phase.
std::mutex gate;
std::atomic<bool> gate_armed{false};
std::atomic<bool> sender_held{false};

TEST_F(MidiClock, AFullRingDropsTheRestAndKeepsWhatWasWrittenDuringASend) {
    ostrel::backend::midi_calls().WriteShort = [](PortMidiStream*, PmTimestamp when, PmMessage message) {
        if (gate_armed.exchange(false)) {
            sender_held = true;
            std::lock_guard<std::mutex> wait(gate);
        }
        std::lock_guard<std::mutex> lock(midi_fake::state().written_mutex);
        midi_fake::state().written.push_back(
            {static_cast<uint8_t>(Pm_MessageStatus(message)), when, 0, std::this_thread::get_id()});
        return pmNoError;
    };
    std::unique_lock<std::mutex> hold(gate);
    gate_armed = true;
    ASSERT_TRUE(clock->start("Bus 1", 0));
    BeatClock beat;
    clock->process_frame(&beat, true, bpm, rate);  // start and a clock
    while (!sender_held) std::this_thread::yield();
    for (int k = 1; k <= 2000; ++k) {
        beat.beat.store(k / 24.0);
        clock->process_frame(&beat, true, bpm, rate);
    }
    hold.unlock();
    EXPECT_EQ(sent().size(), MidiClockOut::ring_size);
    beat.beat.store(2001 / 24.0);
    clock->process_frame(&beat, true, bpm, rate);
    EXPECT_EQ(sent().size(), MidiClockOut::ring_size + 1);
}

TEST_F(MidiClock, StartFailuresLeaveTheClockStopped) {
    EXPECT_FALSE(clock->start("Nope", 0));
    EXPECT_FALSE(clock->is_enabled());
    ostrel::backend::midi_calls().CreateVirtualOutput = [](const char*, const char*, void*) {
        return ostrel::backend::midi_no_virtual_ports;
    };
    EXPECT_FALSE(clock->start("", 0));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "+++ MIDI error: output port 'Nope' not found");
    EXPECT_TRUE(errors[1].starts_with("+++ MIDI error creating virtual output 'Kelvane': "));
    EXPECT_EQ(midi_fake::state().initialised, midi_fake::state().terminated);
    clock->stop();
}

TEST(MidiClockRealPortMidi, VirtualOutputFailsWithItsReason) {
#ifdef OSTREL_HAVE_PM_VIRTUAL
    GTEST_SKIP() << "this PortMidi can create virtual ports";
#endif
    std::vector<std::string> errors;
    ostrel::error_emit_timestamp = false;
    ostrel::set_error_output_function([&](const std::string& l) { errors.push_back(l); });
    MidiClockOut clock;
    EXPECT_FALSE(clock.start("", 0));
    ostrel::set_error_output_function({});
    ostrel::error_emit_timestamp = true;
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "+++ MIDI error creating virtual output 'Kelvane': virtual ports need a newer PortMidi ( 2.0 or later ) "
              "than this program was built with");
}

}  // namespace
