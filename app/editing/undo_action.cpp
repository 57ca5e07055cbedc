#include "app/editing/undo_action.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "app/editing/create_kinds.h"
#include "app/editing/editing_state.h"
#include "app/editing/entity_mute.h"
#include "app/editing/interaction.h"
#include "app/editing/undo.h"
#include "app/entities/comment_box.h"
#include "app/entities/generator_room.h"
#include "app/entities/transporter.h"
#include "app/entities/transporter_path.h"
#include "app/media/sample_library.h"
#include "app/project/project_open.h"
#include "app/project/project_state.h"
#include "app/scene/audio_pass.h"
#include "app/scene/global_settings.h"
#include "app/scene/scene_hold.h"
#include "app/shell/display_text.h"
#include "framework/console/console.h"

namespace {

// The live view goes into the shown room's own view, so documents and rooms carry it.
void store_live_view() {
    if (!current_room) return;
    current_room->view.pan = view_pan;
    current_room->view.scale = view_scale;
}

std::vector<int32_t> ids_of(const auto& entities) {
    std::vector<int32_t> ids;
    ids.reserve(entities.size());
    for (const KelvaneEntity* e : entities) ids.push_back(e ? e->id : 0);
    return ids;
}

// A transporter of the restored scene and the live one it carries on from.
struct CarriedMotion {
    KelvaneTransporter* restored;
    const KelvaneTransporter* live;
};

// What a restore keeps of entities that exist before and after it under one id: mute flags and the
// views of nested rooms, set here, and transporter motion, returned to be copied under the lock. Only
// the main thread changes these flags, views and lists, so this runs before the lock is taken.
std::vector<CarriedMotion> carry_over_main_thread_state(const KelvaneRoom& live, const KelvaneRoom& restored) {
    std::vector<KelvaneEntity*> old_entities;
    live.collect_contained_entities(old_entities);
    std::unordered_map<int32_t, KelvaneEntity*> by_id;
    for (KelvaneEntity* e : old_entities) by_id[e->id] = e;
    std::vector<KelvaneEntity*> new_entities;
    restored.collect_contained_entities(new_entities);
    std::vector<CarriedMotion> motion;
    for (KelvaneEntity* e : new_entities) {
        const auto found = by_id.find(e->id);
        if (found == by_id.end()) continue;
        KelvaneEntity* old = found->second;
        auto* t = dynamic_cast<KelvaneTransporter*>(e);
        auto* old_t = dynamic_cast<KelvaneTransporter*>(old);
        // The path being drawn may go with the reset under the lock: its motion is not kept.
        if (t && old_t && old != path_in_creation) motion.push_back({t, old_t});
        auto* room = dynamic_cast<KelvaneGeneratorRoom*>(e);
        auto* old_room = dynamic_cast<KelvaneGeneratorRoom*>(old);
        if (room && old_room) room->room.view = old_room->room.view;
        if (const std::optional<bool> muted = entity_mute_flag(old)) set_entity_mute(e, *muted);
    }
    return motion;
}

// The audio thread moves transporters: their motion is read under the lock, just before the swap.
void carry_over_motion(const std::vector<CarriedMotion>& motion) {
    for (const CarriedMotion& m : motion) {
        m.restored->phase = m.live->phase;
        m.restored->travelled = m.live->travelled;
        m.restored->sync_origin = m.live->sync_origin;
        m.restored->sync_cycle = m.live->sync_cycle;
        m.restored->moved = true;
    }
}

// Enters the rooms of the path from the top level down; stops at the first that is gone.
void enter_rooms(const std::vector<int32_t>& path) {
    for (int32_t id : path) {
        auto it = std::find_if(current_room->generators.begin(), current_room->generators.end(),
                               [id](const KelvaneEntity* e) { return e && e->id == id; });
        auto* room = it != current_room->generators.end() ? dynamic_cast<KelvaneGeneratorRoom*>(*it) : nullptr;
        if (!room) return;
        room_path.push_back(room);
        current_room = &room->room;
    }
}

// The selection and the pick by id among the entities of the shown room.
void reselect(const UndoSnapshot& s) {
    std::vector<KelvaneEntity*> entities;
    current_room->collect_entities(entities);
    for (KelvaneEntity* e : entities) {
        if (e && std::find(s.selected_ids.begin(), s.selected_ids.end(), e->id) != s.selected_ids.end()) {
            selected_entities.push_back(e);
        }
    }
    if (s.picked_id == 0) return;
    std::vector<KelvaneEntity*> with_handles;
    for (KelvaneEntity* e : entities) {
        if (!e) continue;
        with_handles.push_back(e);
        e->collect_handles(with_handles);
    }
    for (KelvaneEntity* e : with_handles) {
        if (e->id == s.picked_id) current_picked_entity = e;
    }
}

// Whether the open value entry belongs to the current parameter target.
bool entry_belongs_to_target() {
    return (parameter_tweak_entity || tweak_global) && tweak_entry_entity == parameter_tweak_entity &&
           tweak_entry_global == tweak_global;
}

// cmd+z during a hold operation: back to where it began. The path being drawn goes with the old
// scene; should the restore fail it is taken out here, so no half-drawn path stays behind.
void cancel_operation() {
    const UndoPendingEdit edit = undo_take_pending();
    KelvaneTransporterPath* path = path_in_creation;
    // Cleared first, or the restore's reset would finish the path as if its key had been let go.
    path_in_creation = nullptr;
    if (undo_restore(edit.snapshot)) {
        add_osd_console_line("CANCEL " + edit.snapshot.label);
        return;
    }
    if (!path) return;
    const KelvaneSceneHold hold;
    if (current_room) remove_entity(current_room->transporters, path);
}

// cmd+z during a text edit: the created entity goes, or the text returns to what it was.
void cancel_text_edit() {
    const UndoPendingEdit edit = undo_take_pending();
    const KelvaneSceneHold hold;
    if (KelvaneTextEditable* text = active_text_field()) {
        text->editing = false;
        if (edit.text_created) {
            remove_entity_from_current_room(parameter_tweak_entity);
        } else {
            text->text = edit.text_before;
            text->cursor = text->text.size();
            if (dynamic_cast<KelvaneCommentBox*>(parameter_tweak_entity)) parameter_tweak_entity = nullptr;
        }
    }
    add_osd_console_line("CANCEL " + edit.snapshot.label);
}

// Closes an open value entry; true when it belonged to the current target (cmd+z ends there).
bool close_value_entry() {
    if (!tweak_entry_text.editing) return false;
    const bool current = entry_belongs_to_target();
    tweak_entry_text.editing = false;
    tweak_entry_text.text_changed();
    if (current) add_osd_console_line("CANCEL TWEAK " + tweak_entry_label);
    return current;
}

// The stored step restored in place of the present, which becomes the step.
void swap_stored_step() {
    const UndoSnapshot& step = *undo_stored_step();
    UndoSnapshot present;
    present.label = step.label;
    // Undo and redo return to the rooms where the edit was made.
    present.room_path_ids = step.room_path_ids;
    present.selected_ids = ids_of(selected_entities);
    present.picked_id = current_picked_entity ? current_picked_entity->id : 0;
    if (!undo_restore(step, &present)) return;
    const bool was_redo = undo_swap_stored(std::move(present));
    add_osd_console_line((was_redo ? "REDO " : "UNDO ") + undo_stored_step()->label);
}

}  // namespace

