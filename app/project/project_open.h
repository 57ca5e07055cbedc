// Opening projects and the identity of the open project: which folder a path names, loading its
// samples and state apart from the playing scene, and exchanging both in one short locked step.
#pragma once

#include <functional>
#include <string>

#include "app/entities/text_editable.h"
#include "framework/graphics/pvector.h"

// The open project's folder, absolute and lexically normal; empty while untitled (main thread).
extern std::string project_path;
// The project name shown and edited in place; empty for untitled projects.
extern KelvaneTextEditable project_name_text;
// The live view of the window: the offset is defined here, the scale with entity drawing.
extern ostrel::PVector view_pan;
extern float view_scale;

// What the editing side does when the scene is exchanged: editing, which sits above projects, installs
// its own functions at start-up (tests may put others in); each one left empty is skipped.
struct KelvaneProjectHooks {
    // Ends every edit in progress (the path being drawn, an audition, parameter mode, the selection)
    // before the scene goes (scene lock held).
    std::function<void()> reset_interaction;
    std::function<void()> leave_rooms;  // empties the list of entered rooms (scene lock held)
    std::function<void()> clear_undo;   // forgets the undo slot and any pending edit
};
extern KelvaneProjectHooks project_hooks;

// The folder a path names as a project (the folder or its "project.json"), or empty.
std::string resolve_project_folder(const std::string& path);
// Opens the project at path; on false nothing of the running state has changed.
bool open_project(const std::string& path);
// Makes folder the open project (empty: untitled): path, name text and window title.
void set_project_path(const std::string& folder);
// Forgets the undo state and the on-screen notices.
void clear_undo_slot();
// The rate generators are created at while a project is read: the offline render rate, else the
// device's, else the requested rate, else 48000.
float project_sample_rate();
// Result handler of the open dialog; empty means cancelled.
void open_project_dialog_callback(const std::string& folder);
// The OPEN(PROJECT) action: the folder dialog, starting beside the open project.
void show_open_project_dialog();
