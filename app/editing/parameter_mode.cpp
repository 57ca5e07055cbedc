#include "app/editing/parameter_mode.h"

void handle_parameter_keys() {}
void toggle_parameter_mode() {}
void toggle_parameter_global() {}
void apply_tweak_entry() {}
void edit_parameter() {}
