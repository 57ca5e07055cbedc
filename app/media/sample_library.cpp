#include "app/media/sample_library.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include "app/entities/generator_sam.h"
#include "app/entities/generator_sampler.h"
#include "app/project/project_open.h"
#include "app/scene/audio_pass.h"
#include "app/scene/global_settings.h"
#include "app/scene/scene_hold.h"
#include "app/shell/benchmark.h"
#include "app/shell/command_line.h"
#include "app/shell/display_text.h"
#include "app/shell/resource_paths.h"
#include "framework/audio/audio_unit.h"
#include "framework/audio/sample_loading.h"
#include "framework/console/console.h"
#include "framework/runtime/settings.h"

namespace fs = std::filesystem;

KelvaneSamplerList kelvane_samplers;

bool is_sample_file(const std::string& path) {
    std::string extension = fs::path(path).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".wav" || extension == ".mp3";
}

namespace {

// How a listing ended short of its end: at its start, or after it gave some entries (a failing disk, a network
// that dropped).
struct ListingFailure {
    std::error_code ec;
    bool partway = false;

    explicit operator bool() const { return static_cast<bool>(ec); }
    std::string text() const { return partway ? "its listing broke off: " + ec.message() : ec.message(); }
};

// Gives each entry of `folder` to `visit`, to the end: a step that fails ends the listing as a failure, never as
// the end of the folder.
ListingFailure list_entries(const fs::path& folder, const std::function<void(const fs::directory_entry&)>& visit) {
    ListingFailure failure;
    fs::directory_iterator it(folder, failure.ec);
    const bool started = !failure.ec;
    for (; !failure.ec && it != fs::directory_iterator(); it.increment(failure.ec)) {
        if (visit) visit(*it);
    }
    failure.partway = started && failure.ec;
    return failure;
}

// Sorts an entry with a sample's name into the regular files (links followed) and the names that cannot be played
// from the folder, with why: a link that cannot be followed, for whatever reason, counts as one to nothing, and so
// does an entry whose status cannot be read. One gone since the listing is left out.
void sort_sample_entry(const fs::directory_entry& entry, std::vector<fs::path>& files,
                       std::map<std::string, std::string>& unplayable) {
    const fs::path& path = entry.path();
    if (!is_sample_file(path.string())) return;
    std::error_code ec;
    const fs::file_type own = entry.symlink_status(ec).type();
    std::string why;
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory) return;
        why = "cannot be read: " + ec.message();
    } else if (own == fs::file_type::symlink) {
        const fs::file_type reached = fs::status(path, ec).type();
        if (!ec && reached != fs::file_type::regular) return;
        if (ec) {
            std::error_code link_ec;
            const std::string target = fs::read_symlink(path, link_ec).string();
            why = ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory
                      ? "is a link to '" + target + "', where nothing is now"
                      : "is a link to '" + target + "', which cannot be followed: " + ec.message();
        }
    } else if (own != fs::file_type::regular) {
        return;
    }
    if (!why.empty()) {
        unplayable.emplace(path.stem().string(), "'" + path.string() + "' " + why);
        return;
    }
    fs::path absolute = fs::absolute(path, ec);
    if (!ec) files.push_back(absolute.lexically_normal());
}

// The files by sample name, in path order: of two files of one name, the first.
std::map<std::string, std::string> by_name(const std::string& folder, std::vector<fs::path> files) {
    std::map<std::string, std::string> samples;
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string name = file.stem().string();
        const auto [it, inserted] = samples.emplace(name, file.string());
        if (!inserted) {
            ostrel::warning("sample '", name, "' exists twice in '", folder, "'. using '",
                            fs::path(it->second).filename().string(), "', ignoring '", file.filename().string(), "'");
        }
    }
    return samples;
}

