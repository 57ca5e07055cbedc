// The MIDI port object over a scripted device list: listing, finding and opening ports, and the
// process-wide initialisation count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/console.h"
#include "tests/framework/midi/midi_fake.h"

namespace {

// Captures console and error lines for tests that run MIDI against the fake device list. Each test
// calls midi_fake::install itself, since the device list differs.
class MidiPorts : public ::testing::Test {
protected:
    std::vector<std::string> console_lines;
    std::vector<std::string> error_lines;

    void SetUp() override {
        // Without timestamps the captured lines are the same on each run and can be compared
        // whole.
        ostrel::console_emit_timestamp = false;
        ostrel::error_emit_timestamp = false;
        ostrel::set_console_output_function([this](const std::string& l) { console_lines.push_back(l); });
        ostrel::set_error_output_function([this](const std::string& l) { error_lines.push_back(l); });
    }
    void TearDown() override {
        // The installed callbacks hold this, so they must be removed before the fixture is
        // destroyed.
        ostrel::set_console_output_function({});
        ostrel::set_error_output_function({});
        ostrel::console_emit_timestamp = true;
        ostrel::error_emit_timestamp = true;
        // The call table is shared by the whole process, so the fake entries must not leak into
        // later tests.
        ostrel::backend::reset_midi_calls();
    }
};

TEST_F(MidiPorts, FindPrefersAnExactNameThenTheFirstContainingOne) {
    struct Case {
        std::vector<std::string> outputs;
        std::string name;
        int found;
    };
    // With "Bus 12" listed before "Bus 1", taking the first name that contains "Bus 1" would give
    // 0, but the exact match wins and gives 1. Matching is case-sensitive, and an empty name is
    // contained in any name, so it finds the first output, or -1 when there are none.
    const std::vector<Case> cases = {
        {{"Bus 1", "Bus 12", "Bus 2"}, "Bus 1", 0},
        {{"Bus 1", "Bus 12", "Bus 2"}, "Bus", 0},
        {{"Bus 1", "Bus 12", "Bus 2"}, "us 2", 2},
        {{"Bus 1", "Bus 12", "Bus 2"}, "bus", -1},
        {{"Bus 12", "Bus 1"}, "Bus 1", 1},
        {{"Bus 12", "Bus 1"}, "", 0},
        {{}, "", -1},
    };
    for (const auto& c : cases) {
        std::vector<midi_fake::Device> devices;
        for (const auto& n : c.outputs) devices.push_back({n});
        midi_fake::install(devices);
        EXPECT_EQ(ostrel::MIDI::find_port(c.name, false), c.found) << c.name;
    }
}

TEST_F(MidiPorts, FindSkipsTheOtherDirection) {
    // Results are ids in the full device list, not positions among the ports of one direction, so
    // the only output is 1. An exact name does not help if the direction is wrong.
    midi_fake::install({{"In", true, false}, {"Out", false, true}});
    EXPECT_EQ(ostrel::MIDI::find_port("", false), 1);
    EXPECT_EQ(ostrel::MIDI::find_port("", true), 0);
    EXPECT_EQ(ostrel::MIDI::find_port("In", false), -1);
}

TEST_F(MidiPorts, ListShowsInputsThenOutputs) {
    // A device that works both ways is listed in both sections under the same id.
    midi_fake::install({{"Keys", true, false}, {"Synth", false, true}, {"Both", true, true}});
    ostrel::MIDI::list_ports();
    EXPECT_EQ(console_lines,
              (std::vector<std::string>{"+++ MIDI input ports", "+++\t0:\tKeys (FAKE)", "+++\t2:\tBoth (FAKE)", "+++ ",
                                        "+++ MIDI output ports", "+++\t1:\tSynth (FAKE)", "+++\t2:\tBoth (FAKE)"}));
}

TEST_F(MidiPorts, OpenFailures) {
    midi_fake::install({{"Bus 1"}, {"Keys", true, false}});
    ostrel::MIDI midi;
    // Only ids 0 and 1 exist. An id past the end is reported as not available, while -1 gets the
    // same message as an input-only device.
    EXPECT_FALSE(midi.open_output(2, 1));
    EXPECT_FALSE(midi.open_output(1, 1));
    EXPECT_FALSE(midi.open_output(-1, 1));
    ASSERT_TRUE(midi.open_output(0, 1));
    EXPECT_EQ(midi.output_name(), "Bus 1");
    // One object holds one output at most, so even reopening the same port is refused and the
    // message names the open one.
    EXPECT_FALSE(midi.open_output(0, 1));
    // Set only now, because the successful open above needs the default result. The fake returns
    // this error before it touches the stream, so other must keep a null one.
    midi_fake::state().open_result = pmInsufficientMemory;
    ostrel::MIDI other;
    EXPECT_FALSE(other.open_output(0, 1));
    EXPECT_EQ(other.output_stream(), nullptr);
    EXPECT_EQ(error_lines,
              (std::vector<std::string>{
                  "+++ MIDI error: port 2 not available", "+++ MIDI error: port 1 is not an output port",
                  "+++ MIDI error: port -1 is not an output port",
                  "+++ MIDI error: an output port is already open ( 'Bus 1' ) — use one MIDI instance per port",
                  std::string("+++ MIDI error opening output: ") + Pm_GetErrorText(pmInsufficientMemory)}));
}

TEST_F(MidiPorts, VirtualOutputWithoutSupportFailsWithTheReason) {
    midi_fake::install({});
    // install() leaves this entry alone, so the test supplies its own, which reports that virtual
    // ports are not supported.
    ostrel::backend::midi_calls().CreateVirtualOutput = [](const char*, const char*, void*) {
        return ostrel::backend::midi_no_virtual_ports;
    };
    ostrel::MIDI midi;
    EXPECT_FALSE(midi.open_virtual_output("Kelvane", 1));
    ASSERT_EQ(error_lines.size(), 1u);
    // Only the prefix is compared, which leaves the wording of the reason open.
    EXPECT_TRUE(error_lines[0].starts_with("+++ MIDI error creating virtual output 'Kelvane': ")) << error_lines[0];
}

TEST_F(MidiPorts, PortMidiLivesWhileAnyObjectDoes) {
    midi_fake::install({{"Bus 1"}});
    // Held by pointer so that each lifetime can be ended at a chosen point.
    auto first = std::make_unique<ostrel::MIDI>();
    ASSERT_TRUE(first->open_output(0, 1));
    auto second = std::make_unique<ostrel::MIDI>();
    EXPECT_EQ(midi_fake::state().initialised, 1);
    // Destroying the first object closes its own stream, but PortMidi must keep running for the
    // second. Only the last object to go terminates it.
    first.reset();
    EXPECT_EQ(midi_fake::state().terminated, 0);
    EXPECT_EQ(midi_fake::state().closed, 1);
    second.reset();
    EXPECT_EQ(midi_fake::state().terminated, 1);
    EXPECT_EQ(ostrel::MIDI::instance_count(), 0);
}

TEST_F(MidiPorts, TimeProcCountsWholeMillisecondsOfTheTimeBase) {
    midi_fake::install({});
    // One nanosecond short of 3 ms must still read 2, so the time is cut to whole milliseconds and
    // not rounded.
    midi_fake::state().sim_ns = 2'999'999;
    EXPECT_EQ(ostrel::MIDI::time_proc(nullptr), 2);
    midi_fake::state().sim_ns = 3'000'000;
    EXPECT_EQ(ostrel::MIDI::time_proc(nullptr), 3);
}

}  // namespace
