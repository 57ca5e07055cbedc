/*
 * Gives the frame its editing steps, most of them plain calls into the stack, hold and OSC code.
 * The logic kept here decides when UNSTACK counts as held and when the keep-selection hold ends.
 */
#include "app/editing/frame_steps.h"

#include "app/control/osc_apply.h"
#include "app/editing/editing_state.h"
#include "app/editing/hold_operations.h"
#include "app/editing/key_dispatch.h"
#include "app/editing/stacks.h"
#include "app/shell/display_text.h"
#include "app/shell/key_interactions.h"
#include "framework/runtime/settings.h"

namespace {

// UNSTACK is a held key: it counts only while no text is being typed.
bool unstack_key_held() {
    // key_interaction_matches compares the key and modifiers but not whether a key is still down,
    // so isKeyPressed has to be tested as well.
    return ostrel::isKeyPressed && active_text_field() == nullptr && key_interaction_matches(KEY_ROW_UNSTACK);
}

}  // namespace

void frame_step_osc() { apply_osc_commands(); }

void frame_step_keep_selection() {
    // A change on either axis is enough, and there is no tolerance.
    if (keep_selection_until_mouse_moves &&
        (ostrel::mouseX != keep_selection_mouse_position.x || ostrel::mouseY != keep_selection_mouse_position.y)) {
        keep_selection_until_mouse_moves = false;
    }
}

void frame_step_stacks(const std::vector<KelvaneEntity*>& frame_entities) {
    update_stacks(frame_entities, unstack_key_held());
}

void frame_step_hover(const std::vector<KelvaneEntity*>& frame_entities) { hover_pick(frame_entities); }

bool frame_step_release() { return release_hold_operations(); }

void frame_step_held_key() { run_held_key(); }

void frame_step_rings(const std::vector<KelvaneEntity*>& frame_entities) { update_cluster_rings(frame_entities); }

float frame_stack_distance() { return cluster_distance(); }
