// One undo step: a snapshot of the whole scene taken before the last recorded edit. cmd+z swaps
// it with the present, so the same key undoes and redoes; an edit that lasts (a hold operation, a
// text edit) keeps its snapshot pending until it ends, and cmd+z cancels it while it runs. Main
// thread; everything but undo_restore and undo_action runs with the scene lock held.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/json/json_value.h"

// A restorable state: moving it hands the document over, it is never copied.
struct UndoSnapshot {
    std::unique_ptr<ostrel::JSONObject> project;  // the scene in project-file form
    std::vector<int32_t> room_path_ids;           // entered rooms, outermost first
    std::vector<int32_t> selected_ids;            // in selection order
    int32_t picked_id = 0;                        // 0: nothing picked
    std::string label;
};

// Kinds of an edit in progress.
enum KelvaneUndoPending : int {
    UNDO_PENDING_NONE = 0,
    UNDO_PENDING_OPERATION = 1,  // a hold operation
    UNDO_PENDING_TEXT = 2,       // an in-place text edit
};

extern UndoSnapshot undo_slot;
extern bool undo_slot_full;
// The slot holds the state from before the last undo: the next swap is a redo.
extern bool undo_slot_redo;
extern UndoSnapshot undo_pending;
extern int undo_pending_kind;
// The edited text as it was when its edit began, and whether the edit created its entity.
extern std::string undo_text_before;
extern bool undo_text_created;
// Id and name of the parameter whose changes made the stored step; empty otherwise.
extern std::string undo_coalesce_key;

// Fills out from the live scene (scene lock held).
void undo_capture(UndoSnapshot& out);
// Stores the step and shows its label.
void undo_push(UndoSnapshot&& snapshot, const std::string& label);
// Starts an edit that ends later, committing any earlier one first.
void undo_begin_pending(int kind, const std::string& label);
// Ends the pending edit: recorded, or dropped when a text edit left its text as it was. Callers
// run it before they clear the edited text's editing flag.
void undo_commit_pending();
// Replaces the live scene by the snapshot's; false (with a warning, nothing changed) when its
// document cannot be read. Reads without the lock and takes it only for the exchange, so the
// caller must not hold it.
bool undo_restore(const UndoSnapshot& snapshot);
// cmd+z: cancels what is in progress, else swaps the stored step with the present. Takes the
// scene lock itself.
void undo_action();
// Forgets the stored step and any pending edit (a project opened or created).
void clear_undo_state();
