#include "app/media/sample_library.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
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

// The regular files (links followed) with a sample extension directly inside folder. A failing
// step of the listing ends it with what was found so far.
std::vector<fs::path> list_sample_files(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code status_ec;
        if (!it->is_regular_file(status_ec) || status_ec || !is_sample_file(it->path().string())) continue;
        fs::path absolute = fs::absolute(it->path(), status_ec);
        if (status_ec) continue;
        files.push_back(absolute.lexically_normal());
    }
    return files;
}

// The sample names of the links directly inside folder that lead to nothing now (a drive unplugged), each
// named in a warning: the project holds them all the same, and the library's file of such a name does not
// play in its place.
std::set<std::string> sample_links_to_nothing(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code status_ec;
        if (!it->is_symlink(status_ec) || !is_sample_file(it->path().string()) ||
            fs::status(it->path(), status_ec).type() != fs::file_type::not_found)
            continue;
        ostrel::warning("sample '", it->path().string(), "' is a link to '",
                        fs::read_symlink(it->path(), status_ec).string(),
                        "', where nothing is now. the library's file of its name does not stand in for it.");
        names.insert(it->path().stem().string());
    }
    return names;
}

// The offline render's rate: the requested one, else the default of an offline run.
uint32_t offline_rate() { return audio_sample_rate > 0 ? static_cast<uint32_t>(audio_sample_rate) : 44100u; }

}  // namespace

std::string listing_problem(const std::string& folder, bool missing_ok) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (!ec || (missing_ok && ec == std::errc::no_such_file_or_directory)) return {};
    return ec.message();
}

