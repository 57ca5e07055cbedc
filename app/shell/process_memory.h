// What this process may hold and what it holds now: the two figures every memory bound of the program weighs, so
// that no open, reload or edit asks for memory the kernel would answer by killing the window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A control group that sets a memory limit on this process (a container, a systemd slice), or on a group above it.
struct MemoryGroup {
    std::string folder;    // where its files are
    uint64_t limit = 0;    // in bytes
    bool unified = false;  // cgroup v2's files (memory.current), else v1's (memory.usage_in_bytes)
};

// The machine's memory, in bytes, as the kernel's sysinfo tells it (which /proc/meminfo need not: lxcfs shows a
// container's there); as much as the number holds when the system does not say.
uint64_t machine_memory_bytes();

// Every control group of this process's memory hierarchies that sets a limit, from its own group up, read from the
// `mountinfo` and `cgroup` files of `proc`.
std::vector<MemoryGroup> control_group_memory_limits(const std::string& proc = "/proc/self");
// The tightest memory limit this process's control groups set, in bytes; as much as the number holds when none is
// set.
uint64_t control_group_memory_limit(const std::string& proc = "/proc/self");
// Those of the groups whose limits are below the machine's memory: the ones that can bind before the machine does.
std::vector<MemoryGroup> binding_memory_groups(const std::string& proc = "/proc/self");
// What the whole group holds now that the kernel cannot take back: its usage less its clean page cache (its active
// and inactive file pages less those dirty or under writeback), from memory.stat. False, with why (when given), when
// that cannot be read.
bool memory_group_held(const MemoryGroup& group, uint64_t& held, std::string* why = nullptr);
// What this process may hold, in bytes: the machine's memory, or less where its control group (read from
// `proc`) says so; as much as the number holds when the system does not say. `by_control_group` (when given)
// tells whether a control group's limit is what sets it.
uint64_t process_memory_bytes(const std::string& proc = "/proc/self", bool* by_control_group = nullptr);
// What the process holds now, as the kernel counts its resident pages (read from `proc`'s statm); 0 when the
// system does not say.
uint64_t resident_bytes(const std::string& proc = "/proc/self");

// What this process may hold (process_memory_bytes), and whether a control group's limit sets it; only tests
// change them.
inline bool process_memory_by_control_group = false;
inline uint64_t process_memory_limit = process_memory_bytes("/proc/self", &process_memory_by_control_group);
// The control groups whose usage, the other processes in them too, may leave this process less than its own limit
// would; only tests change them.
inline std::vector<MemoryGroup> process_memory_groups = binding_memory_groups();

// Kept free of every road that weighs what it takes: the allocator's slack, a frame drawn, a message shown.
inline constexpr uint64_t memory_headroom_bytes = uint64_t(32) << 20;

// What a road may still take at its peak, and whose holding sets it.
struct MemoryLeft {
    uint64_t bytes = 0;     // 0 when nothing is left
    uint64_t resident = 0;  // what this process holds
    uint64_t held = 0;      // what this process holds, or the whole control group where its usage sets `bytes`
    uint64_t limit = 0;     // what this process may hold, or that group's limit
    bool by_group_usage = false;
};
// process_memory_limit less what the process holds now and the headroom, or, where less, a group's limit of
// process_memory_groups less what the whole group holds and the headroom.
MemoryLeft memory_left_now();
// memory_left_now().bytes.
uint64_t memory_left();
// Gives back to the system what the allocator holds of what was freed (glibc's heap keeps it; AddressSanitizer's
// quarantine too), so that a weighing after a large free, which reads what the kernel counts, sees it as free.
void trim_freed_memory();

// "<n> MiB" for a MiB or more (rounded down), else "<n> bytes".
std::string memory_text(uint64_t bytes);

// Whose memory is held, and how much of what limit: "this process holds <resident> of the <limit> the memory limit
// of its control group lets it hold" (or "of this machine's memory"), or, where the group's usage sets what is
// left, "this process holds <resident>; with the other processes of its control group, <held> of the <limit> the
// group's memory limit lets them hold".
std::string memory_held_text(const MemoryLeft& left);

// Why `bytes` more would not fit beside what the process holds: "it would take <bytes>, and this process holds
// <resident> of the <limit> it may hold" (the limit named as the machine's memory or its control group's), or, where
// the group's usage sets what is left, "..., and this process holds <resident>; with the other processes of its
// control group, <held> of the <limit> the group's memory limit lets them hold".
std::string memory_left_problem(uint64_t bytes);

// A bound of a project's memory: `cap`, or the `share`-th part of what the process may hold where that is
// less, so that the bounds of one process together leave room for the window itself.
uint64_t memory_share_bound(uint64_t cap, uint64_t share, uint64_t process_bytes = process_memory_limit);
// "the <n> MiB a project may hold", followed, where the `share`-th part of what the process may hold is what sets
// `bound`, by " in this process (<share_name> of the memory limit of its control group)" or " on this machine
// (<share_name> of its memory)".
std::string memory_share_text(uint64_t bound, uint64_t share, const char* share_name);
