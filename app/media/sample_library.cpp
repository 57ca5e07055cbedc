#include "app/media/sample_library.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <set>
#include <sstream>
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
#include "framework/audio/sample_loading.h"
#include "framework/console/console.h"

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

namespace {

// A path of /proc/self/mountinfo with its octal escapes ("\040" for a space) undone.
std::string unescaped_mount_path(const std::string& field) {
    auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string path;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
            octal(field[i + 3])) {
            path += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            path += field[i];
        }
    }
    return path;
}

// A folder without "." parts or a trailing separator, so that walking up meets the mount's own folder.
fs::path tidy_folder(const fs::path& folder) {
    fs::path tidy = folder.lexically_normal();
    if (!tidy.has_filename() && tidy.has_relative_path()) tidy = tidy.parent_path();
    return tidy;
}

}  // namespace

uint64_t control_group_memory_limit(const std::string& proc) {
    uint64_t limit = std::numeric_limits<uint64_t>::max();
    // Where each hierarchy is mounted: its file system type and options, the cgroup it shows, and the folder.
    struct Mount {
        std::string type, options, root, point;
    };
    std::vector<Mount> mounts;
    std::ifstream mountinfo(proc + "/mountinfo");
    for (std::string line; std::getline(mountinfo, line);) {
        std::istringstream fields(line);
        std::vector<std::string> before;
        std::string field;
        while (fields >> field && field != "-") before.push_back(field);
        Mount mount;
        if (before.size() < 5 || !(fields >> mount.type)) continue;
        std::string source;
        fields >> source >> mount.options;
        if (mount.type != "cgroup" && mount.type != "cgroup2") continue;
        mount.root = unescaped_mount_path(before[3]);
        mount.point = unescaped_mount_path(before[4]);
        mounts.push_back(std::move(mount));
    }
    auto has_option = [](const std::string& options, const std::string& option) {
        std::istringstream list(options);
        for (std::string item; std::getline(list, item, ',');) {
            if (item == option) return true;
        }
        return false;
    };
    // Each line: hierarchy id, controllers, the cgroup's path; "0::path" is the unified hierarchy.
    std::ifstream groups(proc + "/cgroup");
    for (std::string line; std::getline(groups, line);) {
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        const bool unified = line.compare(0, first, "0") == 0 && controllers.empty();
        if (!unified && !has_option(controllers, "memory")) continue;
        const auto mount = std::find_if(mounts.begin(), mounts.end(), [&](const Mount& m) {
            return unified ? m.type == "cgroup2" : m.type == "cgroup" && has_option(m.options, "memory");
        });
        if (mount == mounts.end()) continue;
        // The group's folder below the mount; where the mount shows another part of the tree (a namespace),
        // the mount's own folder is all that can be read.
        fs::path folder = mount->point;
        const std::string& root = mount->root;
        if (root == "/" || path == root || path.compare(0, root.size() + 1, root + "/") == 0) {
            folder /= fs::path(path.substr(root == "/" ? 0 : root.size())).relative_path();
        }
        // A limit set higher up holds for every group below it.
        const char* file = unified ? "memory.max" : "memory.limit_in_bytes";
        const fs::path top = tidy_folder(mount->point);
        for (fs::path at = tidy_folder(folder);; at = at.parent_path()) {
            std::ifstream value(at / file);
            std::string text;
            if (value >> text && text.size() <= 20 &&
                std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
                try {
                    limit = std::min<uint64_t>(limit, std::stoull(text));
                } catch (const std::out_of_range&) {
                }
            }
            if (at == top || !at.has_relative_path()) break;
        }
    }
    return limit;
}

uint64_t process_memory_bytes(const std::string& proc, bool* by_control_group) {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    uint64_t bytes = std::numeric_limits<uint64_t>::max();
    if (pages > 0 && page_size > 0) bytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
    const uint64_t limit = control_group_memory_limit(proc);
    if (by_control_group) *by_control_group = limit < bytes;
    return std::min(bytes, limit);
}

std::string sample_bound_text() {
    const uint64_t bound = max_loaded_sample_bytes;
    const std::string amount =
        bound >= (uint64_t(1) << 20) ? std::to_string(bound >> 20) + " MiB" : std::to_string(bound) + " bytes";
    // In a container the machine's memory is no measure: its limit is what the figure is half of.
    return "the " + amount + " the samples may take " +
           (sample_bound_by_control_group ? "in this process (half of the memory limit of its control group)"
                                          : "on this machine (half of its memory)");
}

KelvaneSamplerList load_samples(const std::string& project_folder) {
    const std::string library_folder = resource_file("samples");
    const std::map<std::string, std::string> library = scan_sample_folder(library_folder);
    std::map<std::string, std::string> brought;
    if (!project_folder.empty()) brought = scan_sample_folder(join_path(project_folder, "samples"));
    KelvaneSamplerList samplers;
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
    ostrel::SampleScratch scratch;
    options.scratch = &scratch;
    uint64_t held = 0;
    samplers.reserve(order.size());
    for (const auto& [name, path] : order) {
        ostrel::console("loading sample: ", path);
        // A file is refused by its header before it is decoded past what is left of the bound.
        const uint64_t left = max_loaded_sample_bytes - held;
        options.max_bytes = std::min(ostrel::max_sample_bytes, left);
        ostrel::SampleRefusal refusal = ostrel::SampleRefusal::none;
        ostrel::SamplerT<float>* sampler = ostrel::loadSample(path, options, &refusal);
        if (refusal == ostrel::SampleRefusal::too_large && left < ostrel::max_sample_bytes) {
            ostrel::warning("sample '", path, "' does not fit: the samples would take more than ", sample_bound_text(),
                            ". it is not loaded.");
            continue;
        }
        if (!sampler) {
            ostrel::warning("failed to load sample: ", path);
            continue;
        }
        held += static_cast<uint64_t>(sampler->length) * sizeof(float);
        sampler->name = name;
        samplers.push_back(sampler);
    }
    std::sort(samplers.begin(), samplers.end(),
              [](const ostrel::SamplerT<float>* a, const ostrel::SamplerT<float>* b) { return a->name < b->name; });
    return samplers;
}

void free_samplers(KelvaneSamplerList& samplers) {
    for (ostrel::SamplerT<float>* sampler : samplers) delete sampler;
    samplers.clear();
    samplers.brought.clear();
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
    // plays from it: the samples loaded before stay instead. A project need not have samples.
    std::string folder = resource_file("samples");
    std::string problem = listing_problem(folder, false);
    if (problem.empty() && !project_path.empty()) {
        folder = join_path(project_path, "samples");
        problem = listing_problem(folder, true);
    }
    if (!problem.empty()) {
        ostrel::warning("could not read the samples in '", folder, "': ", problem, ". nothing changes.");
        add_osd_console_line("RELOAD FAILED. NOTHING CHANGES");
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
    show_done_with_missing_samples("RELOAD SAMPLES", missing, project_path);
}

void install_sample_library_hooks() {
    KelvaneGeneratorSampler::library_sample_names = get_sample_names;
    KelvaneGeneratorSampler::library_clone_sampler = clone_sampler_by_name;
    set_sample_names_source(get_sample_names);
}
