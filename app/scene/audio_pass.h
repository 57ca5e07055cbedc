// The road of sound: the audio callback splits each device buffer into chunks of at most 64 frames,
// takes the scene lock per chunk and renders every frame of the world through KelvaneRoom::process,
// the beat clock, the master stage, the reverb and the level meter.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "app/scene/room.h"

namespace ostrel {
class PAudio;
}
class Reverb;
struct BeatClock;
class KelvaneTransporter;

// Wall-clock lag of the callbacks against the audio delivered; counts late buffers. `count` and
// `last_underrun_ms` are read by the display without the lock.
struct UnderrunDetector {
    std::atomic<int32_t> count{0};
    std::atomic<int64_t> last_underrun_ms{-1};
    bool started = false;
    int64_t start_time = 0;  // ns
    uint64_t frames_delivered = 0;
    double window_start = 0;
    double window_minimum = 0;
    double previous_window_minimum = 0;

    // One device buffer of n frames at rate s arriving at now_ns.
    void update(int64_t now_ns, uint32_t n, uint32_t s);
};

// Where the MIDI clock producer takes its per-frame clock: `midi_clock_out` for the whole run, whose
// enabled flag gates the work.
class KelvaneMidiClockFeed {
public:
    virtual ~KelvaneMidiClockFeed() = default;
    // Once per device buffer, before the first chunk.
    virtual void update_time_base(uint32_t frames, float sample_rate) = 0;
    // Once per sample frame, before the beat clock advances; must not block.
    virtual void process_frame(const BeatClock* clock, bool playing, float bpm, float sample_rate) = 0;
};

// Where the benchmark recorder takes one buffer's measurements; unset until benchmarks exist.
class KelvaneBenchmarkFeed {
public:
    virtual ~KelvaneBenchmarkFeed() = default;
    virtual bool enabled() const = 0;
    virtual void audio_block(unsigned long long start_ns, unsigned long long lock_wait_ns, unsigned long long work_ns,
                             const unsigned long long* timings, unsigned underruns) = 0;
};

// The ring the recorder's writer drains: interleaved floats at monotonic positions.
struct KelvaneRecordingRing {
    static constexpr uint64_t size = 1'048'576;
    float* samples = nullptr;  // `size` floats, owned by the recorder
    std::atomic<uint64_t> write_index{0};
    std::atomic<uint64_t> read_index{0};
    std::atomic<bool> recording{false};
    std::atomic<int32_t> in_callback{0};
    std::atomic<uint64_t> frames_written{0};
    std::atomic<uint64_t> frames_dropped{0};
};

// Writes n frames into the ring while it records; a ring without room for all of them drops the
// whole buffer and counts it.
void kelvane_feed_recording(KelvaneRecordingRing& ring, const float* left, const float* right, uint32_t n);

extern std::mutex kelvane_mutex;
extern std::atomic<bool> draw_waits_for_lock;
extern bool playing;
extern bool align_pending;
extern bool solo;
extern KelvaneRoom* current_room;
extern KelvaneRoom root_room;
extern UnderrunDetector underrun_detector;
extern std::vector<float> audio_left_buffer;
extern std::vector<float> audio_right_buffer;
// Level meter ring; read by the display without the lock, hence relaxed atomics.
extern std::array<std::atomic<float>, 48> scope_bars;
extern uint64_t scope_bar_index;
extern float scope_bar_peak;
extern uint32_t scope_bar_samples;
extern Reverb* reverb;
extern bool swap_stereo_channels;
extern KelvaneMidiClockFeed* midi_clock_feed;
extern KelvaneBenchmarkFeed* benchmark_feed;
// The ring a recording feeds, or null; the recorder publishes it from the main thread while the audio runs.
extern std::atomic<KelvaneRecordingRing*> recording_ring;

// Most frames one chunk renders with the lock held.
inline constexpr uint32_t kelvane_chunk_frames = 64;
// How long the audio thread yields to a waiting draw before it stops deferring and blocks on the
// lock like any other waiter: the last chunk's work, at least the minimum and at most the limit
// (nanoseconds; a draw normally takes the lock within microseconds).
extern int64_t kelvane_draw_wait_limit_ns;
extern int64_t kelvane_draw_wait_min_ns;
// How long the drawing road keeps trying for the lock before it sleeps on it (nanoseconds).
extern int64_t kelvane_draw_spin_ns;

// Sizes the output buffers for device buffers of up to `frames` before the audio starts; the
// callback never grows them (a larger device buffer is rendered in several passes).
void kelvane_prepare_audio(uint32_t frames);

// The sketch's audio callback.
void audioEvent(const ostrel::PAudio& audio);

// Start of a block: the reverb takes its targets from the settings, then the world's next_block.
void kelvane_begin_block();
// One whole block of the world without the device (offline renders): begin, then chunks of at
// most 64 frames. No audio thread may run, or the caller holds the scene lock.
void kelvane_render_block(float* left, float* right, uint32_t frames, uint32_t rate, unsigned long long* timings);

// Whether render_chunk may take the block road where the scene allows it; off, every chunk is
// rendered frame by frame (both write the same samples).
extern bool kelvane_block_road;

// Renders `frames` (1 to 64) frames of the world into left and right; scene lock held.
void render_chunk(float* left, float* right, unsigned frames, unsigned sample_rate, unsigned long long* timings);

// Per-frame trigger bookkeeping of one transporter: restarts a finished one-shot newly touched by
// a trigger, with a 5 ms release hold.
void update_transporter_trigger(KelvaneTransporter& transporter);

// Takes the scene lock ahead of the audio thread (drawing road): flags the wait, locks, clears it.
std::unique_lock<std::mutex> kelvane_lock_for_draw();
