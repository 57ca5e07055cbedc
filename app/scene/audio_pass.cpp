#include "app/scene/audio_pass.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/control/midi_clock_out.h"
#include "app/entities/transporter.h"
#include "app/scene/beat_clock.h"
#include "app/scene/global_settings.h"
#include "app/scene/reverb.h"
#include "framework/audio/audio_unit.h"
#include "framework/console/console.h"

std::mutex kelvane_mutex;
std::atomic<bool> draw_waits_for_lock{false};
// The transport runs from the start.
bool playing = true;
bool align_pending = false;
bool solo = false;
KelvaneRoom root_room;
KelvaneRoom* current_room = &root_room;
UnderrunDetector underrun_detector;
std::vector<float> audio_left_buffer;
std::vector<float> audio_right_buffer;
std::array<std::atomic<float>, 48> scope_bars{};
uint64_t scope_bar_index = 0;
float scope_bar_peak = 0;
uint32_t scope_bar_samples = 0;
Reverb* reverb = nullptr;
bool swap_stereo_channels = false;
KelvaneMidiClockFeed* midi_clock_feed = &midi_clock_out;
KelvaneBenchmarkFeed* benchmark_feed = nullptr;
std::atomic<KelvaneRecordingRing*> recording_ring{nullptr};
int64_t kelvane_draw_wait_limit_ns = 2'000'000;
int64_t kelvane_draw_wait_min_ns = 100'000;
int64_t kelvane_draw_spin_ns = 4'000'000;
bool kelvane_block_road = true;

namespace {

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Work of the last chunk rendered (audio thread only).
int64_t last_chunk_work_ns = 0;

// Waits out a pending draw, but only for about one chunk's work: a draw whose thread is slow to
// wake (or never clears its flag) must not make the audio wait longer than that; the audio thread
// then takes the lock for one more chunk and the draw goes first at the next boundary.
std::unique_lock<std::mutex> lock_scene_for_audio() {
    if (draw_waits_for_lock.load(std::memory_order_acquire)) {
        const int64_t bound =
            std::min(kelvane_draw_wait_limit_ns, std::max(kelvane_draw_wait_min_ns, last_chunk_work_ns));
        const int64_t until = steady_ns() + bound;
        while (draw_waits_for_lock.load(std::memory_order_acquire) && steady_ns() < until) sched_yield();
    }
    return std::unique_lock<std::mutex>(kelvane_mutex);
}

// Renders frames [0, n) of the output buffers in chunks, each under the lock.
void render_buffer(uint32_t n, uint32_t rate, bool first_pass, unsigned long long* timings,
                   unsigned long long& lock_wait) {
    for (uint32_t offset = 0; offset < n; offset += kelvane_chunk_frames) {
        const int64_t t = timings ? steady_ns() : 0;
        std::unique_lock<std::mutex> lock = lock_scene_for_audio();
        if (timings) lock_wait += static_cast<unsigned long long>(steady_ns() - t);
        if (offset == 0 && first_pass) kelvane_begin_block();
        const int64_t work_start = steady_ns();
        render_chunk(audio_left_buffer.data() + offset, audio_right_buffer.data() + offset,
                     std::min(n - offset, kelvane_chunk_frames), rate, timings);
        last_chunk_work_ns = steady_ns() - work_start;
    }
}

// Writes frames [0, n) of the output buffers to the device buffer at frame `at`.
void write_device(const ostrel::PAudio& audio, uint32_t at, uint32_t n) {
    const int channels = audio.output_channels;
    if (!audio.output_buffer || channels < 1) return;
    const float* l = audio_left_buffer.data();
    const float* r = audio_right_buffer.data();
    if (swap_stereo_channels) std::swap(l, r);
    float* out = audio.output_buffer + static_cast<size_t>(at) * static_cast<size_t>(channels);
    if (channels == 2) {
        ostrel::merge_interleaved_stereo(l, r, out, n);
    } else if (channels == 1) {
        for (uint32_t i = 0; i < n; ++i) out[i] = (l[i] + r[i]) * 0.5f;
    } else {
        // Left and right on the first two channels, silence on the rest.
        for (uint32_t i = 0; i < n; ++i) {
            float* frame = out + static_cast<size_t>(i) * static_cast<size_t>(channels);
            frame[0] = l[i];
            frame[1] = r[i];
            std::fill(frame + 2, frame + channels, 0.0f);
        }
    }
}

}  // namespace

void UnderrunDetector::update(int64_t now_ns, uint32_t n, uint32_t s) {
    if (!started) {
        started = true;
        start_time = now_ns;
    }
    const double elapsed = static_cast<double>(now_ns - start_time) / 1e9;
    const double lag = elapsed - static_cast<double>(frames_delivered) / s;
    const double baseline = std::min(window_minimum, previous_window_minimum);
    if (lag - baseline > static_cast<double>(n) / s) {
        count.fetch_add(1, std::memory_order_relaxed);
        last_underrun_ms.store(now_ns / 1'000'000, std::memory_order_relaxed);
        previous_window_minimum = lag;
        window_minimum = lag;
    } else {
        window_minimum = std::min(lag, window_minimum);
    }
    if (elapsed - window_start > 10) {
        previous_window_minimum = window_minimum;
        window_minimum = lag;
        window_start = elapsed;
    }
    frames_delivered += n;
}

