#include "app/project/project_save.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "app/entities/generator_sampler.h"
#include "app/media/recorder.h"
#include "app/media/sample_library.h"
#include "app/project/project_hold.h"
#include "app/project/project_open.h"
#include "app/project/project_state.h"
#include "app/project/whole_copies.h"
#include "app/scene/audio_pass.h"
#include "app/scene/global_settings.h"
#include "app/scene/scene_hold.h"
#include "app/shell/display_text.h"
#include "app/shell/resource_paths.h"
#include "framework/audio/sample_loading.h"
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

// Whether an entry of a project folder is a temporary file of a save of its state file: an interrupted
// save's leftovers are not part of the project.
bool is_state_save_leftover(const std::string& name) {
    static const std::string state_name = fs::path(project_state_path("p")).filename().string();
    long pid = 0;
    return ostrel::is_save_temp_name(name, state_name, pid);
}

// A take still being written where a copy of the folder reads it (through a recordings folder linked within the
// project too) would be copied with a header that says it is empty: it ends first, as the record key ends it, so
// the copy and the folder both hold it whole. A take out of the project is only linked to, and records on.
void end_recording_in(const std::string& folder) {
    if (!recorder.is_recording()) return;
    // Naming an untitled project moves its folder and the take in it, which leaves the take's old path empty.
    std::error_code ec;
    if (!fs::exists(recorder.path(), ec) || copy_reaches_file(folder, recorder.path())) stop_recording();
}

// Naming an untitled project moves its folder, and a take being recorded in it goes along: once the file the
// take was reached by is found, as the same file, under the new name, the recorder names it there.
void follow_moved_take(const std::string& from, const std::string& to, const struct stat& before) {
    const fs::path inside = fs::path(recorder.path()).lexically_relative(from);
    if (inside.empty() || *inside.begin() == "..") return;
    const std::string moved = (fs::path(to) / inside).string();
    struct stat after {};
    std::error_code ec;
    if (::stat(moved.c_str(), &after) != 0 || after.st_dev != before.st_dev || after.st_ino != before.st_ino ||
        fs::exists(recorder.path(), ec))
        return;
    recorder.take_moved_to(moved);
    ostrel::console("the take being recorded is now '", moved, "'");
}

// Makes a new folder for a save as new under the first untitled name that is still free when it is made;
// empty, with a warning, when none can be made.
std::string claim_untitled_folder(const std::string& projects) {
    std::error_code ec;
    std::string candidate;
    // Another process may take each name between the look and the claim; a few tries always suffice.
    for (int attempt = 0; attempt < 100; ++attempt) {
        candidate = untitled_project_path(projects);
        claim_new_folder(candidate, ec);
        if (!name_taken(ec)) break;
    }
    if (!ec) return candidate;
    ostrel::warning("could not create project folder '", candidate, "': ", ec.message());
    return {};
}

// Why a sample that the project lacks cannot come from the library folder.
std::string missing_sample_reason(const std::string& library_folder) {
    const std::string problem = listing_problem(library_folder, false);
    if (!problem.empty()) return "the sample library '" + library_folder + "' cannot be read: " + problem;
    return "neither the project nor the sample library '" + library_folder + "' holds it";
}

// Where a library sample goes in the project's samples folder, made as needed; empty, with the reason in
// `problem`, when it cannot go there.
std::string new_sample_destination(bool target_inside_project, const std::string& target, const std::string& source,
                                   std::string& problem) {
    std::error_code ec;
    // A samples folder made now lasts through a power cut as the copies in it do.
    if (fs::create_directories(target, ec)) ostrel::sync_folder(fs::path(target).parent_path().string());
    const fs::path file_name = fs::path(source).filename();
    const fs::path destination = fs::path(target) / file_name;
    if (ec) {
        problem = ec.message();
    } else if (file_name.empty() || file_name == "." || file_name == ".." ||
               destination.lexically_normal().parent_path() != fs::path(target).lexically_normal() ||
               !target_inside_project) {
        // The copy must land in the project's own samples folder, whatever the names say.
        problem = "the destination lies outside the project's samples folder";
    } else if (something_at(destination)) {
        // A link at the destination would be written through, possibly outside the project.
        problem = std::make_error_code(std::errc::file_exists).message();
    }
    return problem.empty() ? destination.string() : std::string();
}

