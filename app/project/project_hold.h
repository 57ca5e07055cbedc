// Holds on project folders. Every Kelvane holds the copy of a project it is making, and the project folder it has
// open where that folder is or was such a copy, by a shared lock (flock) on a small hidden file inside the folder,
// kept open for as long as it holds the folder. Only such folders are ever swept: a project that no copy made
// gets no hold file. The file also records how each holder reached it: its device and inode, the file system and the
// path within it, the boot and the machine. A sweep removes a leftover only when it can take the lock itself
// and its own view of the file equals every holder's, so that a holder's lock would have been seen: a lock
// taken through a mirror (a FUSE file system, an overlay, another spelling where case is ignored) may stay
// invisible from the real path, and then nothing proves the holder gone. Nor does a record that no lock backed
// (its file system refused its holder the lock): the record says so.
#pragma once

#include <string>
#include <vector>

// The hold file's name: hidden, with no sample's extension, never copied with a project.
extern const char* const hold_file_name;
bool is_hold_file(const std::string& name);

// What a holder does with the folder: has it open as its project, makes it as a copy, or only reads it (a
// benchmark, an offline render), which writes nothing: it locks a hold file that is there, without a record.
enum class HoldKind { open, copy, read };

class ProjectHold {
public:
    ProjectHold() = default;
    ~ProjectHold() { release(); }
    ProjectHold(ProjectHold&& other) noexcept;
    ProjectHold& operator=(ProjectHold&& other) noexcept;
    ProjectHold(const ProjectHold&) = delete;
    ProjectHold& operator=(const ProjectHold&) = delete;

    // Holds `folder` (ending a hold held before); false only when another process holds it exclusively (a
    // sweep removing it, an open renaming it). A folder that cannot take the file (read-only, gone) or a file
    // system that refuses locks gives true, with a hold that shows less or nothing. Only a copy makes the file;
    // an open of a folder without one holds nothing, as nothing sweeps such a folder.
    bool take(const std::string& folder, HoldKind kind);
    // The held folder has been renamed to `folder` by this process.
    void moved_to(const std::string& folder);
    // Whether the hold file held is the one in `folder`: the held folder, by whatever path.
    bool holds_file_in(const std::string& folder) const;
    // Ends the hold. The last holder removes the file, but in a leftover of a copy it keeps the other holders'
    // records (a copy's killed maker): they prove it dead to a later sweep.
    void release() { end(false); }
    // Ends the hold of a folder that is about to be a leftover again (an open that renamed it failed): the
    // other holders' records stay.
    void release_keeping_others() { end(true); }
    bool holds() const { return fd_ >= 0; }
    const std::string& folder() const { return folder_; }

private:
    void end(bool keep_others);

    int fd_ = -1;
    long owner_ = 0;
    HoldKind kind_ = HoldKind::open;
    std::string folder_, nonce_;
};

// What a look at a folder's holders found.
enum class HoldVerdict {
    free,      // proven that no running Kelvane holds it
    held,      // a lock, or a record of this process, shows a holder
    unproven,  // nothing proves it either way
    // No holder recorded itself and no lock shows one: a holder may be about to record itself, so only a folder
    // that holds nothing else may go.
    unrecorded,
};

// A look at the holders of a folder. While `free`, the exclusive lock stays taken until this goes, so no new
// holder comes in through the same file while the folder is removed or renamed.
class HoldCheck {
public:
    explicit HoldCheck(const std::string& folder);
    ~HoldCheck();
    HoldCheck(const HoldCheck&) = delete;
    HoldCheck& operator=(const HoldCheck&) = delete;

    HoldVerdict verdict = HoldVerdict::unproven;
    std::string why;      // why nothing proves it, when unproven
    bool locked = false;  // whether this check holds the hold file's exclusive lock

private:
    int fd_ = -1;
};

// A holder's record, as far as the opener of a folder needs it: what it did, its mark and the folder's path as
// it reached it.
struct HoldRecord {
    HoldKind kind = HoldKind::open;
    std::string nonce;
    std::string path;
};
// The records of the hold file in `folder`; empty when there is none or it cannot be read.
std::vector<HoldRecord> hold_records(const std::string& folder);

// The lock call; tests put in one that a file system refusing locks would give.
extern int (*hold_file_lock)(int fd, int operation);
