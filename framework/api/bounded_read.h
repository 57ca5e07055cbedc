// Reading a whole file that a document names (a project's state file, its samples), bounded by a limit
// whatever size the file declares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

// A regular file opened to be read in pieces, no further than the size it declared when opened. What is not a
// regular file (a FIFO, a device) is refused without waiting on it.
class BoundedFile {
public:
    BoundedFile() = default;
    ~BoundedFile();
    BoundedFile(const BoundedFile&) = delete;
    BoundedFile& operator=(const BoundedFile&) = delete;

    // Opens the file at `path`; "" when open, otherwise why not: "not a regular file", "too large (5 bytes, at
    // most 4)" when it declares more than `max_bytes`, or the system's error text.
    std::string open(const std::string& path, uint64_t max_bytes);
    // The size the file declared when opened.
    uint64_t size() const { return size_; }
    // The size it has now, cut or grown since; size() where that cannot be told.
    uint64_t size_now() const;
    // Reads up to `count` bytes at `offset`, never past size(); fewer only where the file ends sooner, which a read of
    // nothing tells only when the one after it says so too. The count read, or -1 with errno set.
    int64_t read_at(uint64_t offset, void* to, uint64_t count);
    // Whether the file ends at the size it declared: one read of at most a page past it. "" when it does;
    // otherwise "too large (more than 4 bytes)" when the size was the limit, "holds more than its size says
    // (0 bytes)" (a view of the kernel's such as /proc/self/pagemap, whose size reads 0; a file still being
    // written), or the system's error text.
    std::string check_end();

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t max_bytes_ = 0;
};

// Reads the whole regular file at `path` into `bytes`. The read stops at the size the file declared when
// opened, which may be at most `max_bytes`, and one read of at most a page past it tells whether there is more: a
// file holding more than `max_bytes`, or more than its size says (a view of the kernel's such as
// /proc/self/pagemap, whose size reads 0; a file still being written), is refused then. What is not a regular
// file (a FIFO, a device) is refused without waiting on it. A file shorter than it declared gives what it holds.
// Returns "" when read; otherwise why not, as "too large (5 bytes, at most 4)", "too large (more than 4 bytes)",
// "holds more than its size says (0 bytes)", "not a regular file", "too large to hold in memory (N bytes)" or
// the system's error text; `bytes` is then empty.
std::string read_file_bounded(const std::string& path, uint64_t max_bytes, std::vector<uint8_t>& bytes);
// The same for a file already open.
std::string read_file_bounded(BoundedFile& file, std::vector<uint8_t>& bytes);

}  // namespace ostrel
