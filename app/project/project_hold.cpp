#include "app/project/project_hold.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace fs = std::filesystem;

const char* const hold_file_name = ".kelvane-hold";

int (*hold_file_lock)(int fd, int operation) = ::flock;

bool is_hold_file(const std::string& name) { return name == hold_file_name; }

namespace {

// A hold file is a few records; a larger one is not ours to read or to grow.
constexpr off_t max_hold_file_bytes = 64 * 1024;
const std::string record_mark = "kelvane-hold 1";

// The marks of the holds this process has: a record carrying one is a living holder, whatever path shows it.
std::set<std::string>& own_nonces() {
    // Never destroyed: the open project's hold ends among the static destructors, in any order.
    static auto* nonces = new std::set<std::string>;
    return *nonces;
}

std::string hex(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool unhex(const std::string& text, std::string& out) {
    if (text.size() % 2 != 0) return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const auto value = [](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        const int high = value(text[i]), low = value(text[i + 1]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high << 4 | low);
    }
    return true;
}

// The first line of a small system file, without its line end; empty when it cannot be read.
std::string first_line(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line.size() > 256 ? std::string() : line;
}

// The machine's id as a record keeps it: mixed with keys of this program's own, never the id itself, which is
// not to leave the machine (a project folder may go anywhere).
std::string machine_mark(const std::string& id) {
    if (id.empty()) return {};
    std::string mark;
    for (const char* key : {"kelvane-hold machine\n", "kelvane-hold mark\n"}) {
        uint64_t hash = 14695981039346656037ull;
        for (unsigned char c : std::string(key) + id) hash = (hash ^ c) * 1099511628211ull;
        char part[17];
        std::snprintf(part, sizeof part, "%016llx", static_cast<unsigned long long>(hash));
        mark += part;
    }
    return mark;
}

std::string new_nonce() {
    unsigned char bytes[8] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static long counter = 0;
        const long mixed = static_cast<long>(::getpid()) * 1000003L ^ static_cast<long>(std::time(nullptr)) ^ ++counter;
        std::memcpy(bytes, &mixed, sizeof bytes);
    }
    return hex(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

// How a process reached a hold file: the boot and machine it runs on, and the file as its open description
// shows it: device and inode, the file system it lies on (its superblock's device and type) and its path within
// that file system. Two views that agree reach one kernel inode, so a lock through one is seen through the other;
// two that differ in anything may not.
struct View {
    std::string boot, machine, host;
    unsigned long long dev = 0, ino = 0;
    std::string sb, type, at;
};

// Undoes the octal escapes of /proc/self/mountinfo (a blank is "\040").
std::string mountinfo_field(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// The mount the open file `fd` was reached through, from /proc; false when /proc does not tell.
bool mount_of(int fd, std::string& sb, std::string& root, std::string& point, std::string& type) {
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
    std::string key, id;
    while (info >> key) {
        if (key == "mnt_id:") {
            info >> id;
            break;
        }
        std::getline(info, key);
    }
    if (id.empty()) return false;
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string mount_id, parent, device, root_field, point_field, word;
        if (!(fields >> mount_id >> parent >> device >> root_field >> point_field) || mount_id != id) continue;
        while (fields >> word && word != "-") {
        }
        if (!(fields >> type)) return false;
        sb = device;
        root = mountinfo_field(root_field);
        point = mountinfo_field(point_field);
        return true;
    }
    return false;
}

bool view_of(int fd, View& view) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return false;
    view.dev = status.st_dev;
    view.ino = status.st_ino;
    view.boot = first_line("/proc/sys/kernel/random/boot_id");
    std::string machine = first_line("/etc/machine-id");
    if (machine.empty()) machine = first_line("/var/lib/dbus/machine-id");
    view.machine = machine_mark(machine);
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0) view.host = host;
    std::string root, point;
    if (view.boot.empty() || !mount_of(fd, view.sb, root, point, view.type)) return false;
    // The path the kernel keeps for the open file, from this process's root, through the mount it was reached by.
    char link[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof link)) return false;
    const std::string path(link, static_cast<size_t>(n));
    if (path.empty() || path[0] != '/') return false;
    std::string inside;
    if (point == "/") {
        inside = path;
    } else if (path.compare(0, point.size(), point) == 0 && path.size() > point.size() && path[point.size()] == '/') {
        inside = path.substr(point.size());
    } else {
        return false;
    }
    view.at = (root == "/" ? std::string() : root) + inside;
    return true;
}

