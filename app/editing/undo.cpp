#include "app/editing/undo.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "app/editing/create_kinds.h"
#include "app/editing/editing_state.h"
#include "app/editing/entity_mute.h"
#include "app/editing/interaction.h"
#include "app/entities/comment_box.h"
#include "app/entities/generator_room.h"
#include "app/entities/transporter.h"
#include "app/entities/transporter_path.h"
#include "app/media/sample_library.h"
#include "app/project/project_open.h"
#include "app/project/project_state.h"
#include "app/scene/audio_pass.h"
#include "app/scene/global_settings.h"
#include "app/shell/display_text.h"
#include "framework/console/console.h"

UndoSnapshot undo_slot;
bool undo_slot_full = false;
bool undo_slot_redo = false;
UndoSnapshot undo_pending;
int undo_pending_kind = UNDO_PENDING_NONE;
std::string undo_text_before;
bool undo_text_created = false;
std::string undo_coalesce_key;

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

// What a restore keeps of entities that exist before and after it under one id: mute flags,
// transporter motion and the views of nested rooms.
void carry_over_running_state(const KelvaneRoom& live, const KelvaneRoom& restored) {
    std::vector<KelvaneEntity*> old_entities;
    live.collect_contained_entities(old_entities);
    std::unordered_map<int32_t, KelvaneEntity*> by_id;
    for (KelvaneEntity* e : old_entities) by_id[e->id] = e;
    std::vector<KelvaneEntity*> new_entities;
    restored.collect_contained_entities(new_entities);
    for (KelvaneEntity* e : new_entities) {
        const auto found = by_id.find(e->id);
        if (found == by_id.end()) continue;
        KelvaneEntity* old = found->second;
        auto* t = dynamic_cast<KelvaneTransporter*>(e);
        auto* old_t = dynamic_cast<KelvaneTransporter*>(old);
        if (t && old_t) {
            t->phase = old_t->phase;
            t->travelled = old_t->travelled;
            t->sync_origin = old_t->sync_origin;
            t->sync_cycle = old_t->sync_cycle;
            t->moved = true;
        }
        auto* room = dynamic_cast<KelvaneGeneratorRoom*>(e);
        auto* old_room = dynamic_cast<KelvaneGeneratorRoom*>(old);
        if (room && old_room) room->room.view = old_room->room.view;
        if (const std::optional<bool> muted = entity_mute_flag(old)) set_entity_mute(e, *muted);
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
    UndoSnapshot s = std::move(undo_pending);
    undo_pending_kind = UNDO_PENDING_NONE;
    KelvaneTransporterPath* path = path_in_creation;
    // Cleared first, or the restore's reset would finish the path as if its key had been let go.
    path_in_creation = nullptr;
    if (undo_restore(s)) {
        add_osd_console_line("CANCEL " + s.label);
        return;
    }
    if (!path) return;
    const auto lock = kelvane_lock_for_draw();
    if (current_room) remove_entity(current_room->transporters, path);
}

// cmd+z during a text edit: the created entity goes, or the text returns to what it was.
void cancel_text_edit() {
    const std::string label = undo_pending.label;
    undo_pending_kind = UNDO_PENDING_NONE;
    undo_pending = UndoSnapshot{};
    if (KelvaneTextEditable* text = active_text_field()) {
        text->editing = false;
        if (undo_text_created) {
            remove_entity_from_current_room(parameter_tweak_entity);
        } else {
            text->text = undo_text_before;
            text->cursor = text->text.size();
            if (dynamic_cast<KelvaneCommentBox*>(parameter_tweak_entity)) parameter_tweak_entity = nullptr;
        }
    }
    add_osd_console_line("CANCEL " + label);
}

}  // namespace

void undo_capture(UndoSnapshot& out) {
    out = UndoSnapshot{};
    out.project = std::make_unique<ostrel::JSONObject>();
    store_live_view();
    RoomView view = root_room.view;
    view.play = playing;
    kelvane_state_to_json(*out.project, global_settings, view, root_room);
    out.room_path_ids = ids_of(room_path);
    out.selected_ids = ids_of(selected_entities);
    out.picked_id = current_picked_entity ? current_picked_entity->id : 0;
}

void undo_push(UndoSnapshot&& snapshot, const std::string& label) {
    // The label may belong to the snapshot being moved.
    const std::string text = label;
    undo_slot = std::move(snapshot);
    undo_slot.label = text;
    undo_slot_full = true;
    undo_slot_redo = false;
    undo_coalesce_key.clear();
    add_osd_console_line(text);
}

void undo_begin_pending(int kind, const std::string& label) {
    undo_commit_pending();
    undo_capture(undo_pending);
    undo_pending.label = label;
    undo_pending_kind = kind;
}

void undo_commit_pending() {
    if (undo_pending_kind == UNDO_PENDING_NONE) return;
    bool record = undo_pending_kind == UNDO_PENDING_OPERATION || undo_text_created;
    if (!record) {
        const KelvaneTextEditable* text = active_text_field();
        record = text && text->text != undo_text_before;
    }
    undo_pending_kind = UNDO_PENDING_NONE;
    if (record) {
        undo_push(std::move(undo_pending), undo_pending.label);
    } else {
        undo_pending = UndoSnapshot{};
    }
}

bool undo_restore(const UndoSnapshot& snapshot) {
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
    {
        const auto lock = kelvane_lock_for_draw();
        reset_interaction_state();
        op_drag_in_progress = false;
        op_connect_in_progress = false;
        store_live_view();
        carry_over_running_state(root_room, state->room);
        state->room.view = root_room.view;
        const std::vector<int32_t> old_path = ids_of(room_path);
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
        undo_coalesce_key.clear();
    }
    // The old entities go after the unlock: the audio thread never waits for their destructors.
    state->room.clear();
    return true;
}

void undo_action() {
    UndoSnapshot present;
    std::unique_lock<std::mutex> lock = kelvane_lock_for_draw();
    if (tweak_entry_text.editing) {
        const bool current = entry_belongs_to_target();
        tweak_entry_text.editing = false;
        tweak_entry_text.text_changed();
        if (current) {
            add_osd_console_line("CANCEL TWEAK " + tweak_entry_label);
            return;
        }
    }
    if (undo_pending_kind == UNDO_PENDING_OPERATION) {
        lock.unlock();
        cancel_operation();
    } else if (undo_pending_kind == UNDO_PENDING_TEXT) {
        cancel_text_edit();
    } else if (op_rect_in_progress) {
        op_rect_in_progress = false;
        add_osd_console_line("CANCEL SELECT");
    } else if (create_armed) {
        const std::string name = create_armed->name;
        create_armed = nullptr;
        add_osd_console_line("CANCEL CREATE " + name);
    } else if (!undo_slot_full) {
        add_osd_console_line("NOTHING TO UNDO");
    } else {
        undo_capture(present);
        present.label = undo_slot.label;
        // Undo and redo return to the rooms where the edit was made.
        present.room_path_ids = undo_slot.room_path_ids;
        lock.unlock();
        if (!undo_restore(undo_slot)) return;
        const bool was_redo = undo_slot_redo;
        undo_slot = std::move(present);
        undo_slot_redo = !was_redo;
        add_osd_console_line((was_redo ? "REDO " : "UNDO ") + undo_slot.label);
    }
}

void clear_undo_state() {
    undo_slot = UndoSnapshot{};
    undo_slot.project = std::make_unique<ostrel::JSONObject>();
    undo_slot_full = false;
    undo_slot_redo = false;
    undo_pending = UndoSnapshot{};
    undo_pending_kind = UNDO_PENDING_NONE;
    undo_coalesce_key.clear();
}
