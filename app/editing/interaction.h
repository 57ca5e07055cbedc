// The pieces of editing that every action shares: taking an entity out of the scene with every
// reference editing keeps to it, moving an entity (or its handles), ending the path being drawn and
// the audition, and ending everything in progress before the scene is exchanged. Main thread,
// scene lock held unless a comment says otherwise.
#pragma once

#include <vector>

#include "framework/graphics/pvector.h"

class KelvaneEntity;

// Removes entity (a handle stands for its owner) from list, one of current_room's five lists, and
// deletes it, with its handles and nested entities: the selection, the pick, the parameter target
// and its value entry, the copy being dragged, the path being drawn, the audition and the open
// stack forget them, and no transporter of the world carries them any more. False when the list
// does not hold it.
bool remove_entity(std::vector<KelvaneEntity*>& list, KelvaneEntity* entity);
// remove_entity for many at once: each entry stands for its owner when it has one; entries that
// name the same entity, or none of current_room's, count once or not at all. One pass over the
// scene whatever their number. Returns how many entities went.
size_t remove_entities(const std::vector<KelvaneEntity*>& entities);
// Tries remove_entity on current_room's generators, listeners, transporters, manipulators and
// comments in that order.
bool remove_entity_from_current_room(KelvaneEntity* entity);
// Moves the entity by delta, or its handles when it has any: placed as the user places (move_to,
// carried entities follow) when `place` is set, else set where they are.
void move_entity_by(KelvaneEntity* entity, const ostrel::PVector& delta, bool place);
// Whether a transporter of current_room carries e directly.
bool carried_in_current_room(KelvaneEntity* e);

// Ends the path being drawn: kept with two or more points, else taken out of the room with its
// pending undo step dropped. True when it took the path out of current_room.
bool finish_path_creation();
// Ends a running audition (a triggered voice still in current_room is released).
void end_audition();
// end_audition for callers without the lock (a key release): takes it only when an audition runs.
void audition_stop();

// After the scene lock is let go (every key and mouse handler and the frame, at their end): the speech
// the locked code asked for, and the undo step a push replaced freed. The caller holds no lock.
void run_unlocked_chores();

// Ends everything in progress before the scene is replaced or the room changes: the audition, the
// path being drawn, parameter mode with its text edit, an armed creation, the pick, the selection,
// the copy being dragged, a rectangle selection and the open stack.
void reset_interaction_state();

// Puts editing's part of opening and creating a project into the project's hooks: everything in
// progress ends, the entered rooms are left and the undo state is forgotten.
void install_editing_project_hooks();
