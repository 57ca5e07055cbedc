/*
 * Builds the table that ties keys to operation ids and their descriptions. Two small helpers make
 * the rows: one for keys matched by the character they type, the other for keys matched by
 * position. Each fills the key field it does not use with 0. The table is empty until it is built,
 * so building has to come before anything that reads it.
 */
#include "app/shell/key_interactions.h"

std::vector<KeyInteraction> key_interactions;

namespace {

// SDL scancodes of the rows that match by key position.
constexpr int32_t scancode_return = 40;
// Scancodes name a place on the keyboard, not a typed character, so these rows do not depend on
// the keyboard layout.
constexpr int32_t scancode_escape = 41;
constexpr int32_t scancode_backspace = 42;
// The arrows are numbered right, left, down, up, from 79 to 82, which is not the order the table
// lists them in.
constexpr int32_t scancode_right = 79;
constexpr int32_t scancode_left = 80;
constexpr int32_t scancode_down = 81;
constexpr int32_t scancode_up = 82;
// The keypad's ENTER has its own scancode, 88 against 40 for RETURN, so one row cannot cover both
// keys.
constexpr int32_t scancode_keypad_enter = 88;

// Short names that keep the table's rows readable. The unnamed namespace keeps such general words
// out of other files.
constexpr int32_t none = KEY_MODIFIER_NONE;
constexpr int32_t command = KEY_MODIFIER_COMMAND;
constexpr int32_t shift = KEY_MODIFIER_SHIFT;
constexpr int32_t option = KEY_MODIFIER_OPTION;
// In the table below, the character rows and ABORT belong to the legend group, while the arrow,
// return, enter and backspace rows belong to the context group.
constexpr int32_t legend = KEY_GROUP_LEGEND;
constexpr int32_t context = KEY_GROUP_CONTEXT;

// A row for a typed character, always in the legend group. Shift on a letter shows in its case and
// not in the modifier: 'R' with none is the shifted r, and 'G' with command is command, shift and
// g together. The blank has no upper case, so PLAY has to name shift to differ from SELECT.
KeyInteraction character(char key, int32_t modifier, const char* id, const char* description) {
    return {key, 0, id, description, legend, modifier};
}

// A row for a key position. Group and modifier are both plain integers and stand in another order
// here than in the row itself, so swapping them in a call would still compile.
KeyInteraction scancode(int32_t code, int32_t group, int32_t modifier, const char* id, const char* description) {
    return {0, code, id, description, group, modifier};
}

}  // namespace

