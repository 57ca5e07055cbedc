/*
 * Settles the folder that resource names are joined to, and tests whether one path lies inside
 * another. default_resource_path fills the global resource_path that resource_file reads, so it
 * has to run, or the path be set otherwise, before names are resolved.
 */
#include "app/shell/resource_paths.h"

#include <SDL3/SDL.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "framework/api/files.h"
#include "framework/console/console.h"

std::string resource_path;

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable reads as empty, since a std::string must not be built from null.
    return value ? std::string(value) : std::string();
}

}  // namespace

std::string join_path(const std::string& left, const std::string& right) {
    // An absolute right side replaces left: "/a" and "/b" give "/b".
    return (std::filesystem::path(left) / std::filesystem::path(right)).string();
}

std::string local_time_stamp() {
    char text[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Either failure gives an empty stamp, so callers must expect one.
    if (!localtime_r(&now, &local) || std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local) == 0) return "";
    return text;
}

std::string resource_file(const std::string& name) { return join_path(resource_path, name); }

void default_resource_path() {
    // A path that is already set wins, and a second call changes nothing.
    if (!resource_path.empty()) return;
    const char* documents = SDL_GetUserFolder(SDL_FOLDER_DOCUMENTS);
    if (documents && documents[0] != '\0') {
        resource_path = join_path(documents, "kelvane");
        return;
    }
    std::string home = environment("HOME");
    if (home.empty()) home = environment("USERPROFILE");
    if (!home.empty()) {
        resource_path = join_path(join_path(home, "Documents"), "kelvane");
        return;
    }
    ostrel::warning("neither HOME nor USERPROFILE is set. using the sketch folder as resource path.");
    resource_path = ostrel::sketchPath();
}

namespace {

// path without links, as far as it exists.
std::filesystem::path resolved(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : p;
}

}  // namespace

bool path_lies_within(const std::string& inner, const std::string& outer) {
    const std::filesystem::path inside = resolved(inner);
    // Compares whole path parts: "/a/bc" against "/a/b" gives "../bc" and is outside, while equal
    // paths give "." and count as within.
    const std::filesystem::path relative = inside.lexically_relative(resolved(outer));
    if (!relative.empty() && *relative.begin() != "..") return true;
    // A folder is known by what it is: a second name for it (a bind mount) reaches the same folder by other words.
    struct stat folder {};
    if (::stat(outer.c_str(), &folder) != 0) return false;
    for (std::filesystem::path p = inside; !p.empty(); p = p.parent_path()) {
        struct stat status {};
        // Parts that do not exist yet fail stat and are passed over, so their existing parents
        // still decide. Inode numbers are unique only within one device, hence both comparisons.
        if (::stat(p.c_str(), &status) == 0 && status.st_dev == folder.st_dev && status.st_ino == folder.st_ino)
            return true;
        // The root is its own parent; without this the walk would never end.
        if (p == p.parent_path()) break;
    }
    return false;
}
