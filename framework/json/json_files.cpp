// JSON files: whole-file reads into the parser, atomic writes of the writer's text.
#include "framework/json/json_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "framework/console/console.h"
#include "framework/json/json_text.h"

namespace ostrel {

namespace fs = std::filesystem;

std::string json_file_path(const std::string& path) { return path; }

namespace {

// The whole file, or false when it cannot be opened or read.
bool read_file(const std::string& path, std::string& out) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.append(buffer, n);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// Writes all of `text` to `fd`, retrying short writes; false with errno set on failure.
bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Writes the text to a new file beside the target and renames it over the target, so a failed or
// interrupted save never leaves a truncated file behind. Returns an empty string or the reason.
std::string write_file_atomically(const std::string& name, std::string_view text) {
    std::error_code ec;
    fs::path path(name);
    // A link is written through, as an in-place write would, rather than replaced by a file.
    if (fs::is_symlink(path, ec)) {
        fs::path resolved = fs::weakly_canonical(path, ec);
        if (!ec) path = resolved;
    }
    ec.clear();
    const std::string target = path.string();
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec) return ec.message();
    }
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = (path.parent_path() / ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                                      std::to_string(counter++)))
                   .string();
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return std::strerror(errno);
    }
    if (fd < 0) return std::strerror(errno);

    // A replaced file keeps its permissions.
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) ::fchmod(fd, existing.st_mode & 07777);

    std::string reason;
    if (!write_all(fd, text) || ::fsync(fd) != 0) reason = std::strerror(errno);
    if (::close(fd) != 0 && reason.empty()) reason = std::strerror(errno);
    if (reason.empty() && ::rename(temp.c_str(), target.c_str()) != 0) reason = std::strerror(errno);
    if (!reason.empty()) {
        ::unlink(temp.c_str());
        return reason;
    }
    // Make the rename itself durable; a failure here no longer endangers either version.
    const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

template <typename Container, typename Parse>
Container* load(const char* operation, const std::string& path, Parse parse) {
    std::string text;
    if (!read_file(json_file_path(path), text) || text.empty()) {
        warning(operation, ": could not read '", path, "'");
        return nullptr;
    }
    try {
        JsonCursor cursor{text};
        return parse(cursor).release();
    } catch (const std::exception& e) {
        warning(operation, ": parse error in '", path, "': ", e.what());
        return nullptr;
    }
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
        const std::string reason = write_file_atomically(json_file_path(path), text);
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

bool saveJSONObject(JSONObject* object, const std::string& path, int indent) {
    return save("saveJSONObject", object, path, indent, write_json_object);
}

bool saveJSONArray(JSONArray* array, const std::string& path, int indent) {
    return save("saveJSONArray", array, path, indent, write_json_array);
}

}  // namespace ostrel
