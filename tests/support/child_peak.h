// What a piece of work holds at its peak, measured in a child process of its own as the kernel counts resident
// memory (what a memory limit weighs): the peak past what the child held once its preparation was done.
#pragma once

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace kelvane_test {

// A line of /proc/self/status, in bytes ("VmRSS", "VmHWM").
inline uint64_t status_bytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1)) * 1024;
    }
    return 0;
}

// What a sanitizer's own memory adds to a peak, which the kernel counts with the work's: its shadow of the
// `touched` bytes the work writes or reads, and its marks over the whole of the `freed` bytes of blocks the work
// lets go, touched or not. An eighth of each under AddressSanitizer; under ThreadSanitizer four times what is
// touched (four shadow cells for every eight bytes) and half of what is freed; nothing without a sanitizer.
inline constexpr uint64_t sanitizer_bytes([[maybe_unused]] uint64_t touched, [[maybe_unused]] uint64_t freed = 0) {
#if defined(__SANITIZE_ADDRESS__)
    return (touched + freed) / 8;
#elif defined(__SANITIZE_THREAD__)
    return 4 * touched + freed / 2;
#else
    return 0;
#endif
}

struct ChildPeak {
    int64_t bytes = -1;  // -1: not measured
    std::string said;    // what the work gave back
};

// Runs `prepare`, then `work` in a child process, and gives back the peak of `work` past what the child held before
// it, with the text `work` returned (at most 64 KiB).
inline ChildPeak peak_in_child(const std::function<void()>& prepare, const std::function<std::string()>& work) {
    int report[2];
    if (::pipe(report) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        prepare();
        // Memory freed before stays resident and would be reused unseen; the peak starts at what the child holds
        // once it is let go.
        ::malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const uint64_t before = status_bytes("VmRSS");
        std::string said = work();
        // The kernel syncs each thread's count of resident pages only now and then, so a work that takes nothing
        // may read a few pages below where it started: no peak at all.
        const uint64_t high = status_bytes("VmHWM");
        const int64_t peak = high > before ? static_cast<int64_t>(high - before) : 0;
        said.resize(std::min<size_t>(said.size(), 65536));
        const std::string message = std::string(reinterpret_cast<const char*>(&peak), sizeof peak) + said;
        const bool sent = ::write(report[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(report[1]);
    std::string message;
    char buffer[4096];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) message.append(buffer, static_cast<size_t>(n));
        if (n < 0 && errno != EINTR) break;
    }
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ChildPeak peak;
    if (message.size() < sizeof peak.bytes || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return peak;
    std::memcpy(&peak.bytes, message.data(), sizeof peak.bytes);
    peak.said = message.substr(sizeof peak.bytes);
    return peak;
}

}  // namespace kelvane_test
