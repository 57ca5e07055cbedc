// Runs a command as on a machine with less memory: every sysinfo(2) the command and its children make answers
// with the given total (sysconf(_SC_PHYS_PAGES) asks the kernel through it, not /proc/meminfo). The call is
// trapped by a seccomp filter and answered here, so it holds for any program, sanitized or static, without a
// preload. Linux 5.5 or later, run as root.
//
//   machine_memory <bytes> <command> [args...]
//
// The exit status is the command's (128 + its signal when a signal ended it).
#define _GNU_SOURCE
#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

static int install_filter(void) {
    struct sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_sysinfo, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {sizeof code / sizeof code[0], code};
    return (int)syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program);
}

static int send_fd(int socket, int fd) {
    char byte = 0;
    struct iovec iov = {&byte, 1};
    union {
        struct cmsghdr header;
        char space[CMSG_SPACE(sizeof(int))];
    } control = {0};
    struct msghdr message = {
        .msg_iov = &iov, .msg_iovlen = 1, .msg_control = &control, .msg_controllen = sizeof control};
    struct cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    memcpy(CMSG_DATA(c), &fd, sizeof fd);
    return sendmsg(socket, &message, 0) == 1 ? 0 : -1;
}

static int receive_fd(int socket) {
    char byte;
    struct iovec iov = {&byte, 1};
    union {
        struct cmsghdr header;
        char space[CMSG_SPACE(sizeof(int))];
    } control;
    struct msghdr message = {
        .msg_iov = &iov, .msg_iovlen = 1, .msg_control = &control, .msg_controllen = sizeof control};
    if (recvmsg(socket, &message, 0) != 1) return -1;
    struct cmsghdr* c = CMSG_FIRSTHDR(&message);
    if (!c || c->cmsg_type != SCM_RIGHTS) return -1;
    int fd;
    memcpy(&fd, CMSG_DATA(c), sizeof fd);
    return fd;
}

// The machine's own answer with the total (and what it may call free) cut to `total` bytes.
static void answer(struct sysinfo* info, uint64_t total) {
    sysinfo(info);
    const uint64_t unit = info->mem_unit ? info->mem_unit : 1;
    const unsigned long units = (unsigned long)(total / unit);
    info->totalram = units;
    if (info->freeram > units) info->freeram = units;
    if (info->sharedram > units) info->sharedram = units;
    if (info->bufferram > units) info->bufferram = units;
}

// Answers the filter's calls until no process with the filter is left, or, once the command has ended, until
// those it left behind have been quiet for ten seconds. The command's wait status.
static int serve(int listener, uint64_t total, pid_t command) {
    struct seccomp_notif_sizes sizes;
    int status = 0;
    int ended = 0, quiet = 0;
    if (syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0) listener = -1;
    struct seccomp_notif* request = calloc(1, sizes.seccomp_notif);
    struct seccomp_notif_resp* response = calloc(1, sizes.seccomp_notif_resp);
    while (listener >= 0 && !(ended && quiet >= 10)) {
        if (!ended && waitpid(command, &status, WNOHANG) == command) ended = 1;
        struct pollfd p = {listener, POLLIN, 0};
        const int ready = poll(&p, 1, 1000);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) {
            quiet += ended;
            continue;
        }
        quiet = 0;
        // Hung up: no process with the filter is left.
        if (!(p.revents & POLLIN)) break;
        memset(request, 0, sizes.seccomp_notif);
        if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, request) != 0) {
            if (errno == EINTR || errno == ENOENT) continue;  // ENOENT: the caller died meanwhile
            break;
        }
        memset(response, 0, sizes.seccomp_notif_resp);
        response->id = request->id;
        struct sysinfo info;
        answer(&info, total);
        struct iovec local = {&info, sizeof info};
        struct iovec remote = {(void*)(uintptr_t)request->data.args[0], sizeof info};
        // The caller is still waiting in this call, so its pid is still its own (a kernel that does not know the
        // ioctl's number answers ENOTTY: the write goes ahead).
        if (ioctl(listener, SECCOMP_IOCTL_NOTIF_ID_VALID, &request->id) != 0 && errno == ENOENT) continue;
        if (process_vm_writev((pid_t)request->pid, &local, 1, &remote, 1, 0) != (ssize_t)sizeof info)
            response->error = -EFAULT;
        ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, response);
    }
    free(request);
    free(response);
    while (!ended && waitpid(command, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

int main(int argc, char** argv) {
    char* end = NULL;
    const uint64_t total = argc > 2 ? strtoull(argv[1], &end, 10) : 0;
    if (argc < 3 || total == 0 || *end != '\0') {
        fprintf(stderr, "usage: %s <bytes> <command> [args...]\n", argv[0]);
        return 2;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return perror("socketpair"), 1;
    const pid_t child = fork();
    if (child < 0) return perror("fork"), 1;
    if (child == 0) {
        close(pair[0]);
        const int listener = install_filter();
        if (listener < 0) {
            perror("seccomp");
            _exit(126);
        }
        if (send_fd(pair[1], listener) != 0) _exit(126);
        close(listener);
        close(pair[1]);
        execvp(argv[2], argv + 2);
        perror(argv[2]);
        _exit(127);
    }
    close(pair[1]);
    const int listener = receive_fd(pair[0]);
    close(pair[0]);
    // A terminal's Ctrl+C reaches the command; this process stays to answer until it is done.
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    const int status = serve(listener, total, child);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
