#include "app/editing/parameter_mode.h"

#include <iterator>
#include <string>

#include "app/editing/editing_state.h"
#include "app/entities/entity.h"
#include "app/project/project_open.h"
#include "app/scene/global_settings.h"

namespace {

// The project name: a text row, edited in place rather than stepped or typed as a number.
TweakParameter project_name_parameter() {
    TweakParameter p;
    p.name = "NAME";
    p.kind = TWEAK_TEXT;
    p.format = [] {
        const bool shown = project_name_text.editing || !project_name_text.text.empty();
        return shown ? project_name_text.text : std::string("-");
    };
    return p;
}

}  // namespace

std::vector<TweakParameter> get_tweak_parameters() {
    if (tweak_global) {
        std::vector<TweakParameter> list{project_name_parameter()};
        std::vector<TweakParameter> settings = get_global_settings()->get_tweak_parameters();
        list.insert(list.end(), std::make_move_iterator(settings.begin()), std::make_move_iterator(settings.end()));
        return list;
    }
    if (parameter_tweak_entity) return parameter_tweak_entity->get_tweak_parameters();
    return {};
}

void handle_parameter_keys() {}
void toggle_parameter_mode() {}
void toggle_parameter_global() {}
void apply_tweak_entry() {}
void edit_parameter() {}