// Why the project's samples folder `folder`, whose listing ended as `failure` says, cannot be read; empty when it
// was listed whole, or when nothing is there: only "no such file" means the project has no samples of its own (a
// dead network or FUSE mount is there, and unreachable).
std::string unreachable_reason(const std::string& folder, const ListingFailure& failure) {
    if (!failure) return {};
    struct stat link {};
    if (::lstat(folder.c_str(), &link) != 0)
        return errno == ENOENT ? std::string() : std::error_code(errno, std::generic_category()).message();
    if (!S_ISLNK(link.st_mode)) return failure.text();
    std::error_code ec;
    const std::string target = fs::read_symlink(folder, ec).string();
    struct stat reached {};
    if (!failure.partway && ::stat(folder.c_str(), &reached) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return "it is a link to '" + target + "', where nothing is now";
    return "it is a link to '" + target + "', which cannot be read: " + failure.text();
}

// The offline render's rate: the requested one, else the default of an offline run.
uint32_t offline_rate() { return audio_sample_rate > 0 ? static_cast<uint32_t>(audio_sample_rate) : 44100u; }

}  // namespace

std::string listing_problem(const std::string& folder, bool missing_ok) {
    const ListingFailure failure = list_entries(folder, {});
    if (!failure || (missing_ok && !failure.partway && failure.ec == std::errc::no_such_file_or_directory)) return {};
    return failure.text();
}

KelvaneSampleFolder read_sample_folder(const std::string& folder) {
    KelvaneSampleFolder read;
    std::vector<fs::path> files;
    const ListingFailure failure = list_entries(
        folder, [&](const fs::directory_entry& entry) { sort_sample_entry(entry, files, read.unplayable); });
    read.files = by_name(folder, std::move(files));
    read.unreachable = unreachable_reason(folder, failure);
    return read;
}

std::map<std::string, std::string> scan_sample_folder(const std::string& folder) {
    return read_sample_folder(folder).files;
}

std::string sample_bound_text() {
    const std::string amount = memory_text(max_loaded_sample_bytes);
    // In a container the machine's memory is no measure: its limit is what the figure is half of.
    return "the " + amount + " the samples may take " +
           (sample_bound_by_control_group ? "in this process (half of the memory limit of its control group)"
                                          : "on this machine (half of its memory)");
}

namespace {

// File systems whose times a remount sets back to what the medium keeps: FAT's modification time in steps of two
// seconds and no change time at all, exFAT's change time taken from its modification time. And FUSE, whose servers
// may give either time as they please.
constexpr unsigned long msdos_magic = 0x4d44;
constexpr unsigned long exfat_magic = 0x2011BAB0;
constexpr unsigned long fuse_magic = 0x65735546;

// The origin a load of `path` now would give a player, but for its cut and its digest: what the file is now, and
// the rate asked for. False when the file cannot be looked at (it is then loaded, and fails, as before).
bool file_origin(const std::string& path, uint32_t rate, KelvaneSampleOrigin& origin) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return false;
    origin.device = static_cast<uint64_t>(status.st_dev);
    origin.inode = static_cast<uint64_t>(status.st_ino);
    origin.size = static_cast<uint64_t>(status.st_size);
    origin.modified_ns = int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    origin.changed_ns = int64_t(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    origin.rate = rate;
    // A change time in whole seconds is what a file system gives that keeps none finer, and one equal to the
    // modification time to the second what a FUSE server gives that keeps none of its own (exfat-fuse, sshfs): a
    // file rewritten in place with its old size and modification time (cp --preserve, rsync --inplace) keeps it.
    // On an ordinary file system a change time falls on a whole second once in hundreds of files, which then costs
    // a digest.
    struct statfs file_system {};
    const unsigned long type =
        ::statfs(path.c_str(), &file_system) == 0 ? static_cast<unsigned long>(file_system.f_type) : 0;
    origin.coarse_times = status.st_ctim.tv_nsec == 0 || type == msdos_magic || type == exfat_magic ||
                          (type == fuse_magic && status.st_ctim.tv_sec == status.st_mtim.tv_sec);
    return true;
}

// The player of `held` named `name` when it was decoded whole from the file `origin` names as it is now, at its
// rate. A buffer cut short is never shared: the file may read whole now. Where the file's times cannot tell a
// change, its bytes must be those its decoding read.
const ostrel::SamplerT<float>* unchanged_player(const KelvaneSamplerList& held, const std::string& name,
                                                const std::string& path, const KelvaneSampleOrigin& origin) {
    const auto known = held.origins.find(name);
    if (known == held.origins.end() || !known->second.same_file(origin) || !known->second.cut_short.empty())
        return nullptr;
    const ostrel::SamplerT<float>* found = nullptr;
    for (const ostrel::SamplerT<float>* sampler : held) {
        if (sampler && sampler->name == name) {
            found = sampler;
            break;
        }
    }
    if (found == nullptr || !origin.coarse_times) return found;
    uint64_t digest = 0;
    if (!known->second.digested || !ostrel::sample_file_digest(path, digest).empty() || digest != known->second.digest)
        return nullptr;
    return found;
}

// Why a load got less than its file holds, for the console: what it got.
std::string cut_short_reason(const std::string& path, const ostrel::SampleLoadReport& report) {
    if (report.file_end < report.file_now) {
        return "the reads of '" + path + "' ended at byte " + std::to_string(report.file_end) + " of the " +
               std::to_string(report.file_now) + " it holds";
    }
    return "'" + path + "' is shorter than its header says (" + std::to_string(report.frames_decoded) + " of " +
           std::to_string(report.frames_declared) + " frames)";
}

}  // namespace

