#include "app/editing/parameter_target.h"

#include <string>
#include <vector>

#include "app/editing/editing_state.h"
#include "app/editing/text_typing.h"
#include "app/entities/entity.h"
#include "app/scene/global_settings.h"
#include "app/shell/display_text.h"

namespace {

// The names of the current target's parameter rows: the global settings start with the project's
// NAME row.
std::vector<std::string> current_parameter_names() {
    std::vector<std::string> names;
    std::vector<TweakParameter> list;
    if (tweak_global) {
        names.push_back("NAME");
        list = global_settings.get_tweak_parameters();
    } else if (parameter_tweak_entity) {
        list = parameter_tweak_entity->get_tweak_parameters();
    }
    for (const TweakParameter& p : list) names.push_back(p.name);
    return names;
}

}  // namespace

void leave_parameter_mode() {
    if (KelvaneTextEditable* text = active_text_field()) end_text_edit(*text);
    parameter_tweak_entity = nullptr;
    tweak_global = false;
}

void select_tweak_parameter_by_label() {
    tweak_selected_index = 0;
    const std::vector<std::string> names = current_parameter_names();
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == tweak_selected_label) {
            tweak_selected_index = static_cast<int>(i);
            return;
        }
    }
}
