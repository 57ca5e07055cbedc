#include "app/project/whole_copies.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/media/sample_library.h"
#include "framework/console/console.h"
#include "framework/json/json_files.h"

namespace fs = std::filesystem;

namespace {

// Whether `name` is one that temporary_sibling makes; sets the name of the file it stands for and the
// process id of its maker.
bool temporary_name(const std::string& name, std::string& target, long& pid) {
    const size_t at = name.rfind(".tmp-");
    if (name.empty() || name[0] != '.' || at == std::string::npos || at < 2) return false;
    target = name.substr(1, at - 1);
    return ostrel::is_save_temp_name(name, target, pid);
}

bool is_project_name(const std::string& name) {
    const std::string extension = ".kelvane";
    return name.size() > extension.size() &&
           name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
}

// Removes the entries of `folder` with a temporary name for a `wanted` target, of exactly `type` (a link
// is never followed nor removed), whose maker is gone.
int sweep_interrupted_copies(const std::string& folder, fs::file_type type, bool (*wanted)(const std::string&)) {
    std::vector<fs::path> stale;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string target;
        long pid = 0;
        std::error_code status_ec;
        if (!temporary_name(it->path().filename().string(), target, pid) || !wanted(target)) continue;
        if (it->symlink_status(status_ec).type() != type || status_ec || !ostrel::save_temp_maker_gone(pid)) continue;
        stale.push_back(it->path());
    }
    int removed = 0;
    for (const fs::path& path : stale) {
        std::error_code remove_ec;
        fs::remove_all(path, remove_ec);
        if (remove_ec) {
            ostrel::warning("could not remove '", path.string(),
                            "', left by an interrupted copy: ", remove_ec.message());
            continue;
        }
        ostrel::console("removed '", path.string(), "', left by an interrupted copy");
        ++removed;
    }
    return removed;
}

}  // namespace

std::string temporary_sibling(const std::string& path) {
    static std::atomic<long> counter{0};
    const fs::path p(path);
    for (;;) {
        const fs::path candidate =
            p.parent_path() / ostrel::save_temp_name(p.filename().string(), ::getpid(), counter++);
        std::error_code ec;
        // A status that cannot be read ends the search: the copy reports the problem.
        if (fs::symlink_status(candidate, ec).type() == fs::file_type::not_found || ec) return candidate.string();
    }
}

void copy_file_whole(const std::string& from, const std::string& to, std::error_code& ec) {
    const std::string temp = temporary_sibling(to);
    fs::copy_file(from, temp, fs::copy_options::none, ec);
    // A file that was there already is not ours to remove.
    const bool made = ec != std::errc::file_exists;
    if (!ec) fs::rename(temp, to, ec);
    if (!ec || !made) return;
    std::error_code ignored;
    fs::remove(temp, ignored);
}

int sweep_interrupted_project_copies(const std::string& folder) {
    return sweep_interrupted_copies(folder, fs::file_type::directory, is_project_name);
}

int sweep_interrupted_sample_copies(const std::string& folder) {
    return sweep_interrupted_copies(folder, fs::file_type::regular, is_sample_file);
}

bool cut_short(const std::string& path) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec) return false;
    if (size < 12) return true;
    unsigned char header[12];
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) return false;
    const uint64_t riff_size = header[4] | header[5] << 8 | header[6] << 16 | uint64_t{header[7]} << 24;
    return size < 8 + riff_size;
}

bool is_cut_from(const std::string& part, const std::string& whole) {
    std::error_code ec, whole_ec;
    uintmax_t left = fs::file_size(part, ec);
    if (ec || left >= fs::file_size(whole, whole_ec) || whole_ec) return false;
    std::ifstream a(part, std::ios::binary), b(whole, std::ios::binary);
    std::vector<char> x(65536), y(65536);
    while (left > 0) {
        const auto n = static_cast<std::streamsize>(std::min<uintmax_t>(left, x.size()));
        if (!a.read(x.data(), n) || !b.read(y.data(), n) || std::memcmp(x.data(), y.data(), n) != 0) return false;
        left -= static_cast<uintmax_t>(n);
    }
    return true;
}
