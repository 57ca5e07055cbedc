/*
 * Looks up files and folders for a sketch, lists folder entries and reads key=value arguments.
 * File-system queries use the std::filesystem overloads that take an error_code, so a failed query
 * becomes a plain "no" instead of an exception. The two searches and the listing log such
 * failures, while file_exists and directory_exists stay silent. sketch_path is the one piece of
 * shared state and has no lock, so set it before other threads read it.
 */
#include "framework/api/files.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "framework/console/console.h"
#include "framework/platform/backend.h"

namespace fs = std::filesystem;

namespace ostrel {

std::string sketch_path;

namespace {

// Whether anything exists at `path`; a failure to look (other than absence) is logged and reads as no.
bool exists_logged(const char* operation, const fs::path& path) {
    std::error_code ec;
    // exists() clears ec for a path that is merely absent, so ordinary misses during a search are
    // not logged.
    const bool found = fs::exists(path, ec);
    if (ec) warning("'", operation, "' :: cannot look at '", path.string(), "': ", ec.message());
    return found && !ec;
}

bool is_type(const std::string& path, fs::file_type type) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return !ec && status.type() == type;
}

}  // namespace

void set_sketch_path(const std::string& path) { sketch_path = path; }

std::string sketchPath() { return sketch_path.empty() ? backend::get_base_path() : sketch_path; }

bool file_exists(const std::string& path) { return is_type(path, fs::file_type::regular); }
bool directory_exists(const std::string& path) { return is_type(path, fs::file_type::directory); }

std::string find_file_in_paths(const std::vector<std::string>& folders, const std::string& name) {
    for (const std::string& folder : folders) {
        // operator/ drops the folder when `name` is absolute, so such a name is tested as it
        // stands.
        const fs::path candidate = fs::path(folder) / name;
        if (exists_logged("find_file_in_paths", candidate)) return candidate.string();
    }
    return {};
}

std::string find_in_environment_path(const std::string& name) {
    const char* value = std::getenv("PATH");
    if (value == nullptr) return {};
    // Copied because a later change to the environment may invalidate the pointer getenv returned.
    const std::string path_list = value;
    size_t begin = 0;
    // "/bin::/usr/bin" is cut at 4 and 5: the first segment is searched, the empty one between the
    // colons is skipped, and the last runs to the end of the text.
    while (begin < path_list.size()) {
        size_t end = path_list.find(':', begin);
        if (end == std::string::npos) end = path_list.size();
        // An empty segment would search the current folder, which PATH lookups must not do by accident.
        if (end > begin) {
            const fs::path candidate = fs::path(path_list.substr(begin, end - begin)) / name;
            if (exists_logged("find_in_environment_path", candidate)) return candidate.string();
        }
        begin = end + 1;
    }
    return {};
}

std::string get_executable_location() {
    Dl_info info{};
    // dladdr reports the loaded object that contains this function's own address.
    if (dladdr(reinterpret_cast<void*>(&get_executable_location), &info) == 0 || info.dli_fname == nullptr) {
        std::fputs("Could not retrieve library location (dladdr)\n", stderr);
        std::fflush(stderr);
        return {};
    }
    return fs::path(info.dli_fname).parent_path().string() + "/";
}

void get_files(std::vector<std::string>& files, const std::string& folder, const std::string& extension, bool sort) {
    if (!directory_exists(folder)) return;
    const bool take_all = extension.empty() || extension == "*" || extension == "*.*";
    const fs::path wanted(extension);
    // Names are gathered apart from `files`, so a failure midway leaves the caller's vector as it
    // was.
    std::vector<std::string> found;
    std::error_code ec;
    // increment(ec) reports a failure where ++ would throw; the loop then ends and ec is examined
    // below.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& entry = it->path();
        // Only the last extension counts, so "a.tar.gz" matches ".gz". A file named just ".wav"
        // has no extension and does not match ".wav".
        if (take_all || entry.extension() == wanted) found.push_back(entry.filename().string());
    }
    if (ec) {
        // A half-read listing would look complete to the caller.
        warning("'get_files' :: cannot list '", folder, "': ", ec.message());
        return;
    }
    files.insert(files.end(), found.begin(), found.end());
    if (sort) std::sort(files.begin(), files.end());
}

std::vector<std::string> get_files(const std::string& folder, const std::string& extension, bool sort) {
    std::vector<std::string> files;
    get_files(files, folder, extension, sort);
    return files;
}

std::string get_string_from_argument(const std::string& argument) {
    const size_t equals = argument.find('=');
    if (equals == std::string::npos) throw std::invalid_argument("no '=' character found in argument.");
    // Later '=' characters belong to the value: "--name=a=b" gives "a=b".
    return argument.substr(equals + 1);
}

// stoi stops at the first character that is not part of the number, so "--fps=60x" gives 60; an
// empty value throws.
int get_int_from_argument(const std::string& argument) { return std::stoi(get_string_from_argument(argument)); }

}  // namespace ostrel
