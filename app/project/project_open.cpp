#include "app/project/project_open.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include "app/control/kelvane_osc.h"
#include "app/entities/entity.h"
#include "app/media/sample_library.h"
#include "app/project/project_hold.h"
#include "app/project/project_state.h"
#include "app/project/whole_copies.h"
#include "app/scene/audio_pass.h"
#include "app/scene/beat_clock.h"
#include "app/scene/global_settings.h"
#include "app/scene/scene_hold.h"
#include "app/shell/benchmark.h"
#include "app/shell/command_line.h"
#include "app/shell/display_text.h"
#include "app/shell/process_memory.h"
#include "app/shell/resource_paths.h"
#include "framework/api/settings_calls.h"
#include "framework/console/console.h"
#include "framework/json/json_files.h"
#include "framework/json/json_text.h"
#include "framework/json/json_value.h"
#include "framework/platform/file_dialogs.h"

namespace fs = std::filesystem;

std::string project_path;
KelvaneTextEditable project_name_text;
KelvaneProjectHooks project_hooks;
// The window's view offset; opening sets it, saving stores it, the view code moves it.
ostrel::PVector view_pan;

namespace {

const std::string untitled_prefix = "untitled-";

// The hold on the open project's folder, for as long as it is open: no sweep of this process or another removes
// it, whatever it is named.
ProjectHold open_project_hold;

// Absolute, lexically normal, without a trailing separator.
fs::path normal_absolute(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    if (ec) p = fs::path(path);
    p = p.lexically_normal();
    if (p.has_parent_path() && !p.has_filename()) p = p.parent_path();
    return p;
}

// Gives the leftovers a failed open took their names back, whichever way the open ends, after its hold ends: the
// records of their makers stay, so that a sweep can still prove them dead.
struct RecoveryKept {
    const std::vector<RecoveredCopy>& copies;
    ProjectHold& hold;
    bool kept = false;
    ~RecoveryKept() {
        if (kept) return;
        hold.release_keeping_others();
        return_recovered_copies(copies);
    }
};

// The regular files (links followed) of `folder` with a sample's extension, by name.
std::vector<fs::path> sample_files(const std::string& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code status_ec;
        if (it->is_regular_file(status_ec) && is_sample_file(it->path().string())) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The samples of the project `folder` shorter than their header says that its load did not name already (one
// too short to load at all, say), each named whole on the console.
std::set<std::string> samples_cut_short(const std::string& folder, const KelvaneSamplerList& loaded) {
    std::set<std::string> names;
    for (const fs::path& file : sample_files(join_path(folder, "samples"))) {
        const std::string name = file.stem().string();
        const auto origin = loaded.origins.find(name);
        if ((origin != loaded.origins.end() && !origin->second.cut_short.empty()) || !cut_short(file.string()))
            continue;
        ostrel::warning("sample '", name, "' is cut short: '", file.string(), "' is shorter than its header says");
        names.insert(name);
    }
    return names;
}

// ". RECORDING 'y' CUT SHORT" ("RECORDINGS 'y' AND <n> MORE") for the takes of the project `folder` that are
// shorter than their header says, each named whole on the console; empty when none is.
std::string recordings_cut_short(const std::string& folder) {
    std::vector<std::string> names;
    for (const fs::path& file : sample_files(join_path(folder, "recordings"))) {
        if (!cut_short(file.string())) continue;
        ostrel::warning("recording '", file.stem().string(), "' is cut short: '", file.string(),
                        "' is shorter than its header says");
        names.push_back(file.stem().string());
    }
    if (names.empty()) return {};
    const std::string more = names.size() > 1 ? " AND " + std::to_string(names.size() - 1) + " MORE" : "";
    return (names.size() > 1 ? ". RECORDINGS '" : ". RECORDING '") + shown_name(names.front()) + "'" + more +
           " CUT SHORT";
}

}  // namespace

std::string resolve_project_folder(const std::string& path) {
    if (path.empty()) return {};
    const fs::path p = normal_absolute(path);
    std::error_code ec;
    if (fs::is_directory(p, ec) && fs::is_regular_file(p / "project.json", ec)) return p.string();
    if (p.filename() == "project.json" && fs::is_regular_file(p, ec)) return p.parent_path().string();
    return {};
}

float project_sample_rate() {
    if (benchmark.offline) return audio_sample_rate > 0 ? static_cast<float>(audio_sample_rate) : 44100.0f;
    const int device_rate = ostrel::get_audio_sample_rate();
    if (device_rate > 0) return static_cast<float>(device_rate);
    // Without a device generators still need a real rate; 0 would leave them silent or broken.
    return audio_sample_rate > 0 ? static_cast<float>(audio_sample_rate) : 48000.0f;
}

bool open_project(const std::string& path) {
    const std::string folder = resolve_project_folder(path);
    if (folder.empty()) {
        ostrel::warning("'", path, "' is not a project ( a `", ".kelvane", "` folder holding `", "project.json",
                        "` ). nothing changes.");
        return false;
    }

    // What the user asked for is taken before anything is swept or read: a leftover of an interrupted copy
    // becomes a project of its own under a name that no sweep of this process or another removes, however the
    // path reaches it, unless the copy is still being made. A failed open gives the names back. Benchmarks
    // and offline renders only read it.
    const bool read_only = benchmark.enabled || benchmark.offline;
    std::vector<RecoveredCopy> recovered;
    std::string opened = folder, problem;
    if (!read_only) {
        opened = recover_interrupted_copies(
            folder, {resource_file("projects"), fs::path(folder).parent_path().string()}, recovered, problem);
    }
    if (opened.empty()) {
        ostrel::warning("could not open '", folder, "': ", problem, ". nothing changes.");
        return false;
    }
    // Held while it is read, and from then on while it is open; a benchmark or an offline render writes nothing.
    ProjectHold folder_hold;
    RecoveryKept kept{recovered, folder_hold};
    if (!folder_hold.take(opened, read_only ? HoldKind::read : HoldKind::open)) {
        ostrel::warning("could not open '", opened, "': another running Kelvane is removing or renaming it. ",
                        "nothing changes.");
        return false;
    }

    const std::string state_path = project_state_path(opened);
    // The state file is read before any sample is decoded, and no further than its bound whatever size it
    // declares: one too large, or holding more than its size says, costs nothing. Its tree is built beside what the
    // process holds and the text, so it may take no more than what is left then.
    std::string unread;
    const MemoryLeft left = memory_left_now();
    std::unique_ptr<ostrel::JSONObject> document(
        ostrel::loadJSONObject(state_path, max_state_file_bytes, &unread, left.bytes));
    if (!document) {
        // Where what is left, not the file's own allowance, refused it, the console says whose memory is held.
        ostrel::warning("could not load state from '", state_path, "': ", unread,
                        unread.starts_with(ostrel::json_memory_left_problem) ? ": " + memory_held_text(left) : "");
        return false;
    }

    // The slow part runs without the lock while the old scene keeps playing. What does not fit beside the rest is
    // left out and named: the bound never turns a project away for the sound it holds. What only the old scene's
    // samples kept out is tried again once they are freed, when nothing can fail the open any more.
    KelvaneSamplerList fresh = load_samples(opened, kelvane_samplers, true);
    KelvaneStateContext context;
    context.sample_rate = project_sample_rate();
    context.sample_lookup = [&fresh](const std::string& name) {
        return clone_sampler_in_range(fresh.cbegin(), fresh.cend(), name);
    };
    auto state = std::make_unique<KelvaneState>();
    if (!kelvane_state_from_json(*document, context, *state)) {
        ostrel::warning("could not load state from '", state_path, "'. current state is left untouched.");
        state.reset();
        free_samplers(fresh);
        return false;
    }
    document.reset();
    ostrel::console("loaded state from '", state_path, "'");
    kept.kept = true;

    {
        const KelvaneSceneHold hold;
        if (project_hooks.reset_interaction) project_hooks.reset_interaction();
        if (project_hooks.leave_rooms) project_hooks.leave_rooms();
        current_room = &root_room;
        solo = false;
        global_settings = state->global;
        playing = state->view.play;
        beat_clock.realign();
        root_room.swap(state->room);
        kelvane_samplers.swap(fresh);
        view_pan = root_room.view.pan;
        view_scale = root_room.view.scale;
        KelvaneEntity::id_counter = state->id_counter;
        root_room.update_capacity();
        open_project_hold = std::move(folder_hold);
        set_project_path(opened);
        clear_undo_slot();
        osc_control.clear_reported();
    }
    for (const RecoveredCopy& copy : recovered)
        add_osd_console_line("RECOVERED AS '" + shown_name(project_name(copy.project)) + "'");
    // Only an open that succeeds sweeps: an interrupted save's state file, and copies of projects to new names,
    // which go beside them, where a crash cut one short. The open project is held; the folder asked for stays too,
    // whatever its name.
    ostrel::sweep_stale_save_temps(state_path);
    sweep_interrupted_project_copies(fs::path(opened).parent_path().string(), {folder, opened});
    // The old entities go after the unlock, so the audio thread never waits for their destructors;
    // then no generator shares the old library's buffers any more.
    state->room.clear();
    free_samplers(fresh);
    load_samples_left_out(opened);
    std::vector<std::string> missing;
    {
        const KelvaneSceneHold hold;
        missing = missing_samples(root_room, kelvane_samplers);
    }
    // What was cut short plays or shows only its beginning, and a project's samples out of reach give way to the
    // library's: the row says so, not plain success. An interrupted copy's files are looked at as well.
    const bool recovering = !recovered.empty();
    std::string done =
        "OPENED" + loaded_samples_notice(kelvane_samplers, recovering ? samples_cut_short(opened, kelvane_samplers)
                                                                      : std::set<std::string>());
    if (recovering) done += recordings_cut_short(opened);
    ostrel::console("opened project '", project_path, "'");
    show_done_with_missing_samples(done, missing, project_path);
    return true;
}

void set_project_path(const std::string& folder) {
    project_path = folder.empty() ? std::string() : normal_absolute(folder).string();
    // The folder the open project became is held; the one before, when it is another folder, no more. A
    // benchmark or an offline render holds it only while it reads it.
    if (project_path.empty() || benchmark.enabled || benchmark.offline) {
        open_project_hold.release();
    } else if (open_project_hold.holds_file_in(project_path)) {
        open_project_hold.moved_to(project_path);
    } else {
        open_project_hold.take(project_path, HoldKind::open);
    }
    const std::string name = project_name(project_path);
    const bool untitled = project_path.empty() || name.compare(0, untitled_prefix.size(), untitled_prefix) == 0;
    project_name_text.text = untitled ? std::string() : name;
    project_name_text.cursor = project_name_text.text.size();
    update_window_title();
}

void clear_undo_slot() {
    if (project_hooks.clear_undo) project_hooks.clear_undo();
    osd_console_lines.clear();
}

void open_project_dialog_callback(const std::string& folder) {
    if (folder.empty()) {
        ostrel::console("opening project cancelled ( if no dialog appeared, start with `--project <folder>` instead )");
        // No dialog could be shown (no portal or dialog program): without a line in the window nothing would tell.
        if (!ostrel::fileDialogError().empty()) add_osd_console_line("FOLDER DIALOG FAILED. NOTHING CHANGES");
        return;
    }
    if (!open_project(folder)) add_osd_console_line("OPEN FAILED. NOTHING CHANGES");
}

void show_open_project_dialog() {
    const std::string start =
        project_path.empty() ? resource_file("projects") : fs::path(project_path).parent_path().string();
    ostrel::selectFolder("Select a kelvane project", open_project_dialog_callback, start);
}
