// A scripted PortMidi behind the MIDI call table: a device list, a recording output (status, time
// stamp, simulated wall time, writing thread) and a simulated monotonic clock.
#pragma once

#include <portmidi.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/midi/midi.h"
#include "framework/platform/midi_calls.h"

namespace midi_fake {

struct Device {
    std::string name;
    bool input = false;
    bool output = true;
};

struct Written {
    uint8_t status;
    PmTimestamp stamp;
    double wall_ms;
    std::thread::id thread;
};

struct State {
    std::vector<Device> devices;
    std::vector<PmDeviceInfo> infos;
    int initialised = 0;
    int terminated = 0;
    int opened = 0;
    int closed = 0;
    PmError open_result = pmNoError;
    std::mutex written_mutex;
    std::vector<Written> written;
    int64_t base_ns = 0;
    std::atomic<int64_t> sim_ns{0};  // simulated time since base

    std::vector<Written> take_written() {
        std::lock_guard<std::mutex> lock(written_mutex);
        return written;
    }
};

inline State& state() {
    static State s;
    return s;
}

inline PortMidiStream* fake_stream() {
    static int token;
    return &token;
}

// Installs the fake over every call; `devices` become the device list.
inline void install(std::vector<Device> devices) {
    // The time base begins on the real clock; the simulated one continues from there.
    const int64_t base = ostrel::MIDI::time_base_start_ns();
    State& s = state();
    s.devices = std::move(devices);
    s.infos.clear();
    for (const auto& d : s.devices) {
        s.infos.push_back(PmDeviceInfo{1, "FAKE", d.name.c_str(), d.input, d.output, 0});
    }
    s.initialised = s.terminated = s.opened = s.closed = 0;
    s.open_result = pmNoError;
    s.written.clear();
    s.base_ns = base;
    s.sim_ns = 0;
    auto& calls = ostrel::backend::midi_calls();
    calls.Initialize = [] { return ++state().initialised, pmNoError; };
    calls.Terminate = [] { return ++state().terminated, pmNoError; };
    calls.CountDevices = [] { return static_cast<int>(state().infos.size()); };
    calls.GetDeviceInfo = [](PmDeviceID id) -> const PmDeviceInfo* {
        return id >= 0 && id < static_cast<int>(state().infos.size()) ? &state().infos[id] : nullptr;
    };
    calls.OpenOutput = [](PortMidiStream** stream, PmDeviceID, void*, int32_t, PmTimeProcPtr, void*, int32_t) {
        if (state().open_result != pmNoError) return state().open_result;
        ++state().opened;
        *stream = fake_stream();
        return pmNoError;
    };
    calls.Close = [](PortMidiStream*) { return ++state().closed, pmNoError; };
    calls.WriteShort = [](PortMidiStream*, PmTimestamp when, PmMessage message) {
        std::lock_guard<std::mutex> lock(state().written_mutex);
        state().written.push_back(Written{static_cast<uint8_t>(Pm_MessageStatus(message)), when,
                                          static_cast<double>(state().sim_ns.load()) / 1e6,
                                          std::this_thread::get_id()});
        return pmNoError;
    };
    calls.monotonic_ns = [] { return state().base_ns + state().sim_ns; };
}

}  // namespace midi_fake
