#include "app/project/project_save.h"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "app/entities/generator_sampler.h"
#include "app/media/sample_library.h"
#include "app/project/project_open.h"
#include "app/project/project_state.h"
#include "app/project/whole_copies.h"
#include "app/scene/audio_pass.h"
#include "app/scene/global_settings.h"
#include "app/scene/scene_hold.h"
#include "app/shell/display_text.h"
#include "app/shell/resource_paths.h"
#include "framework/console/console.h"
#include "framework/json/json_files.h"
#include "framework/json/json_value.h"

namespace fs = std::filesystem;

namespace {

const std::string untitled_prefix = "untitled-";

// What a failed save shows in the window, as "SAVED" shows a save.
const char* const name_taken_notice = "NAME TAKEN. SAVING AS NEW";
const char* const save_failed_notice = "SAVE FAILED. SAVING AS NEW";
const char* const nothing_saved_notice = "SAVE FAILED. NOTHING SAVED";
const char* const saved_notice = "SAVED";

// Whether any object, a dangling link included, is at path; an unknown status counts as free.
bool something_at(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// Takes away a project folder that a failed save made: what it holds was cut short (on a full disk, a sample
// of 0 bytes and no state file).
void remove_made_folder(const std::string& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (ec) ostrel::warning("could not remove '", folder, "': ", ec.message());
}

// A failed save goes on as a new project, and says so in the window.
void save_as_new_instead(const char* notice) {
    add_osd_console_line(notice);
    save_project_as_new();
}

bool is_untitled(const std::string& folder) {
    return folder.empty() || project_name(folder).compare(0, untitled_prefix.size(), untitled_prefix) == 0;
}

// Copies the folder's entries, sub-folders whole, except the temporary files of saves of the state
// file: an interrupted save's leftovers are not part of the project.
void copy_project_entries(const fs::path& from, const fs::path& to, std::error_code& ec) {
    const std::string state_name = fs::path(project_state_path(from.string())).filename().string();
    fs::directory_iterator it(from, ec);
    if (!ec) fs::create_directories(to, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        long pid = 0;
        if (ostrel::is_save_temp_name(it->path().filename().string(), state_name, pid)) continue;
        // The step to the next entry would clear a failed copy's code.
        fs::copy(it->path(), to / it->path().filename(), fs::copy_options::recursive, ec);
        if (ec) return;
    }
}

// Where a library sample goes in the project's samples folder, made as needed; empty, with the reason in
// `problem`, when it cannot go there.
std::string new_sample_destination(const std::string& project_folder, const std::string& target,
                                   const std::string& source, std::string& problem) {
    std::error_code ec;
    fs::create_directories(target, ec);
    const fs::path file_name = fs::path(source).filename();
    const fs::path destination = fs::path(target) / file_name;
    if (ec) {
        problem = ec.message();
    } else if (file_name.empty() || file_name == "." || file_name == ".." ||
               destination.lexically_normal().parent_path() != fs::path(target).lexically_normal() ||
               !path_lies_within(target, project_folder)) {
        // The copy must land in the project's own samples folder, whatever the names say.
        problem = "the destination lies outside the project's samples folder";
    } else if (something_at(destination)) {
        // A link at the destination would be written through, possibly outside the project.
        problem = std::make_error_code(std::errc::file_exists).message();
    }
    return problem.empty() ? destination.string() : std::string();
}

// A project's copy that a copy of an earlier version cut short (a full disk) is copied again, but only a
// plain file inside the project that the library holds whole under the same file name, beginning with the
// copy's bytes.
bool renews_cut_copy(const std::string& project_folder, const std::string& copy, const std::string& source) {
    std::error_code ec;
    return fs::symlink_status(copy, ec).type() == fs::file_type::regular && path_lies_within(copy, project_folder) &&
           fs::path(copy).filename() == fs::path(source).filename() && cut_short(copy) && !cut_short(source) &&
           is_cut_from(copy, source);
}

// The row's line for samples a save left out, instead of "SAVED".
std::string samples_left_out_notice(const std::vector<std::string>& names) {
    const std::string more = names.size() > 1 ? " AND " + std::to_string(names.size() - 1) + " MORE" : "";
    return (names.size() > 1 ? "SAMPLES '" : "SAMPLE '") + names.front() + "'" + more + " NOT SAVED. SCENE SAVED";
}

}  // namespace

std::string sanitize_project_name(std::string name) {
    for (char& c : name) {
        if (c == '/' || c == '\\' || c == ':') c = '-';
    }
    const size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    name = name.substr(first, name.find_last_not_of(' ') - first + 1);
    if (name == "." || name == "..") return {};
    return name;
}

std::string project_folder_for_name(const std::string& parent, const std::string& name) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(join_path(parent, name + ".kelvane")), ec);
    if (ec) p = fs::path(join_path(parent, name + ".kelvane"));
    return p.lexically_normal().string();
}

