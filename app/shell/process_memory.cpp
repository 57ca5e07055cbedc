#include "app/shell/process_memory.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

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

}  // namespace

uint64_t control_group_memory_limit(const std::string& proc) {
    uint64_t limit = std::numeric_limits<uint64_t>::max();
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
                    limit = std::min<uint64_t>(limit, std::stoull(text));
                } catch (const std::out_of_range&) {
                }
            }
            if (at == top || !at.has_relative_path()) break;
        }
    }
    return limit;
}

uint64_t process_memory_bytes(const std::string& proc, bool* by_control_group) {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    uint64_t bytes = std::numeric_limits<uint64_t>::max();
    if (pages > 0 && page_size > 0) bytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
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

uint64_t memory_left() {
    const uint64_t taken = resident_bytes() + memory_headroom_bytes;
    return process_memory_limit > taken ? process_memory_limit - taken : 0;
}

std::string memory_text(uint64_t bytes) {
    return bytes >= (uint64_t(1) << 20) ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

std::string memory_left_problem(uint64_t bytes) {
    return "it would take " + memory_text(bytes) + ", and this process holds " + memory_text(resident_bytes()) +
           " of the " + memory_text(process_memory_limit) +
           (process_memory_by_control_group ? " the memory limit of its control group lets it hold"
                                            : " of this machine's memory");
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
