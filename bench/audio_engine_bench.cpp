// The audio road's cost per block: the output stream callback into a sketch that writes a sine, with the stream
// replaced by a counter, and the movie-audio pump over a full table.
#include <benchmark/benchmark.h>

#include <cmath>

#include "framework/audio/audio_streams.h"
#include "framework/audio/audio_unit.h"
#include "framework/audio/movie.h"
#include "framework/platform/audio_calls.h"
#include "framework/runtime/sketch_callbacks.h"

namespace {

// At namespace scope so that the lambda that counts the bytes needs no capture.
long bytes_put = 0;
float phase = 0.0f;

// Writes one sine to both channels of an interleaved buffer, frame f at 2f and 2f + 1, so it needs
// a stereo unit. At 48 kHz the step of 0.0575 radians is a tone of about 439 Hz. The phase carries
// over between blocks, and wrapping it keeps the float small enough for the step to stay accurate.
void sine_sketch(const ostrel::PAudio& u) {
    for (uint32_t f = 0; f < u.buffer_size; ++f) {
        const float v = 0.5f * std::sin(phase);
        phase += 0.0575f;
        if (phase > 6.2831853f) phase -= 6.2831853f;
        u.output_buffer[2 * f] = v;
        u.output_buffer[2 * f + 1] = v;
    }
}

void BM_OutputCallbackBlock(benchmark::State& state) {
    // This call table and the sketch callback are shared by the whole process; both are put back
    // after the loop, or later benchmarks would run with them.
    ostrel::backend::audio_calls().PutAudioStreamData = [](SDL_AudioStream*, const void*, int n) {
        bytes_put += n;
        return true;
    };
    ostrel::set_audioEventPAudio_callback(sine_sketch);
    ostrel::AudioUnitInfo info;
    info.input_channels = 0;
    info.output_channels = 2;
    info.sample_rate = 48000;
    info.buffer_size = static_cast<uint32_t>(state.range(0));
    ostrel::PAudio unit(&info);
    unit.allocate_buffers();
    ostrel::AudioUnitStreams r;
    r.audio = &unit;
    r.output_stream = reinterpret_cast<SDL_AudioStream*>(&r);  // never dereferenced by the counter
    r.running = true;
    // Two channels of 4-byte floats: 64 frames are 512 bytes and 512 frames 4096, so every
    // callback asks for exactly one buffer.
    const int bytes = static_cast<int>(info.buffer_size) * 2 * 4;
    for (auto _ : state) ostrel::audio_output_stream_callback(&r, r.output_stream, bytes, bytes);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(info.buffer_size));
    ostrel::set_audioEventPAudio_callback(nullptr);
    ostrel::backend::reset_audio_calls();
}
BENCHMARK(BM_OutputCallbackBlock)->Arg(64)->Arg(512);

// Does no audio work, which leaves the walk over the table and the virtual call as the cost
// measured.
struct NullSource : ostrel::IMovieAudioSource {
    void pump_audio_block(unsigned int frames, unsigned int) override { benchmark::DoNotOptimize(frames); }
};

void BM_MovieAudioPump(benchmark::State& state) {
    static NullSource sources[ostrel::max_movie_audio_sources];
    const int count = static_cast<int>(state.range(0));
    // The count must not exceed max_movie_audio_sources, the size of the array. Every source
    // registered here is unregistered after the loop, so the next run does not find leftovers; the
    // run with 0 adds none and gives the base cost.
    for (int i = 0; i < count; ++i) ostrel::register_movie_audio_source(&sources[i]);
    for (auto _ : state) ostrel::pump_all_movie_audio_sources(512, 48000);
    for (int i = 0; i < count; ++i) ostrel::unregister_movie_audio_source(&sources[i]);
}
BENCHMARK(BM_MovieAudioPump)->Arg(0)->Arg(32);

}  // namespace
