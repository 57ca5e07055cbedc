/*
 * Defines the per-thread switch and shared tally used by operator new.
 */
#include "app/shell/allocation_counting.h"

thread_local bool kelvane_count_allocations = false;
std::atomic<uint64_t> kelvane_allocation_count{0};
