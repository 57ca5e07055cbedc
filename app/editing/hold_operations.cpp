/*
 * Picks the entity under the cursor and runs the operations that last as long as a key is down. In
 * a frame hover_pick comes first, then release_hold_operations, then run_held_key. The last one
 * clears the flags the release reads, so running it earlier would lose the end of an ATTACH. DRAG
 * and ATTACH open a pending undo step that the release commits.
 */
#include "app/editing/hold_operations.h"

#include <algorithm>
#include <limits>
#include <string>

#include "app/editing/editing_state.h"
#include "app/editing/entity_label.h"
#include "app/editing/interaction.h"
#include "app/editing/key_dispatch.h"
#include "app/editing/pointer_queries.h"
#include "app/editing/stacks.h"
#include "app/editing/undo.h"
#include "app/entities/entity.h"
#include "app/entities/transporter.h"
#include "app/shell/display_text.h"
#include "app/shell/frame_state.h"
#include "app/shell/key_interactions.h"
#include "framework/console/console.h"
#include "framework/runtime/settings.h"

namespace {

void begin_operation_step(const std::string& label) {
    // Called in each frame of a drag: the test keeps the step opened by the first frame instead of
    // beginning another.
    if (undo_pending_kind() != UNDO_PENDING_OPERATION) undo_begin_pending(UNDO_PENDING_OPERATION, label);
}

// ATTACH let go: the entity joins the nearest transporter within reach.
void release_attach() {
    ostrel::console("ATTACH operation finished");
    // With no selection this is still the carried entity: op_drag_in_progress is left set from the
    // last held frame, which keeps hover_pick from picking again.
    KelvaneEntity* e = current_picked_entity;
    KelvaneTransporter* t = find_attach_transporter(e, cluster_distance());
    if (!t) return;
    if (t->add_passenger(e)) {
        ostrel::console("Added entity to transporter");
    } else {
        ostrel::console(
            "could not add entity to transporter ( already carried, or it would carry itself ). "
            "nothing changes.");
    }
}

void release_rectangle() {
    std::vector<KelvaneEntity*> inside;
    collect_entities_in_rect(inside);
    auto selected = [](KelvaneEntity* e) {
        return std::find(selected_entities.begin(), selected_entities.end(), e) != selected_entities.end();
    };
    // With A and B selected and B and C inside the rectangle, subtract leaves A, add gives A, B
    // and C, and a plain selection gives B and C.
    if (op_rect_subtract) {
        std::erase_if(selected_entities, [&inside](KelvaneEntity* e) {
            return std::find(inside.begin(), inside.end(), e) != inside.end();
        });
    } else {
        if (!op_rect_add) selected_entities.clear();
        for (KelvaneEntity* e : inside) {
            if (!selected(e)) selected_entities.push_back(e);
        }
    }
    ostrel::console("SELECT ", selected_entities.size(), " entities");
    // run_held_key does not clear this flag, so without this line the next release would select
    // again.
    op_rect_in_progress = false;
}

// DRAG or ATTACH of the picked entity: it sits on the snapped cursor; one a transporter carries
// stays where it is carried. True when it moved.
bool carry_picked(const std::string& name) {
    KelvaneEntity* e = current_picked_entity;
    // Null counts as not carried, so it passes here and is turned away by the next test.
    if (carried_in_current_room(e)) {
        op_current_operation = name + " ( ATTACHED )";
        return false;
    }
    if (!e) return false;
    begin_operation_step(name + " " + entity_label(*e));
    op_drag_in_progress = true;
    e->set_position(mouse_position_snap);
    op_current_operation = name;
    return true;
}

// The selection moves by the snapped cursor's steps; the picked entity sits on the snapped cursor.
void drag(bool was_drag) {
    if (!selected_entities.empty()) {
        begin_operation_step(entity_count_label("DRAG", selected_entities.size()));
        // The first frame starts from the cursor itself, so its delta is zero and the selection
        // does not jump. If the snapped cursor then goes from (100, 40) to (125, 40), each entity
        // moves by (25, 0).
        if (!was_drag) set_drag_last = mouse_position_snap;
        const ostrel::PVector delta = mouse_position_snap - set_drag_last;
        set_drag_last = mouse_position_snap;
        // Carried ones stay where their transporter puts them.
        for (KelvaneEntity* e : selected_entities) {
            if (!carried_in_current_room(e)) move_entity_by(e, delta, false);
        }
        op_drag_in_progress = true;
        op_current_operation = "DRAG";
        return;
    }
    carry_picked("DRAG");
}

// The copy made by COPY's key press rides on the snapped cursor, its transporter with it.
void carry_copy() {
    KelvaneEntity* copy = duplicate_in_drag;
    if (!copy) return;
    current_picked_entity = copy;
    op_drag_in_progress = true;
    // A copy with an owner is moved through that owner. The delta is still measured from the copy:
    // with the copy at (100, 50) and the cursor at (130, 50), the owner moves by (30, 0).
    KelvaneEntity* target = copy->owner() ? copy->owner() : copy;
    move_entity_by(target, mouse_position_snap - copy->position(), false);
    op_current_operation = "COPY";
}

}  // namespace

