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
    // change continues from the current beat without a jump.
    void advance(float bpm, float sample_rate, bool playing);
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
