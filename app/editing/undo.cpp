#include "app/editing/undo.h"

#include "app/editing/editing_state.h"
#include "app/entities/generator_room.h"
#include "app/project/project_open.h"
#include "app/project/project_state.h"
#include "app/scene/audio_pass.h"
#include "app/scene/global_settings.h"
#include "app/shell/display_text.h"

namespace {

UndoSnapshot stored;
bool stored_full = false;
bool stored_redo = false;
UndoPendingEdit pending;
// The parameter whose changes made the stored step (target id and name); empty otherwise.
std::string run_key;
// Set while a step's change runs or cmd+z replaces the scene: undo_step only runs its change then.
int carrying = 0;
// The step a push replaced: freeing a whole scene document takes as long as an audio chunk, so it waits for
// the unlocked half of the frame.
UndoSnapshot replaced;

std::vector<int32_t> ids_of(const auto& entities) {
    std::vector<int32_t> ids;
    ids.reserve(entities.size());
    for (const KelvaneEntity* e : entities) ids.push_back(e ? e->id : 0);
    return ids;
}

}  // namespace

KelvaneUndoReplacing::KelvaneUndoReplacing() { ++carrying; }

KelvaneUndoReplacing::~KelvaneUndoReplacing() { --carrying; }

bool undo_joins_run(const std::string& run) {
    return carrying == 0 && !run.empty() && stored_full && run == run_key && pending.kind == UNDO_PENDING_NONE;
}

void undo_step(const std::function<std::string()>& change, const std::string& run) {
    if (carrying > 0) {
        change();
        return;
    }
    const bool joins = undo_joins_run(run);
    const KelvaneUndoReplacing inside;
    if (joins) {
        // A joined change keeps the step of the run's first change: the state before the whole run.
        change();
        return;
    }
    undo_commit_pending();
    UndoSnapshot before;
    undo_capture(before);
    const std::string label = change();
    if (label.empty()) return;
    undo_push(std::move(before), label);
    run_key = run;
}

void undo_capture(UndoSnapshot& out) {
    out = UndoSnapshot{};
    out.project = std::make_unique<ostrel::JSONObject>();
    // The live view goes into the shown room's own view, so documents and rooms carry it.
    if (current_room) {
        current_room->view.pan = view_pan;
        current_room->view.scale = view_scale;
    }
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
    replaced = std::move(stored);
    stored = std::move(snapshot);
    stored.label = text;
    stored_full = true;
    stored_redo = false;
    run_key.clear();
    add_osd_console_line(text);
}

void undo_begin_pending(int kind, const std::string& label) {
    undo_commit_pending();
    undo_capture(pending.snapshot);
    pending.snapshot.label = label;
    pending.kind = kind;
}

void undo_begin_text_edit(const std::string& label, const std::string& text_before, bool created) {
    undo_begin_pending(UNDO_PENDING_TEXT, label);
    pending.text_before = text_before;
    pending.text_created = created;
}

void undo_name_pending(const std::string& label) { pending.snapshot.label = label; }

void undo_commit_pending() {
    if (pending.kind == UNDO_PENDING_NONE) return;
    bool record = pending.kind == UNDO_PENDING_OPERATION || pending.text_created;
    if (!record) {
        const KelvaneTextEditable* text = active_text_field();
        record = text && text->text != pending.text_before;
    }
    pending.kind = UNDO_PENDING_NONE;
    if (record) {
        undo_push(std::move(pending.snapshot), pending.snapshot.label);
    } else {
        pending.snapshot = UndoSnapshot{};
    }
}

void undo_drop_pending() {
    pending.kind = UNDO_PENDING_NONE;
    pending.snapshot = UndoSnapshot{};
}

UndoPendingEdit undo_take_pending() {
    UndoPendingEdit taken = std::move(pending);
    pending = UndoPendingEdit{};
    return taken;
}

int undo_pending_kind() { return pending.kind; }

const std::string& undo_pending_label() { return pending.snapshot.label; }

const UndoSnapshot* undo_stored_step() { return stored_full ? &stored : nullptr; }

bool undo_stored_is_redo() { return stored_redo; }

bool undo_swap_stored(UndoSnapshot&& present) {
    const bool was_redo = stored_redo;
    replaced = std::move(stored);
    stored = std::move(present);
    stored_redo = !was_redo;
    return was_redo;
}

void undo_end_run() { run_key.clear(); }

void undo_release_replaced() { replaced = UndoSnapshot{}; }

void clear_undo_state() {
    replaced = UndoSnapshot{};
    stored = UndoSnapshot{};
    stored.project = std::make_unique<ostrel::JSONObject>();
    stored_full = false;
    stored_redo = false;
    pending = UndoPendingEdit{};
    run_key.clear();
}
