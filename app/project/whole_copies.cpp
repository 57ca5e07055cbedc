#include "app/project/whole_copies.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "app/media/sample_library.h"
#include "app/project/project_hold.h"
#include "app/shell/resource_paths.h"
#include "framework/audio/sample_loading.h"
#include "framework/console/console.h"
#include "framework/json/json_files.h"

namespace fs = std::filesystem;

void (*copy_folder_made)(const std::string& folder) = nullptr;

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

std::error_code errno_code(int value) { return {value, std::generic_category()}; }

// What a file or folder is, whichever path reaches it: a bind mount, a link or another spelling of one
// name lead to the same device and inode.
using FileIdentity = std::pair<dev_t, ino_t>;

FileIdentity identity(const struct stat& status) { return {status.st_dev, status.st_ino}; }

// The identities of the paths of `keep` and of every folder each lies in.
std::set<FileIdentity> identities_around(const std::vector<std::string>& keep) {
    std::set<FileIdentity> ids;
    for (const std::string& path : keep) {
        if (path.empty()) continue;
        std::error_code ec;
        fs::path p = fs::weakly_canonical(path, ec);
        if (ec) p = fs::absolute(path, ec).lexically_normal();
        for (;; p = p.parent_path()) {
            struct stat status {};
            if (::stat(p.c_str(), &status) == 0) ids.insert(identity(status));
            if (p == p.parent_path() || p.empty()) break;
        }
    }
    return ids;
}

// A name with its ASCII letters made small: the spelling a file system that ignores case may give a name.
std::string folded(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The names (folded) of the paths of `keep` and of every folder each lies in, as written and with links
// resolved.
std::set<std::string> names_around(const std::vector<std::string>& keep) {
    std::set<std::string> names;
    for (const std::string& path : keep) {
        if (path.empty()) continue;
        std::error_code ec;
        fs::path written = fs::absolute(path, ec).lexically_normal();
        fs::path resolved = fs::weakly_canonical(path, ec);
        for (const fs::path& p : {written, ec ? fs::path() : resolved}) {
            for (const fs::path& part : p) names.insert(folded(part.string()));
        }
    }
    return names;
}

// Says what came of removing what an interrupted copy left at `path`; whether it went.
bool said_removed(const fs::path& path, const std::error_code& ec) {
    if (ec) {
        ostrel::warning("could not remove '", path.string(), "', left by an interrupted copy: ", ec.message());
        return false;
    }
    ostrel::console("removed '", path.string(), "', left by an interrupted copy");
    return true;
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
        removed += said_removed(path, remove_ec);
    }
    return removed;
}

// Whether this process said before that nothing proves the folder at `path` dead: it says so once.
bool told_before(const std::string& path) {
    static std::set<std::string> told;
    return !told.insert(path).second;
}

// Whether a leftover holds nothing but, where `locked` (its lock taken), a hold file without records.
bool holds_nothing(const fs::path& path, bool locked) {
    std::error_code ec;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        if (!locked || !is_hold_file(it->path().filename().string())) return false;
    }
    return !ec;
}

// Removes a leftover that holds nothing: a folder that anything is put into meanwhile stays.
bool remove_empty_leftover(const fs::path& path, bool locked) {
    if (locked && ::unlink((path / hold_file_name).c_str()) != 0 && errno != ENOENT) return false;
    return ::rmdir(path.c_str()) == 0;
}

// How long a leftover that holds no record stays after it last changed: its maker may have made its folder a
// moment ago and be about to record its hold (or be stopped in between), and one whose maker was killed first
// costs nothing while it waits.
constexpr time_t unrecorded_settle_seconds = 60 * 60;

// Whether the folder changed lately, by its own clock (a time in the future too); an unknown time counts as lately.
bool changed_lately(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) != 0 || status.st_mtime > std::time(nullptr) - unrecorded_settle_seconds;
}

// Removes a leftover whose holders are proven gone while the check keeps its lock: everything but the hold
// file, then the hold file, then the folder, so that a sweep cut short leaves what proves it dead.
std::error_code remove_leftover(const fs::path& path) {
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        if (!is_hold_file(it->path().filename().string())) entries.push_back(it->path());
    }
    for (const fs::path& entry : entries) {
        if (!ec) fs::remove_all(entry, ec);
    }
    if (!ec) fs::remove(path / hold_file_name, ec);
    if (!ec) fs::remove(path, ec);
    return ec;
}

