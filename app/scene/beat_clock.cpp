/*
 * Holds the one beat clock of the program and its less frequent operations: restart, tick test and
 * bar position.
 */
#include "app/scene/beat_clock.h"

#include <cmath>

BeatClock beat_clock;

BeatClock* get_clock() { return &beat_clock; }

void BeatClock::realign() {
    restart_count.fetch_add(1, std::memory_order_relaxed);
    beat.store(0, std::memory_order_relaxed);
    // With -1 here and 0 in beat, crossed_tick compares 0 with -24 and holds until the next
    // advance.
    previous_beat.store(-1, std::memory_order_relaxed);
    base_beat = 0;
    frames_since_base = 0;
}

bool BeatClock::crossed_tick() const {
    return std::floor(beat.load(std::memory_order_relaxed) * 24) !=
           std::floor(previous_beat.load(std::memory_order_relaxed) * 24);
}

int BeatClock::beat_in_bar() const {
    // In double, so a clock that has run for ages cannot overflow an int conversion.
    const double bar_position = std::fmod(std::floor(beat.load(std::memory_order_relaxed)), 4.0);
    // Beat 6.3 floors to 6, leaves 2 and gives 3.
    return static_cast<int>(bar_position < 0 ? bar_position + 4 : bar_position) + 1;
}
