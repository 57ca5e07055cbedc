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

// Empties `bytes`, memory included, and passes `why` on.
std::string refused(std::vector<uint8_t>& bytes, std::string why) {
    std::vector<uint8_t>().swap(bytes);
    return why;
}

}  // namespace

BoundedFile::~BoundedFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::string BoundedFile::open(const std::string& path, uint64_t max_bytes) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
    max_bytes_ = max_bytes;
    // Without O_NONBLOCK, opening a FIFO would wait for a writer that may never come.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::strerror(errno);
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return std::strerror(error);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return "not a regular file";
    }
    const uint64_t declared = status.st_size > 0 ? static_cast<uint64_t>(status.st_size) : 0;
    if (declared > max_bytes) {
        ::close(fd);
        return "too large (" + std::to_string(declared) + " bytes, at most " + std::to_string(max_bytes) + ")";
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fd_ = fd;
    size_ = declared;
    return {};
}

uint64_t BoundedFile::size_now() const {
    struct stat status {};
    if (fd_ < 0 || ::fstat(fd_, &status) != 0) return size_;
    return status.st_size > 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

int64_t BoundedFile::read_at(uint64_t offset, void* to, uint64_t count) {
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    if (offset >= size_) return 0;
    count = std::min(count, size_ - offset);
    auto* out = static_cast<uint8_t*>(to);
    uint64_t done = 0;
    bool asked_again = false;
    while (done < count) {
        const ssize_t got = ::pread(fd_, out + done, static_cast<size_t>(std::min<uint64_t>(count - done, 1u << 30)),
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) {
            // A network or FUSE file system may answer nothing once before the size the file declared: it ends there
            // only where a second read says so too. A decoder given the short piece would stop, or lose a frame.
            if (asked_again) break;
            asked_again = true;
            continue;
        }
        asked_again = false;
        done += static_cast<uint64_t>(got);
    }
    return static_cast<int64_t>(done);
}

std::string BoundedFile::check_end() {
    if (fd_ < 0) return std::strerror(EBADF);
    // It asks for a page rather than a byte, since some of the kernel's files refuse reads of odd sizes; size_ is
    // at most max_bytes_, so this is also the read past the limit.
    uint8_t past[4096];
    ssize_t got = 0;
    do {
        got = ::pread(fd_, past, sizeof past, static_cast<off_t>(size_));
    } while (got < 0 && errno == EINTR);
    if (got < 0) return std::strerror(errno);
    if (got > 0 && size_ == max_bytes_) return "too large (more than " + std::to_string(max_bytes_) + " bytes)";
    if (got > 0) return "holds more than its size says (" + std::to_string(size_) + " bytes)";
    return {};
}

std::string read_file_bounded(const std::string& path, uint64_t max_bytes, std::vector<uint8_t>& bytes) {
    bytes.clear();
    BoundedFile file;
    const std::string why = file.open(path, max_bytes);
    if (!why.empty()) return why;
    return read_file_bounded(file, bytes);
}

std::string read_file_bounded(BoundedFile& file, std::vector<uint8_t>& bytes) {
    bytes.clear();
    const uint64_t declared = file.size();
    try {
        bytes.resize(static_cast<size_t>(declared));
    } catch (const std::bad_alloc&) {
        return refused(bytes, "too large to hold in memory (" + std::to_string(declared) + " bytes)");
    } catch (const std::length_error&) {
        return refused(bytes, "too large to hold in memory (" + std::to_string(declared) + " bytes)");
    }
    uint64_t done = 0;
    while (done < declared) {
        const int64_t got = file.read_at(done, bytes.data() + done, declared - done);
        if (got < 0) return refused(bytes, std::strerror(errno));
        if (got == 0) break;
        done += static_cast<uint64_t>(got);
    }
    // A read past what the file declared tells a file that holds more than it says.
    if (done == declared) {
        std::string why = file.check_end();
        if (!why.empty()) return refused(bytes, std::move(why));
    }
    bytes.resize(static_cast<size_t>(done));
    return {};
}

}  // namespace ostrel
