// The PortMidi entry points the MIDI layer uses, and the millisecond clock it stamps with, behind
// one table so tests can stand in a scripted device list, a recording output and a simulated clock.
#pragma once

#include <portmidi.h>

#include <cstdint>

namespace ostrel::backend {

// Error code of a virtual output that this PortMidi cannot create (it predates virtual devices).
inline constexpr int midi_no_virtual_ports = -20000;
// Whether this build's PortMidi creates virtual ports (2.0 and later do).
bool midi_makes_virtual_ports();

struct MidiCalls {
    PmError (*Initialize)() = Pm_Initialize;
    PmError (*Terminate)() = Pm_Terminate;
    int (*CountDevices)() = Pm_CountDevices;
    const PmDeviceInfo* (*GetDeviceInfo)(PmDeviceID) = Pm_GetDeviceInfo;
    PmError (*OpenOutput)(PortMidiStream**, PmDeviceID, void*, int32_t, PmTimeProcPtr, void*, int32_t) = Pm_OpenOutput;
    PmError (*Close)(PortMidiStream*) = Pm_Close;
    PmError (*WriteShort)(PortMidiStream*, PmTimestamp, PmMessage) = Pm_WriteShort;
    // Pm_GetErrorText, which also knows `midi_no_virtual_ports`.
    const char* (*GetErrorText)(int);
    // Pm_CreateVirtualOutput(name, interface, device info) where PortMidi has it; otherwise
    // always `midi_no_virtual_ports`.
    int (*CreateVirtualOutput)(const char*, const char*, void*);
    int (*DeleteVirtualDevice)(int);
    // Nanoseconds of a monotonic clock: the time base of MIDI time stamps.
    int64_t (*monotonic_ns)();

    MidiCalls();
};

// The calls in use; tests assign fakes to single members and `reset_midi_calls` restores PortMidi's.
MidiCalls& midi_calls();
void reset_midi_calls();

}  // namespace ostrel::backend
