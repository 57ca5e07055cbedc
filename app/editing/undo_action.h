// cmd+z: cancels what is in progress, else swaps the stored undo step with the present; and the
// restore that puts a snapshot's scene in place of the live one. Main thread, without the scene
// lock: each takes it only for as long as the exchange itself.
#pragma once

struct UndoSnapshot;

// Replaces the live scene by the snapshot's; false (with a warning, nothing changed) when its
// document cannot be read. The new scene is read before the lock is taken and the old one freed
// after it is let go. With `present`, the scene that was replaced is written into its document
// there, after the unlock, as a capture just before the exchange would have written it.
bool undo_restore(const UndoSnapshot& snapshot, UndoSnapshot* present = nullptr);
// cmd+z: cancels what is in progress, else swaps the stored step with the present.
void undo_action();
