// Counts the global allocations made on the calling thread while a scope is alive: the way tests show that
// an audio-thread path allocates nothing. Link tests/support/allocation_counter.cpp into the test program
// (kelvane_add_gtest's COUNT_ALLOCATIONS option), which replaces the global allocation functions.
#pragma once

namespace kelvane_test {

class AllocationScope {
public:
    AllocationScope();
    ~AllocationScope();
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;

    // Allocations on this thread since the scope began.
    int count() const;
    // Bytes those allocations asked for.
    unsigned long long bytes() const;

private:
    int start_;
    unsigned long long start_bytes_;
};

}  // namespace kelvane_test
