// The key actions that create entities and change or navigate the scene, and the project's NEW.
// The key dispatcher calls them; all but GROUP, UNGROUP and NEW run with the scene lock held, and
// those three take it themselves.
#pragma once

// Creation: variant `variant` of kind `kind` (a create_kinds row) at the snapped cursor, recorded
// as one undo step. The dispatcher has disarmed the kind already.
void create_entity_transaction(int kind, int variant);
// A comment box at the cursor, its text open for typing.
void create_comment();
// CREATE(PATH) pressed over a point of a path: the next clicks extend that path.
void begin_path_extension();
// A click while CREATE(PATH) is held: the first point of a new path, or one more point.
void create_transporter_path();

void delete_entity();
void delete_selection();
void delete_all_entites();
// DETACH: the picked entity leaves the first transporter that carries it.
void disconnect_entity();
void mute_entity();
// AUDITION: a triggered generator sounds until a key is released; a transporter restarts.
void audition_start();
// ALIGN: transporters restart in step with the beat clock.
void align_transporters();
void toggle_solo();
void enter_room();
void leave_room();
// COPY: a copy of the picked entity that the COPY hold operation then carries.
void duplicate_entity();
void toggle_keyboard_select_mode();
// Picks the next (+1) or previous (-1) entity of the room.
void keyboard_select_step(int direction);
// cmd+g and cmd+G (scene lock taken here).
void group_selection();
void ungroup_room();
// cmd+n (scene lock taken here).
void new_project();
