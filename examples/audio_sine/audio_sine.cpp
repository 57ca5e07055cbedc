// A headless sketch that plays a 440 Hz sine at half amplitude for two seconds on the default playback device,
// then silence until it quits. It prints the unit it got and whether `audioEvent` ever ran before `setup()`
// returned. Run with SDL_AUDIO_DRIVER=disk to capture the output in a file.
#include <atomic>
#include <cmath>
#include <numbers>

#include "framework/audio/audio_unit.h"
#include "framework/ostrel.h"

namespace {
std::atomic<bool> setup_done{false};
std::atomic<int> calls_before_setup{0};
std::atomic<long> frames_seen{0};
double phase = 0.0;
constexpr double frequency = 440.0;
constexpr double seconds = 2.0;
}  // namespace

void settings() { ostrel::audio(0, 2, 48000, 512, -1, -1, true); }

void setup() {
    ostrel::console("audio_sine: unit ", ostrel::audio_device != nullptr ? ostrel::audio_device->unique_id : -1, " at ",
                    ostrel::get_audio_sample_rate(), " Hz, ", ostrel::get_audio_buffer_size(), " frames, ",
                    ostrel::get_audio_output_channels(), " output channels");
    setup_done = true;
}

void audioEvent(const ostrel::PAudio& unit) {
    if (!setup_done) calls_before_setup.fetch_add(1);
    const long total = static_cast<long>(seconds * unit.sample_rate);
    const double step = 2.0 * std::numbers::pi * frequency / unit.sample_rate;
    const int channels = unit.output_channels;
    for (uint32_t f = 0; f < unit.buffer_size; ++f) {
        float v = 0.0f;
        if (frames_seen < total) {
            v = static_cast<float>(0.5 * std::sin(phase));
            phase = std::fmod(phase + step, 2.0 * std::numbers::pi);
        }
        ++frames_seen;
        for (int c = 0; c < channels; ++c) unit.output_buffer[f * channels + c] = v;
    }
}

void draw() {
    // A little silence after the tone, so the whole tone reaches the device before shutdown.
    if (ostrel::audio_device == nullptr ||
        frames_seen >= static_cast<long>((seconds + 0.25) * ostrel::audio_device->sample_rate) ||
        ostrel::millis() > 10000) {
        ostrel::request_shutdown = true;
    }
}

void shutdown() { ostrel::console("audio_sine: audioEvent calls before setup returned: ", calls_before_setup.load()); }

OSTREL_MAIN
