/*
 * Lists, finds and opens PortMidi devices and supplies the millisecond clock that stamps their
 * output. A count shared by all objects, guarded by a mutex, makes the first live object
 * initialise PortMidi and the last one terminate it. Devices are named by index throughout: the
 * search returns one, and opening takes one. A virtual port is created first, which yields an
 * index, and then goes through the same opening path as any other device.
 */
#include "framework/midi/midi.h"

#include "framework/console/console.h"
#include "framework/platform/midi_calls.h"

namespace ostrel {

namespace {

backend::MidiCalls& pm() { return backend::midi_calls(); }

void print_devices(bool input) {
    const int count = pm().CountDevices();
    for (int i = 0; i < count; ++i) {
        const PmDeviceInfo* info = pm().GetDeviceInfo(i);
        // Devices of the other direction are skipped but keep their number, so the printed indices
        // may have gaps and match what `open_output` takes.
        if (!info || !(input ? info->input : info->output)) continue;
        console(verbatim("+++\t"), i, verbatim(":\t"), info->name ? info->name : "", " (",
                info->interf ? info->interf : "", ")");
    }
}

}  // namespace

// Never destroyed, like the count: objects owned by globals are destroyed at exit too.
std::mutex& MIDI::instance_mutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

int& MIDI::instance_count() {
    static int count = 0;
    return count;
}

// The lock is held during initialisation, so a second thread constructing an object waits until
// PortMidi has been set up. A failure is only reported; the object still counts, which keeps the
// decrement in the destructor balanced.
MIDI::MIDI() {
    std::lock_guard<std::mutex> lock(instance_mutex());
    if (instance_count()++ == 0) {
        const PmError result = pm().Initialize();
        if (result != pmNoError) error("+++ PortMidi initialization error: ", pm().GetErrorText(result));
    }
}

// The order matters: the output stream is closed before the virtual device under it is deleted,
// and both come before the count drops, because the last object shuts PortMidi down.
MIDI::~MIDI() {
    input_running_.store(false, std::memory_order_release);
    if (input_thread_.joinable()) input_thread_.join();
    if (input_stream_) pm().Close(input_stream_);
    if (output_stream_) pm().Close(output_stream_);
    if (virtual_device_ >= 0) pm().DeleteVirtualDevice(virtual_device_);
    std::lock_guard<std::mutex> lock(instance_mutex());
    if (--instance_count() == 0) pm().Terminate();
}

void MIDI::list_ports() {
    console("+++ MIDI input ports");
    print_devices(true);
    console("+++ ");
    console("+++ MIDI output ports");
    print_devices(false);
}

int MIDI::find_port(const std::string& name, bool input) {
    const int count = pm().CountDevices();
    if (count < 1) return -1;
    int candidate = -1;
    for (int i = 0; i < count; ++i) {
        const PmDeviceInfo* info = pm().GetDeviceInfo(i);
        if (!info || !(input ? info->input : info->output)) continue;
        const std::string device = info->name ? info->name : "";
        if (device == name) return i;
        // Only the first partial match is kept, while the loop goes on looking for an exact one.
        // With "Synth 2" at 0 and "Synth" at 1, searching for "Synth" returns 1; without the
        // second device it returns 0.
        if (candidate < 0 && (name.empty() || device.find(name) != std::string::npos)) candidate = i;
    }
    return candidate;
}

bool MIDI::open_output(int index, int latency_ms) {
    if (index >= pm().CountDevices()) {
        error("+++ MIDI error: port ", index, " not available");
        return false;
    }
    // A negative index passes the check above, so it is caught here without a lookup and reported
    // as not being an output port.
    const PmDeviceInfo* info = index >= 0 ? pm().GetDeviceInfo(index) : nullptr;
    if (!info || !info->output) {
        error("+++ MIDI error: port ", index, " is not an output port");
        return false;
    }
    if (output_stream_) {
        error("+++ MIDI error: an output port is already open ( '", output_name_,
              "' ) — use one MIDI instance per port");
        return false;
    }
    // The member is set only after success, so a failed open leaves the object without an output
    // and free to try again.
    PortMidiStream* stream = nullptr;
    const PmError result = pm().OpenOutput(&stream, index, nullptr, 1024, &MIDI::time_proc, nullptr, latency_ms);
    if (result != pmNoError) {
        error("+++ MIDI error opening output: ", pm().GetErrorText(result));
        return false;
    }
    output_stream_ = stream;
    output_name_ = info->name ? info->name : "";
    return true;
}

bool MIDI::open_virtual_output(const std::string& name, int latency_ms) {
    // Checked before anything is created, although `open_output` checks it too: a refused call
    // then makes no device at all.
    if (output_stream_) {
        error("+++ MIDI error: an output port is already open ( '", output_name_,
              "' ) — use one MIDI instance per port");
        return false;
    }
    // The result is either a device index or a negative error code, which is why `id` itself goes
    // to `GetErrorText`.
    const int id = pm().CreateVirtualOutput(name.c_str(), nullptr, nullptr);
    if (id < 0) {
        error("+++ MIDI error creating virtual output '", name, "': ", pm().GetErrorText(id));
        return false;
    }
    if (!open_output(id, latency_ms)) {
        // The new device has no owner yet, so it is deleted here. `virtual_device_` is set only
        // once the open succeeded, and the destructor relies on it to delete just a device this
        // object made.
        pm().DeleteVirtualDevice(id);
        return false;
    }
    virtual_device_ = id;
    return true;
}

// Taken once, safely, by whichever thread asks first (the audio thread reads the same clock).
int64_t MIDI::time_base_start_ns() {
    static const int64_t start = pm().monotonic_ns();
    return start;
}

double MIDI::time_ms() { return static_cast<double>(pm().monotonic_ns() - time_base_start_ns()) / 1e6; }

// The cast drops the fraction: 2,500,000 ns after the start is 2.5 in `time_ms` and 2 here.
PmTimestamp MIDI::time_proc(void*) { return static_cast<PmTimestamp>(time_ms()); }

}  // namespace ostrel