std::string samples_folder_problem(const std::string& folder) {
    return unreachable_reason(folder, list_entries(folder, {}));
}

namespace {

// Whether the sample `a` is tried before `b` in a load of `list`: what the project brought first, then by name.
bool loads_before(const KelvaneSamplerList& list, const std::string& a, const std::string& b) {
    const bool a_brought = list.brought.contains(a), b_brought = list.brought.contains(b);
    return a_brought != b_brought ? a_brought : a < b;
}

// load_samples; where `tried` is given, only the samples it names are decoded, and the others of `held`'s
// did_not_fit are left out again as they were: a load after the samples before are freed tries again only what
// that may let in.
KelvaneSamplerList load_samples_trying(const std::string& project_folder, const KelvaneSamplerList& held,
                                       bool retry_when_freed, const std::set<std::string>* tried) {
    const std::string library_folder = resource_file("samples");
    const std::map<std::string, std::string> library = scan_sample_folder(library_folder);
    std::map<std::string, std::string> brought;
    KelvaneSamplerList samplers;
    if (!project_folder.empty()) {
        const std::string own = join_path(project_folder, "samples");
        // One listing tells what the project brings and whether it could be read whole.
        KelvaneSampleFolder read = read_sample_folder(own);
        brought = std::move(read.files);
        samplers.unreachable = std::move(read.unreachable);
        // Which names it brings is unknown: the library's files play under them, and the rows say so.
        if (!samplers.unreachable.empty()) {
            ostrel::warning("the project's samples in '", own, "' cannot be reached: ", samplers.unreachable,
                            ". the library's files of their names play in their place.");
        }
        // The project holds these all the same (a drive unplugged, a folder the user may not search).
        for (const auto& [name, why] : read.unplayable) {
            ostrel::warning("sample ", why, ". the library's file of its name does not stand in for it.");
            samplers.brought.insert(name);
        }
    }
    for (const auto& entry : brought) samplers.brought.insert(entry.first);
    if (library.empty() && brought.empty()) {
        ostrel::warning("no .wav or .mp3 files found in '", library_folder, "'",
                        project_folder.empty() ? "" : " or in the project");
        return samplers;
    }
    // What the project brings first, then the library's samples it does not replace.
    std::vector<std::pair<std::string, std::string>> order(brought.begin(), brought.end());
    for (const auto& entry : library) {
        if (!samplers.brought.contains(entry.first)) order.push_back(entry);
    }
    ostrel::SampleLoadOptions options;
    // An offline render has no device to resample to, so the buffers follow the render's rate.
    if (benchmark.offline) options.target_rate = offline_rate();
    const uint32_t rate = options.target_rate != 0          ? options.target_rate
                          : ostrel::audio_device != nullptr ? ostrel::audio_device->sample_rate
                                                            : 0;
    ostrel::SampleScratch scratch;
    options.scratch = &scratch;
    // The set weighs all it keeps against its bound; what is decoded anew, which the process holds beside the
    // samples before (until they are freed), weighs against what the process has left.
    const MemoryLeft beside = memory_left_now();
    uint64_t kept = 0, decoded = 0;
    // The bytes of the buffers shared, by name: they were held before the load began.
    std::map<std::string, uint64_t> shared;
    const auto too_many = [&](const std::string& path) {
        return "sample '" + path + "' does not fit: the samples would take more than " + sample_bound_text() +
               ". it is not loaded.";
    };
    samplers.reserve(order.size());
    for (const auto& [name, path] : order) {
        KelvaneSampleOrigin origin;
        const bool known = file_origin(path, rate, origin);
        const uint64_t set_left = max_loaded_sample_bytes - kept;
        const ostrel::SamplerT<float>* same = known ? unchanged_player(held, name, path, origin) : nullptr;
        // What a load after the samples before are freed does not try again stays as it was, even where its file
        // changed meanwhile: the next reload takes that up.
        const bool as_it_was = tried && !tried->contains(name);
        if (!same && as_it_was) {
            // A variable of its own: clang before 16 captures no structured binding.
            const std::string& wanted = name;
            const auto player =
                std::find_if(held.begin(), held.end(), [&wanted](const auto* s) { return s && s->name == wanted; });
            if (player != held.end()) same = *player;
        }
        if (same) {
            const uint64_t bytes = static_cast<uint64_t>(same->length) * sizeof(float);
            if (bytes > set_left) {
                // Decoded again it would take as much.
                samplers.did_not_fit[name] = {too_many(path)};
                ostrel::warning(samplers.did_not_fit[name].why);
                continue;
            }
            kept += bytes;
            shared[name] = bytes;
            samplers.push_back(new ostrel::SamplerT<float>(same->share()));
            if (const auto known_origin = held.origins.find(name); known_origin != held.origins.end()) {
                const KelvaneSampleOrigin& kept_origin = samplers.origins[name] = known_origin->second;
                if (!kept_origin.cut_short.empty())
                    ostrel::warning("sample '", name, "' is cut short: ", kept_origin.cut_short);
            }
            continue;
        }
        if (as_it_was) {
            if (const auto before = held.did_not_fit.find(name); before != held.did_not_fit.end())
                samplers.did_not_fit.insert(*before);
            continue;
        }
        ostrel::console("loading sample: ", path);
        // A file is refused by its header before it is decoded past what is left of either bound.
        const uint64_t peak_left = beside.bytes > decoded ? beside.bytes - decoded : 0;
        options.max_bytes = std::min({ostrel::max_sample_bytes, set_left, peak_left});
        ostrel::SampleRefusal refusal = ostrel::SampleRefusal::none;
        ostrel::SampleLoadReport report;
        options.report = &report;
        options.digest = known && origin.coarse_times;
        ostrel::SamplerT<float>* sampler = ostrel::loadSample(path, options, &refusal);
        if (refusal == ostrel::SampleRefusal::too_large && options.max_bytes < ostrel::max_sample_bytes) {
            KelvaneSamplerList::LeftOut& left_out = samplers.did_not_fit[name];
            if (set_left <= peak_left) {
                left_out.why = too_many(path);
                ostrel::warning(left_out.why);
                continue;
            }
            // Whose memory it is: where the control group's usage leaves less than this process's own limit,
            // the other processes of the group hold part of it.
            left_out.why = "sample '" + path + "' does not fit beside what " +
                           (beside.by_group_usage ? "its control group" : "this process") +
                           " holds: decoding it would take more than the " + memory_text(peak_left) + " left of " +
                           (beside.by_group_usage
                                ? "the " + memory_text(beside.limit) + " its control group may hold (the group holds " +
                                      memory_text(beside.held) + ", this process " + memory_text(beside.resident) + ")"
                                : "what it may hold (" + memory_text(beside.limit) + ")") +
                           ". it is not loaded.";
            left_out.for_room = true;
            left_out.room = peak_left;
            if (retry_when_freed) {
                ostrel::console("sample '", path, "' does not fit beside what is held now: it is tried again once ",
                                "the samples before are freed");
            } else {
                ostrel::warning(left_out.why);
            }
            continue;
        }
        if (!sampler) {
            ostrel::warning("failed to load sample: ", path);
            continue;
        }
        const uint64_t bytes = static_cast<uint64_t>(sampler->length) * sizeof(float);
        kept += bytes;
        decoded += bytes;
        sampler->name = name;
        samplers.push_back(sampler);
        // What it plays is only the beginning of the file: the row says so.
        if (report.cut_short) {
            origin.cut_short = cut_short_reason(path, report);
            ostrel::warning("sample '", name, "' is cut short: ", origin.cut_short);
        }
        origin.digested = report.digested;
        origin.digest = report.digest;
        if (known) samplers.origins[name] = origin;
    }
    // A fresh start would not have held the shared buffers that load after a sample left out for room.
    for (auto& [name, left_out] : samplers.did_not_fit) {
        for (const auto& [other, bytes] : shared) {
            if (left_out.for_room && loads_before(samplers, name, other)) left_out.behind += bytes;
        }
    }
    std::sort(samplers.begin(), samplers.end(),
              [](const ostrel::SamplerT<float>* a, const ostrel::SamplerT<float>* b) { return a->name < b->name; });
    return samplers;
}

// Makes `fresh` the live library: the generators whose sample it changes play its player (or nothing), the others
// play on undisturbed; `fresh` then holds the list before, to be freed once the lock is let go.
void install_samples(KelvaneSamplerList& fresh) {
    std::map<std::string, const ostrel::SamplerT<float>*> players;
    for (const ostrel::SamplerT<float>* player : fresh) {
        if (player) players.emplace(player->name, player);
    }
    const KelvaneSceneHold hold;
    for (KelvaneGeneratorSampler* generator : collect_sampler_generators()) {
        const auto player = players.find(generator->sample_name);
        const float* buffer = player == players.end() ? nullptr : player->second->buffer.get();
        if ((generator->sampler ? generator->sampler->buffer.get() : nullptr) == buffer) continue;
        generator->replace_sampler(buffer ? new ostrel::SamplerT<float>(player->second->share()) : nullptr);
    }
    kelvane_samplers.swap(fresh);
}

// Lets go of the live samples that load after `first`, their generators falling silent; their names.
std::set<std::string> drop_samples_after(const std::string& first) {
    KelvaneSamplerList dropped;
    std::set<std::string> names;
    {
        const KelvaneSceneHold hold;
        std::erase_if(kelvane_samplers, [&](ostrel::SamplerT<float>* s) {
            if (!s || !loads_before(kelvane_samplers, first, s->name)) return false;
            names.insert(s->name);
            dropped.push_back(s);
            return true;
        });
        for (KelvaneGeneratorSampler* generator : collect_sampler_generators()) {
            if (names.contains(generator->sample_name)) generator->replace_sampler(nullptr);
        }
        for (const std::string& name : names) kelvane_samplers.origins.erase(name);
    }
    free_samplers(dropped);
    return names;
}

}  // namespace

