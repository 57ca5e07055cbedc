#include "app/editing/key_dispatch.h"

#include <SDL3/SDL.h>

#include <mutex>

#include "app/editing/create_kinds.h"
#include "app/editing/editing_state.h"
#include "app/editing/interaction.h"
#include "app/editing/parameter_mode.h"
#include "app/editing/parameter_target.h"
#include "app/editing/pointer_queries.h"
#include "app/editing/scene_actions.h"
#include "app/editing/text_typing.h"
#include "app/editing/undo_action.h"
#include "app/editing/view_toggles.h"
#include "app/entities/comment_box.h"
#include "app/media/recorder.h"
#include "app/media/sample_library.h"
#include "app/project/project_new.h"
#include "app/project/project_open.h"
#include "app/project/project_save.h"
#include "app/scene/scene_hold.h"
#include "app/shell/display_text.h"
#include "app/shell/frame_state.h"
#include "app/shell/key_interactions.h"
#include "framework/console/console.h"
#include "framework/runtime/frame_loop.h"
#include "framework/runtime/settings.h"

namespace {

constexpr int scancode_left_control = 224;
constexpr int scancode_right_control = 228;
constexpr int scancode_left_command = 227;
constexpr int scancode_right_command = 231;
// Control, shift, option and command of both sides.
constexpr int scancode_first_modifier = 224;
constexpr int scancode_last_modifier = 231;

bool command_scancode(int code) {
    if (control_is_command && (code == scancode_left_control || code == scancode_right_control)) return true;
    return code == scancode_left_command || code == scancode_right_command;
}

constexpr uint16_t command_modifiers = control_is_command ? SDL_KMOD_GUI | SDL_KMOD_CTRL : SDL_KMOD_GUI;

// The modifiers that came with the key event, not the ones held now: events are handled in a batch
// after the frame, when a command key typed with them may be up again.
uint16_t modifier_state() { return static_cast<uint16_t>(ostrel::keyModifiers); }

void quit() { ostrel::exit(); }

// UNSTACK's press lets a dismissed stack open again; holding it opens the hovered one.
void allow_unstack() { cluster_dismissed = false; }

// shift+space is PLAY; space alone toggles keyboard selection.
void select_unless_play() {
    if (!key_interaction_matches(KEY_ROW_PLAY)) toggle_keyboard_select_mode();
}

// The rectangle selection runs from here until the first frame without a held key.
void start_rectangle() {
    op_rect_in_progress = true;
    op_rect_subtract = key_interaction_matches(KEY_ROW_SELECT_RECT_SUBTRACT);
    op_rect_add = !op_rect_subtract && key_interaction_matches(KEY_ROW_SELECT_RECT_ADD);
    rect_start = mouse_position_pan;
}

void delete_picked_or_selection() {
    if (selected_entities.empty()) {
        delete_entity();
    } else {
        delete_selection();
    }
}

struct RowAction {
    int row;
    void (*run)();
};

// What the rows run, in the order they are tested; every row that matches runs.
constexpr RowAction command_rows[] = {
    {KEY_ROW_OSD_INFO, toggle_osd_info},
    {KEY_ROW_OSD_OPS, toggle_osd_ops},
    {KEY_ROW_FULLSCREEN, toggle_fullscreen},
    {KEY_ROW_NEW_PROJECT, new_project},
    {KEY_ROW_SAVE_PROJECT, save_current_project},
    {KEY_ROW_SAVE_AS_NEW_PROJECT, save_project_as_new},
    {KEY_ROW_OPEN_PROJECT, show_open_project_dialog},
    {KEY_ROW_RELOAD_SAMPLES, reload_samples},
    {KEY_ROW_RECORD, toggle_recording},
    {KEY_ROW_GROUP, group_selection},
    {KEY_ROW_UNGROUP, ungroup_room},
    {KEY_ROW_UNDO, undo_action},
    {KEY_ROW_QUIT, quit},
};
// After the creation keys, keyboard selection and parameter mode (scene lock held).
constexpr RowAction scene_rows[] = {
    {KEY_ROW_PARAM, toggle_parameter_mode},
    {KEY_ROW_PARAM_GLOBAL, toggle_parameter_global},
    {KEY_ROW_COPY, duplicate_entity},
    {KEY_ROW_DETACH, disconnect_entity},
    {KEY_ROW_MUTE, mute_entity},
    {KEY_ROW_AUDITION, audition_start},
    {KEY_ROW_ALIGN, align_transporters},
    {KEY_ROW_PLAY, toggle_play},
    {KEY_ROW_SELECT, select_unless_play},
    {KEY_ROW_VIEW_RESET, view_reset},
    {KEY_ROW_UNSTACK, allow_unstack},
    {KEY_ROW_ENTER_ROOM, enter_room},
    {KEY_ROW_LEAVE_ROOM, leave_room},
    {KEY_ROW_SOLO, toggle_solo},
    {KEY_ROW_SELECT_RECT_SUBTRACT, start_rectangle},
    {KEY_ROW_SELECT_RECT, start_rectangle},
    {KEY_ROW_SELECT_RECT_ADD, start_rectangle},
    {KEY_ROW_DELETE, delete_picked_or_selection},
    {KEY_ROW_DELETE_ALL, delete_all_entites},
};

template <size_t N>
void run_matching(const RowAction (&rows)[N]) {
    for (const RowAction& r : rows) {
        if (key_interaction_matches(r.row)) r.run();
    }
}

// What the key means to the parameter list. Rows without a modifier match with shift held too, so the
// coarse rows go first.
ParameterKeys parameter_keys() {
    ParameterKeys keys;
    keys.previous = key_interaction_matches(KEY_ROW_PARAM_PREVIOUS);
    keys.next = !keys.previous && key_interaction_matches(KEY_ROW_PARAM_NEXT);
    const bool coarse_down = key_interaction_matches(KEY_ROW_PARAM_DECREASE_COARSE);
    const bool coarse_up = key_interaction_matches(KEY_ROW_PARAM_INCREASE_COARSE);
    if (coarse_down || key_interaction_matches(KEY_ROW_PARAM_DECREASE)) {
        keys.step = -1;
    } else if (coarse_up || key_interaction_matches(KEY_ROW_PARAM_INCREASE)) {
        keys.step = +1;
    }
    keys.coarse = coarse_down || coarse_up;
    keys.enter =
        key_interaction_matches(KEY_ROW_COMMENT_FINISH) || key_interaction_matches(KEY_ROW_COMMENT_FINISH_KEYPAD);
    return keys;
}

// The key goes to the text being typed.
void type_into(KelvaneTextEditable& text) {
    if (key_interaction_matches(KEY_ROW_COMMENT_FINISH) || key_interaction_matches(KEY_ROW_COMMENT_FINISH_KEYPAD)) {
        if (&text == &tweak_entry_text) {
            apply_tweak_entry();
            return;
        }
        end_text_edit(text);
        // A comment's edit is its whole parameter mode.
        if (dynamic_cast<KelvaneCommentBox*>(parameter_tweak_entity)) parameter_tweak_entity = nullptr;
        ostrel::console("EDIT finished: '", text.text, "'");
    } else if (key_interaction_matches(KEY_ROW_COMMENT_DELETE_CHARACTER)) {
        change_typed_text(text, [&text] { text.delete_char(); });
    } else if (key_interaction_matches(KEY_ROW_COMMENT_CURSOR_LEFT)) {
        text.move_cursor(-1);
    } else if (key_interaction_matches(KEY_ROW_COMMENT_CURSOR_RIGHT)) {
        text.move_cursor(+1);
    } else {
        change_typed_text(text, [&text] { text.insert_char(static_cast<uint32_t>(ostrel::key)); });
    }
}

// ESC's end of the text being typed.
void escape_typing(KelvaneTextEditable& text) {
    end_text_edit(text);
    ostrel::console(&text == &tweak_entry_text ? "TWEAK discarded: '" : "EDIT finished: '", text.text, "'");
}

// ESC: only the edit when a text other than a comment's is typed; else everything pending.
void abort_pending() {
    KelvaneTextEditable* text = active_text_field();
    const bool comment_target = dynamic_cast<KelvaneCommentBox*>(parameter_tweak_entity) != nullptr;
    if (text && !comment_target) {
        escape_typing(*text);
        return;
    }
    if (create_armed) {
        ostrel::console("CREATE ", create_armed->name, " cancelled");
        create_armed = nullptr;
    }
    if (KelvaneTextEditable* typed = active_text_field()) escape_typing(*typed);
    leave_parameter_mode();
    if (keyboard_select_mode) {
        keyboard_select_mode = false;
        keep_selection_until_mouse_moves = true;
        keep_selection_mouse_position = {ostrel::mouseX, ostrel::mouseY, 0};
        ostrel::console("KEYBOARD SELECT off");
    }
    selected_entities.clear();
    open_cluster.clear();
    cluster_dismissed = true;
}

// A key while a kind is armed: true when it was taken (a variant digit, or the kind's own key).
bool armed_key() {
    const CreateKind& kind = *create_armed;
    if (ostrel::key >= '1' && ostrel::key <= '9') {
        const auto variant = static_cast<size_t>(ostrel::key - '1');
        if (variant < kind.variants.size()) {
            create_armed = nullptr;
            create_entity_transaction(kind.row, static_cast<int>(variant));
        }
        return true;
    }
    create_armed = nullptr;
    if (!key_interaction_matches(kind.row)) return false;
    ostrel::console("CREATE ", kind.name, " cancelled");
    return true;
}

// Every key pressed without the command key (scene lock held).
void scene_key() {
    if (key_interaction_matches(KEY_ROW_ABORT)) {
        abort_pending();
        return;
    }
    if (KelvaneTextEditable* text = active_text_field()) {
        type_into(*text);
        return;
    }
    if (ostrel::keyCode >= scancode_first_modifier && ostrel::keyCode <= scancode_last_modifier) return;
    if (create_armed && armed_key()) return;
    for (const CreateKind& kind : create_kinds) {
        if (key_interaction_matches(kind.row)) {
            create_armed = &kind;
            return;
        }
    }
    if (key_interaction_matches(KEY_ROW_CREATE_COMMENT)) {
        create_comment();
        return;
    }
    if (key_interaction_matches(KEY_ROW_CREATE_PATH)) begin_path_extension();
    if (keyboard_select_mode && !parameter_mode_on()) {
        if (key_interaction_matches(KEY_ROW_SELECT_PREVIOUS)) keyboard_select_step(-1);
        if (key_interaction_matches(KEY_ROW_SELECT_NEXT)) keyboard_select_step(+1);
    }
    if (parameter_mode_on()) handle_parameter_keys(parameter_keys());
    run_matching(scene_rows);
}

}  // namespace

