// Parameter mode: the parameter list of the current target, the keys of the list, entering and
// leaving the mode, and the typed value entry. The keys and the panel both build the list here, so
// the selected index and the drawn rows always name the same parameter. The key dispatcher and the
// mouse call these with the scene lock held.
#pragma once

#include <functional>
#include <vector>

#include "app/entities/tweak_parameter.h"

// A fresh list for the current target: the project's NAME row and then the global settings' list
// while the global settings are the target, else the target entity's list; empty when the mode is
// off. Its callables point into the target, so it must not outlive a change of the scene.
std::vector<TweakParameter> get_tweak_parameters();

// Whether parameter mode is on: an entity or the global settings are the target.
bool parameter_mode_on();

// What a key means to the parameter list; the key dispatcher reads it off the binding rows.
struct ParameterKeys {
    bool previous = false;  // the row above
    bool next = false;      // the row below
    int step = 0;           // -1 or +1: decrease or increase the value; 0: neither
    bool coarse = false;    // the step is a coarse one
    bool enter = false;     // RETURN or ENTER: type a value or edit a text
};

// Every scene key that reaches the parameter rows while the mode is on.
void handle_parameter_keys(const ParameterKeys& keys);
// PARAM: enters the mode on the picked entity (or the global settings), switches or leaves it.
void toggle_parameter_mode();
// PARAM_GLOBAL: the global settings become the target, or the mode is left.
void toggle_parameter_global();
// RETURN in the open value entry: closes it and applies its text.
void apply_tweak_entry();
// The picked entity (its owner for a handle), or the global settings, become the target. A comment
// box opens its text for typing at once.
void edit_parameter();
// Selects the row named tweak_selected_label in the current target's list, else the first row.
void select_tweak_parameter_by_label();
// Runs one change of the parameter of the current target as an undo step. Successive changes of
// the same parameter join the step their run began, so a run of arrow keys undoes at once.
void apply_parameter_change(const TweakParameter& parameter, const std::function<void()>& change);