// A project's copy that a copy of an earlier version cut short (a full disk), or made of a library file still
// being written (its header's sizes not yet filled in), does not load whole: it is copied again, but only a plain
// file in the project's own samples folder that the library holds whole under the same file name, beginning with
// the copy's bytes (the sizes in its header aside). A copy as long as the library's file is never cut from it, so
// a save of whole copies reads two sizes each and opens none of them. `why` says what is wrong with the copy.
bool renews_copy(const std::string& copy, const std::string& source, const std::function<bool()>& target_inside,
                 std::string& why) {
    std::error_code ec, source_ec;
    const uintmax_t size = fs::file_size(copy, ec);
    if (ec || size >= fs::file_size(source, source_ec) || source_ec) return false;
    if (fs::symlink_status(copy, ec).type() != fs::file_type::regular || !target_inside() ||
        fs::path(copy).filename() != fs::path(source).filename())
        return false;
    const std::string problem = ostrel::check_sample_file(copy).problem;
    if (problem.empty() || !ostrel::check_sample_file(source).problem.empty() || !is_cut_from(copy, source))
        return false;
    why = cut_short(copy) ? "is shorter than its header says" : "does not load whole (" + problem + ")";
    return true;
}

// Whether a FIFO, a device or a socket stands at `path`: a saver would write into it, or wait on it.
bool is_special_file(const fs::path& path) {
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(path, ec).type();
    return type == fs::file_type::fifo || type == fs::file_type::block || type == fs::file_type::character ||
           type == fs::file_type::socket;
}

// Puts a file holding the document in the place of the state file, whatever stands there.
bool replace_state_file(const ostrel::JSONObject& document, const std::string& state_path) {
    const std::error_code ec = ostrel::write_text_whole(state_path, document.serialize(2));
    if (ec) ostrel::warning("could not write '", state_path, "': ", ec.message());
    return !ec;
}