void build_key_interactions() {
    // Assigning replaces the whole table, so building it again does not double the rows. Neither a
    // key nor an id is unique in it: the left arrow without a modifier stands for both
    // PARAM_DECREASE and COMMENT_CURSOR_LEFT, and COMMENT_FINISH has two rows. Code that looks up
    // a key therefore also has to know what is being edited.
    key_interactions = {
        character('l', none, "CREATE(LISTENER)", "CREATE LISTENER ( + NUMBER )"),
        character('g', none, "CREATE(GENERATOR)", "CREATE GENERATOR ( + NUMBER )"),
        character('m', none, "CREATE(MANIPULATOR)", "CREATE MANIPULATOR ( + NUMBER )"),
        character('t', none, "CREATE(TRANSPORTER)", "CREATE TRANSPORTER ( + NUMBER )"),
        character('n', none, "CREATE(PATH)", "CREATE PATH ( HOLD + CLICK POINTS )"),
        character('?', none, "CREATE(COMMENT)", "CREATE COMMENT ( RETURN TO FINISH )"),
        character(' ', none, "SELECT", "TOGGLE SELECTION MODE"),
        character('r', none, "SELECT_RECT", "SELECT IN RECTANGLE ( HOLD + MOVE )"),
        character('R', none, "SELECT_RECT_ADD", "ADD RECTANGLE TO SELECTION ( HOLD + MOVE )"),
        // The plain character: option changes what the key types.
        character('r', option, "SELECT_RECT_SUBTRACT", "REMOVE RECTANGLE FROM SELECTION ( HOLD + MOVE )"),
        character('d', none, "DRAG", "DRAG ( HOLD + MOVE )"),
        character('c', none, "COPY", "COPY ( HOLD + MOVE )"),
        character('a', none, "ATTACH", "ATTACH TO TRANSPORTER ( HOLD + MOVE )"),
        character('A', none, "DETACH", "DETACH FROM TRANSPORTER"),
        character('x', none, "DELETE", "DELETE"),
        character('X', none, "DELETE_ALL", "DELETE ALL"),
        character('p', none, "PARAM", "ENTER/LEAVE PARAMETER MODE"),
        character('G', none, "PARAM_GLOBAL", "ENTER/LEAVE GLOBAL PARAMETER MODE"),
        character(' ', shift, "PLAY", "PLAY / PAUSE TRANSPORTERS"),
        character('M', none, "MUTE", "MUTE / BYPASS"),
        character('T', none, "AUDITION", "AUDITION TRIGGERED GENERATOR ( HOLD )"),
        character('L', none, "ALIGN", "ALIGN TRANSPORTERS ( REWIND TO START )"),
        character('v', none, "VIEW", "VIEW ( HOLD + MOVE, WHEEL )"),
        character('V', none, "VIEW_RESET", "RESET VIEW"),
        character('u', none, "UNSTACK", "EXPLODE STACKED ENTITIES ( HOLD )"),
        character('e', none, "ENTER_ROOM", "ENTER ROOM"),
        character('E', none, "LEAVE_ROOM", "LEAVE ROOM"),
        character('s', none, "SOLO", "SOLO CURRENT ROOM"),
        character('g', command, "GROUP", "GROUP SELECTION INTO ROOM"),
        character('G', command, "UNGROUP", "UNGROUP ROOM"),
        scancode(scancode_escape, legend, none, "ABORT", "ABORT PENDING OPERATIONS"),
        character('i', command, "OSD_INFO", "SHOW/HIDE INFO"),
        character('I', command, "OSD_OPS", "SHOW/HIDE OPS"),
        character('f', command, "FULLSCREEN", "TOGGLE FULLSCREEN"),
        character('n', command, "NEW(PROJECT)", "NEW PROJECT"),
        character('s', command, "SAVE(PROJECT)", "SAVE PROJECT"),
        character('S', command, "SAVE_AS_NEW(PROJECT)", "SAVE PROJECT AS NEW"),
        character('o', command, "OPEN(PROJECT)", "OPEN PROJECT"),
        character('r', command, "RELOAD(SAMPLES)", "RELOAD SAMPLES"),
        character('R', command, "RECORD", "START/STOP RECORDING"),
        character('z', command, "UNDO", "UNDO / REDO LAST EDIT"),
        character('q', command, "QUIT", "QUIT APPLICATION"),
        scancode(scancode_up, context, none, "SELECT_PREVIOUS", "SELECT PREVIOUS ENTITY"),
        scancode(scancode_down, context, none, "SELECT_NEXT", "SELECT NEXT ENTITY"),
        scancode(scancode_up, context, none, "PARAM_PREVIOUS", "SELECT PREVIOUS PARAMETER"),
        scancode(scancode_down, context, none, "PARAM_NEXT", "SELECT NEXT PARAMETER"),
        scancode(scancode_left, context, none, "PARAM_DECREASE", "DECREASE PARAMETER"),
        scancode(scancode_right, context, none, "PARAM_INCREASE", "INCREASE PARAMETER"),
        scancode(scancode_left, context, shift, "PARAM_DECREASE_COARSE", "DECREASE PARAMETER ( COARSE )"),
        scancode(scancode_right, context, shift, "PARAM_INCREASE_COARSE", "INCREASE PARAMETER ( COARSE )"),
        // RETURN and the keypad ENTER finish an edit alike.
        scancode(scancode_return, context, none, "COMMENT_FINISH", "FINISH EDITING COMMENT"),
        scancode(scancode_keypad_enter, context, none, "COMMENT_FINISH", "FINISH EDITING COMMENT"),
        scancode(scancode_backspace, context, none, "COMMENT_DELETE_CHARACTER", "DELETE CHARACTER BEFORE CURSOR"),
        scancode(scancode_left, context, none, "COMMENT_CURSOR_LEFT", "MOVE CURSOR LEFT"),
        scancode(scancode_right, context, none, "COMMENT_CURSOR_RIGHT", "MOVE CURSOR RIGHT"),
    };
}
