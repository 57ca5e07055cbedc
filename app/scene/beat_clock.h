// The transport's beat clock. The audio thread advances it once per sample frame; drawing and the
// BPM parameter read the beat from the main thread without the scene lock, so the fields readers
// share are atomics (relaxed: a reader needs a whole value, not ordering with other fields).
#pragma once

#include <atomic>
#include <cstdint>

struct BeatClock {
    std::atomic<int32_t> restart_count{0};  // re-alignments so far
    std::atomic<double> beat{0};
    std::atomic<double> previous_beat{-1};  // beat before the last advance
    // Audio-thread only.
    double base_beat = 0;
    uint64_t frames_since_base = 0;
    float last_bpm = 0;
    float last_sample_rate = 0;

    // One sample frame: rebase on a tempo or rate change, then move on while playing. A tempo
    // change continues from the current beat without a jump. Inline: it runs once per frame.
    void advance(float bpm, float sample_rate, bool playing) {
        const double current = beat.load(std::memory_order_relaxed);
        if (bpm != last_bpm || sample_rate != last_sample_rate) {
            base_beat = current;
            frames_since_base = 0;
            last_bpm = bpm;
            last_sample_rate = sample_rate;
        }
        if (!playing) return;
        ++frames_since_base;
        previous_beat.store(current, std::memory_order_relaxed);
        beat.store(base_beat + static_cast<double>(bpm) * static_cast<double>(frames_since_base) /
                                   (static_cast<double>(sample_rate) * 60.0),
                   std::memory_order_relaxed);
    }
    // Back to beat 0 and count the restart; tempo and rate stay.
    void realign();
    // Whether the last advance crossed a 1/24-beat tick (where a pending re-alignment may happen).
    bool crossed_tick() const;
    // 1 to 4: the beat within a four-beat bar.
    int beat_in_bar() const;
};

extern BeatClock beat_clock;

// The transport clock, for reading.
BeatClock* get_clock();
