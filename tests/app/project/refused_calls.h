// System calls refused for a test, as a file system that lacks them refuses them (a FAT stick through FUSE answers
// chmod with "Function not implemented" and has no links).
#pragma once

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Runs `body` in a child process in which the given system calls fail with `error`. The child's exit status: 0
// when `body` returned true, 77 when the system does not let the test refuse calls.
inline int run_refusing(const std::vector<long>& calls, int error, const std::function<bool()>& body) {
    const pid_t child = fork();
    if (child == 0 && !calls.empty()) {
        std::vector<sock_filter> filter{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
        for (const long call : calls) {
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call), 0, 1));
            filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<uint32_t>(error)));
        }
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            _exit(77);
    }
    if (child == 0) {
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline const std::vector<long> chmod_calls = {
#ifdef SYS_chmod
    SYS_chmod,
#endif
#ifdef SYS_fchmodat2
    SYS_fchmodat2,
#endif
    SYS_fchmod, SYS_fchmodat};
inline const std::vector<long> link_calls = {
#ifdef SYS_symlink
    SYS_symlink,
#endif
    SYS_symlinkat};