// Writes the document into the state file of `folder`. A link there that leads to a file within the project is
// written through; one that leads out of it (to a file of the user's, in a project from someone else) is replaced
// by a file of the project's own, and what it led to is left as it was: a save writes nothing outside the project.
// A FIFO or a device put in the state file's place is replaced the same way, never written into nor waited on.
bool write_state_file(ostrel::JSONObject& document, const std::string& state_path, const std::string& folder) {
    std::error_code ec;
    if (is_special_file(state_path)) {
        ostrel::console("'", state_path, "' is not a file. the save replaces it with a file of the project's own.");
        return replace_state_file(document, state_path);
    }
    if (!fs::is_symlink(state_path, ec)) return ostrel::saveJSONObject(&document, state_path, 2);
    // Link by link, so that one leading to nothing says where that would be.
    fs::path at = state_path;
    for (int hop = 0; hop < 40 && !ec && fs::is_symlink(at, ec); ++hop) {
        const fs::path to = fs::read_symlink(at, ec);
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
    std::error_code kind_ec;
    const fs::path resolved = ec || fs::is_symlink(at, kind_ec) ? fs::path() : fs::weakly_canonical(at, ec);
    if (!ec && !resolved.empty() && path_lies_within(resolved.string(), folder) &&
        !fs::is_directory(resolved, kind_ec) && !is_special_file(resolved))
        return ostrel::saveJSONObject(&document, resolved.string(), 2);
    ostrel::console("'", state_path, "' is a link",
                    resolved.empty() ? std::string() : " to '" + resolved.string() + "'",
                    " that leads to no file of the project. the save replaces the link with a file of the project's "
                    "own and leaves what it leads to alone.");
    return replace_state_file(document, state_path);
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
    // A dangling link takes the name too. A status that cannot be read counts as free: claiming the folder
    // reports the problem.
    for (int n = 2; something_at(candidate); ++n)
        candidate = project_folder_for_name(folder, stem + "-" + std::to_string(n));
    return candidate;
}

std::string copy_project(const std::string& from, const std::string& to, bool* taken,
                         const std::function<std::string()>& another_name) {
    std::error_code ec;
    std::string temp, landed = to;
    ProjectHold hold;
    if (taken) *taken = false;
    // A copy into the folder itself would keep copying its own output.
    if (path_lies_within(to, from)) {
        ec = std::make_error_code(std::errc::invalid_argument);
    } else {
        // Made under a name that nothing lists and renamed when whole: a copy cut short (a full disk, a crash)
        // never holds the name, and the rename never lands on a folder that another save made meanwhile.
        // The copy is held while it is made, and the open project's own hold file is no part of it.
        temp = copy_folder_to_temporary(
            from, to, [](const std::string& name) { return is_state_save_leftover(name) || is_hold_file(name); }, ec,
            &hold);
        for (int attempt = 0; !ec; ++attempt) {
            rename_without_replacing(temp, landed, ec);
            if (!name_taken(ec) || !another_name || attempt == 100) break;
            const std::string next = another_name();
            ostrel::console("'", landed, "' was taken while the copy was made. the copy goes to '", next, "'");
            landed = next;
            ec.clear();
        }
    }
    if (ec) {
        if (taken) *taken = name_taken(ec);
        ostrel::warning("could not copy project '", from, "' to '", landed, "': ", ec.message());
        if (!temp.empty()) remove_made_folder(temp);
        return {};
    }
    // Whole under its name, it is no leftover: the hold ends, and with it the hold file.
    hold.moved_to(landed);
    ostrel::console("copied project '", from, "' to '", landed, "'");
    return landed;
}

std::vector<std::string> copy_project_samples(const std::string& project_folder, const std::string& library_folder,
                                              const std::set<std::string>& names, const KelvaneSamplerList& loaded) {
    std::vector<std::string> left_out;
    std::set<std::string> from_library;
    for (const ostrel::SamplerT<float>* sampler : loaded) {
        if (sampler && !loaded.brought.contains(sampler->name)) from_library.insert(sampler->name);
    }
    const std::string target = join_path(project_folder, "samples");
    const std::map<std::string, std::string> library = scan_sample_folder(library_folder);
    // Resolving reads every link of the path: once a save.
    std::optional<bool> inside;
    const std::function<bool()> target_inside = [&] {
        if (!inside) inside = path_lies_within(target, project_folder);
        return *inside;
    };
    // A samples folder that is a link out of the project is someone else's: nothing in it is ours to remove.
    if (target_inside()) sweep_interrupted_sample_copies(target);
    // A samples folder that cannot be reached (a link to an unplugged drive, a listing that broke off) takes no
    // copy, and the reason is that, not what making a folder over its link would say. A name it holds that cannot
    // be played from it (a link that cannot be followed) is its own all the same.
    const KelvaneSampleFolder there = read_sample_folder(target);
    const std::map<std::string, std::string>& present = there.files;
    const std::string& unreachable = there.unreachable;
    for (const std::string& name : names) {
        const auto source = library.find(name);
        const auto held = present.find(name);
        const auto stuck = there.unplayable.find(name);
        std::string destination, problem;
        if (held != present.end()) {
            std::string why;
            if (source == library.end() || !renews_copy(held->second, source->second, target_inside, why)) continue;
            destination = held->second;
            ostrel::console("'", destination, "' ", why, ". copying it again from the library.");
        } else if (!unreachable.empty()) {
            ostrel::warning("could not save sample '", name, "' with the project: the project's samples in '", target,
                            "' cannot be reached: ", unreachable);
            left_out.push_back(name);
            continue;
        } else if (stuck != there.unplayable.end()) {
            ostrel::warning("could not save sample '", name, "' with the project: ", stuck->second);
            left_out.push_back(name);
            continue;
        } else if (!loaded.unreachable.empty()) {
            // Which names the project brought was unknown when the samples that play were loaded: the library's file
            // of any of them could take the place of the project's own, in this copy and in every later open of it.
            ostrel::warning("could not save sample '", name, "' with the project: the project's own samples could ",
                            "not be reached when they were loaded (", loaded.unreachable,
                            "), and the library's file never stands in for one of them");
            left_out.push_back(name);
            continue;
        } else if (loaded.brought.contains(name)) {
            // The project's own sound, which a copy of it lacks (a link a file system without links left out):
            // the library's older file of that name would play in its place.
            ostrel::warning("could not save sample '", name, "' with the project: the project brought its own file ",
                            "of that name, which '", target, "' lacks, and the library's never stands in for it");
            left_out.push_back(name);
            continue;
        } else if (source == library.end()) {
            // A scene that plays it would open silent: the save says so.
            ostrel::warning("could not save sample '", name,
                            "' with the project: ", missing_sample_reason(library_folder));
            left_out.push_back(name);
            continue;
        } else if (!from_library.contains(name)) {
            // Copied in, a sample the open left out would be the project's own, loaded before the library's that
            // did fit: the project would weigh more than what played.
            ostrel::warning("could not save sample '", name,
                            "' with the project: it is not loaded (the open or the reload left it out, or it came "
                            "later), and a save copies in only the library samples that are");
            left_out.push_back(name);
            continue;
        } else {
            destination = new_sample_destination(target_inside(), target, source->second, problem);
        }
        // Only a file that reads whole: one another program is still writing would not load in the project.
        if (problem.empty()) problem = copy_sample_whole(source->second, destination);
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
    if (!write_state_file(document, state_path, folder)) {
        ostrel::warning("could not save state to '", state_path, "'");
        if (made_here) remove_made_folder(folder);
        return false;
    }
    ostrel::console("saved state to '", state_path, "'");
    ostrel::sweep_stale_save_temps(state_path);
    const std::vector<std::string> left_out =
        copy_project_samples(folder, resource_file("samples"), names, kelvane_samplers);
    set_project_path(folder);
    ostrel::console("saved project '", project_path, "'");
    if (left_out.empty() || notice != saved_notice) add_osd_console_line(notice);
    if (!left_out.empty()) add_osd_console_line(samples_notice(left_out, "NOT SAVED. SCENE SAVED"));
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
            // Another process may take the name meanwhile: the folder lands there only while nothing is.
            std::error_code ec;
            bool taken = false;
            if (!project_path.empty() && untitled) {
                const std::string old_path = project_path;
                struct stat take {};
                const bool recording = recorder.is_recording() && ::stat(recorder.path().c_str(), &take) == 0;
                rename_without_replacing(old_path, candidate, ec);
                if (ec) {
                    ostrel::warning("could not rename '", old_path, "' to '", candidate, "': ", ec.message(),
                                    ". saving as a new project instead.");
                    save_as_new_instead(name_taken(ec) ? name_taken_notice : save_failed_notice);
                    return;
                }
                ostrel::console("renamed project '", old_path, "' to '", candidate, "'");
                if (recording) follow_moved_take(old_path, candidate, take);
                set_project_path(candidate);
            } else if (project_path.empty()) {
                claim_new_folder(candidate, ec);
                if (ec) {
                    ostrel::warning("could not create project folder '", candidate, "': ", ec.message(),
                                    ". saving as a new project instead.");
                    save_as_new_instead(name_taken(ec) ? name_taken_notice : save_failed_notice);
                    return;
                }
            } else {
                end_recording_in(project_path);
                if (copy_project(project_path, candidate, &taken).empty()) {
                    ostrel::warning("saving as a new project instead.");
                    save_as_new_instead(taken ? name_taken_notice : save_failed_notice);
                    return;
                }
            }
            target = candidate;
        }
    }
    // A folder made for this save (a copy under the new name, a claimed name) would hold the name if the
    // save failed.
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
    const std::string projects = resource_file("projects");
    const std::string from = project_path;
    std::error_code ec;
    const bool has_files = !from.empty() && fs::is_directory(from, ec);
    std::string target;
    if (has_files) {
        end_recording_in(from);
        // The name is only chosen; another process may land there first, and the copy then takes the next.
        target = copy_project(from, untitled_project_path(projects), nullptr,
                              [&projects] { return untitled_project_path(projects); });
    }
    // The scene is saved even when the old folder's other files (recordings, its own samples)
    // could not come along, but it says so rather than a plain "SAVED".
    const bool copied = !has_files || !target.empty();
    if (target.empty()) target = claim_untitled_folder(projects);
    if (target.empty()) {
        add_osd_console_line(nothing_saved_notice);
        return;
    }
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
