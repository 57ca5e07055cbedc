// The program's allocation operators: counted only on threads that ask for it.
#include "app/shell/allocation_counting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <thread>

// A failed malloc must come back as null here rather than end the process.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#elif defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

// Switches counting on for the calling thread while it lives.
struct CountingOn {
    CountingOn() { kelvane_count_allocations = true; }
    ~CountingOn() { kelvane_count_allocations = false; }
};

uint64_t counted() { return kelvane_allocation_count.load(); }

}  // namespace

TEST(AllocationCounting, OffByDefaultOnEveryThread) {
    const uint64_t before = counted();
    int* volatile a = new int[100];
    std::thread([] {
        double* volatile b = new double(1.0);
        delete b;
    }).join();
    delete[] a;
    EXPECT_FALSE(kelvane_count_allocations);
    EXPECT_EQ(counted(), before);
}

TEST(AllocationCounting, CountsEveryFormOnACountingThread) {
    const uint64_t before = counted();
    {
        CountingOn on;
        // Kept in volatile pointers so the optimiser cannot drop the pairs.
        int* volatile i = new int(1);
        delete i;
        char* volatile c = new char[16];
        delete[] c;
        std::string* volatile s = new std::string(200, 'x');  // the object and its text
        delete s;
    }
    EXPECT_EQ(counted(), before + 4);
}

TEST(AllocationCounting, ZeroBytesGiveDistinctCountedBlocks) {
    const uint64_t before = counted();
    void* a;
    void* b;
    {
        CountingOn on;
        a = ::operator new(0);
        b = ::operator new[](0);
    }
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(counted(), before + 2);
    ::operator delete(a);
    ::operator delete[](b);
}

TEST(AllocationCounting, OtherThreadsAreNotCountedWhileOneCounts) {
    CountingOn on;
    const uint64_t before = counted();
    std::thread([] {
        for (int i = 0; i < 100; ++i) {
            int* volatile p = new int(i);
            delete p;
        }
    }).join();
    // The thread object itself is the counting thread's allocation.
    EXPECT_LE(counted() - before, 1u);
}

TEST(AllocationCounting, MallocAndTheNothrowFormsAreNotCounted) {
    CountingOn on;
    const uint64_t before = counted();
    std::free(std::malloc(64));
    int* volatile a = new (std::nothrow) int(1);
    delete a;
    char* volatile b = new (std::nothrow) char[32];
    delete[] b;
    EXPECT_EQ(counted(), before);
}

TEST(AllocationCounting, FailureThrowsAndIsCounted) {
    volatile size_t huge = std::numeric_limits<size_t>::max() - 4096;
    for (bool counting : {false, true}) {
        kelvane_count_allocations = counting;
        const uint64_t before = counted();
        EXPECT_THROW(::operator delete(::operator new(huge)), std::bad_alloc);
        kelvane_count_allocations = false;
        EXPECT_EQ(counted(), before + (counting ? 1 : 0)) << "counting " << counting;
    }
}
