// OSC and MIDI clock: parse_osc_command per message; OSC messages received and applied on loopback
// with the frame step draining every 16 ms (paced at 20,000 a second, and as fast as one sender
// can); MidiClockOut::process_frame over a 64-frame chunk; and 30 s of the real audio pass on SDL's
// dummy driver with the clock written into a recording output: mean timing-clock interval and the
// 99th percentile of the stamps' deviation from the 120 bpm grid.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "app/control/kelvane_osc.h"
#include "app/control/midi_clock_out.h"
#include "app/control/osc_apply.h"
#include "app/control/osc_command.h"
#include "app/entities/generator_oscillator.h"
#include "app/scene/audio_pass.h"
#include "app/scene/beat_clock.h"
#include "app/scene/global_settings.h"
#include "framework/audio/audio_streams.h"
#include "framework/audio/audio_subsystem_sdl.h"
#include "framework/audio/audio_unit.h"
#include "framework/midi/midi.h"
#include "framework/platform/backend.h"
#include "framework/platform/midi_calls.h"
#include "framework/runtime/sketch_callbacks.h"
#include "osc/OscOutboundPacketStream.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char> play_packet(bool on) {
    std::array<char, 64> buffer{};
    osc::OutboundPacketStream p(buffer.data(), buffer.size());
    p << osc::BeginMessage("/kelvane/play") << on << osc::EndMessage;
    return {p.Data(), p.Data() + p.Size()};
}

std::vector<char> mute_packet(int id, bool on) {
    std::array<char, 64> buffer{};
    osc::OutboundPacketStream p(buffer.data(), buffer.size());
    const std::string address = "/kelvane/entity/" + std::to_string(id) + "/mute";
    p << osc::BeginMessage(address.c_str()) << osc::int32(on) << osc::EndMessage;
    return {p.Data(), p.Data() + p.Size()};
}

void BM_ParseOscCommand(benchmark::State& state) {
    const auto packet = state.range(0) == 0 ? play_packet(true) : mute_packet(7, true);
    const osc::ReceivedMessage message(osc::ReceivedPacket(packet.data(), static_cast<int>(packet.size())));
    for (auto _ : state) benchmark::DoNotOptimize(parse_osc_command(message));
    state.SetLabel(state.range(0) == 0 ? "/kelvane/play T" : "/kelvane/entity/7/mute i");
}
BENCHMARK(BM_ParseOscCommand)->Arg(0)->Arg(1);

int free_port() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