// The folders of a project, each known by what it is: those its own entries reach, links not followed (a bind
// mount inside the project is one of them, as cp and tar take it).
class ProjectFolders {
public:
    // The folders of `root`, leaving out the entries of `root` itself that `skip` names and the folder `excluded`
    // (the copy being made). `wanted` is a file looked for among their entries.
    ProjectFolders(const fs::path& root, const std::function<bool(const std::string&)>& skip,
                   const std::optional<FileIdentity>& excluded, const std::optional<FileIdentity>& wanted = {});

    // The place in the project (and in its copy) of the folder `folder`, a path with its links resolved, whose
    // identity is `id`: relative to the project, empty for the project itself; none for a folder that is not the
    // project's. It is the path below the project that `folder` names (by any name of the project: a folder that
    // has two real ways, a bind mount within the project, is two folders in the copy), or where the copy does not
    // hold that path (it leads through a loop, or the project lies under another name), the first way to the
    // folder: fewest steps first, then by name, whatever order the folders list their entries in.
    std::optional<fs::path> place_of(const fs::path& folder, const FileIdentity& id) const;
    // Whether a folder of the project holds the file `wanted`.
    bool holds_wanted() const { return found; }

private:
    // Whether the copy holds the folder `id` at `below`, a path down from the project: no step left out of the
    // copy, none that goes round a loop.
    bool copied_at(const fs::path& below, const FileIdentity& id) const;

    fs::path root;
    FileIdentity root_id;
    std::function<bool(const std::string&)> skip;
    std::optional<FileIdentity> excluded;
    std::map<FileIdentity, fs::path> places;
    bool found = false;
};

ProjectFolders::ProjectFolders(const fs::path& root, const std::function<bool(const std::string&)>& skip,
                               const std::optional<FileIdentity>& excluded, const std::optional<FileIdentity>& wanted)
    : root(root), skip(skip), excluded(excluded) {
    struct stat status {};
    if (::stat(root.c_str(), &status) != 0) return;
    root_id = identity(status);
    places.emplace(root_id, fs::path());
    std::deque<fs::path> queue{fs::path()};
    while (!queue.empty()) {
        const fs::path place = std::move(queue.front());
        queue.pop_front();
        const fs::path folder = place.empty() ? root : root / place;
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            if ((place.empty() && skip && skip(name)) || ::lstat((folder / name).c_str(), &status) != 0) continue;
            if (S_ISREG(status.st_mode) && identity(status) == wanted) found = true;
            if (!S_ISDIR(status.st_mode) || identity(status) == excluded) continue;
            if (places.emplace(identity(status), place / name).second) queue.push_back(place / name);
        }
    }
}

std::optional<fs::path> ProjectFolders::place_of(const fs::path& folder, const FileIdentity& id) const {
    const auto first = places.find(id);
    if (first == places.end()) return {};
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        struct stat status {};
        if (::stat(at.c_str(), &status) == 0 && identity(status) == root_id) {
            const fs::path below = folder.lexically_relative(at);
            if (copied_at(below, id)) return below == "." ? fs::path() : below;
            break;
        }
        if (at == at.parent_path()) break;
    }
    return first->second;
}

bool ProjectFolders::copied_at(const fs::path& below, const FileIdentity& id) const {
    std::set<FileIdentity> way{root_id};
    FileIdentity last = root_id;
    fs::path at = root;
    for (const fs::path& step : below) {
        if (step == ".") continue;
        if (step.empty() || step == ".." || (at == root && skip && skip(step.string()))) return false;
        at /= step;
        struct stat status {};
        if (::lstat(at.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
        last = identity(status);
        if (last == excluded || !way.insert(last).second) return false;
    }
    return last == id;
}

// The walk of a project for its copy, each folder known by what it is. A folder that the walk is inside of (the
// project itself, a folder on the way down) reached again is a loop: copied, it would copy the copy until the
// kernel's limit. A folder reached before by another way is copied again: a real folder stays a real folder.
class FolderWalk {
public:
    enum class Way { first, again, loop };

    // A walk of the folder `root`, one of `folders`.
    FolderWalk(const struct stat& root, const ProjectFolders& folders) : folders(folders) { enter(root); }

    const ProjectFolders& folders;

    // A folder that is never entered: the copy being made.
    void exclude(const struct stat& status) { inside.insert(identity(status)); }
    Way way_to(const struct stat& status) const {
        const FileIdentity id = identity(status);
        if (inside.contains(id)) return Way::loop;
        return reached.contains(id) ? Way::again : Way::first;
    }
    void enter(const struct stat& status) {
        inside.insert(identity(status));
        reached.insert(identity(status));
    }
    void leave(const struct stat& status) { inside.erase(identity(status)); }
    // Counts one more whole copy of a folder reached before; false once a folder was copied too often (a
    // project whose links reach its folders by ever more ways would otherwise take time beyond any bound).
    bool copy_again(const struct stat& status) { return ++copied_again[identity(status)] <= 16; }

private:
    std::set<FileIdentity> inside;
    std::set<FileIdentity> reached;
    std::map<FileIdentity, int> copied_again;
};

// Why a copy whose source ended before the size it had when the copy began is no copy: the file was cut or
// rewritten meanwhile, or its file system (a network's, a FUSE one) answered short.
class ShortCopyCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "copy"; }
    std::string message(int) const override { return "the file ended before the size it had when the copy began"; }
};

