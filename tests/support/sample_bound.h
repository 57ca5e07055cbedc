// The bound on decoded samples set for as long as a guard lives, with what its message says it is half of, so
// that a test measures the same on a machine with any memory, in a container or out of one.
#pragma once

#include <cstdint>

#include "app/media/sample_library.h"

struct SampleBound {
    uint64_t bytes_before = max_loaded_sample_bytes;
    bool by_control_group_before = sample_bound_by_control_group;

    explicit SampleBound(uint64_t bytes, bool by_control_group = false) {
        max_loaded_sample_bytes = bytes;
        sample_bound_by_control_group = by_control_group;
    }
    ~SampleBound() {
        max_loaded_sample_bytes = bytes_before;
        sample_bound_by_control_group = by_control_group_before;
    }
    SampleBound(const SampleBound&) = delete;
    SampleBound& operator=(const SampleBound&) = delete;
};

// What the process may hold set for as long as a guard lives (a test's own limit above what it holds now), with
// whether a control group's limit is what sets it.
struct ProcessMemoryLimit {
    uint64_t bytes_before = process_memory_limit;
    bool by_control_group_before = process_memory_by_control_group;

    explicit ProcessMemoryLimit(uint64_t bytes, bool by_control_group = false) {
        process_memory_limit = bytes;
        process_memory_by_control_group = by_control_group;
    }
    ~ProcessMemoryLimit() {
        process_memory_limit = bytes_before;
        process_memory_by_control_group = by_control_group_before;
    }
    ProcessMemoryLimit(const ProcessMemoryLimit&) = delete;
    ProcessMemoryLimit& operator=(const ProcessMemoryLimit&) = delete;
};
