// JSON files: whole-file reads into the parser, atomic writes of the writer's text.
#include "framework/json/json_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <new>
#include <string_view>
#include <system_error>
#include <vector>

#include "framework/api/bounded_read.h"
#include "framework/api/save_target.h"
#include "framework/console/console.h"
#include "framework/json/json_text.h"

namespace ostrel {

namespace fs = std::filesystem;

std::string json_file_path(const std::string& path) { return path; }

namespace {

// The decimal number at the start of `text` (at most 18 digits), and where it ends; false without one.
bool leading_number(std::string_view text, long& value, size_t& end) {
    end = 0;
    value = 0;
    while (end < text.size() && end < 18 && text[end] >= '0' && text[end] <= '9')
        value = value * 10 + (text[end++] - '0');
    return end > 0 && (end == text.size() || text[end] < '0' || text[end] > '9');
}

}  // namespace

std::string save_temp_name(const std::string& target_name, long pid, long counter) {
    return "." + target_name + ".tmp-" + std::to_string(pid) + "-" + std::to_string(counter);
}

bool save_temp_maker_gone(long pid) {
    // A process that still runs may be saving right now; EPERM means it runs under another user.
    return pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool is_save_temp_name(const std::string& file_name, const std::string& target_name, long& pid) {
    const std::string prefix = "." + target_name + ".tmp-";
    if (target_name.empty() || file_name.compare(0, prefix.size(), prefix) != 0) return false;
    std::string_view rest = std::string_view(file_name).substr(prefix.size());
    size_t end = 0;
    long counter = 0;
    if (!leading_number(rest, pid, end) || end >= rest.size() || rest[end] != '-') return false;
    rest.remove_prefix(end + 1);
    if (!leading_number(rest, counter, end) || end != rest.size()) return false;
    // Exactly as written (no leading zeros), and a process id the system can have.
    return pid > 0 && pid <= 0x7fffffff && file_name == save_temp_name(target_name, pid, counter);
}

int sweep_stale_save_temps(const std::string& path) {
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string target_name = target.filename().string();
    std::vector<fs::path> stale;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        long pid = 0;
        std::error_code status_ec;
        if (!is_save_temp_name(it->path().filename().string(), target_name, pid)) continue;
        if (!it->is_regular_file(status_ec) || it->is_symlink(status_ec)) continue;
        if (!save_temp_maker_gone(pid)) continue;
        stale.push_back(it->path());
    }
    int removed = 0;
    for (const fs::path& file : stale) {
        if (!fs::remove(file, ec)) continue;
        console("removed '", file.string(), "', left by an interrupted save");
        ++removed;
    }
    return removed;
}

namespace {

// The whole file, or false when it cannot be opened or read or memory cannot hold it.
bool read_file(const std::string& path, std::string& out) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char buffer[65536];
    size_t n = 0;
    bool ok = true;
    try {
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.append(buffer, n);
    } catch (const std::bad_alloc&) {  // more than memory holds: as unreadable
        ok = false;
    }
    ok = ok && !std::ferror(file);
    std::fclose(file);
    return ok;
}

}  // namespace

std::error_code write_file_whole(const std::string& path, const std::function<int(int fd)>& fill, mode_t mode,
                                 WrittenMode written) {
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // A replaced file keeps its permissions, and the new file has them from its first moment: a private file
    // is never open to other users while it is written.
    struct stat existing {};
    const bool replaces =
        written == WrittenMode::kept && ::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    const mode_t wanted = (replaces ? existing.st_mode : mode) & 07777;
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = (folder / save_temp_name(target.filename().string(), ::getpid(), counter++)).string();
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, wanted);
        if (fd < 0 && errno != EEXIST) return {errno, std::generic_category()};
    }
    if (fd < 0) return {errno, std::generic_category()};

    // The umask may have taken bits that the replaced file had. A file system that cannot set them (FAT through
    // FUSE) still gets the file, with fewer.
    struct stat made {};
    if (replaces && ::fstat(fd, &made) == 0 && (made.st_mode & 07777) != wanted) ::fchmod(fd, wanted);

    // The data reaches the disk before the name does: a power cut never leaves the name on an empty file.
    int error = fill(fd);
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return {error, std::generic_category()};
    }
    // Make the rename itself durable; a failure here no longer endangers either version.
    sync_folder(folder.string());
    return {};
}

std::error_code write_text_whole(const std::string& path, std::string_view text, mode_t mode) {
    return write_file_whole(
        path, [text](int fd) { return write_all_bytes(fd, text); }, mode);
}

void sync_folder(const std::string& folder) {
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

namespace {

// Writes the text into what `path` names when that is neither a regular file nor a folder (a FIFO, a device, a link
// to one), as the other savers do: renamed over, a FIFO's reader would get nothing and /dev/null would become a
// file. False when `path` names a file to replace whole, or nothing; else `reason` is empty or says why it failed.
bool written_into_target(const std::string& path, std::string_view text, std::string& reason) {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0 || S_ISREG(target.st_mode) || S_ISDIR(target.st_mode)) return false;
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);  // a FIFO waits here for its reader
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        reason = std::generic_category().message(errno);
        return true;
    }
    // The name may have become a file since: that one is replaced whole, never written over in place.
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
        ::close(fd);
        return false;
    }
    int error = write_all_bytes(fd, text);
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    reason = error == 0 ? std::string() : std::generic_category().message(error);
    return true;
}

