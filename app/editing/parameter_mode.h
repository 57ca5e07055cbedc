// Parameter mode: the keys of the parameter list, entering and leaving the mode, and the typed
// value entry. The key dispatcher and the mouse call these with the scene lock held.
#pragma once

// Every scene key that reaches the parameter rows while the mode is on.
void handle_parameter_keys();
// PARAM: enters the mode on the picked entity (or the global settings), switches or leaves it.
void toggle_parameter_mode();
// PARAM_GLOBAL: the global settings become the target, or the mode is left.
void toggle_parameter_global();
// RETURN in the open value entry: closes it and applies its text.
void apply_tweak_entry();
// The picked entity (its owner for a handle), or the global settings, become the target.
void edit_parameter();