std::string untitled_project_path(const std::string& folder) {
    const std::string stem = untitled_prefix + local_time_stamp();
    std::string candidate = project_folder_for_name(folder, stem);
    for (int n = 2;; ++n) {
        std::error_code ec;
        // A status that cannot be read counts as free: creating the folder reports the problem.
        if (!fs::exists(candidate, ec) || ec) return candidate;
        candidate = project_folder_for_name(folder, stem + "-" + std::to_string(n));
    }
}

bool copy_project(const std::string& from, const std::string& to) {
    std::error_code ec;
    std::string temp;
    // A copy into the folder itself would keep copying its own output.
    if (path_lies_within(to, from)) {
        ec = std::make_error_code(std::errc::invalid_argument);
    } else {
        // Made under a name that nothing lists and renamed when whole: a copy cut short (a full disk, a crash)
        // never holds the name.
        temp = temporary_sibling(to);
        copy_project_entries(from, temp, ec);
        if (!ec) fs::rename(temp, to, ec);
    }
    if (ec) {
        ostrel::warning("could not copy project '", from, "' to '", to, "': ", ec.message());
        if (!temp.empty()) remove_made_folder(temp);
        return false;
    }
    ostrel::console("copied project '", from, "' to '", to, "'");
    return true;
}

std::vector<std::string> copy_project_samples(const std::string& project_folder, const std::string& library_folder,
                                              const std::set<std::string>& names) {
    std::vector<std::string> left_out;
    const std::string target = join_path(project_folder, "samples");
    const std::map<std::string, std::string> library = scan_sample_folder(library_folder);
    sweep_interrupted_sample_copies(target);
    const std::map<std::string, std::string> present = scan_sample_folder(target);
    if (library.empty()) return left_out;
    for (const std::string& name : names) {
        const auto source = library.find(name);
        if (source == library.end()) continue;
        const auto held = present.find(name);
        std::string destination, problem;
        if (held == present.end()) {
            destination = new_sample_destination(project_folder, target, source->second, problem);
        } else if (renews_cut_copy(project_folder, held->second, source->second)) {
            destination = held->second;
            ostrel::console("'", destination, "' is shorter than its header says. copying it again from the library.");
        } else {
            continue;
        }
        std::error_code ec;
        if (problem.empty()) copy_file_whole(source->second, destination, ec);
        if (ec) problem = ec.message();
        if (!problem.empty()) {
            ostrel::warning("could not copy sample '", source->second, "' into the project: ", problem);
            left_out.push_back(name);
            continue;
        }
        ostrel::console("copied sample '", source->second, "' to '", destination, "'");
    }
    return left_out;
}

