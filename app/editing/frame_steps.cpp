#include "app/editing/frame_steps.h"

#include <algorithm>

#include "app/editing/editing_state.h"
#include "app/project/project_open.h"
#include "framework/runtime/settings.h"

void frame_step_osc() {}

void frame_step_keep_selection() {
    if (keep_selection_until_mouse_moves &&
        (ostrel::mouseX != keep_selection_mouse_position.x || ostrel::mouseY != keep_selection_mouse_position.y)) {
        keep_selection_until_mouse_moves = false;
    }
}

void frame_step_stacks(const std::vector<KelvaneEntity*>&) {}

void frame_step_hover(const std::vector<KelvaneEntity*>&) {}

bool frame_step_release() { return false; }

void frame_step_held_key() {}

void frame_step_rings(const std::vector<KelvaneEntity*>&) {}

float frame_stack_distance() { return std::clamp(48 * view_scale, 16.0f, 96.0f) / view_scale; }
