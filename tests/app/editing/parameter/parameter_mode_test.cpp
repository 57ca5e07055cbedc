// Parameter mode through the keys: choosing the target, moving through the rows, stepping (a run of
// steps on one parameter is one undo step, MUTE none), the typed value entry, the text rows, and
// the stack of the target opening through the real pick.
#include "app/editing/parameter_mode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/editing/stacks.h"
#include "app/entities/manipulator.h"
#include "app/shell/frame_state.h"
#include "tests/app/editing/editing_harness.h"

namespace {

using namespace editing_test;

class ParameterMode : public EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        tweak_global = false;
        tweak_selected_index = 0;
        tweak_selected_label.clear();
        tweak_entry_text = KelvaneExpressionText();
        project_name_text = KelvaneTextEditable();
    }
    void TearDown() override {
        tweak_global = false;
        tweak_entry_text.editing = false;
        project_name_text = KelvaneTextEditable();
        EditingTest::TearDown();
    }

    // The cursor over a scene point, and a frame to pick what is there.
    void hover(float x, float y) {
        move_to(x, y);
        frame();
    }
    std::string selected_row() const { return get_tweak_parameters()[static_cast<size_t>(tweak_selected_index)].name; }
    // DOWN until the row named `name` is selected.
    void select_row(const std::string& name) {
        const size_t n = get_tweak_parameters().size();
        for (size_t i = 0; i < n && selected_row() != name; ++i) tap(scan(scancode_down));
        ASSERT_EQ(selected_row(), name);
    }
    void arrow(int scancode, int times = 1, SDL_Keymod modifiers = SDL_KMOD_NONE) {
        for (int i = 0; i < times; ++i) tap(scan(scancode, modifiers));
    }
    void undo() { command(ch('z')); }
    // BACKSPACE until the entry is empty, then the text and RETURN.
    void enter(const std::string& text) {
        tap(scan(scancode_return));
        ASSERT_TRUE(tweak_entry_text.editing);
        while (!tweak_entry_text.text.empty()) tap(scan(scancode_backspace));
        type(text);
        tap(scan(scancode_return));
    }
};

TEST_F(ParameterMode, ParamAndParamGlobalEnterSwitchAndLeave) {
    KelvaneGeneratorOscillator* a = oscillator(0, 0);
    KelvaneGeneratorOscillator* b = oscillator(200, 0);
    KelvaneTransporterAB* t = segment({0, 300, 0}, {100, 300, 0});
    struct Step {
        const char* what;
        float x, y;
        char key;
        KelvaneEntity* target;
        bool global;
    };
    const Step steps[] = {
        {"p over an entity enters on it", 0, 0, 'p', a, false},
        {"p over another switches", 200, 0, 'p', b, false},
        {"p over the target leaves", 200, 0, 'p', nullptr, false},
        {"p over nothing enters on the global settings", 600, 600, 'p', nullptr, true},
        {"p over an entity switches from them", 0, 0, 'p', a, false},
        {"p over nothing leaves", 600, 600, 'p', nullptr, false},
        {"a handle stands for its transporter", 100, 300, 'p', t, false},
        {"G switches to the global settings", 0, 0, 'G', nullptr, true},
        {"G again leaves", 0, 0, 'G', nullptr, false},
    };
    for (const Step& s : steps) {
        hover(s.x, s.y);
        tap(ch(s.key));
        EXPECT_EQ(parameter_tweak_entity, s.target) << s.what;
        EXPECT_EQ(tweak_global, s.global) << s.what;
    }
}

TEST_F(ParameterMode, RowsWrapAndTheSelectedLabelFollowsTheTarget) {
    oscillator(0, 0);
    hover(0, 0);
    tap(ch('p'));
    const std::vector<TweakParameter> rows = get_tweak_parameters();
    EXPECT_EQ(tweak_selected_index, 0);
    arrow(scancode_up);
    EXPECT_EQ(tweak_selected_index, static_cast<int>(rows.size()) - 1);
    EXPECT_EQ(tweak_selected_label, rows.back().name);
    arrow(scancode_down);
    EXPECT_EQ(tweak_selected_index, 0);

    // The global settings' TUNE stays selected across a visit to an entity without one.
    tap(ch('G'));
    select_row("TUNE");
    hover(0, 0);
    tap(ch('p'));
    EXPECT_EQ(tweak_selected_index, 0);
    tap(ch('G'));
    EXPECT_EQ(selected_row(), "TUNE");
}