std::error_code short_copy() {
    static const ShortCopyCategory category;
    return {1, category};
}

// Copies everything the open file `in` holds into `out`: 0, the errno value of the failing step (a full disk
// says so rather than a generic input/output error), or EIO with `cut` set when `in` ended before `size`.
int copy_contents(int in, int out, off_t size, bool& cut) {
    off_t copied = 0;
    for (;;) {
        const ssize_t n = ::sendfile(out, in, nullptr, size_t{1} << 30);
        if (n > 0) {
            copied += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        cut = copied < size;
        return cut ? EIO : 0;
    }
}

// The error of a copy that `copy_contents` ended with `error`.
std::error_code copy_error(int error, bool cut) { return cut ? short_copy() : errno_code(error); }

// Copies the file `from` into the new file `to` with the given permissions, synced.
std::error_code copy_file_synced(const fs::path& from, const fs::path& to, mode_t mode) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (in < 0 || ::fstat(in, &status) != 0) {
        const int error = errno;
        if (in >= 0) ::close(in);
        return errno_code(error);
    }
    bool cut = false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    int error = out < 0 ? errno : copy_contents(in, out, status.st_size, cut);
    if (out >= 0 && error == 0 && ::fsync(out) != 0) error = errno;
    if (out >= 0 && ::close(out) != 0 && error == 0) error = errno;
    ::close(in);
    return copy_error(error, cut);
}

// Where a link leads, the links on the way resolved: what it reaches, or for a link that reaches nothing (a link
// to nothing, a loop of links) the last folder on its way and the rest of its path from there.
struct LinkEnd {
    std::optional<struct stat> reached;
    fs::path folder;  // the folder it reaches, or that what it leads to lies in
    fs::path rest;    // the path from `folder` on: a file's name, or what is not there
};

