// The sample library: one decoded player per ".wav"/".mp3" file of the resource folder's
// "samples" and the open project's "samples" (the project's file wins). Generators play players
// that share these buffers, so a library is freed only after the generators that use it are gone.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/shell/process_memory.h"
#include "framework/audio/sampler.h"

class KelvaneGeneratorSampler;
class KelvaneRoom;

// Where a player's buffer came from: the file as it was when it was decoded (known by device and inode, its size
// and its times), and the rate the load asked for (0: the file's own). A later load of that file, unchanged, at
// that rate shares the buffer rather than decoding it again beside it. Where the times cannot tell a change, the
// file's bytes must also be those the decoding read.
struct KelvaneSampleOrigin {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modified_ns = 0;
    int64_t changed_ns = 0;
    uint32_t rate = 0;
    // The file's times cannot tell a change: its change time is in whole seconds, or on a FUSE file system no other
    // second than its modification time (exFAT or a network share through FUSE give it so; some never move it), or
    // its file system keeps coarse times that a remount sets back (FAT, exFAT).
    bool coarse_times = false;
    // The digest of the file's bytes as its decoding read them, when that read them all and it was asked for.
    bool digested = false;
    uint64_t digest = 0;
    // Why its load got less than the file holds (a file cut, or answering short while it loaded); empty when it
    // got all.
    std::string cut_short;

    bool same_file(const KelvaneSampleOrigin& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified_ns == other.modified_ns && changed_ns == other.changed_ns && rate == other.rate;
    }
};

// Players in name order, and the names of the samples the project brought: those its own "samples" held when
// the list was loaded, whether they loaded or not, a link there that could not be followed or an entry whose status
// could not be read too. The library's file of such a name never stands in for the project's own, in the list or in
// a copy of the project.
struct KelvaneSamplerList : std::vector<ostrel::SamplerT<float>*> {
    std::set<std::string> brought;
    // The origin of each player, by its name.
    std::map<std::string, KelvaneSampleOrigin> origins;
    // Why the project's own "samples" could not be read when the list was loaded (a link to an unplugged
    // drive, say); empty when it could, or when the project has none.
    std::string unreachable;
    // A sample the load left out for memory: its file is there.
    struct LeftOut {
        std::string why;        // the warning that names it
        bool for_room = false;  // only what the process held beside it kept it out, not the samples' own bound
        uint64_t room = 0;      // what was left for it then
        uint64_t behind = 0;    // what the list holds of buffers it shared that load after it
    };
    // The samples left out for memory, by name.
    std::map<std::string, LeftOut> did_not_fit;

    void swap(KelvaneSamplerList& other) noexcept {
        std::vector<ostrel::SamplerT<float>*>::swap(other);
        brought.swap(other.brought);
        origins.swap(other.origins);
        unreachable.swap(other.unreachable);
        did_not_fit.swap(other.did_not_fit);
    }
};

// The live library in ascending name order (main thread).
extern KelvaneSamplerList kelvane_samplers;

// Whether the file name ends in ".wav" or ".mp3", in any letter case.
bool is_sample_file(const std::string& path);
// What one listing of a samples folder found.
struct KelvaneSampleFolder {
    // Sample name -> absolute file path of the regular files (links followed) directly inside it.
    std::map<std::string, std::string> files;
    // Sample name -> why it cannot be played from there ("'<path>' is a link to '<where>', where nothing is now",
    // "... which cannot be followed: Permission denied", "'<path>' cannot be read: Input/output error"): a link
    // that cannot be followed counts as one to nothing, and so does an entry whose status cannot be read.
    std::map<std::string, std::string> unplayable;
    // Why it cannot be read, as samples_folder_problem says; empty when it was listed whole, or is not there.
    std::string unreachable;
};
KelvaneSampleFolder read_sample_folder(const std::string& folder);
// Sample name -> absolute file path of the samples directly inside folder.
std::map<std::string, std::string> scan_sample_folder(const std::string& folder);
// Why the entries of folder cannot be listed, at the start or partway ("its listing broke off: ..."); empty when
// they can, or when the folder is missing and `missing_ok`.
std::string listing_problem(const std::string& folder, bool missing_ok);
// Whether max_loaded_sample_bytes comes from a control group's limit rather than the machine's memory.
inline bool sample_bound_by_control_group = false;
// The most decoded memory the samples loaded at once may take, the library's and the open project's together:
// half of what this process may hold, since an open or a reload holds the samples before it while it decodes the
// new ones. A save copies into the project only the library samples that are loaded, and a project's file stands
// in for the library's file of its name, so the saved project weighs what played. Only tests change it.
inline uint64_t max_loaded_sample_bytes = process_memory_bytes("/proc/self", &sample_bound_by_control_group) / 2;