KelvaneSamplerList load_samples(const std::string& project_folder, const KelvaneSamplerList& held,
                                bool retry_when_freed) {
    return load_samples_trying(project_folder, held, retry_when_freed, nullptr);
}

void load_samples_left_out(const std::string& project_folder) {
    // Two tries at most: beside the live samples once memory was freed, then in place of those a fresh start would
    // have weighed after it. After the second, what loads after the first sample left out loaded as in a fresh
    // start.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const KelvaneSamplerList& live = kelvane_samplers;
        const auto first =
            std::min_element(live.did_not_fit.begin(), live.did_not_fit.end(), [&](const auto& a, const auto& b) {
                if (a.second.for_room != b.second.for_room) return a.second.for_room;
                return loads_before(live, a.first, b.first);
            });
        if (first == live.did_not_fit.end() || !first->second.for_room) break;
        trim_freed_memory();
        std::set<std::string> tried;
        if (attempt == 0 && memory_left() > first->second.room) {
            for (const auto& [name, left_out] : live.did_not_fit) {
                if (left_out.for_room) tried.insert(name);
            }
        } else if (first->second.behind > 0) {
            const std::string name = first->first;
            for (const auto& [other, left_out] : live.did_not_fit) {
                if (!loads_before(live, other, name)) tried.insert(other);
            }
            tried.merge(drop_samples_after(name));
            trim_freed_memory();
        } else {
            break;
        }
        KelvaneSamplerList fresh = load_samples_trying(project_folder, kelvane_samplers, true, &tried);
        // The project's samples went out of reach since the first load: the library's files would take their names.
        if (fresh.unreachable != kelvane_samplers.unreachable) {
            free_samplers(fresh);
            break;
        }
        install_samples(fresh);
        free_samplers(fresh);
    }
    for (const auto& [name, left_out] : kelvane_samplers.did_not_fit) {
        if (left_out.for_room) ostrel::warning(left_out.why);
    }
}