// Where the link `link`, whose text is `text`, leads.
std::error_code link_end(const fs::path& link, const fs::path& text, LinkEnd& end) {
    struct stat status {};
    std::error_code ec;
    if (::stat(link.c_str(), &status) == 0) {
        const fs::path resolved = fs::canonical(link, ec);
        if (!ec) {
            end.reached = status;
            end.folder = S_ISDIR(status.st_mode) ? resolved : resolved.parent_path();
            end.rest = S_ISDIR(status.st_mode) ? fs::path() : resolved.filename();
            return {};
        }
    }
    // Step by step as the kernel goes, as far as there are folders: ".." after a link leads up from where the
    // link leads, not from where its name is.
    const fs::path path = text.is_absolute() ? text : fs::canonical(link.parent_path(), ec) / text;
    if (ec) return ec;
    fs::path at = path.root_path();
    const fs::path steps = path.relative_path();
    auto step = steps.begin();
    for (; step != steps.end(); ++step) {
        if (step->empty()) continue;
        const fs::path next = at / *step;
        if (::stat(next.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) break;
        at = next;
    }
    end.folder = fs::canonical(at, ec);
    for (; step != steps.end(); ++step) {
        if (!step->empty()) end.rest /= *step;
    }
    return ec;
}

// The place in the project where a link leads, when it leads within the project.
std::optional<fs::path> place_within(const LinkEnd& end, const ProjectFolders& folders) {
    struct stat status {};
    if (::stat(end.folder.c_str(), &status) != 0) return {};
    std::optional<fs::path> place = folders.place_of(end.folder, identity(status));
    if (!place) return {};
    for (const fs::path& step : end.rest) {
        // Up from what is not there: the link leads nowhere, and where it would is not the project's to say.
        if (step == "..") return {};
        if (!step.empty() && step != ".") *place /= step;
    }
    return place;
}

// The text of a link at the place `from` in a copy that leads to the place `to` in it: relative, so that it holds
// wherever the copy goes.
fs::path relative_text(const fs::path& to, const fs::path& from) {
    auto a = to.begin(), b = from.begin();
    for (; a != to.end() && b != from.end() && *a == *b; ++a, ++b) {
    }
    fs::path text;
    for (; b != from.end(); ++b) text /= "..";
    for (; a != to.end(); ++a) text /= *a;
    return text.empty() ? fs::path(".") : text;
}

// Whether a failed symlink says that the file system makes no links (FAT).
bool makes_no_links(int error) { return error == EPERM || error == ENOTSUP || error == ENOSYS; }

std::error_code copy_entries(const fs::path& from, const fs::path& to, const fs::path& place,
                             const std::function<bool(const std::string&)>& skip, FolderWalk& walk);

// Copies the folder `from`, reached by the walk for the first time or copied whole again, to the new folder `to`
// at `place` in the copy.
std::error_code copy_folder(const fs::path& from, const fs::path& to, const fs::path& place, const struct stat& status,
                            FolderWalk& walk) {
    if (::mkdir(to.c_str(), (status.st_mode & 07777) | 0700) != 0) return errno_code(errno);
    walk.enter(status);
    const std::error_code ec = copy_entries(from, to, place, {}, walk);
    walk.leave(status);
    return ec;
}

// Copies the link `link`, an entry of the folder at `place` in the copy, to `target`. One that leads within the
// project leads to the same place within the copy, and a file it reaches is copied as a file. One that leads out
// of the project stays a link to the same place (absolute where its text was relative: the copy lies elsewhere),
// and nothing it reaches is read. Where the file system makes no links, a folder within the project is copied
// once more, and any other link is left out with a warning.
std::error_code copy_link(const fs::path& link, const fs::path& target, const fs::path& place, FolderWalk& walk) {
    std::error_code ec;
    const fs::path text = fs::read_symlink(link, ec);
    LinkEnd end;
    if (ec || (ec = link_end(link, text, end))) return ec;
    const std::optional<fs::path> within = place_within(end, walk.folders);
    const std::optional<struct stat>& reached = end.reached;
    if (within && reached && S_ISREG(reached->st_mode)) return copy_file_synced(link, target, reached->st_mode);
    if (within && reached && !S_ISDIR(reached->st_mode)) return std::make_error_code(std::errc::not_supported);
    const fs::path made = within               ? relative_text(*within, place)
                          : text.is_absolute() ? text
                          : end.rest.empty()   ? end.folder
                                               : end.folder / end.rest;
    if (::symlink(made.c_str(), target.c_str()) == 0) {
        if (!within) {
            ostrel::console("'", link.string(), "' leads out of the project. the copy holds it as a link to '",
                            made.string(), "' and copies nothing from there.");
        }
        return {};
    }
    if (!makes_no_links(errno)) return errno_code(errno);
    if (!within || !reached) {
        ostrel::warning("'", link.string(),
                        "' is a link that the copy's file system cannot hold. it is left out of the copy.");
        return {};
    }
    if (walk.way_to(*reached) == FolderWalk::Way::loop) {
        ostrel::warning("'", link.string(),
                        "' leads to a folder that the copy holds already. it is left out of the copy.");
        return {};
    }
    if (!walk.copy_again(*reached)) return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return copy_folder(link, target, place / target.filename(), *reached, walk);
}

// Copies the entries of the folder `from` into the existing folder `to`, at `place` in the copy, then syncs `to`:
// a folder as a folder, a file as a file, a link as a link (copy_link), so that the copy holds every name the
// project has, each as what it is there, whatever order the listing gives. A loop of folders (a bind mount of a
// folder into itself) is left out with a warning.
std::error_code copy_entries(const fs::path& from, const fs::path& to, const fs::path& place,
                             const std::function<bool(const std::string&)>& skip, FolderWalk& walk) {
    std::error_code ec;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // A hold file, at any depth, is a holder's and no part of a copy.
        if ((skip && skip(name)) || is_hold_file(name)) continue;
        struct stat status {};
        if (::lstat(it->path().c_str(), &status) != 0) return errno_code(errno);
        const fs::path target = to / name;
        if (S_ISLNK(status.st_mode)) {
            ec = copy_link(it->path(), target, place, walk);
        } else if (S_ISDIR(status.st_mode)) {
            switch (walk.way_to(status)) {
                case FolderWalk::Way::loop:
                    ostrel::warning("'", it->path().string(),
                                    "' leads to a folder that the copy holds already. it is left out of the copy.");
                    continue;
                case FolderWalk::Way::again:
                    if (!walk.copy_again(status)) return std::make_error_code(std::errc::too_many_symbolic_link_levels);
                    [[fallthrough]];
                case FolderWalk::Way::first:
                    ec = copy_folder(it->path(), target, place / name, status, walk);
                    break;
            }
        } else if (S_ISREG(status.st_mode)) {
            ec = copy_file_synced(it->path(), target, status.st_mode);
        } else {
            ec = std::make_error_code(std::errc::not_supported);
        }
        if (ec) return ec;
    }
    if (!ec) ostrel::sync_folder(to.string());
    return ec;
}

