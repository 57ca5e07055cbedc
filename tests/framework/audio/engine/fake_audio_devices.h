// A fake SDL audio layer behind ostrel::backend::audio_calls(): listed devices with their own formats, opened
// logical devices, and streams that are plain byte queues. Streams never allocate once made (fixed capacity), so
// the audio road can be driven through them inside an allocation scope.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/console/console.h"

namespace fake_audio {

struct Device {
    SDL_AudioDeviceID id;
    std::string name;
    bool recording;
    int channels;
    int rate;
    int frames;
    bool format_fails = false;
};

struct Stream {
    static constexpr size_t capacity = 1 << 20;
    std::unique_ptr<uint8_t[]> bytes{new uint8_t[capacity]};
    size_t head = 0, tail = 0;
    SDL_AudioSpec src{}, dst{};
    SDL_AudioDeviceID device = 0;
    SDL_AudioStreamCallback get_callback = nullptr;
    SDL_AudioStreamCallback put_callback = nullptr;
    void* userdata = nullptr;
    bool discard_puts = false;  // count put bytes without keeping them (long runs)
    long put_bytes = 0;
    int put_failures_left = 0;
    int read_failures_left = 0;
    bool destroyed = false;

    size_t queued() const { return tail - head; }
    // Appends `count` floats (as if SDL delivered recorded samples).
    void push(const float* samples, size_t count);
    // The floats queued, front first.
    std::vector<float> floats() const;
};

struct World {
    std::vector<Device> devices;
    std::vector<std::unique_ptr<Stream>> streams;
    std::vector<SDL_AudioDeviceID> opened;  // logical ids handed out, in order
    std::vector<SDL_AudioDeviceID> closed;
    std::vector<SDL_AudioDeviceID> paused;  // logical devices currently paused
    std::vector<std::pair<SDL_AudioDeviceID, SDL_AudioDeviceID>> logical_to_physical;
    SDL_AudioDeviceID next_logical = 1000;
    SDL_AudioDeviceID default_playback = 0;  // physical id the default ids stand for
    SDL_AudioDeviceID default_recording = 0;
    bool open_fails = false;
    bool bind_fails = false;
    bool stream_format_fails = false;
    bool create_stream_fails = false;
    std::vector<std::string> drivers{"fakedriver"};
};

World& world();
// Installs the fakes over every audio call and clears the world.
void install();
// Restores SDL's calls and frees the fake streams.
void uninstall();
Stream* stream(SDL_AudioStream* s);

// Log lines of one test, captured for the three levels.
struct Log {
    std::vector<std::string> console, warnings, errors;
    Log();
    ~Log();
    bool has(const std::vector<std::string>& lines, const std::string& text) const;
};

}  // namespace fake_audio
