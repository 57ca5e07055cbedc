#include "framework/api/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

namespace ostrel {

namespace {

// Closes the descriptor whichever way the read ends.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Empties `bytes`, memory included, and passes `why` on.
std::string refused(std::vector<uint8_t>& bytes, std::string why) {
    std::vector<uint8_t>().swap(bytes);
    return why;
}

}  // namespace

std::string read_file_bounded(const std::string& path, uint64_t max_bytes, std::vector<uint8_t>& bytes) {
    bytes.clear();
    // Without O_NONBLOCK, opening a FIFO would wait for a writer that may never come.
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) return std::strerror(errno);
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) return std::strerror(errno);
    if (!S_ISREG(status.st_mode)) return "not a regular file";
    const uint64_t declared = status.st_size > 0 ? static_cast<uint64_t>(status.st_size) : 0;
    if (declared > max_bytes) {
        return "too large (" + std::to_string(declared) + " bytes, at most " + std::to_string(max_bytes) + ")";
    }
    const int flags = ::fcntl(file.fd, F_GETFL);
    if (flags >= 0) ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);
    try {
        bytes.resize(static_cast<size_t>(declared));
    } catch (const std::bad_alloc&) {
        return refused(bytes, "too large to hold in memory (" + std::to_string(declared) + " bytes)");
    } catch (const std::length_error&) {
        return refused(bytes, "too large to hold in memory (" + std::to_string(declared) + " bytes)");
    }
    // Reads up to `wanted` bytes at `to`; the count read, or -1 with errno set.
    auto read_some = [&](uint8_t* to, uint64_t wanted) -> int64_t {
        for (;;) {
            const ssize_t got = ::read(file.fd, to, static_cast<size_t>(std::min<uint64_t>(wanted, 1u << 30)));
            if (got >= 0 || errno != EINTR) return got;
        }
    };
    uint64_t done = 0;
    while (done < declared) {
        const int64_t got = read_some(bytes.data() + done, declared - done);
        if (got < 0) return refused(bytes, std::strerror(errno));
        if (got == 0) break;
        done += static_cast<uint64_t>(got);
    }
    // A read past what the file declared tells a file that holds more than it says. It asks for a page rather
    // than a byte, since some of the kernel's files refuse reads of odd sizes; declared <= max_bytes, so this is
    // also the read past the limit.
    if (done == declared) {
        uint8_t past[4096];
        const int64_t got = read_some(past, sizeof past);
        if (got < 0) return refused(bytes, std::strerror(errno));
        if (got > 0 && declared == max_bytes) {
            return refused(bytes, "too large (more than " + std::to_string(max_bytes) + " bytes)");
        }
        if (got > 0) return refused(bytes, "holds more than its size says (" + std::to_string(declared) + " bytes)");
    }
    bytes.resize(static_cast<size_t>(done));
    return {};
}

}  // namespace ostrel