// The name a recovered leftover of the copy to `target` takes: "<name>-recovered[-n].kelvane".
std::string recovered_name(const std::string& target, int n) {
    const std::string stem = target.substr(0, target.size() - std::string(".kelvane").size()) + "-recovered";
    return (n == 1 ? stem : stem + "-" + std::to_string(n)) + ".kelvane";
}

// A folder that an interrupted copy of the project `target` left, and the process id of its maker.
// `on_path` when a name of the opened path is the leftover's, so that renaming it moves the path; `spelled` is
// that name as the path spells it (in another letter case where the file system ignores case).
struct Leftover {
    fs::path path;
    std::string target;
    long maker = 0;
    bool on_path = true;
    fs::path spelled;
};

// The leftover of an interrupted project copy that the entry `path` is, if it is one.
bool leftover_named(const fs::path& path, Leftover& leftover) {
    leftover.path = path;
    leftover.spelled = path;
    return temporary_name(path.filename().string(), leftover.target, leftover.maker) &&
           is_project_name(leftover.target);
}

// The leftover that the folder `path` is in another letter case, on a file system that ignores case: its name
// folds to a leftover's, it is found, and its folder lists no entry of that exact name but the leftover's.
bool leftover_in_other_case(const fs::path& path, Leftover& leftover) {
    const std::string name = path.filename().string();
    std::string target;
    long pid = 0;
    if (!temporary_name(folded(name), target, pid) || !is_project_name(target)) return false;
    bool exact = false;
    fs::path listed;
    std::error_code ec;
    for (fs::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        Leftover candidate;
        if (entry == name) exact = true;
        if (entry != name && folded(entry) == folded(name) && leftover_named(it->path(), candidate))
            listed = it->path();
    }
    if (exact || listed.empty() || ec) return false;
    leftover_named(listed, leftover);
    leftover.spelled = path;
    return true;
}

