/*
 * Moves blocks of samples between SDL streams and the buffers of each unit. A threaded unit is
 * driven by the stream callbacks once `running` is set, and the others are pumped by
 * `audio_update_loop`; on both roads a block of input is read, `process_audio_block` runs, and the
 * output buffer is queued, as far as the unit has those sides. Failures go into atomic counters
 * that `report_audio_backend_stats` empties. `audio_event` moves a unit off a removed device, and
 * `audio_shutdown` frees streams, units and records.
 */
#include "framework/audio/audio_streams.h"

#include <algorithm>
#include <cstring>

#include "framework/audio/audio_unit.h"
#include "framework/audio/movie.h"
#include "framework/console/console.h"
#include "framework/platform/audio_calls.h"
#include "framework/platform/events.h"
#include "framework/runtime/settings.h"
#include "framework/runtime/sketch_callbacks.h"

namespace ostrel {

AudioBackendStats audio_backend_stats;

namespace {

using backend::audio_calls;

std::chrono::steady_clock::time_point last_report;
bool report_clock_started = false;

// Size of one block in bytes: 1024 frames of 2 channels make 1024 * 2 * 4 = 8192. A negative
// channel count is taken as 0.
int input_block_bytes(const PAudio& u) {
    return static_cast<int>(u.buffer_size) * std::max<int>(u.input_channels, 0) * static_cast<int>(sizeof(float));
}
int output_block_bytes(const PAudio& u) {
    return static_cast<int>(u.buffer_size) * std::max<int>(u.output_channels, 0) * static_cast<int>(sizeof(float));
}

bool has_input(const AudioUnitStreams& r) {
    const PAudio& u = *r.audio;
    return u.input_channels >= 1 && r.input_stream != nullptr && u.input_buffer != nullptr;
}
bool has_output(const AudioUnitStreams& r) {
    const PAudio& u = *r.audio;
    return u.output_channels >= 1 && r.output_stream != nullptr && u.output_buffer != nullptr;
}

// Reads one input block without waiting: a failed read keeps the previous block, a short one is padded with 0.
void read_input_block(AudioUnitStreams& r) {
    PAudio& u = *r.audio;
    const int m = input_block_bytes(u);
    const int got = audio_calls().GetAudioStreamData(r.input_stream, u.input_buffer, m);
    if (got < 0) {
        audio_backend_stats.input_read_errors.fetch_add(1, std::memory_order_relaxed);
    } else if (got < m) {
        // With 8192 bytes wanted and 6000 received, the last 2192 become silence; with nothing
        // received the whole block does.
        std::memset(reinterpret_cast<char*>(u.input_buffer) + got, 0, static_cast<size_t>(m - got));
        audio_backend_stats.input_underruns.fetch_add(1, std::memory_order_relaxed);
    }
}

bool device_paused(SDL_AudioStream* stream) {
    return audio_calls().AudioDevicePaused(audio_calls().GetAudioStreamDevice(stream));
}

// A main-loop unit with output: keeps two blocks queued. With input too, every output block takes its own input
// block, so input is neither repeated nor skipped.
void pump_output(AudioUnitStreams& r, bool ready_input) {
    PAudio& u = *r.audio;
    // A stopped unit returns before the queue check, so a pause is not counted as an xrun.
    if (device_paused(r.output_stream)) return;
    const int k = output_block_bytes(u);
    const bool duplex = ready_input;
    // The first fill finds an empty queue as a matter of course, so `output_primed` keeps it out
    // of the count.
    if (r.output_primed && audio_calls().GetAudioStreamQueued(r.output_stream) == 0) {
        audio_backend_stats.xruns.fetch_add(1, std::memory_order_relaxed);
    }
    // With blocks of 6400 bytes an empty queue gets two blocks here, and a queue holding 7000 gets
    // one and ends at 13400. A failed write has to return, as the queue would not grow and the
    // loop would not end.
    while (audio_calls().GetAudioStreamQueued(r.output_stream) < 2 * k) {
        if (duplex) read_input_block(r);
        process_audio_block(&u);
        if (!audio_calls().PutAudioStreamData(r.output_stream, u.output_buffer, k)) {
            audio_backend_stats.output_write_errors.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        r.output_primed = true;
    }
}

// A main-loop unit without output: reads every whole block queued and processes the newest once.
void pump_input_only(AudioUnitStreams& r) {
    PAudio& u = *r.audio;
    const int m = input_block_bytes(u);
    if (device_paused(r.input_stream) || audio_calls().GetAudioStreamAvailable(r.input_stream) < m) return;
    if (audio_calls().GetAudioStreamData(r.input_stream, u.input_buffer, m) < 0) {
        audio_backend_stats.input_read_errors.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // Each read overwrites the one before: with 15000 bytes available and blocks of 6400, two are
    // read, the second is processed and 2200 bytes wait for the next pass. This keeps the delay
    // short after a slow frame.
    while (audio_calls().GetAudioStreamAvailable(r.input_stream) >= m) {
        if (audio_calls().GetAudioStreamData(r.input_stream, u.input_buffer, m) < 0) {
            audio_backend_stats.input_read_errors.fetch_add(1, std::memory_order_relaxed);
            break;
        }
    }
    process_audio_block(&u);
}

// Keeps the stream and swaps the device under it, so the stream's callback and the pointer held in
// the record stay valid. `device` and `name` are references into the record and the unit, and they
// change only when the new device is open and bound.
void rebind(AudioUnitStreams& r, bool input) {
    PAudio& u = *r.audio;
    SDL_AudioDeviceID& device = input ? r.input_device : r.output_device;
    SDL_AudioStream* stream = input ? r.input_stream : r.output_stream;
    std::string& name = input ? u.input_device_name : u.output_device_name;
    const char* side = input ? "input" : "output";
    warning("audio ", side, " device '", name, "' removed. rebinding to default ", side, " device.");
    audio_calls().UnbindAudioStream(stream);
    audio_calls().CloseAudioDevice(device);
    const SDL_AudioDeviceID opened = audio_calls().OpenAudioDevice(
        input ? SDL_AUDIO_DEVICE_DEFAULT_RECORDING : SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, nullptr);
    if (opened != 0 && audio_calls().BindAudioStream(opened, stream)) {
        device = opened;
        if (const char* given = audio_calls().GetAudioDeviceName(opened)) name = given;
        console("rebound audio ", side, " to: '", name, "' [", device, "]");
    } else {
        const char* e = audio_calls().GetError();
        error("could not rebind audio stream to default device: ", e != nullptr ? e : "");
        if (opened != 0) audio_calls().CloseAudioDevice(opened);
    }
}

}  // namespace

std::vector<AudioUnitStreams*>& audio_unit_streams() {
    static std::vector<AudioUnitStreams*> records;
    return records;
}

bool& audio_subsystem_started() {
    static bool started = false;
    return started;
}

void audio_output_stream_callback(void* userdata, SDL_AudioStream* stream, int additional, int) {
    auto* r = static_cast<AudioUnitStreams*>(userdata);
    // The acquire load pairs with the release stores in `audio_setup_post` and `create_audio`: a
    // callback that sees true also sees the buffers and streams set up before them. Until then it
    // supplies nothing.
    if (r == nullptr || !r->running.load(std::memory_order_acquire)) return;
    PAudio* u = r->audio;
    // `k` counts samples, not bytes. A value below 1 has to return, since the loop below would
    // then never bring `n` down.
    const int k = static_cast<int>(u->buffer_size) * u->output_channels;
    if (k < 1 || u->output_buffer == nullptr || additional < 1) return;
    const int bytes = k * static_cast<int>(sizeof(float));
    int n = additional;
    // The request is in bytes but the unit works in whole blocks, so it is rounded up: 5000 bytes
    // with blocks of 4096 yield two blocks, 8192 bytes, and the surplus stays in the stream.
    do {
        if (u->input_channels >= 1 && r->input_stream != nullptr && u->input_buffer != nullptr) read_input_block(*r);
        process_audio_block(u);
        if (!audio_calls().PutAudioStreamData(stream, u->output_buffer, bytes)) {
            audio_backend_stats.output_write_errors.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        n -= bytes;
    } while (n >= 1);
}

void audio_input_stream_callback(void* userdata, SDL_AudioStream* stream, int, int) {
    auto* r = static_cast<AudioUnitStreams*>(userdata);
    if (r == nullptr || !r->running.load(std::memory_order_acquire)) return;
    PAudio* u = r->audio;
    const int m = input_block_bytes(*u);
    if (m < 1 || u->input_buffer == nullptr) return;
    // Each whole block is processed in turn, unlike in `pump_input_only`, which keeps the newest.
    // A block size of 0 must not get this far, as the condition would then stay true.
    while (audio_calls().GetAudioStreamAvailable(stream) >= m) {
        if (audio_calls().GetAudioStreamData(stream, u->input_buffer, m) < 0) {
            audio_backend_stats.input_read_errors.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        process_audio_block(u);
    }
}

void audio_setup_post() {
    for (AudioUnitStreams* r : audio_unit_streams()) {
        if (r != nullptr) r->running.store(true, std::memory_order_release);
    }
    audio_subsystem_started() = true;
}

void audio_update_loop() {
    for (AudioUnitStreams* r : audio_unit_streams()) {
        // Threaded units belong to the callbacks; pumping them here too would let two threads use
        // the same buffers.
        if (r == nullptr || r->audio == nullptr || r->audio->threaded) continue;
        const bool input = has_input(*r);
        if (has_output(*r)) {
            // With its input paused, a unit runs as output only, so the pump does not pad blocks
            // and count underruns for a side that was stopped.
            pump_output(*r, input && !device_paused(r->input_stream));
        } else if (input) {
            pump_input_only(*r);
        }
    }
    report_audio_backend_stats();
}

// The order matters: where the per-sample callbacks run, they fill the output buffer first, and
// `audioEvent` comes last. Modes other than 1 and 2 skip the per-sample step, as do units other
// than `audio_device`.
void process_audio_block(PAudio* unit) {
    if (unit == nullptr) return;
    if (unit == audio_device && config.audio_per_sample_mode.is_set) {
        const int mode = config.audio_per_sample_mode.value;
        if (mode == 2) {
            acquire_audio_buffer_per_sample_with_input(unit);
        } else if (mode == 1) {
            acquire_audio_buffer_per_sample_no_input(unit);
        }
    }
    pump_all_movie_audio_sources(unit->buffer_size, unit->sample_rate);
    run_audioEventPAudio_callback(*unit);
}

void acquire_audio_buffer_per_sample_no_input(PAudio* unit) {
    if (unit == nullptr || unit->output_buffer == nullptr) return;
    if (unit->output_channels != 2) {
        OSTREL_ONCE(
            warning("'acquire_audio_buffer_per_sample_no_input' :: currently only stereo output (2 channels) "
                    "is supported"));
        return;
    }
    float* out = unit->output_buffer;
    // Samples are interleaved: frame 3 goes to `out[6]` and `out[7]`. Both values start each frame
    // at 0, so a callback that sets nothing gives silence.
    for (uint32_t f = 0; f < unit->buffer_size; ++f) {
        float left = 0.0f;
        float right = 0.0f;
        run_audioEventFloatRef_2_callback(left, right);
        out[2 * f] = left;
        out[2 * f + 1] = right;
    }
}

void acquire_audio_buffer_per_sample_with_input(PAudio* unit) {
    if (unit == nullptr || unit->output_buffer == nullptr) return;
    if (unit->output_channels != 2) {
        OSTREL_ONCE(
            warning("'acquire_audio_buffer_per_sample_with_input' :: currently only stereo output (2 "
                    "channels) is supported"));
        return;
    }
    const float* in = unit->input_buffer;
    // A missing input buffer counts as 0 channels, which keeps the null `in` from being read. Such
    // a unit, like one with more than 2 input channels, gets 0 for both inputs while its output is
    // still produced.
    const int channels = in != nullptr ? unit->input_channels : 0;
    if (channels == 1) {
        OSTREL_ONCE(
            warning("'acquire_audio_buffer_per_sample_with_input' :: detected mono input. duplicating input "
                    "for right channel"));
    } else if (channels != 2) {
        OSTREL_ONCE(
            warning("'acquire_audio_buffer_per_sample_with_input' :: currently only mono or stere input is "
                    "supported"));
    }
    float* out = unit->output_buffer;
    for (uint32_t f = 0; f < unit->buffer_size; ++f) {
        float in_left = 0.0f;
        float in_right = 0.0f;
        if (channels == 1) {
            in_left = in_right = in[f];
        } else if (channels == 2) {
            in_left = in[2 * f];
            in_right = in[2 * f + 1];
        }
        float out_left = 0.0f;
        float out_right = 0.0f;
        run_audioEventFloatRef_4_callback(in_left, in_right, out_left, out_right);
        out[2 * f] = out_left;
        out[2 * f + 1] = out_right;
    }
}

void report_audio_backend_stats() { report_audio_backend_stats(std::chrono::steady_clock::now()); }

void report_audio_backend_stats(std::chrono::steady_clock::time_point now) {
    // The first call just starts the clock, so a warning can come one second later at the
    // earliest.
    if (!report_clock_started) {
        report_clock_started = true;
        last_report = now;
    }
    if (now - last_report < std::chrono::seconds(1)) return;
    last_report = now;
    AudioBackendStats& s = audio_backend_stats;
    // `exchange` reads and clears in one step, so a failure counted by the audio thread meanwhile
    // lands in this report or the next and is not lost.
    const uint32_t read_errors = s.input_read_errors.exchange(0, std::memory_order_relaxed);
    const uint32_t underruns = s.input_underruns.exchange(0, std::memory_order_relaxed);
    const uint32_t write_errors = s.output_write_errors.exchange(0, std::memory_order_relaxed);
    const uint32_t xruns = s.xruns.exchange(0, std::memory_order_relaxed);
    if (read_errors == 0 && underruns == 0 && write_errors == 0 && xruns == 0) return;
    warning("audio backend: ", read_errors, " input read error(s), ", underruns, " input underrun(s), ", write_errors,
            " output write error(s), ", xruns, " xrun(s) in the last second");
}

void reset_audio_backend_report() { report_clock_started = false; }

void audio_event(const OstrelEvent* event) {
    if (event == nullptr || event->raw_event == nullptr) return;
    const auto* e = static_cast<const SDL_Event*>(event->raw_event);
    if (e->type == SDL_EVENT_AUDIO_DEVICE_ADDED) {
        const char* name = audio_calls().GetAudioDeviceName(e->adevice.which);
        console("audio device added: '", name != nullptr ? name : "(unknown)", "' [", e->adevice.which, "] ",
                e->adevice.recording ? "( recording )" : "( playback )");
        return;
    }
    if (e->type != SDL_EVENT_AUDIO_DEVICE_REMOVED) return;
    const SDL_AudioDeviceID d = e->adevice.which;
    for (AudioUnitStreams* r : audio_unit_streams()) {
        if (r == nullptr || r->audio == nullptr) continue;
        // The stream test passes over a side without channels, which holds an id from the lookup
        // that was never opened.
        if (r->output_device == d && r->output_stream != nullptr) rebind(*r, false);
        if (r->input_device == d && r->input_stream != nullptr) rebind(*r, true);
    }
}

void audio_shutdown() {
    for (AudioUnitStreams* r : audio_unit_streams()) {
        if (r == nullptr) continue;
        r->running.store(false);
        // Only sides that were opened: a side without channels holds the lookup's (default) id.
        const PAudio* u = r->audio;
        if (u != nullptr && u->input_channels >= 1 && r->input_device != 0) {
            audio_calls().CloseAudioDevice(r->input_device);
        }
        if (u != nullptr && u->output_channels >= 1 && r->output_device != 0) {
            audio_calls().CloseAudioDevice(r->output_device);
        }
        // The streams go before the unit and the record, because their callbacks hold the record
        // as user data and reach the unit through it.
        if (r->input_stream != nullptr) audio_calls().DestroyAudioStream(r->input_stream);
        if (r->output_stream != nullptr) audio_calls().DestroyAudioStream(r->output_stream);
        delete r->audio;
        delete r;
    }
    audio_unit_streams().clear();
    // Units made after a new start wait for its setup_post again.
    audio_subsystem_started() = false;
}

}  // namespace ostrel
