#include "app/editing/pointer_events.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "app/editing/editing_state.h"
#include "app/editing/hold_operations.h"
#include "app/editing/interaction.h"
#include "app/editing/key_dispatch.h"
#include "app/editing/parameter_mode.h"
#include "app/editing/parameter_target.h"
#include "app/editing/pointer_queries.h"
#include "app/editing/scene_actions.h"
#include "app/entities/transporter_circle.h"
#include "app/entities/transporter_path.h"
#include "app/project/project_open.h"
#include "app/scene/audio_pass.h"
#include "app/scene/room.h"
#include "app/scene/scene_hold.h"
#include "app/shell/display_text.h"
#include "app/shell/key_interactions.h"
#include "framework/console/console.h"
#include "framework/runtime/settings.h"

namespace {

constexpr float min_view_scale = 0.1f;

// A command click opens parameter mode on the picked entity, switches to it, or leaves the mode.
void command_click() {
    if (!current_picked_entity) {
        if (parameter_mode_on()) leave_parameter_mode();
        return;
    }
    if (!parameter_mode_on()) {
        edit_parameter();
        return;
    }
    KelvaneEntity* target = current_picked_entity->owner() ? current_picked_entity->owner() : current_picked_entity;
    if (target == parameter_tweak_entity) {
        leave_parameter_mode();
    } else {
        edit_parameter();
    }
}

// Shift adds the entity under the cursor (its transporter for a handle) to the selection, option
// takes it out.
void selection_click(bool add) {
    std::vector<KelvaneEntity*> entities;
    if (current_room) current_room->collect_entities(entities);
    KelvaneEntity* e = entity_under_cursor(entities);
    if (e && e->owner()) e = e->owner();
    if (!e || e == path_in_creation) return;
    const auto at = std::find(selected_entities.begin(), selected_entities.end(), e);
    if (add && at == selected_entities.end()) selected_entities.push_back(e);
    if (!add && at != selected_entities.end()) selected_entities.erase(at);
    ostrel::console("SELECT ", selected_entities.size(), " entities");
}

// The clicks that change the scene or the selection; false when the click goes on to restart a
// circle transporter (no modifier, or a text being typed).
bool modified_click() {
    // Checked first: it discards a value entry left open for an earlier target.
    if (active_text_field()) return false;
    if (ostrel::isKeyPressed && key_interaction_matches(KEY_ROW_CREATE_PATH)) create_transporter_path();
    if (key_meta_is_pressed) {
        command_click();
        return true;
    }
    const bool shift = shift_held();
    if (!shift && !option_held()) return false;
    selection_click(shift);
    return true;
}

}  // namespace

void editing_mouse_pressed() {
    {
        const KelvaneSceneHold hold;
        update_relative_mouse_position();
        // A plain click restarts a circle's cycle from phase 0.
        if (!modified_click()) {
            if (auto* circle = dynamic_cast<KelvaneTransporterCircle*>(current_picked_entity)) circle->phase = 0;
        }
    }
    run_unlocked_chores();
}

void editing_mouse_moved() {
    if (!op_view_in_progress) return;
    view_pan.x += (ostrel::mouseX - ostrel::pmouseX) / view_scale;
    view_pan.y += (ostrel::mouseY - ostrel::pmouseY) / view_scale;
}

void editing_mouse_wheel(float, float y) {
    if (!op_view_in_progress) return;
    const float old_scale = view_scale;
    const float new_scale = std::max(old_scale + 0.01f * y, min_view_scale);
    const float k = 1 / new_scale - 1 / old_scale;
    view_pan.x += (ostrel::mouseX - ostrel::width / 2) * k;
    view_pan.y += (ostrel::mouseY - ostrel::height / 2) * k;
    view_scale = new_scale;
}
