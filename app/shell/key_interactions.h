// The key-binding table: one row per keyboard action with its key, modifier, action id and legend
// text. Rows are named by their position, which the key dispatcher and the frame road rely on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Linux and Windows desktops keep the Super key for themselves (Super alone opens the overview, Super+L
// locks the screen): there Ctrl is a command key as well, and the legend names the keys "ctrl" and "alt".
#ifdef __APPLE__
inline constexpr bool control_is_command = false;
#else
inline constexpr bool control_is_command = true;
#endif

// Modifiers a row asks for.
enum KelvaneKeyModifier : int32_t {
    KEY_MODIFIER_NONE = 0,
    KEY_MODIFIER_COMMAND = 1,
    KEY_MODIFIER_SHIFT = 2,
    KEY_MODIFIER_OPTION = 3,
};

// Groups: legend rows are listed on screen, context rows never.
enum KelvaneKeyGroup : int32_t {
    KEY_GROUP_LEGEND = 1,
    KEY_GROUP_CONTEXT = 2,
};

// Positions of the rows in key_interactions.
enum KelvaneKeyRow : int {
    KEY_ROW_CREATE_LISTENER = 0,
    KEY_ROW_CREATE_GENERATOR,
    KEY_ROW_CREATE_MANIPULATOR,
    KEY_ROW_CREATE_TRANSPORTER,
    KEY_ROW_CREATE_PATH,
    KEY_ROW_CREATE_COMMENT,
    KEY_ROW_SELECT,
    KEY_ROW_SELECT_RECT,
    KEY_ROW_SELECT_RECT_ADD,
    KEY_ROW_SELECT_RECT_SUBTRACT,
    KEY_ROW_DRAG,
    KEY_ROW_COPY,
    KEY_ROW_ATTACH,
    KEY_ROW_DETACH,
    KEY_ROW_DELETE,
    KEY_ROW_DELETE_ALL,
    KEY_ROW_PARAM,
    KEY_ROW_PARAM_GLOBAL,
    KEY_ROW_PLAY,
    KEY_ROW_MUTE,
    KEY_ROW_AUDITION,
    KEY_ROW_ALIGN,
    KEY_ROW_VIEW,
    KEY_ROW_VIEW_RESET,
    KEY_ROW_UNSTACK,
    KEY_ROW_ENTER_ROOM,
    KEY_ROW_LEAVE_ROOM,
    KEY_ROW_SOLO,
    KEY_ROW_GROUP,
    KEY_ROW_UNGROUP,
    KEY_ROW_ABORT,
    KEY_ROW_OSD_INFO,
    KEY_ROW_OSD_OPS,
    KEY_ROW_FULLSCREEN,
    KEY_ROW_NEW_PROJECT,
    KEY_ROW_SAVE_PROJECT,
    KEY_ROW_SAVE_AS_NEW_PROJECT,
    KEY_ROW_OPEN_PROJECT,
    KEY_ROW_RELOAD_SAMPLES,
    KEY_ROW_RECORD,
    KEY_ROW_UNDO,
    KEY_ROW_QUIT,
    KEY_ROW_SELECT_PREVIOUS,
    KEY_ROW_SELECT_NEXT,
    KEY_ROW_PARAM_PREVIOUS,
    KEY_ROW_PARAM_NEXT,
    KEY_ROW_PARAM_DECREASE,
    KEY_ROW_PARAM_INCREASE,
    KEY_ROW_PARAM_DECREASE_COARSE,
    KEY_ROW_PARAM_INCREASE_COARSE,
    KEY_ROW_COMMENT_FINISH,
    KEY_ROW_COMMENT_FINISH_KEYPAD,
    KEY_ROW_COMMENT_DELETE_CHARACTER,
    KEY_ROW_COMMENT_CURSOR_LEFT,
    KEY_ROW_COMMENT_CURSOR_RIGHT,
    KEY_ROW_COUNT
};

struct KeyInteraction {
    // The character the event must carry; 0: match `scancode` instead.
    char key = 0;
    // SDL scancode; read only when key is 0.
    int32_t scancode = 0;
    std::string id;
    std::string description;
    int32_t group = 0;
    int32_t modifier = KEY_MODIFIER_NONE;
};

// Empty until start-up builds it; read-only afterwards.
extern std::vector<KeyInteraction> key_interactions;

// Fills key_interactions with its rows in their fixed order (replacing anything there).
void build_key_interactions();
