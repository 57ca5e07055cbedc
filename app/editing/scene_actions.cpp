#include "app/editing/scene_actions.h"

void create_entity_transaction(int, int) {}
void create_comment() {}
void begin_path_extension() {}
void create_transporter_path() {}
void delete_entity() {}
void delete_selection() {}
void delete_all_entites() {}
void disconnect_entity() {}
void mute_entity() {}
void audition_start() {}
void align_transporters() {}
void toggle_solo() {}
void enter_room() {}
void leave_room() {}
void duplicate_entity() {}
void toggle_keyboard_select_mode() {}
void keyboard_select_step(int) {}
void group_selection() {}
void ungroup_room() {}
void new_project() {}
