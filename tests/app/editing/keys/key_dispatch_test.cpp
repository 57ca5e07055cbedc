// The key dispatcher: which rows a key event matches, the command key (also when its release was
// lost), ESC's abort, typing into a text, arming a creation kind, the view toggles and the end of
// an audition on any key release.
#include "app/editing/key_dispatch.h"

#include <gtest/gtest.h>

#include "app/shell/app_state.h"
#include "app/shell/command_line.h"
#include "framework/platform/backend.h"
#include "framework/platform/sdl_calls.h"
#include "tests/app/editing/editing_harness.h"
#include "tests/support/fresh_process.h"

namespace {

using namespace editing_test;

using KeyDispatch = EditingTest;

TEST_F(KeyDispatch, RowsMatchByCharacterScancodeAndModifier) {
    struct Case {
        const char* what;
        KeyEvent event;
        bool command;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"command+r", with(ch('r'), SDL_KMOD_LGUI), true, {KEY_ROW_RELOAD_SAMPLES}},
        {"command+R", with(ch('R'), SDL_KMOD_LGUI), true, {KEY_ROW_RECORD}},
        {"option+r", option('r'), false, {KEY_ROW_SELECT_RECT_SUBTRACT}},
        {"r", ch('r'), false, {KEY_ROW_SELECT_RECT}},
        {"R", ch('R'), false, {KEY_ROW_SELECT_RECT_ADD}},
        {"shift+space", with(ch(' '), SDL_KMOD_LSHIFT), false, {KEY_ROW_SELECT, KEY_ROW_PLAY}},
        {"space", ch(' '), false, {KEY_ROW_SELECT}},
        {"command+g", with(ch('g'), SDL_KMOD_LGUI), true, {KEY_ROW_GROUP}},
        {"command+G", with(ch('G'), SDL_KMOD_LGUI), true, {KEY_ROW_UNGROUP}},
        {"G", ch('G'), false, {KEY_ROW_PARAM_GLOBAL}},
        {"right shift+LEFT",
         scan(scancode_left, SDL_KMOD_RSHIFT),
         false,
         {KEY_ROW_PARAM_DECREASE, KEY_ROW_PARAM_DECREASE_COARSE, KEY_ROW_COMMENT_CURSOR_LEFT}},
        {"UP", scan(scancode_up), false, {KEY_ROW_SELECT_PREVIOUS, KEY_ROW_PARAM_PREVIOUS}},
        {"ESC with command", scan(scancode_escape, SDL_KMOD_LGUI), true, {}},
    };
    for (const Case& c : cases) {
        key_meta_is_pressed = c.command;
        ostrel::keyModifiers = c.event.modifiers;
        ostrel::key = c.event.key;
        ostrel::keyCode = c.event.scancode;
        std::vector<int> rows;
        for (int row = 0; row < KEY_ROW_COUNT; ++row) {
            if (key_interaction_matches(row)) rows.push_back(row);
        }
        EXPECT_EQ(rows, c.rows) << c.what;
    }
}

// Every command key, alone and then held around every character: only the command rows answer, each to its
// own character. On Linux and Windows Ctrl is a command key too; Super stays one everywhere.
TEST_F(KeyDispatch, EveryCommandRowAnswersToEachCommandKey) {
    struct CommandKey {
        const char* name;
        int scancode;
        SDL_Keymod modifier;
    };
    std::vector<CommandKey> keys{{"left super", scancode_left_command, SDL_KMOD_LGUI},
                                 {"right super", scancode_right_command, SDL_KMOD_RGUI}};
    if (control_is_command) {
        keys.push_back({"left ctrl", scancode_left_control, SDL_KMOD_LCTRL});
        keys.push_back({"right ctrl", scancode_right_control, SDL_KMOD_RCTRL});
    }
    const std::string characters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ?";
    for (const CommandKey& k : keys) {
        press(scan(k.scancode, k.modifier));
        EXPECT_TRUE(key_meta_is_pressed) << k.name;
        for (char c : characters) {
            const KeyEvent e = with(ch(c), k.modifier);
            ostrel::keyModifiers = e.modifiers;
            ostrel::key = e.key;
            ostrel::keyCode = e.scancode;
            std::vector<int> rows;
            std::vector<int> expected;
            for (int row = 0; row < KEY_ROW_COUNT; ++row) {
                if (key_interaction_matches(row)) rows.push_back(row);
                const KeyInteraction& r = key_interactions[static_cast<size_t>(row)];
                if (r.modifier == KEY_MODIFIER_COMMAND && r.key == c) expected.push_back(row);
            }
            EXPECT_EQ(rows, expected) << k.name << " + '" << c << "'";
        }
        release(scan(k.scancode));
        EXPECT_FALSE(key_meta_is_pressed) << k.name;
    }
    EXPECT_TRUE(lines.empty());
}