TEST_F(ParameterMode, TheGlobalPanelStartsWithNameDrawnAndSelectedAlike) {
    project_name_text.text = "dusk";
    tap(ch('G'));
    frame();
    const std::vector<TweakParameter> rows = get_tweak_parameters();
    ASSERT_EQ(render_parameter_rows.size(), rows.size());
    EXPECT_EQ(rows[0].name, "NAME");
    EXPECT_EQ(rows[1].name, "SAMPLE");
    EXPECT_EQ(render_parameter_rows[0].rfind("NAME", 0), 0u);
    EXPECT_NE(render_parameter_rows[0].find("dusk"), std::string::npos);
    EXPECT_EQ(render_parameter_header, "GLOBAL");
    for (int moves = 0; moves < 3; ++moves) {
        arrow(scancode_up);
        frame();
        EXPECT_EQ(render_parameter_selected, tweak_selected_index);
        EXPECT_EQ(render_parameter_rows[static_cast<size_t>(render_parameter_selected)].rfind(selected_row(), 0), 0u);
    }
}

TEST_F(ParameterMode, ARunOfStepsOnOneParameterIsOneUndoStep) {
    KelvaneGeneratorOscillator* osc = oscillator(0, 0);
    const float f0 = osc->frequency.value;
    hover(0, 0);
    tap(ch('p'));
    ASSERT_EQ(selected_row(), "FREQUENCY");
    arrow(scancode_right, 5);
    EXPECT_FLOAT_EQ(osc->frequency.value, f0 + 5);
    EXPECT_EQ(notices(), (std::vector<std::string>{"TWEAK FREQUENCY Generator Oscillator[001]"}));

    // Another parameter starts its own step; MUTE is never one.
    select_row("WAVEFORM");
    const auto waveform = osc->waveform;
    arrow(scancode_right);
    EXPECT_NE(osc->waveform, waveform);
    select_row("MUTE");
    arrow(scancode_right);
    EXPECT_TRUE(osc->mute);
    EXPECT_EQ(notices(), (std::vector<std::string>{"TWEAK FREQUENCY Generator Oscillator[001]",
                                                   "TWEAK WAVEFORM Generator Oscillator[001]"}));

    // Back on FREQUENCY a new run begins; its undo returns to the value before the whole run.
    select_row("FREQUENCY");
    arrow(scancode_left, 3);
    EXPECT_FLOAT_EQ(osc->frequency.value, f0 + 2);
    EXPECT_EQ(notices().size(), 3u);
    undo();
    EXPECT_EQ(notices().back(), "UNDO TWEAK FREQUENCY Generator Oscillator[001]");
    ASSERT_EQ(root_room.generators.size(), 1u);
    auto* restored = static_cast<KelvaneGeneratorOscillator*>(root_room.generators[0]);
    EXPECT_FLOAT_EQ(restored->frequency.value, f0 + 5);
    EXPECT_TRUE(restored->mute);                 // mute flags survive a restore anyway
    EXPECT_EQ(parameter_tweak_entity, nullptr);  // the restore ends parameter mode
}

TEST_F(ParameterMode, StepsOfRealParameters) {
    KelvaneGeneratorOscillator* osc = oscillator(0, 0);
    hover(0, 0);
    tap(ch('p'));

    // CUTOFF doubles and halves with shifted arrows, without rounding.
    select_row("CUTOFF");
    osc->cutoff.value = 440;
    arrow(scancode_right, 1, SDL_KMOD_LSHIFT);
    EXPECT_EQ(osc->cutoff.value, 880);
    arrow(scancode_left, 1, SDL_KMOD_LSHIFT);
    EXPECT_EQ(osc->cutoff.value, 440);
    EXPECT_EQ(notices(), (std::vector<std::string>{"TWEAK CUTOFF Generator Oscillator[001]"}));

    // VOLUME: 0.3 and a fine step of 0.01 lands on 0.31; at its maximum RIGHT records nothing.
    select_row("VOLUME");
    osc->volume.value = 0.3f;
    arrow(scancode_right);
    EXPECT_EQ(osc->volume.value, 0.31f);
    clear_undo_slot();
    osc->volume.value = 4;
    arrow(scancode_right);
    arrow(scancode_right, 1, SDL_KMOD_LSHIFT);
    EXPECT_EQ(osc->volume.value, 4);
    EXPECT_EQ(undo_stored_step(), nullptr);
    EXPECT_TRUE(notices().empty());

    // A global parameter: shift+LEFT is its coarse step, labelled GLOBAL.
    tap(ch('G'));
    select_row("TUNE");
    global_settings.tune = 440;
    arrow(scancode_left, 1, SDL_KMOD_LSHIFT);
    EXPECT_FLOAT_EQ(global_settings.tune, 439);
    EXPECT_EQ(notices(), (std::vector<std::string>{"TWEAK TUNE GLOBAL"}));
}