// One second of messages to OSC on loopback, alternating play and a mute of an oscillator, while a
// frame step applies the queue every 16 ms. Range 0: as fast as one sender can; else that many a
// second, sent in bursts every millisecond.
void BM_OscLoopbackApplied(benchmark::State& state) {
    root_room.clear();
    auto* g = new KelvaneGeneratorOscillator(48000);
    root_room.generators.push_back(g);
    const int port = free_port();
    if (!osc_control.open(port, "127.0.0.1")) {
        state.SkipWithError("cannot listen");
        return;
    }
    const auto play = play_packet(true), mute = mute_packet(g->id, true);
    const int rate = static_cast<int>(state.range(0));
    uint64_t sent = 0, applied = 0;
    double seconds = 0;
    for (auto _ : state) {
        std::atomic<bool> sending{true};
        uint64_t taken = 0;
        std::thread frames([&] {
            for (bool last = false; !last;) {
                last = !sending.load();
                std::this_thread::sleep_for(std::chrono::milliseconds(last ? 50 : 16));
                std::lock_guard<std::mutex> lock(kelvane_mutex);
                apply_osc_commands();
                taken += osc_commands.size();
            }
        });
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const auto start = Clock::now();
        uint64_t count = 0;
        for (int ms = 1; Clock::now() - start < std::chrono::seconds(1); ++ms) {
            const uint64_t due = rate == 0 ? count + 64 : static_cast<uint64_t>(rate) * ms / 1000;
            for (; count < due; ++count) {
                const auto& p = count % 2 ? mute : play;
                sendto(fd, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            }
            if (rate != 0) std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        close(fd);
        sending = false;
        frames.join();
        sent += count;
        applied += taken;
    }
    osc_control.close();
    root_room.clear();
    state.counters["sent_per_s"] = static_cast<double>(sent) / seconds;
    state.counters["applied_per_s"] = static_cast<double>(applied) / seconds;
    state.counters["dropped"] = static_cast<double>(sent - applied);
}
BENCHMARK(BM_OscLoopbackApplied)->Arg(20000)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A MIDI output that records what reaches it, behind the PortMidi call table.
struct Recorded {
    uint8_t status;
    PmTimestamp stamp;
    double wall_ms;  // time base when the sender handed it over
};
std::mutex recorded_mutex;
std::vector<Recorded> recorded;
const PmDeviceInfo bench_port{1, "BENCH", "Bench", 0, 1, 0};
int stream_token;

void install_recording_output() {
    auto& calls = ostrel::backend::midi_calls();
    calls.Initialize = [] { return pmNoError; };
    calls.Terminate = [] { return pmNoError; };
    calls.CountDevices = [] { return 1; };
    calls.GetDeviceInfo = [](PmDeviceID id) { return id == 0 ? &bench_port : nullptr; };
    calls.OpenOutput = [](PortMidiStream** s, PmDeviceID, void*, int32_t, PmTimeProcPtr, void*, int32_t) {
        *s = &stream_token;
        return pmNoError;
    };
    calls.Close = [](PortMidiStream*) { return pmNoError; };
    calls.WriteShort = [](PortMidiStream*, PmTimestamp when, PmMessage m) {
        std::lock_guard<std::mutex> lock(recorded_mutex);
        recorded.push_back({static_cast<uint8_t>(Pm_MessageStatus(m)), when, ostrel::MIDI::time_ms()});
        return pmNoError;
    };
}

void BM_ClockProcessFrameChunk(benchmark::State& state) {
    install_recording_output();
    MidiClockOut clock;
    if (!clock.start("Bench", 0)) {
        state.SkipWithError("cannot start");
        return;
    }
    BeatClock beat;
    beat.realign();
    for (auto _ : state) {
        clock.update_time_base(64, 48000);
        for (int i = 0; i < 64; ++i) {
            clock.process_frame(&beat, true, 120, 48000);
            beat.advance(120, 48000, true);
        }
    }
    clock.stop();
    ostrel::backend::reset_midi_calls();
    // Time per chunk as a percentage of the 1.333 ms the chunk lasts at 48 kHz.
    state.counters["share_of_chunk_%"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * (64 / 48000.0) / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ClockProcessFrameChunk)->UseRealTime();

// 30 s of the audio pass over an empty playing scene at 120 bpm, 48 kHz and 512-frame buffers on
// SDL's dummy driver, with the clock on the recording output.
void BM_ClockRealTimeOnDummyAudio(benchmark::State& state) {
    setenv("SDL_AUDIO_DRIVER", "dummy", 1);
    install_recording_output();
    ostrel::SubsystemCapabilities audio_only;
    audio_only.audio = true;
    if (!ostrel::backend::platform_init(audio_only)) {
        state.SkipWithError("no SDL audio");
        return;
    }
    root_room.clear();
    global_settings.bpm = 120;
    playing = true;
    kelvane_prepare_audio(512);
    ostrel::set_audioEventPAudio_callback(&audioEvent);
    ostrel::AudioUnitInfo info;
    info.input_channels = 0;
    info.output_channels = 2;
    info.sample_rate = 48000;
    info.buffer_size = 512;
    for (auto _ : state) {
        recorded.clear();
        midi_clock_out.start("Bench", 0);
        ostrel::PAudio* unit = ostrel::create_audio(&info);
        ostrel::audio_setup_post();
        std::this_thread::sleep_for(std::chrono::seconds(state.range(0)));
        ostrel::subsystem::stop(unit);
        midi_clock_out.stop();
        ostrel::audio_shutdown();
    }
    ostrel::set_audioEventPAudio_callback(nullptr);
    ostrel::backend::platform_quit();
    ostrel::backend::reset_midi_calls();

    // Timing clocks after the first 2 s against the grid of their own tempo: the line fitted through
    // them (the dummy driver may run slower than the wall clock, and the clock follows the audio).
    std::vector<double> stamps;
    double min_lead = 1e9;
    for (const auto& r : recorded) {
        if (r.status != MidiClockOut::TIMING_CLOCK) continue;
        stamps.push_back(r.stamp + 1.0);
        min_lead = std::min(min_lead, r.stamp + 1.0 - r.wall_ms);
    }
    if (stamps.size() < 200) {
        state.SkipWithError("too few clocks");
        return;
    }
    const size_t first = 96;
    const double n = static_cast<double>(stamps.size() - first);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = first; i < stamps.size(); ++i) {
        const double x = static_cast<double>(i);
        sx += x;
        sy += stamps[i];
        sxx += x * x;
        sxy += x * stamps[i];
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double offset = (sy - slope * sx) / n;
    std::vector<double> deviation;
    for (size_t i = first; i < stamps.size(); ++i) {
        deviation.push_back(std::fabs(stamps[i] - (offset + slope * static_cast<double>(i))));
    }
    std::sort(deviation.begin(), deviation.end());
    // Interval to interval: what the loop's smoothing leaves, apart from slow changes of the driver's pace.
    std::vector<double> jitter;
    for (size_t i = first + 1; i < stamps.size(); ++i) jitter.push_back(std::fabs(stamps[i] - stamps[i - 1] - slope));
    std::sort(jitter.begin(), jitter.end());
    state.counters["p99_interval_jitter_ms"] = jitter[jitter.size() * 99 / 100];
    state.counters["clocks"] = static_cast<double>(stamps.size());
    state.counters["mean_interval_ms"] = slope;
    state.counters["p50_deviation_ms"] = deviation[deviation.size() / 2];
    state.counters["p99_deviation_ms"] = deviation[deviation.size() * 99 / 100];
    state.counters["max_deviation_ms"] = deviation.back();
    // Stamp minus the moment the sender handed the message over; negative: handed over late.
    state.counters["min_lead_ms"] = min_lead;
}
BENCHMARK(BM_ClockRealTimeOnDummyAudio)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
