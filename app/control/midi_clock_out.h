// MIDI clock that follows the transport: 24 timing clocks per beat at the project tempo, and
// start, continue and stop as the transport starts, resumes, restarts or stops.
//
// The audio thread decides per sample frame which messages fall on it and writes them, stamped with
// the time that frame will be heard, into a lock-free ring; a sender thread drains the ring every
// millisecond into the port with PortMidi time stamps. A delay-locked loop, updated once per device
// buffer, maps audio frames onto the MIDI time base. The main thread starts and stops the whole.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "app/scene/audio_pass.h"

namespace ostrel {
class MIDI;
}

// One ring entry: a MIDI real-time status byte and its time stamp in ms of the MIDI time base.
struct ClockEvent {
    uint8_t status = 0;
    double time = 0;
};

class MidiClockOut final : public KelvaneMidiClockFeed {
public:
    static constexpr uint8_t TIMING_CLOCK = 0xF8;
    static constexpr uint8_t START = 0xFA;
    static constexpr uint8_t CONTINUE = 0xFB;
    static constexpr uint8_t STOP = 0xFC;
    static constexpr uint64_t ring_size = 1024;

    MidiClockOut();
    ~MidiClockOut() override;
    MidiClockOut(const MidiClockOut&) = delete;
    MidiClockOut& operator=(const MidiClockOut&) = delete;

    // Opens the output port named `port_name` (found as ostrel::MIDI::find_port finds it), or a
    // virtual output "Kelvane" when the name is empty, and starts sending. False, with an error line,
    // when no port could be opened; the clock stays stopped. Main thread.
    bool start(const std::string& port_name, float offset_ms);
    // Stops the sender, sends a final stop message and closes the port. Harmless when never started.
    void stop();
    bool is_enabled() const { return enabled_.load(std::memory_order_acquire); }

    // The delay-locked loop, once per device buffer before its first frame (audio thread).
    void update_time_base(uint32_t frames, float sample_rate) override;
    // The clock messages of one sample frame (audio thread, after the scene, before the beat advances).
    void process_frame(const BeatClock* clock, bool playing, float bpm, float sample_rate) override;
    // The sender thread's body.
    void run_sender();
    // One pass of the sender: everything in the ring goes to the port (or is discarded without one).
    void send_pending();

    // The time stamp of the current frame in ms of the MIDI time base, offset included.
    double current_time_stamp() const;
    // Events written and not yet taken by the sender.
    uint64_t unsent_events() const;

private:
    std::unique_ptr<ostrel::MIDI> port_;
    std::thread sender_;
    std::atomic<bool> running_{false};
    std::atomic<bool> enabled_{false};
    float offset_ = 0;
    std::array<ClockEvent, ring_size> ring_{};
    std::atomic<uint64_t> write_count_{0};
    std::atomic<uint64_t> read_count_{0};
    uint64_t frame_count_ = 0;
    uint64_t block_start_frame_ = 0;
    uint32_t block_frames_ = 0;
    float block_rate_ = 0;
    double t0_ = 0;
    double t1_ = 0;
    double period_ = 0;
    double b_ = 0;
    double c_ = 0;
    double latency_ = 0;
    int32_t last_restart_ = 0;
    bool restart_pending_ = true;
    bool was_playing_ = false;
    int64_t last_tick_ = -1;
    double phase_ = 0;

    void write_event(uint8_t status, double time);
};

extern MidiClockOut midi_clock_out;
