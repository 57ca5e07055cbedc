/*
 * Turns the transport's beat position into time-stamped MIDI real-time bytes. update_time_base has
 * to run before a buffer's process_frame calls, because frame stamps are interpolated between the
 * block times it estimates. process_frame queues events through write_event, and send_pending
 * passes them to the port. While the clock runs, the audio side advances only write_count_ and the
 * sender only read_count_, which lets the ring do without a lock.
 */
#include "app/control/midi_clock_out.h"

#include <chrono>
#include <cmath>
#include <numbers>

#include "app/scene/beat_clock.h"
#include "framework/console/console.h"
#include "framework/midi/midi.h"
#include "framework/platform/midi_calls.h"

MidiClockOut midi_clock_out;

namespace {

// Rounds to the nearest ms and takes one off, so 1005.4 becomes 1004; stop() takes off the same 1
// ms.
PmTimestamp rounded_stamp(double time) { return static_cast<PmTimestamp>(std::lround(time)) - 1; }

}  // namespace

MidiClockOut::MidiClockOut() = default;

MidiClockOut::~MidiClockOut() { stop(); }

bool MidiClockOut::start(const std::string& port_name, float offset_ms) {
    stop();
    auto port = std::make_unique<ostrel::MIDI>();
    bool opened = false;
    if (!port_name.empty()) {
        const int index = ostrel::MIDI::find_port(port_name, false);
        if (index < 0) {
            ostrel::error("+++ MIDI error: output port '", port_name, "' not found");
        } else {
            opened = port->open_output(index, 1);
        }
    } else {
        opened = port->open_virtual_output("Kelvane", 1);
    }
    if (!opened) return false;
    port_ = std::move(port);
    offset_ = offset_ms;
    read_count_.store(0, std::memory_order_release);
    write_count_.store(0, std::memory_order_release);
    // Must be true before the thread exists, or run_sender could return at once.
    running_.store(true, std::memory_order_release);
    sender_ = std::thread([this] { run_sender(); });
    enabled_.store(true, std::memory_order_release);
    ostrel::console("MIDI clock out on '", port_->output_name(), "', offset ", offset_, " ms");
    return true;
}

void MidiClockOut::stop() {
    enabled_.store(false, std::memory_order_release);
    if (sender_.joinable()) {
        running_.store(false, std::memory_order_release);
        // Events still in the ring after the join are not sent; the next start() drops them by
        // zeroing the counters.
        sender_.join();
    }
    if (port_) {
        // The sender is gone, so this thread is the only writer now.
        if (port_->output_stream()) {
            ostrel::backend::midi_calls().WriteShort(port_->output_stream(), ostrel::MIDI::time_proc(nullptr) - 1,
                                                     Pm_Message(STOP, 0, 0));
        }
        port_.reset();
    }
}

void MidiClockOut::update_time_base(uint32_t frames, float sample_rate) {
    if (!enabled_.load(std::memory_order_acquire) || frames == 0 || sample_rate <= 0) return;
    const double nominal = frames * 1000.0 / sample_rate;
    const double now = std::trunc(ostrel::MIDI::time_ms());
    if (frames == block_frames_ && sample_rate == block_rate_) {
        // For 480 frames at 48000 Hz the nominal period is 10 ms, b_ about 0.044 and c_ about
        // 0.001. A callback 2 ms late then moves the predicted block end by only about 0.09 ms and
        // lengthens the period by about 0.002 ms, which smooths out callback jitter.
        const double err = now - t1_;
        t0_ = t1_;
        t1_ = t1_ + b_ * err + period_;
        period_ += c_ * err;
    } else {
        block_frames_ = frames;
        block_rate_ = sample_rate;
        // A loop bandwidth of 0.5 Hz.
        const double omega = std::numbers::pi * nominal / 1000.0;
        b_ = std::numbers::sqrt2 * omega;
        c_ = omega * omega;
        t0_ = now;
        period_ = nominal;
        t1_ = now + nominal;
    }
    block_start_frame_ = frame_count_;
    latency_ = 2 * nominal;
}

