// The frame's draw lists: the info line, parameter values and the parameter panel with its typed
// value, the outlines of a rectangle selection, the ATTACH preview and the level meter.
#include "app/shell/draw_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/editing/parameter_mode.h"
#include "app/entities/generator_room.h"
#include "app/entities/tweak_parameter.h"
#include "app/project/project_open.h"
#include "app/shell/display_text.h"
#include "framework/api/format.h"
#include "tests/app/editing/pointer/pointer_test_support.h"

namespace {

// An entity offering a chosen number of plain float parameters P0, P1, ... valued 0, 1, ...
class PanelEntity : public KelvaneEntity {
public:
    // Ids, names and values of the rows follow from this count alone: 3 gives P0 to P2, and 0
    // gives an entity without any parameters.
    explicit PanelEntity(int parameters) : parameters_(parameters) {}
    void draw(ostrel::PGraphics*) override {}
    const ostrel::PVector& position() const override { return position_; }
    void set_position(const ostrel::PVector& p) override { position_ = p; }
    float radius() const override { return 10; }
    void set_radius(float) override {}
    std::string type_name() const override { return "panel"; }
    std::string display_name() const override { return "Panel"; }
    int kind() const override { return KIND_GENERATOR; }
    std::vector<TweakParameter> get_tweak_parameters() override {
        std::vector<TweakParameter> list;
        for (int i = 0; i < parameters_; ++i) {
            TweakParameter p;
            p.name = "P" + std::to_string(i);
            // The getter holds its own copy of i, so it still returns the right number after the
            // loop has ended and the list was copied; P2 reads 2.
            p.get = [i] { return static_cast<float>(i); };
            list.push_back(p);
        }
        return list;
    }

private:
    int parameters_;
    ostrel::PVector position_;
};

// The panel, selection and typing state are globals. The fixture clears them before and after each
// test, so that no test inherits an open value line or a selection from another, and no pointer to
// an entity on a test's stack outlives it.
class DrawLists : public PointerRoom {
protected:
    void SetUp() override {
        PointerRoom::SetUp();
        reset_panel();
    }
    // The globals are cleared first, so that they no longer point at this test's entities while
    // the base class tears down.
    void TearDown() override {
        reset_panel();
        PointerRoom::TearDown();
    }
    // Only assigns and clears and never follows the entity pointers, so it may run after the
    // entity they point to has left its scope. The level meter's state is not covered; its test
    // restores that itself.
    static void reset_panel() {
        selected_entities.clear();
        current_picked_entity = nullptr;
        op_rect_in_progress = op_rect_add = op_rect_subtract = false;
        op_connect_in_progress = false;
        parameter_tweak_entity = nullptr;
        tweak_global = false;
        tweak_selected_index = 0;
        tweak_entry_text = KelvaneExpressionText();
        tweak_entry_label.clear();
        tweak_entry_entity = nullptr;
        tweak_entry_global = false;
        project_name_text.editing = false;
        project_name_text.text.clear();
    }
    // Finds the first row that begins with the name in its twelve-column form. The padding keeps a
    // short name from matching a longer one that starts alike, and a missing row gives an empty
    // string, so the comparison in the test fails. rfind from position 0 tests the prefix only.
    static std::string row_of(const std::string& name) {
        for (const std::string& row : render_parameter_rows) {
            if (row.rfind(format_label_string(name, 12), 0) == 0) return row;
        }
        return {};
    }
};

TEST_F(DrawLists, InfoLineNamesTheSelectionOrTheHoveredEntity) {
    KelvaneEntity* a = generator(12.6f, -3.4f);
    // The id is padded to three digits, so 7 shows as [007], while 1234 keeps its four. The
    // coordinates are rounded: 12.6 and -3.4 show as (13,-3).
    a->id = 7;
    KelvaneEntity* b = generator(0, 0);
    b->id = 1234;
    struct Case {
        std::vector<KelvaneEntity*> selection;
        KelvaneEntity* hovered;
        std::string expected;
    };
    const Case cases[] = {
        {{a}, nullptr, "1 ENTITY"},
        {{a, b}, nullptr, "2 ENTITIES"},
        {{b}, a, "1 ENTITY"},  // the hovered entity is not shown while anything is selected
        {{}, a, "Generator Oscillator[007] (13,-3)"},
        {{}, b, "Generator Oscillator[1234] (0,0)"},
        {{}, nullptr, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(selected_info_text(c.selection, c.hovered), c.expected) << c.expected;
}

TEST(TweakValueText, ShowsEachKindOfValue) {
    // All kinds get the same four names, which only the enum cases are expected to show. The
    // getter copies v, so the parameter can outlive this call.
    auto value = [](TweakKind kind, float v) {
        TweakParameter p;
        p.kind = kind;
        p.enum_names = {"ZERO", "ONE", "TWO", "THREE"};
        p.get = [v] { return v; };
        return p;
    };
    struct Case {
        TweakParameter parameter;
        std::string expected;
    };
    // A parameter's own format takes the place of the usual two decimals: 440 shows as 440.0Hz and
    // not as 440.00.
    TweakParameter formatted = value(TWEAK_FLOAT, 440);
    formatted.format = [] { return std::string("440.0Hz"); };
    // An enum value is rounded to an index and shows a dash when that index has no name: 3.5 gives
    // 4, one past THREE, and -0.5 gives -1, while -0.4 still gives 0. A switch is on only above
    // 0.5, so 0.5 itself is OFF.
    const Case cases[] = {
        {value(TWEAK_ENUM, 2.5f), "THREE"},  // halves away from zero
        {value(TWEAK_ENUM, -0.4f), "ZERO"},     {value(TWEAK_ENUM, 3.5f), "-"},   {value(TWEAK_ENUM, -0.5f), "-"},
        {value(TWEAK_BOOL, 0.5f), "OFF"},       {value(TWEAK_BOOL, 0.51f), "ON"}, {value(TWEAK_FLOAT, 1), "1.00"},
        {value(TWEAK_FLOAT, -2.345f), "-2.35"}, {formatted, "440.0Hz"},           {TweakParameter(), ""},  // no getter
    };
    for (const Case& c : cases) EXPECT_EQ(tweak_value_text(c.parameter), c.expected) << c.expected;
}

TEST_F(DrawLists, TypedValueShowsInItsRowWithTheCursor) {
    tweak_global = true;
    // The value line must belong to the same target as the panel, here the global one, or filling
    // the panel would close it.
    tweak_entry_global = true;
    tweak_entry_label = "TUNE";
    tweak_entry_text.editing = true;
    tweak_entry_text.text = "440";
    tweak_entry_text.cursor = 2;
    fill_parameter_panel();
    EXPECT_EQ(render_parameter_header, "GLOBAL");
    EXPECT_TRUE(render_parameter_typing);
    // The global names' column is one past EXPLODE_HOVER, their longest: 14.
    EXPECT_EQ(row_of("TUNE"), "TUNE          440");
    EXPECT_EQ(row_of("GRID"), "GRID          32");  // other rows keep their values
    // The cursor is a column of the whole row: the value starts at 14 and the cursor stands 2 into
    // the text, which gives 16.
    EXPECT_EQ(render_parameter_cursor, 16);
    // A cursor past the text stops at its end.
    tweak_entry_text.cursor = 99;
    fill_parameter_panel();
    // The text has 3 characters, so 99 is held to 3 and the column is 14 + 3 = 17.
    EXPECT_EQ(render_parameter_cursor, 17);
}

TEST_F(DrawLists, ValueLineOfAnEarlierTargetIsClosed) {
    // Both entities offer the same names, so the label P1 fits either of them. Only the entity the
    // line was opened for tells that it does not belong to this panel.
    PanelEntity now(3), before(3);
    parameter_tweak_entity = &now;
    tweak_entry_entity = &before;
    tweak_entry_label = "P1";
    tweak_entry_text.editing = true;
    tweak_entry_text.text = "77";
    fill_parameter_panel();
    // Filling the panel changes the typing state itself: it ends the edit and does not just leave
    // the typed text out of the rows.
    EXPECT_FALSE(tweak_entry_text.editing);
    EXPECT_FALSE(render_parameter_typing);
    // A column of -1 means that no cursor is drawn.
    EXPECT_EQ(render_parameter_cursor, -1);
    EXPECT_EQ(render_parameter_header, "Panel[" + ostrel::nf(now.id, 3) + "]");
    // P1 shows the new target's own value, 1.00, and not the 77 typed for the earlier one.
    EXPECT_EQ(render_parameter_rows,
              (std::vector<std::string>{"P0          0.00", "P1          1.00", "P2          2.00"}));
}

TEST_F(DrawLists, NameTypedIntoTheTargetGetsAPanelCursor) {
    KelvaneGeneratorRoom room_generator(48000);
    room_generator.text = "hall";
    room_generator.editing = true;
    // Past the end of the four letters on purpose, so the cursor has to be held to the text here
    // as well.
    room_generator.cursor = 9;
    parameter_tweak_entity = &room_generator;
    fill_parameter_panel();
    // The typing flag stands for the panel's value line only. Here the entity's own text is being
    // edited, yet the panel still gets a cursor.
    EXPECT_FALSE(render_parameter_typing);
    ASSERT_FALSE(render_parameter_rows.empty());
    // Twelve columns for the name and the 4 characters of the text: 12 + 4 = 16.
    EXPECT_EQ(render_parameter_cursor, 16);
}

TEST_F(DrawLists, PanelRowsAreTheKeysParameterList) {
    PanelEntity target(3);
    struct Case {
        bool global;
        KelvaneEntity* entity;
    };
    // The three targets a panel can have: the global settings, an entity, and none. The last case
    // also leaves the target pointer null before the entity goes out of scope.
    for (const Case& c : {Case{true, nullptr}, Case{false, &target}, Case{false, nullptr}}) {
        tweak_global = c.global;
        parameter_tweak_entity = c.entity;
        fill_parameter_panel();
        // Reads the same globals as the panel did, so both describe the same target. Rows and list
        // must agree in number and order, because the selected index is used for both.
        const std::vector<TweakParameter> list = get_tweak_parameters();
        // Stops the test on a mismatch, since the loop below uses the list's indices on the rows.
        ASSERT_EQ(render_parameter_rows.size(), list.size()) << "global " << c.global;
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(render_parameter_rows[i].rfind(format_label_string(list[i].name, 12), 0), 0u)
                << render_parameter_rows[i];
        }
    }
}

// Every name keeps a blank before its value, however long: the column grows to the longest name.
TEST_F(DrawLists, NoNameRunsIntoItsValue) {
    tweak_global = true;
    fill_parameter_panel();
    // The name has 13 characters and one blank follows, so the values of the whole panel start in
    // column 14.
    EXPECT_EQ(row_of("EXPLODE_HOVER"), "EXPLODE_HOVER ON");
    const std::vector<TweakParameter> list = get_tweak_parameters();
    ASSERT_EQ(render_parameter_rows.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        // The full name is compared and not its twelve-column form, so a name cut short would fail
        // as well.
        EXPECT_EQ(render_parameter_rows[i].rfind(list[i].name + " ", 0), 0u) << render_parameter_rows[i];
    }
    // A short list keeps the usual twelve columns.
    tweak_global = false;
    PanelEntity target(2);
    parameter_tweak_entity = &target;
    fill_parameter_panel();
    EXPECT_EQ(render_parameter_rows, (std::vector<std::string>{"P0          0.00", "P1          1.00"}));
    // The target lives on this test's stack, so the global pointer to it is dropped before it
    // goes.
    parameter_tweak_entity = nullptr;
}

TEST_F(DrawLists, GlobalPanelStartsWithTheProjectName) {
    tweak_global = true;
    struct Case {
        const char* name;
        bool editing;
        std::string row;
    };
    // The dash stands for an empty name only while nobody is typing. During typing it would look
    // like entered text, so the row ends after the blanks.
    const Case cases[] = {
        {"", false, "NAME          -"},
        {"night", false, "NAME          night"},
        {"", true, "NAME          "},  // being typed: the text as it stands
    };
    for (const Case& c : cases) {
        project_name_text.text = c.name;
        project_name_text.editing = c.editing;
        fill_parameter_panel();
        ASSERT_GE(render_parameter_rows.size(), 2u);
        EXPECT_EQ(render_parameter_rows[0], c.row);
        EXPECT_EQ(render_parameter_rows[1].rfind("SAMPLE", 0), 0u);
    }
    // Row 0 is the project name both in the panel and in the keys' list, so the highlighted row is
    // the parameter the keys change.
    tweak_selected_index = 0;
    fill_parameter_panel();
    EXPECT_EQ(render_parameter_selected, 0);
    EXPECT_EQ(get_tweak_parameters()[0].name, "NAME");
}

TEST_F(DrawLists, HighlightedRowStaysWithinTheRows) {
    struct Case {
        int parameters;
        int index;
        int expected;
    };
    // The index is held between 0 and the last row: 9 of 5 rows gives 4 and -1 gives 0. Without
    // rows it gives 0 and not -1.
    const Case cases[] = {{5, 9, 4}, {5, -1, 0}, {5, 2, 2}, {0, 3, 0}};
    for (const Case& c : cases) {
        PanelEntity target(c.parameters);
        parameter_tweak_entity = &target;
        tweak_selected_index = c.index;
        fill_parameter_panel();
        EXPECT_EQ(render_parameter_selected, c.expected) << c.parameters << " rows, index " << c.index;
    }
    // The last target died with the loop, so the pointer must be cleared before the panel is
    // filled again. Without a target, header and rows are emptied and do not keep the previous
    // content.
    parameter_tweak_entity = nullptr;
    fill_parameter_panel();
    EXPECT_EQ(render_parameter_header, "");
    EXPECT_TRUE(render_parameter_rows.empty());
}

TEST_F(DrawLists, RectangleSelectionOutlinesAtOnce) {
    KelvaneEntity* a = generator(0, 0);
    KelvaneEntity* b = generator(5, 5);
    KelvaneEntity* far = generator(50, 50);
    selected_entities = {a, far};
    // Start corner and mouse span -1 to 6 on both axes, which takes in a at (0,0) and b at (5,5)
    // but not the one at (50,50).
    rect_start = {-1, -1, 0};
    mouse_position_pan = {6, 6, 0};
    struct Case {
        bool open, subtract;
        std::vector<KelvaneEntity*> expected;
    };
    // An open rectangle appends what lies inside to the selection. Subtracting removes it instead,
    // and b, which was never selected, changes nothing there.
    const Case cases[] = {
        {false, false, {a, far}},
        {true, false, {a, far, a, b}},  // an entity selected and inside is listed twice
        {true, true, {far}},
    };
    for (const Case& c : cases) {
        op_rect_in_progress = c.open;
        op_rect_subtract = c.subtract;
        fill_outlined_entities();
        EXPECT_EQ(render_outlined_entities, c.expected) << c.open << c.subtract;
    }
}

TEST_F(DrawLists, AttachPreviewRunsToTheNearestPointInReach) {
    KelvaneEntity* e = generator(0, 0);
    // The near end lies 60 from the entity's centre, yet the reach of 48 below is enough. The
    // reach is therefore not a plain limit on the distance between the two points.
    segment({0, 60, 0}, {0, 400, 0});
    current_picked_entity = e;
    op_connect_in_progress = true;
    fill_connect_preview(48);
    EXPECT_TRUE(render_connect_preview);
    EXPECT_EQ(render_connect_from, ostrel::PVector(0, 0, 0));
    EXPECT_EQ(render_connect_to, ostrel::PVector(0, 60, 0));

    fill_connect_preview(10);  // out of reach
    EXPECT_FALSE(render_connect_preview);
    // Back to the reach that worked before, so only the ended operation can be what hides the
    // preview.
    op_connect_in_progress = false;
    fill_connect_preview(48);
    EXPECT_FALSE(render_connect_preview);
}

TEST_F(DrawLists, LevelMeterRunsFromTheOldestValue) {
    const uint64_t saved_index = scope_bar_index;
    // Each bar holds its own index, so the values in the drawn list show which bar went where.
    for (size_t i = 0; i < scope_bars.size(); ++i) scope_bars[i].store(static_cast<float>(i));
    scope_bar_index = 46;
    fill_scope_bars();
    ASSERT_EQ(render_scope_bars.size(), 48u);
    // Place k of the list shows bar (46 + k) modulo 48. It starts at the index, wraps to bar 0
    // after 47 and ends with 45, the bar just before the index.
    EXPECT_EQ(render_scope_bars[0], 46);
    EXPECT_EQ(render_scope_bars[1], 47);
    EXPECT_EQ(render_scope_bars[2], 0);
    EXPECT_EQ(render_scope_bars[47], 45);
    // The bars and their index are globals outside the fixture's reset, so they are put back here
    // for later tests.
    for (auto& bar : scope_bars) bar.store(0);
    scope_bar_index = saved_index;
}

TEST_F(DrawLists, PreparingCountsTheFrameAndCopiesDrawingPositions) {
    KelvaneEntity* g = generator(3, 4);
    KelvaneTransporterAB* ab = segment({10, 0, 0}, {20, 0, 0});
    g->id = 7;
    current_picked_entity = g;
    // The null entry must be passed over when positions are copied, but it still counts: the
    // entity count is the length of the list, 3.
    prepare_draw_lists({g, nullptr, ab}, 48);
    EXPECT_EQ(entity_count, 3);
    EXPECT_EQ(g->icon_position, ostrel::PVector(3, 4, 0));
    // A transporter has no single place to draw, so each of its handles gets its own copy of its
    // position.
    EXPECT_EQ(ab->handle_a.icon_position, ostrel::PVector(10, 0, 0));
    EXPECT_EQ(ab->handle_b.display_position, ostrel::PVector(20, 0, 0));
    EXPECT_EQ(render_selected_info, "Generator Oscillator[007] (3,4)");
}

}  // namespace