// The leftovers of copies that the hold files of the folders along `real` name: a path that reaches a leftover
// through a mirror or an overlay, which show it under other numbers, shows its maker's record, and the folder the
// record names is that leftover when its own hold file holds the same record. It is renamed only when it lies in
// one of the folders `around` (those the sweeps visit) or is the folder opened itself: a record never has a folder
// elsewhere renamed, it only has the open refused (`problem`).
void leftovers_recorded(const fs::path& real, const std::vector<std::string>& around,
                        const std::set<FileIdentity>& on_path, std::set<FileIdentity>& known,
                        std::vector<Leftover>& found, std::string& problem) {
    std::set<FileIdentity> sweeps;
    for (const std::string& where : around) {
        struct stat status {};
        if (::stat(where.c_str(), &status) == 0) sweeps.insert(identity(status));
    }
    for (fs::path p = real; p.has_filename() && p != p.parent_path(); p = p.parent_path()) {
        for (const HoldRecord& record : hold_records(p.string())) {
            Leftover leftover;
            struct stat status {};
            struct stat parent {};
            if (record.kind != HoldKind::copy || record.path == p.string() || !leftover_named(record.path, leftover) ||
                ::stat(fs::path(record.path).parent_path().c_str(), &parent) != 0 ||
                ::lstat(record.path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
                known.contains(identity(status)))
                continue;
            bool same = false;
            for (const HoldRecord& there : hold_records(record.path)) same = same || there.nonce == record.nonce;
            if (!same) continue;
            // Opened in place, it would be held through the mirror, by a lock and a record (an overlay's copy of the
            // hold file) that no sweep through its real path sees. It is renamed only where the sweeps go, or where
            // it is the very folder opened (a bind mount of it); elsewhere the open is refused.
            if (!sweeps.contains(identity(parent)) && !on_path.contains(identity(status))) {
                problem = "it shows '" + record.path +
                          "', left by an interrupted copy, through a mirror or an overlay, where no sweep would see it "
                          "held. open that folder itself to recover it";
                return;
            }
            known.insert(identity(status));
            leftover.on_path = false;
            found.push_back(leftover);
        }
    }
}

// The leftovers of interrupted project copies that `folder` is or lies in: those a path reaching it by
// another name (a bind mount of the leftover) leads into, found among the entries of `around` by device
// and inode, and those the hold files along the path name (a mirror, an overlay), then those the path names,
// innermost first, so that renaming one leaves the paths of those still to come as they are. `real` is
// `folder` made absolute with its links resolved.
std::vector<Leftover> leftovers_around(const std::string& folder, const std::vector<std::string>& around,
                                       fs::path& real, std::string& problem) {
    std::vector<Leftover> named;
    std::error_code ec;
    real = fs::canonical(folder, ec);
    if (ec) return named;
    std::set<FileIdentity> on_path, known;
    for (fs::path p = real; p.has_filename() && p != p.parent_path(); p = p.parent_path()) {
        struct stat status {};
        const bool found = ::stat(p.c_str(), &status) == 0;
        if (found) on_path.insert(identity(status));
        Leftover leftover;
        if (!leftover_named(p, leftover) && !leftover_in_other_case(p, leftover)) continue;
        named.push_back(leftover);
        if (found) known.insert(identity(status));
        struct stat listed {};
        if (::lstat(leftover.path.c_str(), &listed) == 0) known.insert(identity(listed));
    }
    std::vector<Leftover> found;
    for (const std::string& where : around) {
        for (fs::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
            Leftover leftover;
            struct stat status {};
            if (!leftover_named(it->path(), leftover) || ::lstat(it->path().c_str(), &status) != 0 ||
                !S_ISDIR(status.st_mode) || !on_path.contains(identity(status)) ||
                !known.insert(identity(status)).second)
                continue;
            leftover.on_path = false;
            found.push_back(leftover);
        }
        ec.clear();
    }
    leftovers_recorded(real, around, on_path, known, found, problem);
    // Those found by what they are go first: their renames leave the path as it is.
    found.insert(found.end(), named.begin(), named.end());
    return found;
}

// Whether the maker of a leftover may still be writing it. This process is not: it is busy opening.
bool maker_runs(long pid) { return pid != ::getpid() && !ostrel::save_temp_maker_gone(pid); }

// Why a leftover may not be taken: a lock shows a holder (its maker still copying, or a Kelvane that has it open).
// Where nothing proves it free (an older version's, without records), its maker's process id may still show its
// maker running. `checks` keeps the exclusive locks of those proven free until they are renamed.
std::string holders_problem(const std::vector<Leftover>& leftovers, std::vector<std::unique_ptr<HoldCheck>>& checks) {
    for (const Leftover& leftover : leftovers) {
        auto check = std::make_unique<HoldCheck>(leftover.path.string());
        if (check->verdict == HoldVerdict::held) {
            return "'" + leftover.path.string() +
                   "' is held by a running Kelvane: a copy it is still making, or a project it has open";
        }
        if (check->verdict != HoldVerdict::free && maker_runs(leftover.maker)) {
            return "'" + leftover.path.string() + "' is a copy that process " + std::to_string(leftover.maker) +
                   " is still making";
        }
        checks.push_back(std::move(check));
    }
    return {};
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

namespace {

// copy_file_whole, telling what the copy is.
void copy_file_made(const std::string& from, const std::string& to, std::error_code& ec, FileIdentity& made) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (in < 0 || ::fstat(in, &status) != 0) {
        ec = errno_code(errno);
        if (in >= 0) ::close(in);
        return;
    }
    // A private file stays private in the copy, from the moment the copy is made, whatever file it renews.
    bool cut = false;
    ec = ostrel::write_file_whole(
        to,
        [&](int out) {
            struct stat written {};
            if (::fstat(out, &written) == 0) made = identity(written);
            return copy_contents(in, out, status.st_size, cut);
        },
        status.st_mode & 0777, ostrel::WrittenMode::given);
    if (ec) ec = copy_error(ec.value(), cut);
    ::close(in);
}

}  // namespace

void copy_file_whole(const std::string& from, const std::string& to, std::error_code& ec) {
    FileIdentity made{};
    copy_file_made(from, to, ec, made);
}

std::string copy_sample_whole(const std::string& from, const std::string& to) {
    ostrel::SampleFileCheck check = ostrel::check_sample_file(from);
    if (!check.problem.empty()) return "it does not load whole: " + check.problem;
    std::error_code ec;
    FileIdentity made{};
    copy_file_made(from, to, ec, made);
    if (ec) return ec.message();
    check = ostrel::check_sample_file(to);
    if (check.problem.empty()) return {};
    // Its file was being written meanwhile. The copy goes, while it is still ours, so that the next save copies
    // the file again rather than keep what does not load.
    struct stat status {};
    if (::lstat(to.c_str(), &status) == 0 && identity(status) == made) ::unlink(to.c_str());
    return "it changed while it was copied, and the copy does not load whole: " + check.problem;
}

std::string copy_folder_to_temporary(const std::string& from, const std::string& to,
                                     const std::function<bool(const std::string&)>& skip, std::error_code& ec,
                                     ProjectHold* hold) {
    struct stat status {};
    if (fs::path(to).has_parent_path()) fs::create_directories(fs::path(to).parent_path(), ec);
    if (ec) return {};
    const std::string temp = temporary_sibling(to);
    struct stat made {};
    if (::stat(from.c_str(), &status) != 0 || ::mkdir(temp.c_str(), (status.st_mode & 07777) | 0700) != 0) {
        ec = errno_code(errno);
        return {};
    }
    if (copy_folder_made) copy_folder_made(temp);
    // Held from its first moment: what a crash leaves of it holds the record that proves it dead.
    if (hold) hold->take(temp, HoldKind::copy);
    // A copy into a folder that `from` reaches never copies itself.
    const bool found = ::stat(temp.c_str(), &made) == 0;
    const ProjectFolders folders(from, skip, found ? std::optional(identity(made)) : std::nullopt);
    FolderWalk walk(status, folders);
    if (found) walk.exclude(made);
    ec = copy_entries(from, temp, fs::path(), skip, walk);
    if (!ec) return temp;
    std::error_code ignored;
    fs::remove_all(temp, ignored);
    return {};
}

void rename_without_replacing(const std::string& from, const std::string& to, std::error_code& ec) {
    ec.clear();
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) {
            ec = errno_code(error);
            return;
        }
        // A file system without the flag: the name is claimed by making it, and only our own empty folder is
        // then replaced.
        if (::mkdir(to.c_str(), 0700) != 0) {
            ec = errno_code(errno);
            return;
        }
        if (::rename(from.c_str(), to.c_str()) != 0) {
            ec = errno_code(errno);
            ::rmdir(to.c_str());
            return;
        }
    }
    ostrel::sync_folder(fs::path(to).parent_path().string());
}

