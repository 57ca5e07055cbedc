#include "framework/api/save_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "framework/platform/named_descriptor.h"

namespace ostrel {

int saved_stream(const std::string& path) { return path.empty() ? -1 : backend::named_descriptor(path); }

int write_all_bytes(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;  // nothing taken: no progress would ever be made
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

int write_into_stream(int fd, std::string_view bytes) {
    // What the program printed before the save comes before it in the stream.
    std::fflush(nullptr);
    return write_all_bytes(fd, bytes);
}

std::FILE* open_saved_file(const std::string& path, bool append) {
    const int stream = saved_stream(path);
    if (stream < 0) return std::fopen(path.c_str(), append ? "ab" : "wb");
    std::fflush(nullptr);
    const int own = ::fcntl(stream, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return nullptr;
    // "w" on a descriptor truncates nothing; "a" would switch the shared description to appending.
    std::FILE* file = ::fdopen(own, "wb");
    if (file == nullptr) {
        const int error = errno;
        ::close(own);
        errno = error;
    }
    return file;
}

}  // namespace ostrel
