/*
 * Defines the shared editing state in its idle form: nothing entered, selected, dragged or armed.
 * The pointers refer to entities held elsewhere, so code that deletes an entity must also clear it
 * here.
 */
#include "app/editing/editing_state.h"

std::vector<KelvaneGeneratorRoom*> room_path;

std::vector<KelvaneEntity*> selected_entities;
KelvaneEntity* current_picked_entity = nullptr;
bool keyboard_select_mode = false;
bool keep_selection_until_mouse_moves = false;
ostrel::PVector keep_selection_mouse_position;
bool key_meta_is_pressed = false;

std::string op_current_operation = kelvane_no_operation;
bool op_drag_in_progress = false;
bool op_connect_in_progress = false;
bool op_view_in_progress = false;
bool op_rect_in_progress = false;
bool op_rect_add = false;
bool op_rect_subtract = false;
ostrel::PVector rect_start;
ostrel::PVector set_drag_last;
KelvaneEntity* duplicate_in_drag = nullptr;
KelvaneGenerator* audition_generator = nullptr;

KelvaneTransporterPath* path_in_creation = nullptr;
// Appending with anchor 2 inserts the new point at index 3 and moves the anchor to 3; with
// path_prepend set, points go in at index 0 and the anchor stays 0.
int path_anchor_index = 0;
bool path_prepend = false;

std::vector<KelvaneEntity*> open_cluster;
bool cluster_dismissed = false;

KelvaneEntity* parameter_tweak_entity = nullptr;
bool tweak_global = false;
int tweak_selected_index = 0;
std::string tweak_selected_label;
KelvaneExpressionText tweak_entry_text;
std::string tweak_entry_label;
std::string tweak_entry_start;
KelvaneEntity* tweak_entry_entity = nullptr;
bool tweak_entry_global = false;
