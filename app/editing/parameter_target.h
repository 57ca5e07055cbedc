// Leaving parameter mode: what every action that ends the mode shares, below parameter mode itself.
#pragma once

// Ends an open text edit of the target (recording a pending text edit first) and leaves parameter
// mode (scene lock held).
void leave_parameter_mode();
