// Reading a whole file that a document names (a project's state file, its samples), bounded by a limit
// whatever size the file declares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

// Reads the whole regular file at `path` into `bytes`. The read stops at the size the file declared when
// opened, which may be at most `max_bytes`, and one read of at most a page past it tells whether there is more: a
// file holding more than `max_bytes`, or more than its size says (a view of the kernel's such as
// /proc/self/pagemap, whose size reads 0; a file still being written), is refused then. What is not a regular
// file (a FIFO, a device) is refused without waiting on it. A file shorter than it declared gives what it holds.
// Returns "" when read; otherwise why not, as "too large (5 bytes, at most 4)", "too large (more than 4 bytes)",
// "holds more than its size says (0 bytes)", "not a regular file", "too large to hold in memory (N bytes)" or
// the system's error text; `bytes` is then empty.
std::string read_file_bounded(const std::string& path, uint64_t max_bytes, std::vector<uint8_t>& bytes);

}  // namespace ostrel
