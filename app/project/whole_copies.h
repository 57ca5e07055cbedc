// Copies that land whole or not at all: a sample or a project folder is copied under a temporary
// sibling name that no sample scan or project listing shows, and renamed into place when whole. What
// a crash or a power cut leaves of such a copy is swept later, once nothing runs that may hold it; nothing
// else is ever removed.
#pragma once

#include <functional>
#include <string>
#include <system_error>
#include <vector>

class ProjectHold;

// A name beside path that nothing is at yet: "." + file name + ".tmp-" + process id + "-" + counter,
// the pattern of the state file's saves.
std::string temporary_sibling(const std::string& path);
// Copies the file `from` to `to` by way of a temporary sibling, synced before it is renamed and the
// folder after: a file at `to` is replaced only at the rename, so `to` is never seen cut short, not even
// after a power cut. The copy has the permission bits of `from` under the umask from its first moment,
// whatever file it replaces. On failure nothing is left behind and ec names the cause.
void copy_file_whole(const std::string& from, const std::string& to, std::error_code& ec);
// Copies the sample file `from` to `to` as copy_file_whole does, but only a file that reads whole to the loader by
// its header and size (see ostrel::check_sample_file), and keeps the copy only when it reads whole too; "" when
// copied, otherwise why not. A copy of a file that changed on the way is taken away again.
std::string copy_sample_whole(const std::string& from, const std::string& to);
// Copies the folder `from` and everything in it into a new temporary sibling of `to`, every file and folder
// synced, leaving out the entries of `from` itself that `skip` names; returns the copy's path, or empty with ec
// set and nothing left behind. Each name is in the copy as what it is in `from`: a folder as a folder, a file as
// a file, a link as a link, whatever order the folders are listed in. A link that leads within `from` (known by
// device and inode, however it is spelled) leads to the same place within the copy, relative; a file it reaches
// is copied as a file. A link that leads out of `from` stays a link to the same place, made absolute where its
// text was relative, and nothing it reaches is read. A folder with two real ways (a bind mount within `from`) is
// two folders in the copy; one mounted into itself is left out, with a warning. Where the file system makes no
// links (FAT), a link to a folder within `from` is a copy of the folder once more, a link up into a folder it lies
// in and every link that leads out or to nothing are left out, with a warning that names them. The copy never
// enters its own output.
// With `hold`, the copy is held (as a copy being made) from the moment its folder exists.
std::string copy_folder_to_temporary(const std::string& from, const std::string& to,
                                     const std::function<bool(const std::string&)>& skip, std::error_code& ec,
                                     ProjectHold* hold = nullptr);
// Called with the copy's folder between its making and its hold; tests put in one that lands another Kelvane's
// sweep there.
extern void (*copy_folder_made)(const std::string& folder);
// Renames the folder `from` to `to` unless anything is at `to`, an empty folder too (which a plain rename
// would replace), then syncs the folder of `to`. When something is there ec is file_exists.
void rename_without_replacing(const std::string& from, const std::string& to, std::error_code& ec);
// Makes the folder `path` (its parents as needed) unless anything is at `path` already: then ec is
// file_exists. A folder made here is this caller's alone; no other process or save writes into it.
void claim_new_folder(const std::string& path, std::error_code& ec);
// Whether a failed rename or claim found its name taken.
bool name_taken(const std::error_code& ec);
// Whether a copy of `folder` as copy_folder_to_temporary makes it would read the file `file`: the same file on
// the same device, whichever path or link names it, in a folder of `folder`'s own (links out are not followed).
bool copy_reaches_file(const std::string& folder, const std::string& file);
// Removes the folders in `folder` named as interrupted copies of projects (".kelvane" folders) leave that no
// running Kelvane holds, as proven by their hold files (project_hold.h); returns how many went. One that
// nothing proves dead (a holder through a mirror, on another machine, on a file system that refuses locks or
// refused its holder the lock, or no record at all) stays, and the console says so once. One that holds no record
// and nothing else (its maker killed as it made it) goes once it has not changed for an hour: its maker may be
// about to record its hold. One whose maker's process id still runs here stays too, whatever its hold says. A folder
// that a path of `keep` is or lies in (the project being opened) stays too, however either path is spelled: by device
// and inode, and by its name in any case of its letters (a mirror of the folder, or a file system that ignores case,
// gives it other numbers).
int sweep_interrupted_project_copies(const std::string& folder, const std::vector<std::string>& keep = {});
// The same for the sample files that interrupted copies left in a project's samples folder.
int sweep_interrupted_sample_copies(const std::string& folder);
// A leftover of an interrupted project copy that an open made a project of its own: its name before and after.
struct RecoveredCopy {
    std::string leftover;
    std::string project;
};
// Makes the leftovers of interrupted project copies that `folder` is or lies in projects for good, so that
// no sweep removes them: each is renamed, never over anything, to the first free "<name>-recovered.kelvane",
// "<name>-recovered-2.kelvane", ... beside it. A leftover is known by the names along the path (links
// resolved; in any letter case where the file system ignores case), and by what it is: a folder of the path
// that is a leftover entry of one of the folders `around` (those the sweeps visit), whatever the path calls it
// (a bind mount of the leftover itself), or the folder its maker's record names: where a mirror or an overlay of
// it shows that record, when that folder lies in one of `around`; where the path is that folder (a bind mount of
// it), wherever it lies. Returns where `folder` is then (`folder` itself when no name along its path
// changed) and the renames in `recovered`; empty, with `problem` set and nothing renamed, when a running
// Kelvane holds a leftover (its lock seen; where nothing proves it free, its maker's process still runs), a rename
// fails, or a record shows the path reaching a leftover outside the folders `around` by another way (a mirror, an
// overlay): an open renames a leftover or is refused, and never holds one in place.
std::string recover_interrupted_copies(const std::string& folder, const std::vector<std::string>& around,
                                       std::vector<RecoveredCopy>& recovered, std::string& problem);
// Gives recovered copies their leftover names back, the last renamed first: an open that failed after it
// took its folder leaves the folders as they were.
void return_recovered_copies(const std::vector<RecoveredCopy>& recovered);
// Whether the file holds fewer frames than its WAV (RIFF) header declares, or is cut within its header. One whose
// header a streaming writer left saying "length unknown" holds what its bytes hold.
bool cut_short(const std::string& path);
// Whether the file `part` holds the first bytes of the file `whole`, and fewer of them, the sizes a WAV header
// gives aside (a writer fills them in once the data is written).
bool is_cut_from(const std::string& part, const std::string& whole);
