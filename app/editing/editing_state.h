// What editing keeps between key presses, mouse events and frames: the entered rooms, the
// selection and the picked entity, the hold operations, the path being drawn, the exploded stack
// and the parameter target with its value entry. Main thread only; the frame road reads and writes
// it with the scene lock held.
#pragma once

#include <string>
#include <vector>

#include "app/entities/text_editable.h"
#include "framework/graphics/pvector.h"

class KelvaneEntity;
class KelvaneGenerator;
class KelvaneGeneratorRoom;
class KelvaneTransporterPath;

// The room generators entered, outermost first; empty at the top level.
extern std::vector<KelvaneGeneratorRoom*> room_path;

// The selection: no duplicates, in selection order. While it holds anything, hovering picks nothing.
extern std::vector<KelvaneEntity*> selected_entities;
// The entity under the cursor or chosen with the keyboard (may be a handle); null when none.
extern KelvaneEntity* current_picked_entity;
extern bool keyboard_select_mode;
// Hover picking stays off until the cursor leaves this window position (x, y).
extern bool keep_selection_until_mouse_moves;
extern ostrel::PVector keep_selection_mouse_position;
// A command key (left or right) is held.
extern bool key_meta_is_pressed;

// The name of the running hold operation shown on screen.
extern std::string op_current_operation;
// What op_current_operation shows when no operation runs.
inline constexpr const char* kelvane_no_operation = "-";
// Set in each frame in which their operation ran; cleared at the start of the next one.
extern bool op_drag_in_progress;
extern bool op_connect_in_progress;
extern bool op_view_in_progress;
// A rectangle selection, from its key press to the release, and its scene corner.
extern bool op_rect_in_progress;
extern bool op_rect_add;
extern bool op_rect_subtract;
extern ostrel::PVector rect_start;
// The snapped cursor of the previous frame of a selection drag.
extern ostrel::PVector set_drag_last;
// The copy that COPY drags.
extern KelvaneEntity* duplicate_in_drag;
// The generator an AUDITION started; null when none plays.
extern KelvaneGenerator* audition_generator;

// The path receiving points; the point the next one goes beside; whether it goes in front.
extern KelvaneTransporterPath* path_in_creation;
extern int path_anchor_index;
extern bool path_prepend;

// Members of the exploded stack in slot order; empty when nothing is exploded. Raw pointers: every
// place that deletes entities must drop them from here.
extern std::vector<KelvaneEntity*> open_cluster;
// While set, no hovered stack opens (ABORT sets it, UNSTACK clears it).
extern bool cluster_dismissed;

// Parameter mode: on while an entity is the target or the global settings are.
extern KelvaneEntity* parameter_tweak_entity;
extern bool tweak_global;
extern int tweak_selected_index;
// Survives a change of target, so the same parameter stays selected.
extern std::string tweak_selected_label;
// The typed-value line, the parameter it edits, the text it opened with and the target it was
// opened for.
extern KelvaneExpressionText tweak_entry_text;
extern std::string tweak_entry_label;
extern std::string tweak_entry_start;
extern KelvaneEntity* tweak_entry_entity;
extern bool tweak_entry_global;
