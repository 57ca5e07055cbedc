/*
 * Ends any active text edit while the target is still set, then clears both target variables.
 */
#include "app/editing/parameter_target.h"

#include "app/editing/editing_state.h"
#include "app/editing/text_typing.h"
#include "app/shell/display_text.h"

void leave_parameter_mode() {
    if (KelvaneTextEditable* text = active_text_field()) end_text_edit(*text);
    parameter_tweak_entity = nullptr;
    tweak_global = false;
}