// Ctrl held with a letter, as a Linux user types it: the command rows act, the scene rows do not.
TEST_F(KeyDispatch, ControlLettersAreCommandsOutsideMacOS) {
    if (!control_is_command) GTEST_SKIP() << "Ctrl is no command key on macOS";
    KelvaneGeneratorOscillator* g = oscillator(0, 0);
    selected_entities.push_back(g);
    tap(with(ch('g'), SDL_KMOD_LCTRL));  // groups; arms no generator
    EXPECT_EQ(create_armed, nullptr);
    ASSERT_EQ(root_room.generators.size(), 1u);
    EXPECT_EQ(root_room.generators[0]->type_name(), "generator_room");
    tap(with(ch('x'), SDL_KMOD_RCTRL));  // deletes nothing
    tap(with(ch('p'), SDL_KMOD_LCTRL));  // no parameter mode
    EXPECT_EQ(parameter_tweak_entity, nullptr);
    EXPECT_EQ(root_room.generators.size(), 1u);
    tap(with(ch('z'), SDL_KMOD_LCTRL));  // undoes the grouping
    ASSERT_EQ(root_room.generators.size(), 1u);
    EXPECT_EQ(root_room.generators[0]->type_name(), "generator_oscillator");
    tap(with(ch('i'), SDL_KMOD_RCTRL));
    EXPECT_FALSE(show_osd_info);
    EXPECT_TRUE(printed("INFO off"));
}

TEST_F(KeyDispatch, NothingHappensBeforeTheTableExists) {
    key_interactions.clear();
    tap(ch('r'));
    command(ch('i'));
    EXPECT_FALSE(op_rect_in_progress);
    EXPECT_TRUE(show_osd_info);
}

TEST_F(KeyDispatch, TheCommandKeyFollowsTheModifierState) {
    // Alone it only sets the flag.
    press(scan(scancode_left_command, SDL_KMOD_LGUI));
    EXPECT_TRUE(key_meta_is_pressed);
    EXPECT_TRUE(lines.empty());
    // With it held, "g" groups rather than arming a generator, and ESC aborts nothing.
    selected_entities.push_back(oscillator(0, 0));
    press(with(ch('g'), SDL_KMOD_LGUI));
    press(with(scan(scancode_escape), SDL_KMOD_LGUI));
    EXPECT_EQ(create_armed, nullptr);
    ASSERT_EQ(root_room.generators.size(), 1u);
    EXPECT_EQ(root_room.generators[0]->type_name(), "generator_room");
    EXPECT_EQ(current_picked_entity, root_room.generators[0]);
    // A dialog takes the key-up: the next key comes without the command key and is a scene key.
    press(ch('r'));
    EXPECT_FALSE(key_meta_is_pressed);
    EXPECT_TRUE(op_rect_in_progress);
}

TEST_F(KeyDispatch, TogglesPrintTheirState) {
    command(ch('i'));
    command(ch('i'));
    command(ch('I'));
    tap(with(ch(' '), SDL_KMOD_LSHIFT));
    tap(with(ch(' '), SDL_KMOD_LSHIFT));
    EXPECT_EQ(lines, (std::vector<std::string>{"INFO off", "INFO on", "OPS off", "PLAY off ( transporters hold )",
                                               "PLAY on"}));
    EXPECT_FALSE(show_osd_ops);
    EXPECT_TRUE(playing);
    EXPECT_FALSE(keyboard_select_mode);  // shift+space is PLAY only

    view_pan = {5, 6, 7};
    view_scale = 3;
    tap(ch('V'));
    EXPECT_EQ(view_pan, ostrel::PVector());
    EXPECT_EQ(view_scale, 1);
    EXPECT_EQ(lines.size(), 5u);
}

