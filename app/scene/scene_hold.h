// The main thread's hold of the scene lock. Every one, the frame's and the key and mouse handlers'
// alike, is taken ahead of the audio thread and timed, so a benchmark run reports the longest time
// the audio may have had to wait, not only the frame's share of it.
#pragma once

#include <cstdint>
#include <mutex>

class KelvaneSceneHold {
public:
    // Takes kelvane_mutex with the drawing's precedence over the audio thread.
    KelvaneSceneHold();
    // Lets go, when still held.
    ~KelvaneSceneHold();
    KelvaneSceneHold(const KelvaneSceneHold&) = delete;
    KelvaneSceneHold& operator=(const KelvaneSceneHold&) = delete;

    // Lets go early; the hold's length is recorded here.
    void unlock();

private:
    std::unique_lock<std::mutex> lock_;
    uint64_t since_ns_ = 0;
};

// The longest hold let go since the last call, in steady-clock nanoseconds (0 when none); the next
// one starts from nothing. Main thread.
uint64_t kelvane_take_longest_scene_hold();