// Writes the text into the stream the name stands for (/dev/stdout) where it stands, or into a FIFO or device the
// name stands for; else to a new file beside the target, renamed over the target, so a failed or interrupted save
// never leaves a truncated file behind. Returns an empty string or the reason.
std::string write_saved_text(const std::string& name, std::string_view text) {
    if (const int stream = saved_stream(name); stream >= 0) {
        const int error = write_into_stream(stream, text);
        return error == 0 ? std::string() : std::generic_category().message(error);
    }
    if (std::string reason; written_into_target(name, text, reason)) return reason;
    std::error_code ec;
    fs::path path(name);
    // A link is written through, as an in-place write would, rather than replaced by a file.
    if (fs::is_symlink(path, ec)) {
        fs::path resolved = fs::weakly_canonical(path, ec);
        if (!ec) path = resolved;
    }
    ec.clear();
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec) return ec.message();
    }
    ec = write_file_whole(path.string(), [text](int fd) { return write_all_bytes(fd, text); });
    return ec ? ec.message() : std::string();
}

// The tree `parse` makes of `text` within `budget`, or null with the reason in `problem`: the parser's complaint, or
// why a text that parses is refused (its tree would pass the budget), which the warning names as it names a file too
// large.
template <typename Container, typename Parse>
Container* parse_text(const char* operation, const std::string& path, std::string_view text, size_t budget, Parse parse,
                      std::string& problem, bool budget_is_memory_left = false) {
    try {
        JsonCursor cursor{text, budget};
        return parse(cursor).release();
    } catch (const JsonTreeTooLarge& e) {
        // Where the memory left, not the text's own allowance, set the budget, the text is not to blame.
        problem = budget_is_memory_left
                      ? json_memory_left_problem + std::to_string(budget) + " bytes left beside what is held"
                      : std::string(e.what());
        warning(operation, ": could not read '", path, "': ", problem);
    } catch (const std::exception& e) {
        problem = e.what();
        warning(operation, ": parse error in '", path, "': ", problem);
        problem = "parse error: " + problem;
    }
    return nullptr;
}

template <typename Container, typename Parse>
Container* load(const char* operation, const std::string& path, Parse parse) {
    std::string text;
    if (!read_file(json_file_path(path), text) || text.empty()) {
        warning(operation, ": could not read '", path, "'");
        return nullptr;
    }
    std::string problem;
    return parse_text<Container>(operation, path, text, json_no_budget, parse, problem);
}

template <typename Container, typename Write>
bool save(const char* operation, const Container* container, const std::string& path, int indent, Write write) {
    if (!container) {
        warning(operation, ": null pointer");
        return false;
    }
    try {
        std::string text;
        write(text, *container, indent, 0);
        const std::string reason = write_saved_text(json_file_path(path), text);
        if (reason.empty()) return true;
        warning(operation, ": could not write '", path, "': ", reason);
    } catch (const std::exception& e) {
        warning(operation, ": could not write '", path, "': ", e.what());
    }
    return false;
}

}  // namespace

JSONObject* loadJSONObject(const std::string& path) {
    return load<JSONObject>("loadJSONObject", path, parse_json_document_object);
}

JSONArray* loadJSONArray(const std::string& path) {
    return load<JSONArray>("loadJSONArray", path, parse_json_document_array);
}

JSONObject* loadJSONObject(const std::string& path, uint64_t max_bytes, std::string* problem, uint64_t max_tree_bytes) {
    std::vector<uint8_t> bytes;
    std::string why = read_file_bounded(json_file_path(path), max_bytes, bytes);
    if (why.empty() && bytes.empty()) why = "it is empty";
    if (!why.empty()) {
        warning("loadJSONObject: could not read '", path, "': ", why);
        if (problem) *problem = why;
        return nullptr;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The text is held until its tree is built: what the caller had left before the read goes to both.
    const uint64_t tree_left = max_tree_bytes > bytes.capacity() ? max_tree_bytes - bytes.capacity() : 0;
    const uint64_t own_budget = json_tree_budget(text.size());
    const size_t budget = static_cast<size_t>(std::min<uint64_t>(own_budget, tree_left));
    JSONObject* object = parse_text<JSONObject>("loadJSONObject", path, text, budget, parse_json_document_object, why,
                                                tree_left < own_budget);
    if (!object && problem) *problem = why;
    return object;
}

bool saveJSONObject(JSONObject* object, const std::string& path, int indent) {
    return save("saveJSONObject", object, path, indent, write_json_object);
}

bool saveJSONArray(JSONArray* array, const std::string& path, int indent) {
    return save("saveJSONArray", array, path, indent, write_json_array);
}

}  // namespace ostrel
