/*
 * Replaces global new and delete with malloc and free, and counts the allocations of a thread
 * while it has a live AllocationScope. The totals are thread-local and are not reset; a scope
 * remembers them at its start and reports the difference.
 */
#include "tests/support/allocation_counter.h"

#include <cstdlib>
#include <new>

namespace {

// A depth and not a flag, so the end of an inner scope leaves the outer one counting.
thread_local int counting_scopes = 0;
thread_local int allocations = 0;
thread_local unsigned long long allocated_bytes = 0;

}  // namespace

// These replace the global functions, so malloc and free pair up behind them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (counting_scopes > 0) {
        ++allocations;
        allocated_bytes += size;
    }
    // malloc(0) may return null, which would look like a failure, so one byte is requested; the
    // byte total still grows by 0.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Forwards to the single form, which counts the allocation once.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting_scopes > 0) {
        ++allocations;
        allocated_bytes += size;
    }
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace kelvane_test {

AllocationScope::AllocationScope() : start_(allocations), start_bytes_(allocated_bytes) { ++counting_scopes; }
AllocationScope::~AllocationScope() { --counting_scopes; }
int AllocationScope::count() const { return allocations - start_; }
unsigned long long AllocationScope::bytes() const { return allocated_bytes - start_bytes_; }

}  // namespace kelvane_test
