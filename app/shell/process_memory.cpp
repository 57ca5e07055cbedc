#include "app/shell/process_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "framework/console/console.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_purge_allocator();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace fs = std::filesystem;

namespace {

// A path of /proc/self/mountinfo with its octal escapes ("\040" for a space) undone.
std::string unescaped_mount_path(const std::string& field) {
    auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string path;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
            octal(field[i + 3])) {
            path += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            path += field[i];
        }
    }
    return path;
}

// A folder without "." parts or a trailing separator, so that walking up meets the mount's own folder.
fs::path tidy_folder(const fs::path& folder) {
    fs::path tidy = folder.lexically_normal();
    if (!tidy.has_filename() && tidy.has_relative_path()) tidy = tidy.parent_path();
    return tidy;
}

// Reads a small file of the kernel's whole; why not, with its path, when it cannot.
std::string read_small_file(const fs::path& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "'" + path.string() + "': " + std::strerror(errno);
    char buffer[4096];
    text.clear();
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0 && text.size() < (size_t(1) << 20)) {
            text.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        const int error = errno;
        ::close(fd);
        return n < 0 ? "'" + path.string() + "': " + std::strerror(error) : std::string();
    }
}

// The decimal number `text` starts with (blanks before it passed over); false when there is none or it is too large.
bool whole_number(const std::string& text, uint64_t& number) {
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos || !std::isdigit(static_cast<unsigned char>(text[at]))) return false;
    uint64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        const uint64_t digit = static_cast<uint64_t>(text[at] - '0');
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
        value = value * 10 + digit;
    }
    number = value;
    return true;
}

}  // namespace

uint64_t machine_memory_bytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

std::vector<MemoryGroup> control_group_memory_limits(const std::string& proc) {
    std::vector<MemoryGroup> limits;
    // Where each hierarchy is mounted: its file system type and options, the cgroup it shows, and the folder.
    struct Mount {
        std::string type, options, root, point;
    };
    std::vector<Mount> mounts;
    std::ifstream mountinfo(proc + "/mountinfo");
    for (std::string line; std::getline(mountinfo, line);) {
        std::istringstream fields(line);
        std::vector<std::string> before;
        std::string field;
        while (fields >> field && field != "-") before.push_back(field);
        Mount mount;
        if (before.size() < 5 || !(fields >> mount.type)) continue;
        std::string source;
        fields >> source >> mount.options;
        if (mount.type != "cgroup" && mount.type != "cgroup2") continue;
        mount.root = unescaped_mount_path(before[3]);
        mount.point = unescaped_mount_path(before[4]);
        mounts.push_back(std::move(mount));
    }
    auto has_option = [](const std::string& options, const std::string& option) {
        std::istringstream list(options);
        for (std::string item; std::getline(list, item, ',');) {
            if (item == option) return true;
        }
        return false;
    };
    // Each line: hierarchy id, controllers, the cgroup's path; "0::path" is the unified hierarchy.
    std::ifstream groups(proc + "/cgroup");
    for (std::string line; std::getline(groups, line);) {
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        const bool unified = line.compare(0, first, "0") == 0 && controllers.empty();
        if (!unified && !has_option(controllers, "memory")) continue;
        const auto mount = std::find_if(mounts.begin(), mounts.end(), [&](const Mount& m) {
            return unified ? m.type == "cgroup2" : m.type == "cgroup" && has_option(m.options, "memory");
        });
        if (mount == mounts.end()) continue;
        // The group's folder below the mount; where the mount shows another part of the tree (a namespace),
        // the mount's own folder is all that can be read.
        fs::path folder = mount->point;
        const std::string& root = mount->root;
        if (root == "/" || path == root || path.compare(0, root.size() + 1, root + "/") == 0) {
            folder /= fs::path(path.substr(root == "/" ? 0 : root.size())).relative_path();
        }
        // A limit set higher up holds for every group below it.
        const char* file = unified ? "memory.max" : "memory.limit_in_bytes";
        const fs::path top = tidy_folder(mount->point);
        for (fs::path at = tidy_folder(folder);; at = at.parent_path()) {
            std::ifstream value(at / file);
            std::string text;
            if (value >> text && text.size() <= 20 &&
                std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
                try {
                    limits.push_back({at.string(), std::stoull(text), unified});
                } catch (const std::out_of_range&) {
                }
            }
            if (at == top || !at.has_relative_path()) break;
        }
    }
    return limits;
}

uint64_t control_group_memory_limit(const std::string& proc) {
    uint64_t limit = std::numeric_limits<uint64_t>::max();
    for (const MemoryGroup& group : control_group_memory_limits(proc)) limit = std::min(limit, group.limit);
    return limit;
}

std::vector<MemoryGroup> binding_memory_groups(const std::string& proc) {
    std::vector<MemoryGroup> groups = control_group_memory_limits(proc);
    const uint64_t machine = machine_memory_bytes();
    std::erase_if(groups, [&](const MemoryGroup& group) { return group.limit >= machine; });
    return groups;
}

