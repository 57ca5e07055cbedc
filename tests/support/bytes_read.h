// How much this process has read, as the kernel counts it: the way tests show that a read stopped where it
// should, whatever a file's content or declared size.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace kelvane_test {

// Bytes read by this process so far (every read call counts, whatever it read from).
inline uint64_t bytes_read_so_far() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

}  // namespace kelvane_test