void free_samplers(KelvaneSamplerList& samplers) {
    for (ostrel::SamplerT<float>* sampler : samplers) delete sampler;
    samplers.clear();
    samplers.brought.clear();
    samplers.origins.clear();
    samplers.unreachable.clear();
    samplers.did_not_fit.clear();
}

ostrel::SamplerT<float>* clone_sampler_in_range(KelvaneSamplerList::const_iterator first,
                                                KelvaneSamplerList::const_iterator last, const std::string& name) {
    for (; first != last; ++first) {
        if (*first && (*first)->name == name) return new ostrel::SamplerT<float>((*first)->share());
    }
    return nullptr;
}

ostrel::SamplerT<float>* clone_sampler_by_name(const std::string& name) {
    return clone_sampler_in_range(kelvane_samplers.cbegin(), kelvane_samplers.cend(), name);
}

std::vector<std::string> get_sample_names() {
    std::vector<std::string> names;
    names.reserve(kelvane_samplers.size());
    for (const ostrel::SamplerT<float>* sampler : kelvane_samplers) {
        if (sampler) names.push_back(sampler->name);
    }
    return names;
}

int get_sample_index(const std::string& name) {
    const std::vector<std::string> names = get_sample_names();
    if (names.empty()) return -1;
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? 0 : static_cast<int>(it - names.begin());
}

