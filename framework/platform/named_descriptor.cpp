#include "framework/platform/named_descriptor.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::backend {

namespace {

// Whether `folder` is this process's (or this thread's) folder of descriptors.
bool is_descriptor_folder(const std::string& folder) {
    struct stat at {};
    if (::stat(folder.c_str(), &at) != 0 || !S_ISDIR(at.st_mode)) return false;
    for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        struct stat table {};
        if (::stat(own, &table) == 0 && table.st_dev == at.st_dev && table.st_ino == at.st_ino) return true;
    }
    return false;
}

}  // namespace

int named_descriptor(const std::string& path) {
    std::string at = path;
    // No more links than the system itself follows.
    for (int links = 0; links <= 40 && !at.empty(); ++links) {
        const size_t slash = at.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : at.substr(0, slash);
        const std::string name = slash == std::string::npos ? at : at.substr(slash + 1);
        // Numbers as the folder lists them: no sign, no leading zero.
        const bool number = !name.empty() && name.size() <= 9 &&
                            name.find_first_not_of("0123456789") == std::string::npos &&
                            (name == "0" || name[0] != '0');
        if (number && is_descriptor_folder(folder)) {
            return std::stoi(name);
        }
        char target[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), target, sizeof target);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return -1;
        const std::string next(target, static_cast<size_t>(n));
        at = next[0] == '/' ? next : folder + "/" + next;
    }
    return -1;
}

}  // namespace ostrel::backend
