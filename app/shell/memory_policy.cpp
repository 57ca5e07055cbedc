#include "app/shell/memory_policy.h"

#include <malloc.h>

namespace {

// The largest threshold the allocator accepts: blocks below it come from the heap and are reused.
constexpr int mmap_threshold = 32 * 1024 * 1024;
// Never shrink the heap: its peak is the frame's working set, needed again next frame.
constexpr int trim_threshold = 0x7fffffff;

}  // namespace

bool keep_freed_memory_for_reuse() {
    // Setting either value also stops the allocator from moving them on its own.
    const bool mmap_set = mallopt(M_MMAP_THRESHOLD, mmap_threshold) == 1;
    const bool trim_set = mallopt(M_TRIM_THRESHOLD, trim_threshold) == 1;
    return mmap_set && trim_set;
}
