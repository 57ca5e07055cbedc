// One undo step: a snapshot of the whole scene taken before the last recorded edit. cmd+z swaps
// it with the present, so the same key undoes and redoes; an edit that lasts (a hold operation, a
// text edit) keeps its snapshot pending until it ends, and cmd+z cancels it while it runs. This is
// the record: the step, the pending edit and the calls that fill them. Only undo.cpp changes them;
// cmd+z itself (undo_action.h) lies above the interaction it resets. Main thread, scene lock held
// unless a comment says otherwise.
#pragma once

#include <cstdint>
#include <functional>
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

// An edit in progress: the state it began in and, for a text edit, what it began with.
struct UndoPendingEdit {
    int kind = UNDO_PENDING_NONE;
    UndoSnapshot snapshot;      // with the step's label
    std::string text_before;    // the edited text as it was when the edit began
    bool text_created = false;  // the edit created its entity (a new comment)
};

// Runs `change` as one undo step: a pending edit is recorded first, the scene is captured, the
// change runs and returns the step's label, and the step is stored under it; an empty label stores
// nothing. A change named by the same non-empty `run` as the stored step joins that step without a
// capture, so a run of arrow keys on one parameter undoes at once. Called again from inside a
// change (or while cmd+z replaces the scene), it only runs the change: the outer step holds it.
void undo_step(const std::function<std::string()>& change, const std::string& run = {});
// Whether undo_step with this run would join the stored step (its change's label then goes unused).
bool undo_joins_run(const std::string& run);

// Starts an edit that ends later, committing any earlier one first.
void undo_begin_pending(int kind, const std::string& label);
// undo_begin_pending for a text edit: the text it begins with, and whether the edit created its
// entity (then it is recorded even when nothing was typed).
void undo_begin_text_edit(const std::string& label, const std::string& text_before, bool created);
// Names the pending edit once what it made is known (a path's first point, a comment).
void undo_name_pending(const std::string& label);
// Ends the pending edit: recorded, or dropped when a text edit left its text as it was. Callers
// run it before they clear the edited text's editing flag.
void undo_commit_pending();
// Forgets the pending edit without recording it.
void undo_drop_pending();
// Takes the pending edit out to cancel it (cmd+z); none is pending afterwards.
UndoPendingEdit undo_take_pending();
int undo_pending_kind();
const std::string& undo_pending_label();

// Fills out from the live scene.
void undo_capture(UndoSnapshot& out);
// Stores the step and shows its label.
void undo_push(UndoSnapshot&& snapshot, const std::string& label);
// The stored step, or null when there is none.
const UndoSnapshot* undo_stored_step();
// Whether the stored step holds the state from before the last undo: the next swap is a redo.
bool undo_stored_is_redo();
// cmd+z restored the stored step: the present it replaced becomes the step, an undo step turning
// into a redo step and back. Returns whether it was a redo.
bool undo_swap_stored(UndoSnapshot&& present);
// Ends the run of parameter changes that joins the stored step.
void undo_end_run();

// While one lives, undo_step records nothing: cmd+z is replacing the scene, and what the reset of the
// interaction runs must not become a step of its own.
class KelvaneUndoReplacing {
public:
    KelvaneUndoReplacing();
    ~KelvaneUndoReplacing();
    KelvaneUndoReplacing(const KelvaneUndoReplacing&) = delete;
    KelvaneUndoReplacing& operator=(const KelvaneUndoReplacing&) = delete;
};

// Frees the step the last push replaced; runs without the scene lock.
void undo_release_replaced();
// Forgets the stored step and any pending edit (a project opened or created).
void clear_undo_state();