KelvaneEntity* entity_under_cursor(const std::vector<KelvaneEntity*>& entities) {
    KelvaneEntity* found = nullptr;
    // Starts at the largest float so that distance rules out no first candidate.
    float best = std::numeric_limits<float>::max();
    const ostrel::PVector point(mouse_position_pan.x, mouse_position_pan.y, 0);
    for (KelvaneEntity* e : entities) {
        if (!e || !e->pickable) continue;
        // Keeps what pick returned, not e, since a handle can answer for its transporter.
        if (KelvaneEntity* hit = e->pick(point, best)) found = hit;
    }
    return found;
}

void hover_pick(const std::vector<KelvaneEntity*>& frame_entities) {
    // A selection takes the place of the single pick, so this test comes before the holds that
    // would keep an old pick.
    if (!selected_entities.empty()) {
        current_picked_entity = nullptr;
        return;
    }
    // op_drag_in_progress still has the previous frame's value here, so a dragged entity stays
    // picked even when the cursor passes over another.
    if (op_drag_in_progress || keyboard_select_mode || keep_selection_until_mouse_moves) return;
    current_picked_entity = entity_under_cursor(frame_entities);
}

bool release_hold_operations() {
    if (ostrel::isKeyPressed) return false;
    if (op_connect_in_progress) release_attach();
    const bool removed = finish_path_creation();
    if (duplicate_in_drag) {
        ostrel::console("COPY operation finished");
        duplicate_in_drag = nullptr;
    }
    if (op_drag_in_progress) ostrel::console("DRAG operation finished");
    if (op_view_in_progress) ostrel::console("VIEW operation finished");
    if (op_rect_in_progress) release_rectangle();
    // Comes after release_attach, so the passenger is added while the step is still pending.
    // Pending steps of another kind are left alone.
    if (undo_pending_kind() == UNDO_PENDING_OPERATION) undo_commit_pending();
    return removed;
}

void run_held_key() {
    // Saved before the flags are cleared: drag needs it to tell the first frame of a drag from a
    // later one.
    const bool was_drag = op_drag_in_progress;
    op_drag_in_progress = false;
    op_view_in_progress = false;
    op_connect_in_progress = false;
    // Keys typed into a text are no operations (a stale value entry is closed on the way).
    if (!ostrel::isKeyPressed || active_text_field()) return;
    if (key_interaction_matches(KEY_ROW_DRAG)) drag(was_drag);
    if (key_interaction_matches(KEY_ROW_COPY)) carry_copy();
    // Set only when the entity was really moved, so letting go over a missing or already carried
    // pick attaches nothing.
    if (key_interaction_matches(KEY_ROW_ATTACH) && carry_picked("ATTACH")) op_connect_in_progress = true;
    if (key_interaction_matches(KEY_ROW_VIEW)) {
        op_view_in_progress = true;
        op_current_operation = "VIEW";
    }
    if (key_interaction_matches(KEY_ROW_CREATE_PATH)) op_current_operation = "CREATE PATH";
    // Tests the flag, not the key, because start_rectangle set the mode at the key press. Being
    // last, its label replaces one set above.
    if (op_rect_in_progress) {
        op_current_operation = op_rect_subtract ? "SELECT ( SUBTRACT )" : op_rect_add ? "SELECT ( ADD )" : "SELECT";
    }
}
