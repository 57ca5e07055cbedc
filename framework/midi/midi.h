// The framework's MIDI port object, a thin layer over PortMidi: PortMidi is initialised while at
// least one object lives; an object lists and finds ports and opens one output, by index or as a
// virtual port of its own; `time_proc` is the millisecond time base that output is stamped with.
// Every PortMidi call goes through `ostrel::backend::midi_calls()`.
#pragma once

#include <portmidi.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace ostrel {

class MIDI {
public:
    MIDI();
    ~MIDI();
    MIDI(const MIDI&) = delete;
    MIDI& operator=(const MIDI&) = delete;

    // Console lines listing the input ports, then the output ports ("+++\t" index ":\t" name " (" interface ")").
    static void list_ports();
    // The device of that direction whose name equals `name`, else the first whose name contains it
    // (case-sensitive; an empty name takes the first port); -1 when none.
    static int find_port(const std::string& name, bool input);

    // Opens the output device `index` stamped by `time_proc` with `latency_ms`. One output per object.
    bool open_output(int index, int latency_ms);
    // Creates a virtual output port named `name` and opens it; fails where PortMidi cannot make one.
    bool open_virtual_output(const std::string& name, int latency_ms);

    PortMidiStream* output_stream() const { return output_stream_; }
    const std::string& output_name() const { return output_name_; }

    // The PortMidi time procedure: whole milliseconds since the first call; ignores its argument.
    static PmTimestamp time_proc(void* info);
    // The time base in milliseconds, unrounded (what time_proc truncates).
    static double time_ms();
    // The monotonic nanoseconds at which the time base began (its first use).
    static int64_t time_base_start_ns();

    static std::mutex& instance_mutex();
    // Live objects; guarded by instance_mutex.
    static int& instance_count();

private:
    PortMidiStream* input_stream_ = nullptr;
    PortMidiStream* output_stream_ = nullptr;
    std::string input_name_;
    std::string output_name_;
    int virtual_device_ = -1;
    std::thread input_thread_;
    std::atomic<bool> input_running_{false};
};

}  // namespace ostrel
