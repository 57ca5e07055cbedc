#include "app/editing/parameter_mode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

#include "app/editing/editing_state.h"
#include "app/editing/entity_label.h"
#include "app/editing/parameter_target.h"
#include "app/editing/tweak_entry.h"
#include "app/editing/undo.h"
#include "app/entities/comment_box.h"
#include "app/entities/entity.h"
#include "app/project/project_open.h"
#include "app/scene/global_settings.h"
#include "app/shell/display_text.h"
#include "framework/console/console.h"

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

// What the pick stands for as a target: a handle stands for its transporter.
KelvaneEntity* picked_target() {
    if (!current_picked_entity) return nullptr;
    KelvaneEntity* owner = current_picked_entity->owner();
    return owner ? owner : current_picked_entity;
}

// Opens an entity's text for typing; the edit becomes one undo step when it ends changed.
void begin_entity_text_edit(const KelvaneEntity& entity, KelvaneTextEditable& text) {
    undo_begin_text_edit("EDIT " + entity_label(entity), text.text, false);
    text.editing = true;
    text.cursor = text.text.size();
}

// Only these rows open the value entry; enumerations and booleans are stepped.
bool typeable_number(const TweakParameter& p) { return p.kind == TWEAK_FLOAT && p.entry_allowed && p.get && p.set; }

void open_value_entry(const TweakParameter& p) {
    tweak_entry_label = p.name;
    tweak_entry_start = format_tweak_value(p);
    tweak_entry_entity = parameter_tweak_entity;
    tweak_entry_global = tweak_global;
    tweak_entry_text.text = tweak_entry_start;
    tweak_entry_text.editing = true;
    tweak_entry_text.cursor = tweak_entry_text.text.size();
}

// RETURN on a text row: the project name (no undo step: it is saved with the project), or the
// target's own text as a pending text edit. Entities without a text ignore it.
void open_text_parameter(const TweakParameter& p) {
    if (tweak_global) {
        project_name_text.editing = true;
        project_name_text.cursor = project_name_text.text.size();
    } else {
        auto* text = dynamic_cast<KelvaneTextEditable*>(parameter_tweak_entity);
        if (!text) return;
        begin_entity_text_edit(*parameter_tweak_entity, *text);
    }
    ostrel::console("EDIT ", p.name, " started");
}

// Names the target and the parameter: changes under one key join one undo step.
std::string coalesce_key(const TweakParameter& p) {
    const uint32_t id = parameter_tweak_entity ? static_cast<uint32_t>(parameter_tweak_entity->id) : 0;
    return std::to_string(id) + ":" + p.name;
}

std::string target_label() { return parameter_tweak_entity ? entity_label(*parameter_tweak_entity) : "GLOBAL"; }

// A NaN that stays NaN is no change.
bool same_value(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

bool parameter_mode_on() { return parameter_tweak_entity != nullptr || tweak_global; }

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

void handle_parameter_keys(const ParameterKeys& keys) {
    const std::vector<TweakParameter> list = get_tweak_parameters();
    if (list.empty()) return;
    const int n = static_cast<int>(list.size());
    tweak_selected_index = std::clamp(tweak_selected_index, 0, n - 1);
    if (keys.previous || keys.next) {
        tweak_selected_index = (tweak_selected_index + n + (keys.previous ? -1 : 1)) % n;
        tweak_selected_label = list[static_cast<size_t>(tweak_selected_index)].name;
    }
    const TweakParameter& p = list[static_cast<size_t>(tweak_selected_index)];
    if (keys.step != 0) {
        // Muting is performance, not editing: it is never undone.
        if (parameter_tweak_entity && p.name == "MUTE") {
            tweak_step(p, keys.step, keys.coarse);
        } else {
            apply_parameter_change(p, [&] { tweak_step(p, keys.step, keys.coarse); });
        }
    }
    if (!keys.enter) return;
    if (typeable_number(p)) {
        open_value_entry(p);
    } else if (p.kind == TWEAK_TEXT) {
        open_text_parameter(p);
    }
}

void toggle_parameter_mode() {
    if (!parameter_mode_on()) {
        edit_parameter();
        return;
    }
    KelvaneEntity* target = picked_target();
    if (target && target != parameter_tweak_entity) {
        edit_parameter();
    } else {
        leave_parameter_mode();
    }
}

void toggle_parameter_global() {
    if (tweak_global) {
        leave_parameter_mode();
        return;
    }
    parameter_tweak_entity = nullptr;
    tweak_global = true;
    select_tweak_parameter_by_label();
}

void apply_tweak_entry() {
    const std::string typed = tweak_entry_text.text;
    tweak_entry_text.editing = false;
    tweak_entry_text.text_changed();
    if (typed == tweak_entry_start) return;
    const std::vector<TweakParameter> list = get_tweak_parameters();
    const auto p = std::find_if(list.begin(), list.end(), [](const TweakParameter& candidate) {
        return candidate.name == tweak_entry_label && typeable_number(candidate);
    });
    if (p == list.end()) return;
    int result = TWEAK_ENTRY_EMPTY;
    apply_parameter_change(*p, [&] { result = parse_tweak_entry(*p, typed); });
    if (result == TWEAK_ENTRY_INVALID) add_osd_console_line("INVALID: " + typed);
}

void edit_parameter() {
    KelvaneEntity* target = picked_target();
    parameter_tweak_entity = target;
    tweak_global = target == nullptr;
    // A comment has nothing to edit but its text.
    if (auto* comment = dynamic_cast<KelvaneCommentBox*>(target)) {
        begin_entity_text_edit(*comment, *comment);
        ostrel::console("EDIT COMMENT started");
    }
    select_tweak_parameter_by_label();
}

void apply_parameter_change(const TweakParameter& p, const std::function<void()>& change) {
    const std::string run = coalesce_key(p);
    // A change that joins the run needs no label: arrow keys held down stay as cheap as the setter.
    const bool joins = undo_joins_run(run);
    undo_step(
        [&] {
            const float before = p.get ? p.get() : 0.0f;
            change();
            if (joins || !p.get || same_value(p.get(), before)) return std::string();
            return "TWEAK " + p.name + " " + target_label();
        },
        run);
}