std::vector<KelvaneGeneratorSampler*> collect_sampler_generators(const KelvaneRoom& room) {
    std::vector<KelvaneEntity*> entities;
    room.collect_contained_entities(entities);
    std::vector<KelvaneGeneratorSampler*> generators;
    for (KelvaneEntity* entity : entities) {
        auto* sampler = dynamic_cast<KelvaneGeneratorSampler*>(entity);
        if (sampler && !dynamic_cast<KelvaneGeneratorSAM*>(entity)) generators.push_back(sampler);
    }
    return generators;
}

std::vector<KelvaneGeneratorSampler*> collect_sampler_generators() { return collect_sampler_generators(root_room); }

std::string samples_notice(const std::vector<std::string>& names, const std::string& what) {
    if (names.empty()) return {};
    const std::string more = names.size() > 1 ? " AND " + std::to_string(names.size() - 1) + " MORE" : "";
    return (names.size() > 1 ? "SAMPLES '" : "SAMPLE '") + shown_name(names.front()) + "'" + more + " " + what;
}

std::vector<std::string> missing_samples(const KelvaneRoom& room, const KelvaneSamplerList& library) {
    std::set<std::string> held;
    for (const ostrel::SamplerT<float>* sampler : library) {
        if (sampler) held.insert(sampler->name);
    }
    std::set<std::string> missing;
    for (const KelvaneGeneratorSampler* generator : collect_sampler_generators(room)) {
        if (!generator->sample_name.empty() && !held.contains(generator->sample_name)) {
            missing.insert(generator->sample_name);
        }
    }
    return {missing.begin(), missing.end()};
}

std::string loaded_samples_notice(const KelvaneSamplerList& loaded, std::set<std::string> cut) {
    std::string notice;
    if (!loaded.unreachable.empty()) notice += ". PROJECT SAMPLES UNREACHABLE";
    for (const auto& [name, origin] : loaded.origins) {
        if (!origin.cut_short.empty()) cut.insert(name);
    }
    if (!cut.empty()) notice += ". " + samples_notice({cut.begin(), cut.end()}, "CUT SHORT");
    return notice;
}

