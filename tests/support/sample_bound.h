// The bounds on memory set for as long as a guard lives, with what their messages say they are a share of, so that a
// test measures the same on a machine with any memory, in a container or out of one.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "app/media/sample_library.h"

// A bound and whether a control group's limit sets it, set while the guard lives and put back at its end.
class BoundSet {
public:
    BoundSet(uint64_t& bytes, bool& by_control_group, uint64_t value, bool by_group)
        : bytes_(bytes),
          by_control_group_(by_control_group),
          bytes_before_(bytes),
          by_control_group_before_(by_control_group) {
        bytes_ = value;
        by_control_group_ = by_group;
    }
    ~BoundSet() {
        bytes_ = bytes_before_;
        by_control_group_ = by_control_group_before_;
    }
    BoundSet(const BoundSet&) = delete;
    BoundSet& operator=(const BoundSet&) = delete;

private:
    uint64_t& bytes_;
    bool& by_control_group_;
    uint64_t bytes_before_;
    bool by_control_group_before_;
};

// The bound on decoded samples.
struct SampleBound : BoundSet {
    explicit SampleBound(uint64_t bytes, bool by_control_group = false)
        : BoundSet(max_loaded_sample_bytes, sample_bound_by_control_group, bytes, by_control_group) {}
};

// What the process may hold (a test's own limit above what it holds now), and the control groups whose usage weighs
// too: none unless given, so that the machine's own groups, and what else runs in them, change no test.
struct ProcessMemoryLimit : BoundSet {
    explicit ProcessMemoryLimit(uint64_t bytes, bool by_control_group = false, std::vector<MemoryGroup> groups = {})
        : BoundSet(process_memory_limit, process_memory_by_control_group, bytes, by_control_group),
          groups_before_(std::exchange(process_memory_groups, std::move(groups))) {}
    ~ProcessMemoryLimit() { process_memory_groups = std::move(groups_before_); }

private:
    std::vector<MemoryGroup> groups_before_;
};
