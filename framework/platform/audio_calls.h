// The SDL audio entry points the audio subsystem uses, behind one table so tests can stand in a fake device
// layer (several devices, differing rates, failing queries, scripted streams) for single members.
#pragma once

#include <SDL3/SDL.h>

namespace ostrel::backend {

struct AudioCalls {
    int (*GetNumAudioDrivers)() = SDL_GetNumAudioDrivers;
    const char* (*GetAudioDriver)(int) = SDL_GetAudioDriver;
    const char* (*GetCurrentAudioDriver)() = SDL_GetCurrentAudioDriver;
    SDL_AudioDeviceID* (*GetAudioRecordingDevices)(int*) = SDL_GetAudioRecordingDevices;
    SDL_AudioDeviceID* (*GetAudioPlaybackDevices)(int*) = SDL_GetAudioPlaybackDevices;
    void (*free)(void*) = SDL_free;
    const char* (*GetAudioDeviceName)(SDL_AudioDeviceID) = SDL_GetAudioDeviceName;
    bool (*GetAudioDeviceFormat)(SDL_AudioDeviceID, SDL_AudioSpec*, int*) = SDL_GetAudioDeviceFormat;
    SDL_AudioDeviceID (*OpenAudioDevice)(SDL_AudioDeviceID, const SDL_AudioSpec*) = SDL_OpenAudioDevice;
    void (*CloseAudioDevice)(SDL_AudioDeviceID) = SDL_CloseAudioDevice;
    bool (*ResumeAudioDevice)(SDL_AudioDeviceID) = SDL_ResumeAudioDevice;
    bool (*AudioDevicePaused)(SDL_AudioDeviceID) = SDL_AudioDevicePaused;

    SDL_AudioStream* (*CreateAudioStream)(const SDL_AudioSpec*, const SDL_AudioSpec*) = SDL_CreateAudioStream;
    void (*DestroyAudioStream)(SDL_AudioStream*) = SDL_DestroyAudioStream;
    bool (*BindAudioStream)(SDL_AudioDeviceID, SDL_AudioStream*) = SDL_BindAudioStream;
    void (*UnbindAudioStream)(SDL_AudioStream*) = SDL_UnbindAudioStream;
    SDL_AudioDeviceID (*GetAudioStreamDevice)(SDL_AudioStream*) = SDL_GetAudioStreamDevice;
    bool (*GetAudioStreamFormat)(SDL_AudioStream*, SDL_AudioSpec*, SDL_AudioSpec*) = SDL_GetAudioStreamFormat;
    bool (*SetAudioStreamGetCallback)(SDL_AudioStream*, SDL_AudioStreamCallback, void*) = SDL_SetAudioStreamGetCallback;
    bool (*SetAudioStreamPutCallback)(SDL_AudioStream*, SDL_AudioStreamCallback, void*) = SDL_SetAudioStreamPutCallback;
    bool (*ResumeAudioStreamDevice)(SDL_AudioStream*) = SDL_ResumeAudioStreamDevice;
    bool (*PauseAudioStreamDevice)(SDL_AudioStream*) = SDL_PauseAudioStreamDevice;

    // Data movement; these run on the audio thread and must stay wait-free in fakes too.
    int (*GetAudioStreamData)(SDL_AudioStream*, void*, int) = SDL_GetAudioStreamData;
    bool (*PutAudioStreamData)(SDL_AudioStream*, const void*, int) = SDL_PutAudioStreamData;
    int (*GetAudioStreamAvailable)(SDL_AudioStream*) = SDL_GetAudioStreamAvailable;
    int (*GetAudioStreamQueued)(SDL_AudioStream*) = SDL_GetAudioStreamQueued;

    const char* (*GetError)() = SDL_GetError;
};

// The calls in use; tests assign fakes to single members and `reset_audio_calls` restores SDL's.
AudioCalls& audio_calls();
void reset_audio_calls();

}  // namespace ostrel::backend