void show_done_with_missing_samples(const std::string& done, const std::vector<std::string>& missing,
                                    const std::string& project_folder, const KelvaneSamplerList& loaded) {
    const std::string library = resource_file("samples");
    const std::string folders = project_folder.empty()
                                    ? "'" + library + "'"
                                    : "'" + join_path(project_folder, "samples") + "' and '" + library + "'";
    // A file left out for memory is there: the user needs room, not the file.
    std::vector<std::string> unfit, absent;
    for (const std::string& name : missing) {
        if (loaded.did_not_fit.contains(name)) {
            unfit.push_back(name);
            ostrel::warning("sample '", name, "' does not fit: its file is there, but it is not loaded");
        } else {
            absent.push_back(name);
            ostrel::warning("sample '", name, "' is missing: looked for in ", folders);
        }
    }
    // The samplers that play nothing would otherwise show only in the log.
    std::string row = done;
    if (!unfit.empty()) row += ". " + samples_notice(unfit, "DOES NOT FIT");
    if (!absent.empty()) row += ". " + samples_notice(absent, "MISSING");
    add_osd_console_line(row);
}

void reload_samples() {
    // A library that cannot be read (a vanished or unreadable folder) would silence every generator that
    // plays from it, and a project's samples that cannot be reached (a link to an unplugged drive) would give
    // way to the library's files of their names: the samples loaded before stay instead. A project need not
    // have samples.
    const std::string library = resource_file("samples");
    const std::string own = project_path.empty() ? std::string() : join_path(project_path, "samples");
    std::string problem = listing_problem(library, false);
    const bool in_library = !problem.empty();
    if (!in_library && !own.empty()) problem = samples_folder_problem(own);
    // What does not fit is left out and named, as an open leaves it out; what did not fit only beside the samples
    // before is tried again once they are freed. A project's samples that go out of reach between that look and the
    // load (a network dropping) keep what plays all the same.
    KelvaneSamplerList fresh;
    if (problem.empty()) {
        fresh = load_samples(project_path, kelvane_samplers, true);
        problem = fresh.unreachable;
    }
    if (!problem.empty()) {
        free_samplers(fresh);
        ostrel::warning("could not read the samples in '", in_library ? library : own, "': ", problem,
                        ". nothing changes.");
        add_osd_console_line(in_library ? "RELOAD FAILED. NOTHING CHANGES"
                                        : "RELOAD FAILED. PROJECT SAMPLES UNREACHABLE");
        return;
    }
    {
        const KelvaneSceneHold hold;
        for (KelvaneGeneratorSampler* generator : collect_sampler_generators()) {
            generator->replace_sampler(clone_sampler_in_range(fresh.cbegin(), fresh.cend(), generator->sample_name));
        }
        kelvane_samplers.swap(fresh);
    }
    std::set<std::string> old_names;
    for (const ostrel::SamplerT<float>* sampler : fresh) {
        if (sampler) old_names.insert(sampler->name);
    }
    // No generator shares the old buffers any more.
    free_samplers(fresh);
    load_samples_left_out(project_path);
    const std::vector<std::string> names = get_sample_names();
    const std::set<std::string> new_names(names.begin(), names.end());
    std::set<std::string> all = old_names;
    all.insert(new_names.begin(), new_names.end());
    for (const std::string& name : all) {
        const bool in_old = old_names.count(name) != 0;
        const bool in_new = new_names.count(name) != 0;
        ostrel::console(in_old && in_new ? "~ " : in_new ? "+ " : "- ", name);
    }
    std::vector<std::string> missing;
    {
        const KelvaneSceneHold hold;
        missing = missing_samples(root_room, kelvane_samplers);
    }
    show_done_with_missing_samples("RELOAD SAMPLES" + loaded_samples_notice(kelvane_samplers), missing, project_path);
}

void install_sample_library_hooks() {
    KelvaneGeneratorSampler::library_sample_names = get_sample_names;
    KelvaneGeneratorSampler::library_clone_sampler = clone_sampler_by_name;
    set_sample_names_source(get_sample_names);
}
