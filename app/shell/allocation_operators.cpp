// The program-wide allocation functions: plain malloc and free, plus one tally per allocation
// on threads that count (the audio callback in a benchmark run, the offline render loop).
// The nothrow forms are replaced too, uncounted, so that every pointer these deletes free came
// from malloc (a sanitizer's own nothrow operator would otherwise pair with our free); the
// aligned forms stay the library's.
#include <cstdlib>
#include <new>

#include "app/shell/allocation_counting.h"

// malloc and free pair up behind these replacements.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Counts when this thread counts, then takes at least one byte from malloc.
void* operator new(std::size_t size) {
    if (kelvane_count_allocations) kelvane_allocation_count.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

// The array form counts and allocates the same way.
void* operator new[](std::size_t size) {
    if (kelvane_count_allocations) kelvane_allocation_count.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

// Uncounted, like the library's, but from malloc so that the deletes above match them.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