void claim_new_folder(const std::string& path, std::error_code& ec) {
    ec.clear();
    const fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    if (!ec && ::mkdir(path.c_str(), 0777) != 0) ec = errno_code(errno);
    if (!ec) ostrel::sync_folder(p.parent_path().string());
}

bool name_taken(const std::error_code& ec) {
    return ec == std::errc::file_exists || ec == std::errc::directory_not_empty;
}

int sweep_interrupted_project_copies(const std::string& folder, const std::vector<std::string>& keep) {
    const std::set<FileIdentity> kept = identities_around(keep);
    const std::set<std::string> kept_names = names_around(keep);
    std::vector<Leftover> leftovers;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        Leftover leftover;
        struct stat status {};
        if (!leftover_named(it->path(), leftover) || ::lstat(it->path().c_str(), &status) != 0 ||
            !S_ISDIR(status.st_mode))
            continue;
        // A folder being opened stays whatever its holds say, however the path reaches it: by what it is, and by
        // its name where a mirror gives it other numbers.
        if (kept.contains(identity(status)) || kept_names.contains(folded(it->path().filename().string()))) continue;
        leftovers.push_back(leftover);
    }
    int removed = 0;
    for (const Leftover& leftover : leftovers) {
        const fs::path& path = leftover.path;
        // A process id only ever keeps a folder: its maker may still run where no lock shows it (one its file
        // system lost), and another process of that id only keeps it until a later sweep.
        if (maker_runs(leftover.maker)) continue;
        const HoldCheck check(path.string());
        if (check.verdict == HoldVerdict::held) continue;
        // A copy killed as it made its folder, before it could record its hold: nothing in it to lose, once it has
        // not changed for a while. Until then its maker may be about to record its hold.
        if (check.verdict == HoldVerdict::unrecorded && holds_nothing(path, check.locked)) {
            if (!changed_lately(path) && remove_empty_leftover(path, check.locked)) {
                ostrel::console("removed '", path.string(), "', left by an interrupted copy");
                ++removed;
            }
            continue;
        }
        if (check.verdict != HoldVerdict::free) {
            if (!told_before(path.string())) {
                ostrel::console("'", path.string(),
                                "' is named as what an interrupted copy leaves, but nothing proves "
                                "that no running Kelvane holds it (",
                                check.why,
                                "). it stays; remove it by hand once "
                                "no Kelvane uses it.");
            }
            continue;
        }
        removed += said_removed(path, remove_leftover(path));
    }
    return removed;
}

bool copy_reaches_file(const std::string& folder, const std::string& file) {
    struct stat wanted {};
    if (::stat(file.c_str(), &wanted) != 0 || !S_ISREG(wanted.st_mode)) return false;
    return ProjectFolders(folder, {}, std::nullopt, identity(wanted)).holds_wanted();
}

int sweep_interrupted_sample_copies(const std::string& folder) {
    return sweep_interrupted_copies(folder, fs::file_type::regular, is_sample_file);
}