double MidiClockOut::current_time_stamp() const {
    // With t0_ at 1000, t1_ at 1010 and 480 frames, frame 240 falls at 1005 before latency and
    // offset. The step is 0 until the first update, which avoids a division by zero.
    const double step = (t1_ > t0_ && block_frames_ > 0) ? (t1_ - t0_) / block_frames_ : 0.0;
    return t0_ + static_cast<double>(frame_count_ - block_start_frame_) * step + latency_ + offset_;
}

uint64_t MidiClockOut::unsent_events() const {
    return write_count_.load(std::memory_order_acquire) - read_count_.load(std::memory_order_acquire);
}

void MidiClockOut::write_event(uint8_t status, double time) {
    const uint64_t written = write_count_.load(std::memory_order_relaxed);
    // The counters are never wrapped to the ring size, so their difference is the fill level; at
    // 1024 the new event is dropped instead of overwriting an unread one.
    if (written - read_count_.load(std::memory_order_acquire) > ring_size - 1) return;
    ring_[written & (ring_size - 1)] = ClockEvent{status, time};
    write_count_.store(written + 1, std::memory_order_release);
}

void MidiClockOut::process_frame(const BeatClock* clock, bool playing, float bpm, float sample_rate) {
    if (!enabled_.load(std::memory_order_acquire)) return;
    const double t = current_time_stamp();
    const int32_t restarts = clock->restart_count.load(std::memory_order_relaxed);
    if (restarts != last_restart_) {
        last_restart_ = restarts;
        restart_pending_ = true;
        // Below tick 0, so that a beat starting again from 0 sends its first clock at once.
        last_tick_ = -1;
    }
    if (playing) {
        if (!was_playing_) {
            write_event(restart_pending_ ? START : CONTINUE, t - 1);
        } else if (restart_pending_) {
            write_event(STOP, t - 1);
            write_event(START, t - 1);
        }
        restart_pending_ = false;
        const double u = clock->beat.load(std::memory_order_relaxed) * 24.0;
        const auto k = static_cast<int64_t>(std::floor(u));
        // At beat 1.5, u is 36 and tick 36 is due. A beat that jumps over several ticks still
        // sends one clock.
        if (last_tick_ < k) {
            write_event(TIMING_CLOCK, t);
            last_tick_ = k;
        }
        phase_ = u - std::floor(u);
    } else {
        if (was_playing_) write_event(STOP, t);
        // At 120 bpm and 48000 Hz this adds 0.001, so a stopped transport still sends a clock
        // about every 1000 frames. It goes on from the fraction left by playing, which keeps the
        // spacing even across the stop.
        if (sample_rate > 0) phase_ += (bpm * 24.0) / (sample_rate * 60.0);
        if (phase_ >= 1.0) {
            phase_ -= 1.0;
            write_event(TIMING_CLOCK, t);
        }
    }
    was_playing_ = playing;
    ++frame_count_;
}

void MidiClockOut::send_pending() {
    const uint64_t read = read_count_.load(std::memory_order_relaxed);
    const uint64_t written = write_count_.load(std::memory_order_acquire);
    if (read == written) return;
    PortMidiStream* stream = port_ ? port_->output_stream() : nullptr;
    if (stream) {
        auto& pm = ostrel::backend::midi_calls();
        for (uint64_t i = read; i != written; ++i) {
            const ClockEvent& e = ring_[i & (ring_size - 1)];
            pm.WriteShort(stream, rounded_stamp(e.time), Pm_Message(e.status, 0, 0));
        }
    }
    // What was loaded, not a fresh load: events written meanwhile are sent on the next pass.
    read_count_.store(written, std::memory_order_release);
}

void MidiClockOut::run_sender() {
    while (running_.load(std::memory_order_acquire)) {
        send_pending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