// A new library for the resource folder plus, when given, the project's samples; owned by the caller, in name
// order. The project's samples are tried first, then the library's that they do not replace, so that what the
// project brings never gives way to the library. A sample whose file a player of `held` was decoded from, unchanged,
// shares that player's buffer. A sample that would take the samples past max_loaded_sample_bytes, or whose
// decoding, beside what the process holds (`held` among it), would take the process past what it may hold
// (memory_left), is left out with a warning naming it (and in did_not_fit), and the samples after it are tried; so
// is one whose rate audio files do not use, or that does not decode. The bounds never turn a project away. With
// `retry_when_freed`, one that only what is held beside it kept out is named on the console alone: the caller frees
// what it held and calls load_samples_left_out, which warns of what still does not fit.
KelvaneSamplerList load_samples(const std::string& project_folder, const KelvaneSamplerList& held = kelvane_samplers,
                                bool retry_when_freed = false);
// Once an open, a reload or a new project has put its samples in place and freed the ones before (scene lock not
// held): loads what the live library left out for what was held beside it, as a fresh start would have loaded it.
// It is tried beside the live samples when memory was freed since; where it still does not fit, the live samples a
// fresh start would have weighed after it are let go first (their samplers fall silent) and loaded again after it,
// as far as they fit. Generators of the samples that come in play them; what still does not fit is warned of.
void load_samples_left_out(const std::string& project_folder);
// "the <n> MiB the samples may take on this machine (half of its memory)" ("<n> bytes" below a MiB), or "... in
// this process (half of the memory limit of its control group)" where that sets it, for messages about the bound.
std::string sample_bound_text();
// Deletes every player of the list and empties it, the names it brought too.
void free_samplers(KelvaneSamplerList& samplers);
// A new player sharing the buffer of the first player named `name` in [first, last); null when none.
ostrel::SamplerT<float>* clone_sampler_in_range(KelvaneSamplerList::const_iterator first,
                                                KelvaneSamplerList::const_iterator last, const std::string& name);
ostrel::SamplerT<float>* clone_sampler_by_name(const std::string& name);
// The names of the live library in library order.
std::vector<std::string> get_sample_names();
// The index of the first library name equal to `name`; 0 when none is (the first sample stands in),
// -1 when the library is empty.
int get_sample_index(const std::string& name);
// Every sample-playing generator of `room` and the rooms nested in it, except speech voices (scene lock
// held when the room is live).
std::vector<KelvaneGeneratorSampler*> collect_sampler_generators(const KelvaneRoom& room);
// The same for the whole live scene (scene lock held).
std::vector<KelvaneGeneratorSampler*> collect_sampler_generators();
// "SAMPLE '<first>' <what>" or "SAMPLES '<first>' AND <n> MORE <what>", names in the order given, the
// first as shown_name shows it.
std::string samples_notice(const std::vector<std::string>& names, const std::string& what);
// The sample names that generators of `room` play but `library` lacks, in name order and each once; a
// generator without a name plays none.
std::vector<std::string> missing_samples(const KelvaneRoom& room, const KelvaneSamplerList& library);
// Why the project's own samples folder `folder` cannot be listed to its end ("it is a link to '<where>', where
// nothing is now", "Transport endpoint is not connected", "its listing broke off: Input/output error", say); empty
// when it can, or when there is nothing of that name.
std::string samples_folder_problem(const std::string& folder);
// What the row adds about a list just loaded: ". PROJECT SAMPLES UNREACHABLE" where the project's own samples
// could not be read, ". SAMPLE '<first>' CUT SHORT" (or "SAMPLES ... AND <n> MORE", in name order) for those its
// loads got less of than their files declared, and the names of `cut` besides.
std::string loaded_samples_notice(const KelvaneSamplerList& loaded, std::set<std::string> cut = {});
// Shows `done` in the message row, naming the missing samples after it: "DOES NOT FIT" those `loaded` left out for
// memory, "MISSING" the rest; warns once per sample (its whole name, escaped) which it is, and for a missing one
// where it was looked for (the project's "samples", when there is a project, and the library).
void show_done_with_missing_samples(const std::string& done, const std::vector<std::string>& missing,
                                    const std::string& project_folder,
                                    const KelvaneSamplerList& loaded = kelvane_samplers);
// The RELOAD(SAMPLES) action.
void reload_samples();
// Points the sampler generators' SAMPLE choice and the project's sample setting at the live library.
void install_sample_library_hooks();