TEST_F(ParameterMode, TheValueEntry) {
    KelvaneGeneratorOscillator* osc = oscillator(0, 0);
    osc->set_frequency(440);
    hover(0, 0);
    tap(ch('p'));

    // Opened with the value; RETURN on the unchanged text changes nothing.
    tap(scan(scancode_return));
    EXPECT_TRUE(tweak_entry_text.editing);
    EXPECT_EQ(tweak_entry_text.text, "440");
    EXPECT_EQ(tweak_entry_label, "FREQUENCY");
    tap(scan(scancode_return));
    EXPECT_FALSE(tweak_entry_text.editing);
    EXPECT_EQ(undo_stored_step(), nullptr);

    // Keys go to the entry, not to the scene: "p" is no character of it and leaves nothing.
    enter("2*3+1p");
    EXPECT_EQ(osc->frequency.value, 7);
    EXPECT_EQ(parameter_tweak_entity, osc);
    EXPECT_EQ(notices(), (std::vector<std::string>{"TWEAK FREQUENCY Generator Oscillator[001]"}));

    // Typed changes join the run like steps do.
    enter("9");
    EXPECT_EQ(osc->frequency.value, 9);
    EXPECT_EQ(notices().size(), 1u);

    clear_undo_slot();
    enter("1/0");
    EXPECT_EQ(osc->frequency.value, 9);
    EXPECT_EQ(notices(), (std::vector<std::string>{"INVALID: 1/0"}));
    EXPECT_EQ(undo_stored_step(), nullptr);

    // ESC closes only the entry; the second leaves the mode and empties the selection.
    selected_entities = {osc};
    tap(scan(scancode_return));
    type("12");
    tap(scan(scancode_escape));
    EXPECT_TRUE(printed("TWEAK discarded: '912'"));
    EXPECT_FALSE(tweak_entry_text.editing);
    EXPECT_EQ(osc->frequency.value, 9);
    EXPECT_EQ(parameter_tweak_entity, osc);
    EXPECT_EQ(selected_entities.size(), 1u);
    tap(scan(scancode_escape));
    EXPECT_EQ(parameter_tweak_entity, nullptr);
    EXPECT_TRUE(selected_entities.empty());

    // cmd+z cancels an open entry.
    hover(0, 0);
    tap(ch('p'));
    tap(scan(scancode_return));
    type("5");
    undo();
    EXPECT_FALSE(tweak_entry_text.editing);
    EXPECT_EQ(notices().back(), "CANCEL TWEAK FREQUENCY");
    EXPECT_EQ(osc->frequency.value, 9);

    // Enumerations and booleans have no entry.
    select_row("WAVEFORM");
    tap(scan(scancode_return));
    EXPECT_FALSE(tweak_entry_text.editing);
}

// A value that stays NaN is no change: stepping cannot move it, and recording that as a step
// would leave an undo that restores nothing.
TEST_F(ParameterMode, AValueThatStaysNotANumberRecordsNoStep) {
    tweak_global = true;
    float value = std::numeric_limits<float>::quiet_NaN();
    const TweakParameter p(
        "LEVEL", [&] { return value; }, [&](float v) { value = v; }, {}, 1, 10, 0, 10);
    apply_parameter_change(p, [&] { tweak_step(p, +1, false); });
    EXPECT_TRUE(std::isnan(value));
    EXPECT_EQ(undo_stored_step(), nullptr);
    apply_parameter_change(p, [&] { value = 3; });
    EXPECT_NE(undo_stored_step(), nullptr);
    EXPECT_EQ(notices(), (std::vector<std::string>{"TWEAK LEVEL GLOBAL"}));
}

TEST_F(ParameterMode, TypedValuesAreInTheShownUnit) {
    auto* pitch = add<KelvaneManipulatorPitch>(root_room.manipulators, 0, 0);
    hover(0, 0);
    tap(ch('p'));
    ASSERT_EQ(selected_row(), "MAX_OFFSET");
    tap(scan(scancode_return));
    EXPECT_EQ(tweak_entry_text.text, "20");  // 0.2 shown in percent
    tap(scan(scancode_backspace));
    tap(scan(scancode_backspace));
    type("150");
    tap(scan(scancode_return));
    EXPECT_FLOAT_EQ(pitch->max_offset, 1.5f);
}