void kelvane_feed_recording(KelvaneRecordingRing& ring, const float* left, const float* right, uint32_t n) {
    ring.in_callback.fetch_add(1);  // sequentially consistent: the stop hand-shake needs it
    if (ring.recording.load() && ring.samples) {
        const uint64_t w = ring.write_index.load(std::memory_order_relaxed);
        const uint64_t r = ring.read_index.load(std::memory_order_acquire);
        if (r + KelvaneRecordingRing::size - w < 2ull * n) {
            ring.frames_dropped.fetch_add(n, std::memory_order_relaxed);
        } else {
            for (uint32_t k = 0; k < n; ++k) {
                ring.samples[(w + 2ull * k) % KelvaneRecordingRing::size] = left[k];
                ring.samples[(w + 2ull * k + 1) % KelvaneRecordingRing::size] = right[k];
            }
            ring.write_index.store(w + 2ull * n, std::memory_order_release);
            ring.frames_written.fetch_add(n, std::memory_order_relaxed);
        }
    }
    ring.in_callback.fetch_sub(1);
}

void kelvane_prepare_audio(uint32_t frames) {
    if (audio_left_buffer.size() < frames) {
        audio_left_buffer.assign(frames, 0.0f);
        audio_right_buffer.assign(frames, 0.0f);
    }
}

void kelvane_begin_block() {
    if (reverb) {
        reverb->wet_target = std::clamp(global_settings.reverb_wet, 0.0f, 1.0f);
        reverb->room_target = std::clamp(global_settings.reverb_room, 0.0f, 1.0f);
        reverb->damp_target = std::clamp(global_settings.reverb_damp, 0.0f, 1.0f);
    }
    root_room.next_block();
}

void kelvane_render_block(float* left, float* right, uint32_t frames, uint32_t rate, unsigned long long* timings) {
    kelvane_begin_block();
    for (uint32_t offset = 0; offset < frames; offset += kelvane_chunk_frames) {
        render_chunk(left + offset, right + offset, std::min(frames - offset, kelvane_chunk_frames), rate, timings);
    }
}

std::unique_lock<std::mutex> kelvane_lock_for_draw() {
    draw_waits_for_lock.store(true, std::memory_order_release);
    // Stay awake for the end of the chunk being rendered rather than sleeping on the lock: waking
    // a sleeping thread on another processor can take longer than a chunk, and the audio thread
    // only yields for about that long before it takes the lock again.
    std::unique_lock<std::mutex> lock(kelvane_mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        const int64_t until = steady_ns() + kelvane_draw_spin_ns;
        while (!lock.try_lock() && steady_ns() < until) sched_yield();
        if (!lock.owns_lock()) lock.lock();
    }
    draw_waits_for_lock.store(false, std::memory_order_release);
    return lock;
}

void audioEvent(const ostrel::PAudio& audio) {
    const uint32_t n = audio.buffer_size;
    const uint32_t rate = audio.sample_rate;
    if (n == 0 || rate == 0) return;
    const bool bench = benchmark_feed && benchmark_feed->enabled();
    const int64_t t0 = steady_ns();
    underrun_detector.update(t0, n, rate);
    if (midi_clock_feed) midi_clock_feed->update_time_base(n, static_cast<float>(rate));

    unsigned long long timings[5] = {};
    unsigned long long lock_wait = 0;
    const uint32_t capacity = static_cast<uint32_t>(audio_left_buffer.size());
    if (capacity == 0) {
        OSTREL_ONCE(ostrel::warning("'", "audioEvent", "' :: ", "audio buffers were not prepared. output is silent."));
        if (audio.output_buffer && audio.output_channels > 0) {
            std::fill(audio.output_buffer, audio.output_buffer + static_cast<size_t>(n) * audio.output_channels, 0.0f);
        }
        return;
    }
    // A device buffer larger than prepared is rendered in passes rather than growing the buffers here.
    for (uint32_t done = 0; done < n;) {
        const uint32_t part = std::min(n - done, capacity);
        render_buffer(part, rate, done == 0, bench ? timings : nullptr, lock_wait);
        if (KelvaneRecordingRing* ring = recording_ring.load(std::memory_order_acquire)) {
            kelvane_feed_recording(*ring, audio_left_buffer.data(), audio_right_buffer.data(), part);
        }
        write_device(audio, done, part);
        done += part;
    }

    if (bench) {
        for (unsigned long long& slot : timings) slot *= 16;  // sampled in every 16th frame
        if (audio.output_buffer && audio.output_channels > 0) {
            std::fill(audio.output_buffer, audio.output_buffer + static_cast<size_t>(n) * audio.output_channels, 0.0f);
        }
        const auto total = static_cast<unsigned long long>(steady_ns() - t0);
        benchmark_feed->audio_block(static_cast<unsigned long long>(t0), lock_wait, total - lock_wait, timings,
                                    static_cast<unsigned>(underrun_detector.count.load(std::memory_order_relaxed)));
    }
}

