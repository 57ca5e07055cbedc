// A disk that fills up, for tests of what a failed write leaves: while the guard lives, files of this
// process cannot grow past `bytes` (a write past it fails with EFBIG instead of raising SIGXFSZ), while
// folders and empty files are still made, as on a disk with no block left.
#pragma once

#include <sys/resource.h>

#include <csignal>

class FullDisk {
public:
    explicit FullDisk(rlim_t bytes = 0) : old_handler(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = bytes;
        active = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, old_handler);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool active = false;

private:
    rlimit saved{};
    void (*old_handler)(int);
};