std::string recover_interrupted_copies(const std::string& folder, const std::vector<std::string>& around,
                                       std::vector<RecoveredCopy>& recovered, std::string& problem) {
    recovered.clear();
    fs::path real;
    const std::vector<Leftover> leftovers = leftovers_around(folder, around, real, problem);
    if (!problem.empty()) return {};
    std::vector<std::unique_ptr<HoldCheck>> checks;
    problem = holders_problem(leftovers, checks);
    if (!problem.empty()) return {};
    bool moved = false;
    // In the order leftovers_around gives: a rename never moves a leftover still to come.
    for (const Leftover& leftover : leftovers) {
        std::error_code ec;
        fs::path renamed;
        for (int n = 1; n <= 1000; ++n) {
            renamed = leftover.path.parent_path() / recovered_name(leftover.target, n);
            rename_without_replacing(leftover.path.string(), renamed.string(), ec);
            if (!name_taken(ec)) break;
        }
        if (ec) {
            problem =
                "could not rename '" + leftover.path.string() + "' to '" + renamed.string() + "': " + ec.message();
            return_recovered_copies(recovered);
            recovered.clear();
            return {};
        }
        ostrel::console("'", leftover.path.string(), "', left by an interrupted copy, is the project '",
                        renamed.string(), "' now");
        recovered.push_back({leftover.path.string(), renamed.string()});
        if (!leftover.on_path) continue;
        const fs::path inside = real.lexically_relative(leftover.spelled);
        real = inside == "." ? renamed : renamed / inside;
        moved = true;
    }
    return moved ? real.string() : folder;
}

void return_recovered_copies(const std::vector<RecoveredCopy>& recovered) {
    for (auto it = recovered.rbegin(); it != recovered.rend(); ++it) {
        std::error_code ec;
        rename_without_replacing(it->project, it->leftover, ec);
        if (ec) {
            ostrel::warning("could not rename '", it->project, "' back to '", it->leftover, "': ", ec.message());
            continue;
        }
        ostrel::console("'", it->project, "' is '", it->leftover, "' again");
    }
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
    // What the loader reads: a header whose "length unknown" a streaming writer left holds what its bytes hold.
    const ostrel::SampleFileCheck check = ostrel::check_sample_file(path);
    if (check.header_read) return check.cut_short;
    // A file cut within its header.
    const uint64_t riff_size = header[4] | header[5] << 8 | header[6] << 16 | uint64_t{header[7]} << 24;
    return size < 8 + riff_size;
}

namespace {

// The bytes of a RIFF WAV file's header that give sizes, which a writer fills in only once it has written the
// data: the RIFF chunk's size, and the size of its data chunk and the count of its fact chunk.
std::vector<std::pair<uint64_t, uint64_t>> size_fields(std::ifstream& file) {
    std::vector<std::pair<uint64_t, uint64_t>> fields;
    unsigned char head[12];
    if (!file.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, "RIFF", 4) != 0) return fields;
    fields.emplace_back(4, 8);
    for (uint64_t at = 12;
         file.seekg(static_cast<std::streamoff>(at)) && file.read(reinterpret_cast<char*>(head), 8);) {
        const uint64_t size = head[4] | head[5] << 8 | head[6] << 16 | uint64_t{head[7]} << 24;
        if (std::memcmp(head, "data", 4) == 0) {
            fields.emplace_back(at + 4, at + 8);
            break;
        }
        if (std::memcmp(head, "fact", 4) == 0) fields.emplace_back(at + 4, at + 12);
        at += 8 + size + size % 2;
    }
    file.clear();
    file.seekg(0);
    return fields;
}

}  // namespace

bool is_cut_from(const std::string& part, const std::string& whole) {
    std::error_code ec, whole_ec;
    uintmax_t left = fs::file_size(part, ec);
    if (ec || left >= fs::file_size(whole, whole_ec) || whole_ec) return false;
    std::ifstream a(part, std::ios::binary), b(whole, std::ios::binary);
    const std::vector<std::pair<uint64_t, uint64_t>> sizes = size_fields(b);
    std::vector<char> x(65536), y(65536);
    for (uint64_t at = 0; left > 0;) {
        const auto n = static_cast<std::streamsize>(std::min<uintmax_t>(left, x.size()));
        if (!a.read(x.data(), n) || !b.read(y.data(), n)) return false;
        for (const auto& [from, to] : sizes) {
            for (uint64_t i = std::max(from, at); i < std::min<uint64_t>(to, at + n); ++i) x[i - at] = y[i - at];
        }
        if (std::memcmp(x.data(), y.data(), n) != 0) return false;
        left -= static_cast<uintmax_t>(n);
        at += static_cast<uint64_t>(n);
    }
    return true;
}
