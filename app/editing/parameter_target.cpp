#include "app/editing/parameter_target.h"

#include <vector>

#include "app/editing/editing_state.h"
#include "app/editing/parameter_mode.h"
#include "app/editing/text_typing.h"
#include "app/shell/display_text.h"

void leave_parameter_mode() {
    if (KelvaneTextEditable* text = active_text_field()) end_text_edit(*text);
    parameter_tweak_entity = nullptr;
    tweak_global = false;
}

void select_tweak_parameter_by_label() {
    tweak_selected_index = 0;
    const std::vector<TweakParameter> list = get_tweak_parameters();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].name == tweak_selected_label) {
            tweak_selected_index = static_cast<int>(i);
            return;
        }
    }
}
