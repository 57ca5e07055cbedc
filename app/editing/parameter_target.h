// Leaving parameter mode and keeping the selected parameter row across targets.
#pragma once

// Ends an open text edit of the target (recording a pending text edit first) and leaves parameter
// mode (scene lock held).
void leave_parameter_mode();
// Selects the row named tweak_selected_label in the current target's list, else the first row.
void select_tweak_parameter_by_label();