TEST_F(ParameterMode, TextRows) {
    // The project name opens without an undo step and is saved with the project.
    tap(ch('G'));
    ASSERT_EQ(selected_row(), "NAME");
    tap(scan(scancode_return));
    EXPECT_TRUE(project_name_text.editing);
    EXPECT_EQ(undo_pending_kind(), UNDO_PENDING_NONE);
    type("night");
    frame();
    EXPECT_EQ(render_parameter_cursor, static_cast<int>(render_parameter_rows[0].find("night") + 5));
    tap(scan(scancode_return));
    EXPECT_FALSE(project_name_text.editing);
    EXPECT_EQ(project_name_text.text, "night");
    EXPECT_TRUE(printed("EDIT NAME started"));
    EXPECT_TRUE(printed("EDIT finished: 'night'"));
    EXPECT_TRUE(notices().empty());
    EXPECT_TRUE(tweak_global);

    // A room's NAME is a pending text edit labelled with the room.
    auto* room = add<KelvaneGeneratorRoom>(root_room.generators, 0, 0, 48000.0f);
    hover(0, 0);
    tap(ch('p'));
    ASSERT_EQ(parameter_tweak_entity, room);
    ASSERT_EQ(selected_row(), "NAME");
    room->text = "big ";
    tap(scan(scancode_return));
    EXPECT_TRUE(room->editing);
    EXPECT_EQ(undo_pending_kind(), UNDO_PENDING_TEXT);
    EXPECT_EQ(undo_pending_label(), "EDIT Room[001]");
    type("hall");
    tap(scan(scancode_return));
    EXPECT_EQ(room->text, "big hall");
    EXPECT_EQ(notices(), (std::vector<std::string>{"EDIT Room[001]"}));

    // RETURN on a bool row opens nothing.
    select_row("CLAMP");
    tap(scan(scancode_return));
    EXPECT_FALSE(room->editing);
    EXPECT_EQ(undo_pending_kind(), UNDO_PENDING_NONE);
}

TEST_F(ParameterMode, ACommentTargetOpensItsText) {
    auto* comment = add<KelvaneCommentBox>(root_room.comments, 0, 0);
    comment->text = "old";
    hover(0, 0);
    tap(ch('p'));
    EXPECT_EQ(parameter_tweak_entity, comment);
    EXPECT_TRUE(comment->editing);
    EXPECT_EQ(comment->cursor, 3u);
    EXPECT_EQ(undo_pending_kind(), UNDO_PENDING_TEXT);
    EXPECT_TRUE(printed("EDIT COMMENT started"));
    type(" new");
    tap(scan(scancode_return));
    EXPECT_EQ(comment->text, "old new");
    EXPECT_EQ(parameter_tweak_entity, nullptr);  // its edit was the whole mode
    EXPECT_EQ(notices(), (std::vector<std::string>{"EDIT Comment[001]"}));
}

// Two oscillators 10 units apart stack; a third stands alone.
class ParameterStacks : public ParameterMode {
protected:
    KelvaneGeneratorOscillator* a = nullptr;
    KelvaneGeneratorOscillator* b = nullptr;
    void SetUp() override {
        ParameterMode::SetUp();
        a = oscillator(0, 0);
        b = oscillator(10, 0);
        oscillator(400, 0);
    }
    bool open() const { return open_cluster.size() == 2; }
};

TEST_F(ParameterStacks, TheTargetsStackOpensAndStaysOpenWhileItIsTheTarget) {
    hover(10, 0);
    EXPECT_FALSE(open());  // neither explode-on-hover nor UNSTACK
    ASSERT_EQ(current_picked_entity, b);
    tap(ch('p'));
    frame();
    EXPECT_TRUE(open());
    // Far away the ring stays while its member is the target ...
    hover(-600, 400);
    hover(-600, 400);
    EXPECT_TRUE(open());
    // ... and closes once the mode ends.
    tap(ch('p'));
    EXPECT_EQ(parameter_tweak_entity, nullptr);
    frame();
    EXPECT_TRUE(open_cluster.empty());
    // A target outside any stack opens none.
    hover(400, 0);
    tap(ch('p'));
    frame();
    EXPECT_TRUE(open_cluster.empty());
}

TEST_F(ParameterStacks, KeyboardSelectionOpensThePickedEntitysStack) {
    keyboard_select_mode = true;
    current_picked_entity = a;
    frame();
    EXPECT_TRUE(open());
    keyboard_select_mode = false;
}

}  // namespace