bool undo_restore(const UndoSnapshot& snapshot, UndoSnapshot* present) {
    KelvaneStateContext context;
    context.sample_rate = project_sample_rate();
    context.sample_lookup = clone_sampler_by_name;
    const int32_t saved_counter = KelvaneEntity::id_counter;
    // Read before locking: the audio keeps playing the present scene meanwhile.
    auto state = std::make_unique<KelvaneState>();
    if (!snapshot.project || !kelvane_state_from_json(*snapshot.project, context, *state)) {
        KelvaneEntity::id_counter = saved_counter;
        ostrel::warning("could not restore '", snapshot.label, "'. nothing changes.");
        return false;
    }
    // The new scene's storage is reserved while the audio thread cannot see it yet; the update under
    // the lock then finds it in place.
    state->room.update_capacity();
    store_live_view();
    const std::vector<CarriedMotion> motion = carry_over_main_thread_state(root_room, state->room);
    const KelvaneUndoReplacing replacing;
    KelvaneGlobalSettings old_settings;
    RoomView old_view;
    {
        KelvaneSceneHold hold;
        reset_interaction_state();
        op_drag_in_progress = false;
        op_connect_in_progress = false;
        carry_over_motion(motion);
        state->room.view = root_room.view;
        const std::vector<int32_t> old_path = ids_of(room_path);
        if (present) {
            old_settings = global_settings;
            old_view = root_room.view;
            old_view.play = playing;
        }
        global_settings = state->global;
        root_room.swap(state->room);
        room_path.clear();
        current_room = &root_room;
        enter_rooms(snapshot.room_path_ids);
        solo = solo && ids_of(room_path) == old_path;
        view_pan = current_room->view.pan;
        view_scale = current_room->view.scale;
        reselect(snapshot);
        KelvaneEntity::id_counter = static_cast<int32_t>(
            std::max(static_cast<uint32_t>(saved_counter), static_cast<uint32_t>(state->id_counter)));
        root_room.update_capacity();
        undo_end_run();
    }
    // The old scene is out of the audio thread's reach now: it is written and freed without the lock.
    if (present) {
        present->project = std::make_unique<ostrel::JSONObject>();
        kelvane_state_to_json(*present->project, old_settings, old_view, state->room);
        present->project->setInt("id_counter", saved_counter);
    }
    state->room.clear();
    return true;
}

void undo_action() {
    if (tweak_entry_text.editing) {
        const KelvaneSceneHold hold;
        if (close_value_entry()) return;
    }
    const int pending = undo_pending_kind();
    if (pending == UNDO_PENDING_OPERATION) {
        cancel_operation();
    } else if (pending == UNDO_PENDING_TEXT) {
        cancel_text_edit();
    } else if (op_rect_in_progress) {
        op_rect_in_progress = false;
        add_osd_console_line("CANCEL SELECT");
    } else if (create_armed) {
        const std::string name = create_armed->name;
        create_armed = nullptr;
        add_osd_console_line("CANCEL CREATE " + name);
    } else if (!undo_stored_step()) {
        add_osd_console_line("NOTHING TO UNDO");
    } else {
        swap_stored_step();
    }
}