namespace {

// The frame's clock work before the world: a pending realignment waits for the transport's tick.
void align_frame() {
    if (align_pending && (!playing || beat_clock.crossed_tick())) {
        align_pending = false;
        beat_clock.realign();
        root_room.rewind_transporters();
    }
}

// The frame's clock work after the world: the MIDI clock, then the beat clock.
void advance_clocks(float bpm, float rate) {
    if (midi_clock_feed) midi_clock_feed->process_frame(&beat_clock, playing, bpm, rate);
    beat_clock.advance(bpm, rate, playing);
}

// Master and clamp of one frame, as the reverb takes it.
inline float master_frame(float x, float master) { return std::clamp(x * master, -1.0f, 1.0f); }

// The reverb over the chunk's clamped master output, then the level meter frame by frame.
void finish_chunk(float* left, float* right, unsigned frames, unsigned frames_per_bar, unsigned long long* t) {
    if (reverb) {
        const int64_t start = t ? steady_ns() : 0;
        reverb->process_block(left, right, frames);
        // Counted like the frames it stands for, which are sampled every 16th.
        if (t) t[4] += static_cast<unsigned long long>(steady_ns() - start) / 16;
    }
    for (unsigned i = 0; i < frames; ++i) {
        scope_bar_peak = std::max({scope_bar_peak, std::fabs(left[i]), std::fabs(right[i])});
        if (++scope_bar_samples >= frames_per_bar) {
            scope_bars[scope_bar_index].store(scope_bar_peak, std::memory_order_relaxed);
            scope_bar_index = (scope_bar_index + 1) % scope_bars.size();
            scope_bar_peak = 0;
            scope_bar_samples = 0;
        }
    }
}

// The chunk a block at a time (KelvaneRoom::blocks_ready): control frame by frame, block by
// block, then the chunk's voices and listeners, then master and clamp frame by frame (the reverb
// follows).
void render_blocks(float* left, float* right, unsigned frames, float bpm, float rate, unsigned long long* timings) {
    // Control is timed on every 64th frame only (a clock read costs as much as a frame's control
    // here), counted four times to stand for the four every-16th frames the slots expect.
    unsigned long long sampled[5] = {};
    root_room.begin_blocks();
    for (unsigned from = 0; from < frames;) {
        const unsigned to = root_room.block_end(from, frames);
        for (unsigned i = from; i < to; ++i) {
            align_frame();
            root_room.control_block_frame(playing, i, frames, (timings && i % 64 == 0) ? sampled : nullptr);
            advance_clocks(bpm, rate);
        }
        root_room.end_block_control(to, frames);
        from = to;
    }
    const int64_t start = timings ? steady_ns() : 0;
    root_room.finish_blocks(frames, left, right);
    // The chunk's sound counts as sampled like the frames (every 16th) it stands for.
    if (timings) timings[2] += static_cast<unsigned long long>(steady_ns() - start) / 16;
    const float master = global_settings.master;
    for (unsigned i = 0; i < frames; ++i) {
        left[i] = master_frame(left[i], master);
        right[i] = master_frame(right[i], master);
    }
    if (timings) {
        for (int k = 0; k < 4; ++k) timings[k] += 4 * sampled[k];
    }
}

}  // namespace

void render_chunk(float* left, float* right, unsigned frames, unsigned sample_rate, unsigned long long* timings) {
    const auto frames_per_bar =
        std::max(1u, static_cast<unsigned>(static_cast<float>(sample_rate) * 0.125f / scope_bars.size()));
    const float bpm = global_settings.bpm;
    const float rate = static_cast<float>(sample_rate);
    root_room.begin_chunk();
    const bool soloing = solo && current_room && current_room != &root_room;
    if (kelvane_block_road && !soloing && root_room.blocks_ready()) {
        render_blocks(left, right, frames, bpm, rate, timings);
        root_room.end_chunk();
        finish_chunk(left, right, frames, frames_per_bar, timings);
        return;
    }
    const float master = global_settings.master;
    for (unsigned i = 0; i < frames; ++i) {
        unsigned long long* t = (timings && i % 16 == 0) ? timings : nullptr;
        float l = 0, r = 0, mono = 0;
        align_frame();
        root_room.process(playing, l, r, mono, t);
        advance_clocks(bpm, rate);
        if (soloing) {
            l = current_room->last_left;
            r = current_room->last_right;
        }
        left[i] = master_frame(l, master);
        right[i] = master_frame(r, master);
    }
    root_room.end_chunk();
    finish_chunk(left, right, frames, frames_per_bar, timings);
}

void update_transporter_trigger(KelvaneTransporter& t) {
    const int32_t n = t.trigger_count;
    if (n >= 1 && t.trigger_count_previous == 0 && t.finished && !t.loop) t.restart();
    if (n >= t.trigger_count_previous) {
        t.trigger_count_previous = n;
        t.release_counter = 0;
    } else if (++t.release_counter >= static_cast<int32_t>(t.sample_rate * 0.005f)) {
        t.trigger_count_previous = n;
        t.release_counter = 0;
    }
    t.trigger_count = 0;
}