std::map<std::string, std::string> scan_sample_folder(const std::string& folder) {
    std::map<std::string, std::string> samples;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return samples;
    std::vector<fs::path> files = list_sample_files(folder);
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
    struct stat link {};
    if (::lstat(folder.c_str(), &link) != 0) return {};  // no samples of its own
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (!ec) return {};
    if (!S_ISLNK(link.st_mode)) return ec.message();
    const std::string target = fs::read_symlink(folder, ec).string();
    struct stat reached {};
    if (::stat(folder.c_str(), &reached) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return "it is a link to '" + target + "', where nothing is now";
    return "it is a link to '" + target + "', which cannot be read: " + listing_problem(folder, false);
}

KelvaneSamplerList load_samples(const std::string& project_folder, const KelvaneSamplerList& held) {
    const std::string library_folder = resource_file("samples");
    const std::map<std::string, std::string> library = scan_sample_folder(library_folder);
    std::map<std::string, std::string> brought;
    KelvaneSamplerList samplers;
    if (!project_folder.empty()) {
        const std::string own = join_path(project_folder, "samples");
        brought = scan_sample_folder(own);
        samplers.unreachable = samples_folder_problem(own);
        // Which names it brings is unknown: the library's files play under them, and the rows say so.
        if (!samplers.unreachable.empty()) {
            ostrel::warning("the project's samples in '", own, "' cannot be reached: ", samplers.unreachable,
                            ". the library's files of their names play in their place.");
        }
    }
    for (const auto& entry : brought) samplers.brought.insert(entry.first);
    if (!project_folder.empty()) samplers.brought.merge(sample_links_to_nothing(join_path(project_folder, "samples")));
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
    const uint64_t beside = memory_left();
    uint64_t kept = 0, decoded = 0;
    samplers.reserve(order.size());
    for (const auto& [name, path] : order) {
        KelvaneSampleOrigin origin;
        const bool known = file_origin(path, rate, origin);
        const uint64_t set_left = max_loaded_sample_bytes - kept;
        if (const ostrel::SamplerT<float>* same = known ? unchanged_player(held, name, path, origin) : nullptr) {
            const uint64_t bytes = static_cast<uint64_t>(same->length) * sizeof(float);
            if (bytes <= set_left) {
                kept += bytes;
                samplers.push_back(new ostrel::SamplerT<float>(same->share()));
                samplers.origins[name] = held.origins.at(name);
                continue;
            }
        }
        ostrel::console("loading sample: ", path);
        // A file is refused by its header before it is decoded past what is left of either bound.
        const uint64_t peak_left = beside > decoded ? beside - decoded : 0;
        options.max_bytes = std::min({ostrel::max_sample_bytes, set_left, peak_left});
        ostrel::SampleRefusal refusal = ostrel::SampleRefusal::none;
        ostrel::SampleLoadReport report;
        options.report = &report;
        options.digest = known && origin.coarse_times;
        ostrel::SamplerT<float>* sampler = ostrel::loadSample(path, options, &refusal);
        if (refusal == ostrel::SampleRefusal::too_large && options.max_bytes < ostrel::max_sample_bytes) {
            if (set_left <= peak_left) {
                ostrel::warning("sample '", path, "' does not fit: the samples would take more than ",
                                sample_bound_text(), ". it is not loaded.");
            } else {
                ostrel::warning("sample '", path, "' does not fit beside what this process holds: decoding it would ",
                                "take more than the ", memory_text(peak_left), " left of what it may hold (",
                                memory_text(process_memory_limit), "). it is not loaded.");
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
    std::sort(samplers.begin(), samplers.end(),
              [](const ostrel::SamplerT<float>* a, const ostrel::SamplerT<float>* b) { return a->name < b->name; });
    return samplers;
}

void free_samplers(KelvaneSamplerList& samplers) {
    for (ostrel::SamplerT<float>* sampler : samplers) delete sampler;
    samplers.clear();
    samplers.brought.clear();
    samplers.origins.clear();
    samplers.unreachable.clear();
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
                                    const std::string& project_folder) {
    const std::string library = resource_file("samples");
    const std::string folders = project_folder.empty()
                                    ? "'" + library + "'"
                                    : "'" + join_path(project_folder, "samples") + "' and '" + library + "'";
    for (const std::string& name : missing) {
        ostrel::warning("sample '", name, "' is missing: looked for in ", folders);
    }
    // The samplers that play nothing would otherwise show only in the log.
    add_osd_console_line(missing.empty() ? done : done + ". " + samples_notice(missing, "MISSING"));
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
    if (!problem.empty()) {
        ostrel::warning("could not read the samples in '", in_library ? library : own, "': ", problem,
                        ". nothing changes.");
        add_osd_console_line(in_library ? "RELOAD FAILED. NOTHING CHANGES"
                                        : "RELOAD FAILED. PROJECT SAMPLES UNREACHABLE");
        return;
    }
    // What does not fit is left out and named, as an open leaves it out.
    KelvaneSamplerList fresh = load_samples(project_path);
    std::vector<std::string> missing;
    {
        const KelvaneSceneHold hold;
        for (KelvaneGeneratorSampler* generator : collect_sampler_generators()) {
            generator->replace_sampler(clone_sampler_in_range(fresh.cbegin(), fresh.cend(), generator->sample_name));
        }
        kelvane_samplers.swap(fresh);
        missing = missing_samples(root_room, kelvane_samplers);
    }
    std::set<std::string> old_names;
    for (const ostrel::SamplerT<float>* sampler : fresh) {
        if (sampler) old_names.insert(sampler->name);
    }
    const std::vector<std::string> names = get_sample_names();
    const std::set<std::string> new_names(names.begin(), names.end());
    std::set<std::string> all = old_names;
    all.insert(new_names.begin(), new_names.end());
    for (const std::string& name : all) {
        const bool in_old = old_names.count(name) != 0;
        const bool in_new = new_names.count(name) != 0;
        ostrel::console(in_old && in_new ? "~ " : in_new ? "+ " : "- ", name);
    }
    // No generator shares the old buffers any more.
    free_samplers(fresh);
    show_done_with_missing_samples("RELOAD SAMPLES" + loaded_samples_notice(kelvane_samplers), missing, project_path);
}

void install_sample_library_hooks() {
    KelvaneGeneratorSampler::library_sample_names = get_sample_names;
    KelvaneGeneratorSampler::library_clone_sampler = clone_sampler_by_name;
    set_sample_names_source(get_sample_names);
}
