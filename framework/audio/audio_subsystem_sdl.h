// The SDL audio subsystem: its record, the device listing and the AUDIO INFO report, the lookup of a unit's
// devices, and `create_audio`, which settles a unit against the devices and opens its streams.
#pragma once

#include <SDL3/SDL.h>

#include <string>
#include <vector>

#include "framework/audio/audio_unit.h"
#include "framework/runtime/subsystem.h"

namespace ostrel {

// A new SDL audio record (owned by the caller).
Subsystem* ostrel_create_subsystem_audio_sdl();

// Turns a unit's device choice for one side into an SDL device id; falls back to `default_id`.
SDL_AudioDeviceID find_audio_device(const std::vector<AudioUnitInfo>& devices, int32_t id, const std::string& name,
                                    bool recording, SDL_AudioDeviceID default_id);

// The recording or playback devices as device-list entries, in SDL's order.
std::vector<AudioUnitInfo> list_audio_devices(bool recording);

// The record's `create_audio`: a registered unit with streams and blocks; null when both channel counts are 0.
PAudio* create_audio(AudioUnitInfo* info);

namespace subsystem {

// Prints the AUDIO INFO report and returns the playback devices.
std::vector<AudioUnitInfo> get_audio_info();
// Resume or pause the devices of a unit's streams.
void start(PAudio* unit);
void stop(PAudio* unit);

}  // namespace subsystem
}  // namespace ostrel