bool memory_group_held(const MemoryGroup& group, uint64_t& held, std::string* why) {
    const fs::path folder = group.folder;
    const fs::path usage_file = folder / (group.unified ? "memory.current" : "memory.usage_in_bytes");
    std::string usage_text, stat_text;
    std::string problem = read_small_file(usage_file, usage_text);
    if (problem.empty()) problem = read_small_file(folder / "memory.stat", stat_text);
    uint64_t usage = 0;
    if (problem.empty() && !whole_number(usage_text, usage)) problem = "'" + usage_file.string() + "' holds no number";
    if (!problem.empty()) {
        if (why) *why = problem;
        return false;
    }
    // Clean page cache, recently touched or not, is what the kernel takes back before it kills: both file lists,
    // less what is dirty or under writeback. A file read twice sits on the active list and is no less clean. Files
    // on tmpfs are on the anonymous lists and stay held. The hierarchical counts in v1, since the group's usage
    // holds its children's.
    const char* const keys[4] = {
        group.unified ? "active_file" : "total_active_file", group.unified ? "inactive_file" : "total_inactive_file",
        group.unified ? "file_dirty" : "total_dirty", group.unified ? "file_writeback" : "total_writeback"};
    uint64_t values[4] = {0, 0, 0, 0};
    std::istringstream lines(stat_text);
    for (std::string line; std::getline(lines, line);) {
        const size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        for (size_t i = 0; i < 4; ++i) {
            if (line.compare(0, blank, keys[i]) == 0) whole_number(line.substr(blank + 1), values[i]);
        }
    }
    constexpr uint64_t most = std::numeric_limits<uint64_t>::max();
    const auto sum = [](uint64_t a, uint64_t b) { return a > most - b ? most : a + b; };
    const uint64_t file = sum(values[0], values[1]);
    const uint64_t unclean = sum(values[2], values[3]);
    const uint64_t clean = file > unclean ? file - unclean : 0;
    held = usage > clean ? usage - clean : 0;
    return true;
}

uint64_t process_memory_bytes(const std::string& proc, bool* by_control_group) {
    const uint64_t bytes = machine_memory_bytes();
    const uint64_t limit = control_group_memory_limit(proc);
    if (by_control_group) *by_control_group = limit < bytes;
    return std::min(bytes, limit);
}

uint64_t resident_bytes(const std::string& proc) {
    // statm: the program's size and its resident pages, in pages.
    std::ifstream statm(proc + "/statm");
    uint64_t size = 0, resident = 0;
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (!(statm >> size >> resident) || page_size <= 0) return 0;
    return resident * static_cast<uint64_t>(page_size);
}

MemoryLeft memory_left_now() {
    const auto less_headroom = [](uint64_t limit, uint64_t held) {
        return limit > held + memory_headroom_bytes ? limit - held - memory_headroom_bytes : 0;
    };
    MemoryLeft left;
    left.resident = left.held = resident_bytes();
    left.limit = process_memory_limit;
    left.bytes = less_headroom(left.limit, left.held);
    // The other processes of a group take from its limit as this one does (a second window, a build beside it).
    for (const MemoryGroup& group : process_memory_groups) {
        uint64_t held = 0;
        std::string why;
        if (!memory_group_held(group, held, &why)) {
            static std::set<std::string> told;
            if (told.insert(group.folder).second) {
                ostrel::warning("could not read what the control group '", group.folder, "' holds: ", why,
                                ". weighing what this process holds alone.");
            }
            continue;
        }
        const uint64_t bytes = less_headroom(group.limit, held);
        if (bytes < left.bytes) {
            left.bytes = bytes;
            left.held = held;
            left.limit = group.limit;
            left.by_group_usage = true;
        }
    }
    return left;
}

uint64_t memory_left() { return memory_left_now().bytes; }

void trim_freed_memory() {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_purge_allocator();
#elif defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

std::string memory_text(uint64_t bytes) {
    return bytes >= (uint64_t(1) << 20) ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

std::string memory_held_text(const MemoryLeft& left) {
    const std::string process = "this process holds " + memory_text(left.resident);
    if (left.by_group_usage) {
        return process + "; with the other processes of its control group, " + memory_text(left.held) + " of the " +
               memory_text(left.limit) + " the group's memory limit lets them hold";
    }
    return process + " of the " + memory_text(left.limit) +
           (process_memory_by_control_group ? " the memory limit of its control group lets it hold"
                                            : " of this machine's memory");
}

std::string memory_left_problem(uint64_t bytes) {
    return "it would take " + memory_text(bytes) + ", and " + memory_held_text(memory_left_now());
}

uint64_t memory_share_bound(uint64_t cap, uint64_t share, uint64_t process_bytes) {
    return std::min(cap, process_bytes / std::max<uint64_t>(share, 1));
}

std::string memory_share_text(uint64_t bound, uint64_t share, const char* share_name) {
    std::string text = "the " + std::to_string(bound >> 20) + " MiB a project may hold";
    if (bound != process_memory_limit / std::max<uint64_t>(share, 1)) return text;
    // In a container the machine's memory is no measure: its limit is what the bound is a share of.
    return text + (process_memory_by_control_group
                       ? std::string(" in this process (") + share_name + " of the memory limit of its control group)"
                       : std::string(" on this machine (") + share_name + " of its memory)");
}
