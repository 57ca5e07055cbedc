// The SDL audio subsystem's units at run time: stream callbacks, the main-loop pump, the block step, the
// error counters with their once-a-second report, device hot-plug and shutdown.
#pragma once

#include <SDL3/SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

namespace ostrel {

class PAudio;
struct OstrelEvent;

// What the subsystem keeps per unit it created. The audio thread receives it as a callback's user data.
struct AudioUnitStreams {
    PAudio* audio = nullptr;
    SDL_AudioDeviceID input_device = 0;
    SDL_AudioStream* input_stream = nullptr;
    SDL_AudioDeviceID output_device = 0;
    SDL_AudioStream* output_stream = nullptr;
    std::atomic<bool> running{false};
    // Main-loop units: whether the output queue was filled once, so an empty queue later is an xrun.
    bool output_primed = false;
};

// Every unit the subsystem created, in creation order (main thread only).
std::vector<AudioUnitStreams*>& audio_unit_streams();
// Set by `setup_post`, never cleared: units created later run at once.
bool& audio_subsystem_started();

// Failures on the audio road, counted wherever they happen and reported from the main thread.
struct AudioBackendStats {
    std::atomic<uint32_t> input_read_errors{0};
    std::atomic<uint32_t> input_underruns{0};
    std::atomic<uint32_t> output_write_errors{0};
    std::atomic<uint32_t> xruns{0};  // a main-loop unit's output queue found empty when pumped
};
extern AudioBackendStats audio_backend_stats;

// SDL's stream callbacks; user data is the unit's `AudioUnitStreams`.
void audio_output_stream_callback(void* userdata, SDL_AudioStream* stream, int additional, int total);
void audio_input_stream_callback(void* userdata, SDL_AudioStream* stream, int additional, int total);

// The record's slots.
void audio_setup_post();
void audio_update_loop();
void audio_event(const OstrelEvent* event);
void audio_shutdown();

// One block through the per-sample callbacks (main unit only), the movie-audio sources and `audioEvent`.
void process_audio_block(PAudio* unit);
void acquire_audio_buffer_per_sample_no_input(PAudio* unit);
void acquire_audio_buffer_per_sample_with_input(PAudio* unit);

// At most one warning line a second with the counts since the last one; the clock is a parameter for tests.
void report_audio_backend_stats();
void report_audio_backend_stats(std::chrono::steady_clock::time_point now);
// Forgets the last report's time (tests).
void reset_audio_backend_report();

}  // namespace ostrel