// The window's fullscreen state behind the SDL seam.
struct FakeWindow {
    static inline bool fullscreen = true;  // started with --fullscreen
    static inline std::vector<std::pair<int, int>> sizes;
};

// The size to go back to is the program's for the whole run: the case starts where none was noted yet.
TEST_F(KeyDispatch, FullscreenRemembersTheWindowedSize) {
    kelvane_test::in_a_fresh_process([&] {
        auto& sdl = ostrel::backend::sdl_calls();
        sdl.GetWindowFlags = [](SDL_Window*) -> SDL_WindowFlags {
            return FakeWindow::fullscreen ? SDL_WINDOW_FULLSCREEN : 0;
        };
        sdl.GetWindowSize = [](SDL_Window*, int* w, int* h) {
            *w = 800;
            *h = 600;
            return true;
        };
        sdl.SetWindowSize = [](SDL_Window*, int w, int h) {
            FakeWindow::sizes.emplace_back(w, h);
            return true;
        };
        sdl.SetWindowFullscreenMode = [](SDL_Window*, const SDL_DisplayMode* mode) { return mode == nullptr; };
        sdl.SetWindowFullscreen = [](SDL_Window*, bool on) {
            FakeWindow::fullscreen = on;
            return true;
        };
        // Without a window nothing happens.
        command(ch('f'));
        EXPECT_TRUE(lines.empty());

        int window = 0;
        ostrel::backend::set_native_window(&window);
        app_state.fullscreen = true;
        command(ch('f'));  // leaves: no windowed size seen yet, so the command line's
        command(ch('f'));  // enters, noting 800 x 600
        EXPECT_TRUE(FakeWindow::fullscreen);
        EXPECT_TRUE(app_state.fullscreen);
        command(ch('f'));  // leaves to the noted size
        ostrel::backend::set_native_window(nullptr);
        ostrel::backend::reset_sdl_calls();

        EXPECT_FALSE(FakeWindow::fullscreen);
        EXPECT_FALSE(app_state.fullscreen);
        EXPECT_EQ(FakeWindow::sizes, (std::vector<std::pair<int, int>>{{window_width, window_height}, {800, 600}}));
        EXPECT_EQ(lines, (std::vector<std::string>{"fullscreen off", "fullscreen on", "fullscreen off"}));
    });
}