// A holder that could not lock the file (a file system that refused it the lock for a while) says so with a word
// that no version reads as a record: its record proves nothing to any sweep, this one's or an older one's.
const std::string unlocked_mark = "unlocked";

std::string record_line(HoldKind kind, bool locked, const std::string& nonce, const View& view,
                        const std::string& folder) {
    std::ostringstream line;
    line << record_mark << (locked ? "" : " " + unlocked_mark) << " kind=" << (kind == HoldKind::copy ? "copy" : "open")
         << " nonce=" << nonce << " boot=" << hex(view.boot) << " machine=" << hex(view.machine)
         << " host=" << hex(view.host) << " dev=" << view.dev << " ino=" << view.ino << " sb=" << hex(view.sb)
         << " type=" << hex(view.type) << " at=" << hex(view.at) << " path=" << hex(folder) << "\n";
    return line.str();
}

struct Record {
    HoldKind kind = HoldKind::open;
    bool locked = true;  // whether a lock backed the record when its holder wrote it
    std::string nonce;
    View view;
    std::string path;
};

// One record, or false for a line that is not one (cut short by a crash, or written by something else).
bool parse_record(const std::string& line, Record& record) {
    if (line.compare(0, record_mark.size() + 1, record_mark + " ") != 0) return false;
    std::string rest = line.substr(record_mark.size() + 1);
    record.locked = rest.compare(0, unlocked_mark.size() + 1, unlocked_mark + " ") != 0;
    if (!record.locked) rest.erase(0, unlocked_mark.size() + 1);
    std::istringstream words(rest);
    std::string word;
    std::set<std::string> seen;
    while (words >> word) {
        const size_t at = word.find('=');
        if (at == std::string::npos) return false;
        const std::string key = word.substr(0, at), value = word.substr(at + 1);
        seen.insert(key);
        bool ok = true;
        if (key == "kind") {
            ok = value == "copy" || value == "open";  // a reader records nothing
            record.kind = value == "copy" ? HoldKind::copy : HoldKind::open;
        } else if (key == "nonce") {
            record.nonce = value;
            ok = !value.empty();
        } else if (key == "dev" || key == "ino") {
            ok = !value.empty() && value.size() <= 20 && value.find_first_not_of("0123456789") == std::string::npos;
            if (ok) (key == "dev" ? record.view.dev : record.view.ino) = std::stoull(value);
        } else if (key == "boot") {
            ok = unhex(value, record.view.boot);
        } else if (key == "machine") {
            ok = unhex(value, record.view.machine);
        } else if (key == "host") {
            ok = unhex(value, record.view.host);
        } else if (key == "sb") {
            ok = unhex(value, record.view.sb);
        } else if (key == "type") {
            ok = unhex(value, record.view.type);
        } else if (key == "at") {
            ok = unhex(value, record.view.at);
        } else if (key == "path") {
            ok = unhex(value, record.path);
        }
        if (!ok) return false;
    }
    for (const char* key : {"kind", "nonce", "boot", "machine", "host", "dev", "ino", "sb", "type", "at", "path"}) {
        if (!seen.contains(key)) return false;
    }
    return true;
}

// The whole hold file from its start; false when it is larger than a hold file grows or cannot be read.
bool read_hold_file(int fd, std::string& text) {
    text.clear();
    char buffer[4096];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        text.append(buffer, static_cast<size_t>(n));
        offset += n;
        if (offset > max_hold_file_bytes) return false;
    }
}

// The lines of a hold file; a last line without its end is a record cut short.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