bool save_project(const std::string& folder, const std::string& notice) {
    std::error_code ec;
    const bool made_here = !something_at(folder);
    fs::create_directories(folder, ec);
    if (ec) {
        ostrel::warning("could not create project folder '", folder, "': ", ec.message());
        return false;
    }
    ostrel::JSONObject document;
    std::set<std::string> names;
    {
        // Only the snapshot needs the lock; the file is written after the audio thread may go on.
        const KelvaneSceneHold hold;
        if (current_room) {
            current_room->view.pan = view_pan;
            current_room->view.scale = view_scale;
        }
        RoomView view = root_room.view;
        view.play = playing;
        kelvane_state_to_json(document, global_settings, view, root_room);
        for (const KelvaneGeneratorSampler* generator : collect_sampler_generators()) {
            if (!generator->sample_name.empty()) names.insert(generator->sample_name);
        }
    }
    const std::string state_path = project_state_path(folder);
    if (!ostrel::saveJSONObject(&document, state_path, 2)) {
        ostrel::warning("could not save state to '", state_path, "'");
        if (made_here) remove_made_folder(folder);
        return false;
    }
    ostrel::console("saved state to '", state_path, "'");
    ostrel::sweep_stale_save_temps(state_path);
    const std::vector<std::string> left_out = copy_project_samples(folder, resource_file("samples"), names);
    set_project_path(folder);
    ostrel::console("saved project '", project_path, "'");
    if (left_out.empty() || notice != saved_notice) add_osd_console_line(notice);
    if (!left_out.empty()) add_osd_console_line(samples_left_out_notice(left_out));
    return true;
}

void save_current_project() {
    const bool untitled = is_untitled(project_path);
    const std::string name = sanitize_project_name(project_name_text.text);
    std::string target = project_path;
    if (!name.empty()) {
        const std::string parent =
            project_path.empty() ? resource_file("projects") : fs::path(project_path).parent_path().string();
        const std::string candidate = project_folder_for_name(parent, name);
        if (candidate != project_path) {
            if (something_at(candidate)) {
                ostrel::warning("'", candidate, "' already exists. saving as a new project instead.");
                save_as_new_instead(name_taken_notice);
                return;
            }
            if (!project_path.empty() && untitled) {
                std::error_code ec;
                const std::string old_path = project_path;
                fs::rename(old_path, candidate, ec);
                if (ec) {
                    ostrel::warning("could not rename '", old_path, "' to '", candidate, "': ", ec.message(),
                                    ". saving as a new project instead.");
                    save_as_new_instead(save_failed_notice);
                    return;
                }
                ostrel::console("renamed project '", old_path, "' to '", candidate, "'");
                set_project_path(candidate);
                target = candidate;
            } else if (project_path.empty()) {
                target = candidate;
            } else if (copy_project(project_path, candidate)) {
                target = candidate;
            } else {
                ostrel::warning("saving as a new project instead.");
                save_as_new_instead(save_failed_notice);
                return;
            }
        }
    }
    // A folder made for this save (a copy under the new name) would hold the name if the save failed.
    const bool made_here = target != project_path;
    if (target.empty()) {
        save_project_as_new();
    } else if (!save_project(target)) {
        if (made_here) remove_made_folder(target);
        ostrel::warning("could not save to '", target, "'. saving as a new project instead.");
        save_as_new_instead(save_failed_notice);
    }
}

void save_project_as_new() {
    const std::string target = untitled_project_path(resource_file("projects"));
    const std::string from = project_path;
    std::error_code ec;
    // The scene is saved even when the old folder's other files (recordings, its own samples)
    // could not come along, but it says so rather than a plain "SAVED".
    const bool copied = from.empty() || !fs::is_directory(from, ec) || copy_project(from, target);
    if (!save_project(target, copied ? saved_notice : "SAVED WITHOUT THE OLD PROJECT'S FILES")) {
        ostrel::warning("could not save the project to '", target, "'");
        remove_made_folder(target);
        add_osd_console_line(nothing_saved_notice);
        return;
    }
    if (!copied) {
        ostrel::warning("'", target, "' lacks the files of '", from,
                        "' ( recordings, samples ): copying them failed. the scene is saved.");
    }
}