TEST_F(KeyDispatch, ArmedKindsTakeTheirDigitOrAreCancelled) {
    struct Case {
        const char* keys;
        const char* armed;  // null: nothing armed afterwards
        const char* line;   // the first console line, or null for none
    };
    const Case cases[] = {
        {"g", "GENERATOR", nullptr},
        {"gg", nullptr, "CREATE GENERATOR cancelled"},
        {"gl", "LISTENER", nullptr},
        {"g7", "GENERATOR", nullptr},                      // a generator has four variants
        {"g0", nullptr, nullptr},                          // no variant digit: disarmed silently
        {"g1", nullptr, "creating oscillator generator"},  // taken: the kind is disarmed
        {"t2", nullptr, "creating AB transporter"},
        {"gx", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        lines.clear();
        create_armed = nullptr;
        type(c.keys);
        EXPECT_EQ(create_armed ? create_armed->name : "", c.armed ? c.armed : "") << c.keys;
        EXPECT_EQ(lines.empty() ? "" : lines.front(), c.line ? c.line : "") << c.keys;
    }
    // Shift alone leaves the kind armed; ESC cancels it.
    create_armed = &create_kinds[1];
    tap(scan(scancode_left_shift, SDL_KMOD_LSHIFT));
    EXPECT_EQ(create_armed, &create_kinds[1]);
    tap(scan(scancode_escape));
    EXPECT_EQ(create_armed, nullptr);
    EXPECT_TRUE(printed("CREATE GENERATOR cancelled"));
}

class TextTyping : public EditingTest {
protected:
    KelvaneCommentBox* comment = nullptr;

    void SetUp() override {
        EditingTest::SetUp();
        comment = add<KelvaneCommentBox>(root_room.comments, 0, 0);
        comment->text = "ab";
        undo_begin_text_edit("EDIT Comment[001]", comment->text, false);
        parameter_tweak_entity = comment;
        comment->editing = true;
        comment->cursor = 0;
    }
};

TEST_F(TextTyping, KeysEditTheTextInPlace) {
    tap(scan(scancode_backspace));  // at the start: nothing
    EXPECT_EQ(comment->text, "ab");
    tap(scan(scancode_right));
    type("x?");  // typed, not deleting or creating
    EXPECT_EQ(comment->text, "ax?b");
    tap(scan(scancode_right));
    tap(scan(scancode_right));  // at the end: nothing
    EXPECT_EQ(comment->cursor, 4u);
    tap(scan(scancode_backspace));
    tap(scan(scancode_left));
    type("D");
    EXPECT_EQ(comment->text, "axD?");
    EXPECT_EQ(root_room.comments.size(), 1u);
    EXPECT_EQ(create_armed, nullptr);
    // Command keys still act, and type nothing.
    command(ch('i'));
    EXPECT_FALSE(show_osd_info);
    EXPECT_EQ(comment->text, "axD?");

    tap(scan(scancode_return));
    EXPECT_FALSE(comment->editing);
    EXPECT_EQ(parameter_tweak_entity, nullptr);  // a comment's edit was its parameter mode
    EXPECT_TRUE(printed("EDIT finished: 'axD?'"));
    EXPECT_EQ(notices(), (std::vector<std::string>{"EDIT Comment[001]"}));
}

TEST_F(TextTyping, AnUnchangedTextRecordsNoStep) {
    type("x");
    tap(scan(scancode_backspace));
    tap(scan(scancode_return));
    EXPECT_EQ(undo_stored_step(), nullptr);
    EXPECT_TRUE(notices().empty());
}

TEST_F(TextTyping, EscapeInACommentEndsEverythingAtOnce) {
    selected_entities.push_back(comment);
    keyboard_select_mode = true;
    type("c");
    tap(scan(scancode_escape));
    EXPECT_FALSE(comment->editing);
    EXPECT_EQ(parameter_tweak_entity, nullptr);
    EXPECT_TRUE(selected_entities.empty());
    EXPECT_FALSE(keyboard_select_mode);
    EXPECT_TRUE(cluster_dismissed);
    EXPECT_EQ(lines, (std::vector<std::string>{"EDIT Comment[001]", "EDIT finished: 'cab'", "KEYBOARD SELECT off"}));
}

TEST_F(KeyDispatch, EscapeClosesTheValueEntryFirstAndEverythingNext) {
    KelvaneGeneratorOscillator* g = oscillator(0, 0);
    parameter_tweak_entity = g;
    tweak_entry_entity = g;
    tweak_entry_text.text = "2*3";
    tweak_entry_text.editing = true;
    selected_entities.push_back(g);
    keyboard_select_mode = true;

    tap(scan(scancode_escape));
    EXPECT_FALSE(tweak_entry_text.editing);
    EXPECT_EQ(parameter_tweak_entity, g);
    EXPECT_TRUE(keyboard_select_mode);
    EXPECT_EQ(selected_entities.size(), 1u);
    EXPECT_EQ(lines, (std::vector<std::string>{"TWEAK discarded: '2*3'"}));

    tap(scan(scancode_escape));
    EXPECT_EQ(parameter_tweak_entity, nullptr);
    EXPECT_FALSE(keyboard_select_mode);
    EXPECT_TRUE(keep_selection_until_mouse_moves);
    EXPECT_TRUE(selected_entities.empty());
    EXPECT_EQ(lines.back(), "KEYBOARD SELECT off");
}

TEST_F(KeyDispatch, AnyKeyReleaseEndsTheAuditionAndTheOperationName) {
    KelvaneGeneratorOscillator* g = oscillator(0, 0);
    g->playback = TRIGGERED;
    g->apply_playback(true);
    g->note_on();
    audition_generator = g;
    op_current_operation = "AUDITION";
    release(ch('q'));
    EXPECT_EQ(audition_generator, nullptr);
    EXPECT_EQ(op_current_operation, "-");
}

}  // namespace