bool key_interaction_matches(int row) {
    if (row < 0 || static_cast<size_t>(row) >= key_interactions.size()) return false;
    const KeyInteraction& r = key_interactions[static_cast<size_t>(row)];
    if (r.key != 0) {
        int compared = ostrel::key;
        if (r.modifier == KEY_MODIFIER_OPTION) {
            compared = static_cast<int>(
                SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(ostrel::keyCode), SDL_KMOD_NONE, false));
        }
        if (compared != static_cast<signed char>(r.key)) return false;
    } else if (ostrel::keyCode != r.scancode) {
        return false;
    }
    switch (r.modifier) {
        case KEY_MODIFIER_COMMAND:
            return key_meta_is_pressed;
        case KEY_MODIFIER_SHIFT:
            return !key_meta_is_pressed && shift_held();
        case KEY_MODIFIER_OPTION:
            return !key_meta_is_pressed && option_held();
        default:
            return !key_meta_is_pressed;
    }
}

bool shift_held() { return (modifier_state() & SDL_KMOD_SHIFT) != 0; }

bool option_held() { return (modifier_state() & SDL_KMOD_ALT) != 0; }

void editing_key_pressed() {
    if (key_interactions.empty()) return;
    // Events are handled after the frame that last placed the pointer: a key typed just after a move
    // acts where the pointer is now, not where the slow frame saw it.
    update_relative_mouse_position();
    key_meta_is_pressed = command_scancode(ostrel::keyCode) || (modifier_state() & command_modifiers) != 0;
    if (key_meta_is_pressed) {
        run_matching(command_rows);
    } else {
        const KelvaneSceneHold hold;
        scene_key();
    }
    run_unlocked_chores();
}

void editing_key_released() {
    if (command_scancode(ostrel::keyCode)) key_meta_is_pressed = false;
    audition_stop();
    op_current_operation = kelvane_no_operation;
}