bool same_file(int fd, const std::string& path) {
    struct stat open_status {
    }, path_status{};
    return ::fstat(fd, &open_status) == 0 && ::lstat(path.c_str(), &path_status) == 0 &&
           open_status.st_dev == path_status.st_dev && open_status.st_ino == path_status.st_ino &&
           open_status.st_nlink > 0;
}

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool unsupported_lock(int error) {
    return error == ENOLCK || error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

std::string hold_path(const std::string& folder) { return (fs::path(folder) / hold_file_name).string(); }

// Whether a folder's name is the one an interrupted copy's folder has: its records are then all that can
// prove its makers gone, and stay.
bool is_leftover_name(const std::string& folder) {
    const std::string name = fs::path(folder).filename().string();
    return name.size() > 1 && name[0] == '.' && name.find(".kelvane.tmp-") != std::string::npos;
}

}  // namespace

ProjectHold::ProjectHold(ProjectHold&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      owner_(std::exchange(other.owner_, 0)),
      kind_(other.kind_),
      folder_(std::move(other.folder_)),
      nonce_(std::move(other.nonce_)) {}

ProjectHold& ProjectHold::operator=(ProjectHold&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        owner_ = std::exchange(other.owner_, 0);
        kind_ = other.kind_;
        folder_ = std::move(other.folder_);
        nonce_ = std::move(other.nonce_);
    }
    return *this;
}

bool ProjectHold::take(const std::string& folder, HoldKind kind) {
    release();
    const std::string path = hold_path(folder);
    // A file that a project from elsewhere put there is never followed as a link, nor waited on as a pipe.
    constexpr int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    // Only a copy being made puts a hold file into a folder. An open joins one that is there (the folder is, or
    // was, a copy: only such a folder is ever swept) and leaves the user's own project as it found it.
    const int create = kind == HoldKind::copy ? O_CREAT : 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool writable = kind != HoldKind::read;
        int fd = writable ? ::open(path.c_str(), O_RDWR | O_APPEND | create | flags, 0644) : -1;
        if (!writable || (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))) {
            // A folder this user may only read is still held by the lock, without a record.
            writable = false;
            fd = ::open(path.c_str(), O_RDONLY | flags);
        }
        if (fd < 0) return true;
        struct stat status {};
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            ::close(fd);
            return true;
        }
        bool locked = true;
        if (hold_file_lock(fd, LOCK_SH | LOCK_NB) != 0) {
            const int error = errno;
            if (!unsupported_lock(error)) {
                ::close(fd);
                return error != EWOULDBLOCK;
            }
            locked = false;
        }
        // A sweep may have removed the file between the open and the lock: a hold on it holds nothing.
        if (!same_file(fd, path)) {
            ::close(fd);
            continue;
        }
        fd_ = fd;
        owner_ = ::getpid();
        kind_ = kind;
        folder_ = folder;
        nonce_ = new_nonce();
        own_nonces().insert(nonce_);
        View view;
        // Only a file of its own: never one linked elsewhere by a project from someone else, nor grown past bounds.
        if (writable && status.st_nlink == 1 && status.st_size < max_hold_file_bytes && view_of(fd, view) &&
            write_all(fd, record_line(kind, locked, nonce_, view, fs::absolute(folder).lexically_normal().string())))
            ::fsync(fd);
        return true;
    }
    return true;
}

void ProjectHold::moved_to(const std::string& folder) { folder_ = folder; }

bool ProjectHold::holds_file_in(const std::string& folder) const {
    return fd_ >= 0 && same_file(fd_, hold_path(folder));
}

