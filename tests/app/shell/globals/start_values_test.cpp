// What the program-wide state holds before start-up has run.
#include <gtest/gtest.h>

#include <cmath>

#include "app/editing/create_kinds.h"
#include "app/editing/editing_state.h"
#include "app/entities/entity_drawing.h"
#include "app/project/project_open.h"
#include "app/scene/audio_pass.h"
#include "app/shell/app_globals.h"
#include "app/shell/command_line.h"
#include "app/shell/display_text.h"
#include "app/shell/entity_icons.h"
#include "app/shell/frame_state.h"
#include "app/shell/interface_fonts.h"
#include "app/shell/key_interactions.h"
#include "app/shell/second_window.h"
#include "app/shell/splash.h"
#include "app/shell/theme.h"
#include "framework/api/color.h"

namespace {

// The checks read globals as static initialisation left them, so they hold only while nothing that
// ran earlier in the same process has changed them.
TEST(StartValues, TheTransportRunsAndTheSceneIsGreyOnWhite) {
    EXPECT_TRUE(playing);
    EXPECT_FALSE(solo);
    EXPECT_EQ(current_room, &root_room);
    // The scene's grey is pinned in both notations: 0.2 of 255 is 51, so the float and the integer
    // packing have to agree.
    EXPECT_EQ(background_color_scene, ostrel::color_pack_f(0.2f, 0.2f, 0.2f, 1.0f));
    EXPECT_EQ(background_color_scene, ostrel::color_pack_i(51, 51, 51, 255));
    EXPECT_EQ(foreground_color_scene, ostrel::color_pack_i(255, 255, 255, 255));
    // The theme and the scene keep separate copies of these colours. They start equal, so the
    // scene has its right colours even before a theme is applied to it.
    EXPECT_EQ(theme.background, background_color_scene);
    EXPECT_EQ(theme.foreground, foreground_color_scene);
    EXPECT_EQ(theme.glyph, ostrel::color_pack_i(50, 50, 50, 255));
    for (uint32_t disc : theme.disc) EXPECT_EQ(disc, ostrel::color_pack_i(255, 255, 255, 255));
    EXPECT_EQ(view_scale, 1.0f);
    EXPECT_EQ(view_pan, ostrel::PVector());
    EXPECT_EQ(mouse_position_pan, ostrel::PVector());
    EXPECT_EQ(mouse_position_snap, ostrel::PVector());
}

TEST(StartValues, CommandLineDefaults) {
    EXPECT_EQ(window_width, 1920);
    EXPECT_EQ(window_height, 1080);
    EXPECT_EQ(second_window_width, 960);
    EXPECT_EQ(second_window_height, 540);
    // No real buffer size or sample rate is negative, so -1 stays distinct from every usable
    // value.
    EXPECT_EQ(second_window_display, -1);
    EXPECT_EQ(audio_buffer_size, -1);
    EXPECT_EQ(audio_sample_rate, -1);
    EXPECT_TRUE(show_osd_info);
    EXPECT_TRUE(show_osd_ops);
    EXPECT_TRUE(theme_name.empty());
    // Joined into one check, so a failure says that one of the two flags is set but not which.
    EXPECT_FALSE(background_color_from_arguments || foreground_color_from_arguments);
}

TEST(StartValues, ResourcesWaitForStartUp) {
    EXPECT_TRUE(key_interactions.empty());
    for (const ostrel::PImage* icon : icons) EXPECT_EQ(icon, nullptr);
    // Unlike the key table, which is empty until it is built, the create kinds are there from the
    // start. Their rows are positions in that table, so they must not be looked up before it is
    // built.
    EXPECT_EQ(create_kinds.size(), 4u);
    EXPECT_EQ(create_armed, nullptr);
    EXPECT_EQ(font, nullptr);
    EXPECT_EQ(font_italic, nullptr);
    EXPECT_EQ(splash_blur, nullptr);
    EXPECT_EQ(splash_canvas[0], nullptr);
    EXPECT_EQ(splash_canvas[1], nullptr);
    EXPECT_EQ(splash_start, -1);
    EXPECT_EQ(second_window, nullptr);
}

TEST(StartValues, NothingIsEditedSelectedOrHeld) {
    EXPECT_TRUE(room_path.empty());
    EXPECT_TRUE(selected_entities.empty());
    EXPECT_EQ(current_picked_entity, nullptr);
    EXPECT_FALSE(keyboard_select_mode || keep_selection_until_mouse_moves || key_meta_is_pressed);
    // This is also the text that the info panel shows in its OPS row when no operation runs.
    EXPECT_EQ(op_current_operation, "-");
    EXPECT_FALSE(op_drag_in_progress || op_connect_in_progress || op_view_in_progress);
    EXPECT_FALSE(op_rect_in_progress || op_rect_add || op_rect_subtract);
    EXPECT_EQ(rect_start, ostrel::PVector());
    EXPECT_EQ(set_drag_last, ostrel::PVector());
    EXPECT_EQ(duplicate_in_drag, nullptr);
    EXPECT_EQ(audition_generator, nullptr);
    EXPECT_EQ(path_in_creation, nullptr);
    EXPECT_TRUE(open_cluster.empty());
    EXPECT_FALSE(cluster_dismissed);
    EXPECT_EQ(parameter_tweak_entity, nullptr);
    EXPECT_FALSE(tweak_global);
    EXPECT_TRUE(tweak_entry_text.text.empty());
    EXPECT_FALSE(tweak_entry_text.editing);
    EXPECT_EQ(tweak_entry_entity, nullptr);
    EXPECT_FALSE(tweak_entry_global);
    // A call and not a variable: with nothing tweaked and no entry being typed there is no field
    // for it to return.
    EXPECT_EQ(active_text_field(), nullptr);
}

TEST(StartValues, DrawListsAreEmpty) {
    EXPECT_EQ(entity_count, 0);
    EXPECT_EQ(hovered_cluster_size, 0);
    EXPECT_TRUE(render_outlined_entities.empty());
    EXPECT_FALSE(render_connect_preview);
    EXPECT_TRUE(render_selected_info.empty());
    EXPECT_TRUE(render_parameter_header.empty());
    EXPECT_TRUE(render_parameter_rows.empty());
    // Column 0 is a real cursor position, in front of the row's first character, so "no cursor"
    // needs a negative value.
    EXPECT_EQ(render_parameter_cursor, -1);
    EXPECT_FALSE(render_parameter_typing);
    EXPECT_TRUE(render_cluster_rings.empty());
    EXPECT_TRUE(render_cluster_lines.empty());
    EXPECT_TRUE(render_cluster_info.empty());
    EXPECT_TRUE(render_scope_bars.empty());
    EXPECT_TRUE(osd_console_lines.empty());
}

}  // namespace
