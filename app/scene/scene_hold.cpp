/*
 * Times each hold from winning the lock to releasing it, and keeps the longest until it is read
 * and reset.
 */
#include "app/scene/scene_hold.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/scene/audio_pass.h"

namespace {

uint64_t longest_hold_ns = 0;

uint64_t now_ns() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

// Members initialize in declaration order, so the wait for the lock isn't timed.
KelvaneSceneHold::KelvaneSceneHold() : lock_(kelvane_lock_for_draw()), since_ns_(now_ns()) {}

KelvaneSceneHold::~KelvaneSceneHold() { unlock(); }

void KelvaneSceneHold::unlock() {
    // Keeps the destructor from recording again after an early unlock.
    if (!lock_.owns_lock()) return;
    lock_.unlock();
    longest_hold_ns = std::max(longest_hold_ns, now_ns() - since_ns_);
}

uint64_t kelvane_take_longest_scene_hold() { return std::exchange(longest_hold_ns, 0); }
