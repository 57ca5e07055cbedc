// The per-frame half of editing: picking what lies under the cursor, and the operations that run
// for as long as their key is held (DRAG, COPY, ATTACH, VIEW, CREATE PATH, the rectangle
// selections), ended in the first frame without a held key. The frame road runs these with the
// scene lock held.
#pragma once

#include <vector>

class KelvaneEntity;

// The nearest pickable entity of the list whose icon lies within reach of the cursor (the first of
// equal ones), or null; handles are picked in place of their transporter.
KelvaneEntity* entity_under_cursor(const std::vector<KelvaneEntity*>& entities);
// current_picked_entity from the cursor, unless a selection, a drag, keyboard selection or the
// keep-selection hold decide it.
void hover_pick(const std::vector<KelvaneEntity*>& frame_entities);
// Finishes what ran while the key was held, once none is. True when it took an entity out of
// current_room (an aborted path).
bool release_hold_operations();
// Clears the per-frame operation flags and runs the operation of the held key.
void run_held_key();