void ProjectHold::end(bool keep_others) {
    if (fd_ < 0) return;
    const int fd = std::exchange(fd_, -1);
    own_nonces().erase(nonce_);
    // A process forked from the holder shares the lock but not the hold: the holder ends it. One that only read
    // the folder leaves it as it was.
    if (owner_ != ::getpid() || kind_ == HoldKind::read) {
        ::close(fd);
        return;
    }
    const std::string path = hold_path(folder_);
    std::string text;
    // Only the last holder that can be seen touches the file; the others leave their record for it.
    if (hold_file_lock(fd, LOCK_EX | LOCK_NB) == 0 && same_file(fd, path) && read_hold_file(fd, text)) {
        std::string kept;
        for (const std::string& line : lines_of(text)) {
            Record record;
            if (parse_record(line, record) && record.nonce == nonce_) continue;
            kept += line + "\n";
        }
        if (kept.empty() || !(keep_others || is_leftover_name(folder_))) {
            ::unlink(path.c_str());
        } else if (kept != text && ::ftruncate(fd, 0) == 0 && write_all(fd, kept)) {
            ::fsync(fd);
        }
    }
    ::close(fd);
}

HoldCheck::HoldCheck(const std::string& folder) {
    const std::string path = hold_path(folder);
    // Written to never; open for writing where it may be, as a network file system's exclusive lock needs.
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd_ < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd_ < 0) {
        if (errno == ENOENT) verdict = HoldVerdict::unrecorded;
        why = errno == ENOENT ? "it holds no record of its holders"
                              : std::string("its hold file cannot be read: ") + std::strerror(errno);
        return;
    }
    struct stat status {};
    std::string text;
    if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode) || !read_hold_file(fd_, text)) {
        why = "its hold file is not one Kelvane writes";
        return;
    }
    std::vector<Record> records;
    for (const std::string& line : lines_of(text)) {
        Record record;
        if (!parse_record(line, record)) {
            why = "its hold file holds a record cut short";
            return;
        }
        if (own_nonces().contains(record.nonce)) {
            verdict = HoldVerdict::held;
            return;
        }
        records.push_back(record);
    }
    if (hold_file_lock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            verdict = HoldVerdict::held;
        } else {
            why = std::string("its file system refuses locks: ") + std::strerror(errno);
        }
        return;
    }
    locked = true;
    // The text again, now that no holder that can be seen may add to it.
    if (!read_hold_file(fd_, text) || lines_of(text).size() != records.size()) {
        why = "a holder came while it was looked at";
        return;
    }
    if (records.empty()) {
        verdict = HoldVerdict::unrecorded;
        why = "it holds no record of its holders";
        return;
    }
    View mine;
    if (!view_of(fd_, mine)) {
        why = "this system does not tell how its hold file is reached";
        return;
    }
    for (const Record& record : records) {
        // No lock backed it: its holder may run still, and nothing here would show it.
        if (!record.locked) {
            why = "a holder could not lock it (its file system refused locks then), so its record proves nothing";
            return;
        }
        const View& theirs = record.view;
        // A holder on a boot of this machine that has ended runs no more.
        if (theirs.boot != mine.boot && !mine.machine.empty() && theirs.machine == mine.machine &&
            theirs.host == mine.host)
            continue;
        if (theirs.boot != mine.boot) {
            why = "a holder ran on another machine (" + theirs.host + "), whose lock cannot be seen from here";
            return;
        }
        if (theirs.dev != mine.dev || theirs.ino != mine.ino || theirs.sb != mine.sb || theirs.type != mine.type ||
            theirs.at != mine.at) {
            why = "a holder reached it by another way ('" + record.path +
                  "': a mirror, an overlay or another spelling), whose lock cannot be seen from here";
            return;
        }
    }
    verdict = HoldVerdict::free;
}

HoldCheck::~HoldCheck() {
    if (fd_ >= 0) ::close(fd_);
}

std::vector<HoldRecord> hold_records(const std::string& folder) {
    std::vector<HoldRecord> found;
    const int fd = ::open(hold_path(folder).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return found;
    struct stat status {};
    std::string text;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && read_hold_file(fd, text)) {
        for (const std::string& line : lines_of(text)) {
            Record record;
            if (parse_record(line, record)) found.push_back({record.kind, record.nonce, record.path});
        }
    }
    ::close(fd);
    return found;
}
