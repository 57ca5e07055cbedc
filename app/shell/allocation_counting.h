// Counting of heap allocations on marked threads: the way a benchmark run and the offline
// renderer show that the audio path allocates nothing while it plays. The replaced global
// operators (allocation_operators.cpp, linked into the program) do the counting.
#pragma once

#include <atomic>
#include <cstdint>

// True on a thread whose allocations are counted; false on every thread until it sets it.
extern thread_local bool kelvane_count_allocations;
// Allocations made on counting threads since the program started; only ever increases.
extern std::atomic<uint64_t> kelvane_allocation_count;
