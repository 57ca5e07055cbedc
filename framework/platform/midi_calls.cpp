/*
 * Fills the MIDI call table with the functions that are more than a plain PortMidi symbol: an
 * error text that knows one extra code, virtual ports picked at compile time, and a steady
 * nanosecond clock. Callers share one table, so a replaced member affects them all until a reset.
 */
#include "framework/platform/midi_calls.h"

#include <chrono>

namespace ostrel::backend {

namespace {

const char* error_text(int code) {
    // Handled before the cast, because this code is the program's own and not a PmError value.
    if (code == midi_no_virtual_ports) {
        return "virtual ports need a newer PortMidi ( 2.0 or later ) than this program was built with";
    }
    return Pm_GetErrorText(static_cast<PmError>(code));
}

#ifdef OSTREL_HAVE_PM_VIRTUAL
constexpr bool virtual_ports = true;
int create_virtual_output(const char* name, const char* interf, void* info) {
    return Pm_CreateVirtualOutput(name, interf, info);
}
int delete_virtual_device(int id) { return Pm_DeleteVirtualDevice(id); }
#else
constexpr bool virtual_ports = false;
int create_virtual_output(const char*, const char*, void*) { return midi_no_virtual_ports; }
int delete_virtual_device(int) { return midi_no_virtual_ports; }
#endif

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

MidiCalls::MidiCalls()
    : GetErrorText(error_text),
      CreateVirtualOutput(create_virtual_output),
      DeleteVirtualDevice(delete_virtual_device),
      monotonic_ns(steady_ns) {}

bool midi_makes_virtual_ports() { return virtual_ports; }

// Never destroyed: the clock's destructor at exit still sends its final stop through it.
MidiCalls& midi_calls() {
    static auto* calls = new MidiCalls;
    return *calls;
}

// Assigns into the existing object, so references taken earlier stay valid.
void reset_midi_calls() { midi_calls() = MidiCalls(); }

}  // namespace ostrel::backend
