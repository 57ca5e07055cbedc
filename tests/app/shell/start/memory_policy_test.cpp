// Freed memory stays in the process: a buffer freed and taken again, as the GL driver does with a frame's
// vertex storage, comes back without faulting in fresh pages.
#include "app/shell/memory_policy.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>

namespace {

long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Takes, writes every page of and frees a block of the size a large frame's driver buffer has.
void frame_buffer_round() {
    constexpr size_t bytes = size_t{24} << 20;
    auto* block = static_cast<volatile char*>(std::malloc(bytes));
    ASSERT_NE(block, nullptr);
    for (size_t at = 0; at < bytes; at += 4096) block[at] = 1;
    std::free(const_cast<char*>(block));
}

TEST(MemoryPolicy, FreedFrameBuffersComeBackWithoutFreshPages) {
    if (!keep_freed_memory_for_reuse()) GTEST_SKIP() << "this allocator takes no thresholds";
    frame_buffer_round();
    const long before = minor_faults();
    frame_buffer_round();
    frame_buffer_round();
    // 6,144 pages each round if the block went back to the kernel.
    EXPECT_LT(minor_faults() - before, 200);
}

}  // namespace
