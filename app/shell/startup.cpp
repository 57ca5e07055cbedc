#include "app/shell/startup.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/control/kelvane_osc.h"
#include "app/control/midi_clock_out.h"
#include "app/editing/interaction.h"
#include "app/entities/comment_box.h"
#include "app/entities/generator_room.h"
#include "app/media/sample_library.h"
#include "app/project/project_open.h"
#include "app/project/whole_copies.h"
#include "app/scene/audio_pass.h"
#include "app/scene/global_settings.h"
#include "app/scene/reverb.h"
#include "app/shell/app_cursor.h"
#include "app/shell/app_globals.h"
#include "app/shell/app_state.h"
#include "app/shell/benchmark.h"
#include "app/shell/canvas_limits.h"
#include "app/shell/command_line.h"
#include "app/shell/display_text.h"
#include "app/shell/entity_icons.h"
#include "app/shell/icon_atlas.h"
#include "app/shell/interface_fonts.h"
#include "app/shell/key_interactions.h"
#include "app/shell/resource_paths.h"
#include "app/shell/second_window.h"
#include "app/shell/splash.h"
#include "app/shell/theme.h"
#include "framework/api/settings_calls.h"
#include "framework/console/console.h"
#include "framework/graphics/pgraphics.h"
#include "framework/platform/backend.h"
#include "framework/runtime/app_entry.h"
#include "framework/runtime/settings.h"
#include "framework/runtime/sketch_callbacks.h"

namespace {

// A default window that would reach past the display (a laptop's screen) is made smaller and placed on it; a
// fullscreen start only keeps the size for its return to a window.
void fit_window_to_display() {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    if (!ostrel::backend::get_usable_window_area(x, y, w, h) || !fit_default_window_size(w, h)) return;
    ostrel::console("window size ", window_width, "x", window_height, ": the default ", default_window_width, "x",
                    default_window_height, " does not fit the display's usable ", w, "x", h);
    if (start_app_in_fullscreen) return;
    ostrel::setWindowSize(window_width, window_height);
    ostrel::setLocation(x + (w - window_width) / 2, y + (h - window_height) / 2);
}

}  // namespace

void create_resource_folder(const std::string& folder) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return;
    if (!std::filesystem::create_directories(folder, ec) && ec) {
        ostrel::warning("could not create folder '", folder, "': ", ec.message());
        return;
    }
    // A path that exists as something else than a folder is not made one.
    if (!std::filesystem::is_directory(folder, ec)) {
        ostrel::warning("could not create folder '", folder,
                        "': ", std::make_error_code(std::errc::not_a_directory).message());
        return;
    }
    ostrel::console("created folder '", folder, "'");
}

void start_scene_and_services() {
    create_resource_folder(resource_file("samples"));
    create_resource_folder(resource_file("projects"));
    ostrel::console("resource folder: ", resource_path);

    delete reverb;
    reverb = new Reverb();
    // The callback never grows its buffers.
    if (ostrel::audio_device != nullptr) {
        kelvane_prepare_audio(static_cast<uint32_t>(std::max(ostrel::get_audio_buffer_size(), 0)));
    }

    show_osd_info = app_state.show_info;
    show_osd_ops = app_state.show_ops;
    global_settings.snap = app_state.snap;
    global_settings.grid = app_state.grid;
    app_state_applied = true;

    install_sample_library_hooks();
    install_editing_project_hooks();
    if (project_to_open.empty() || !open_project(project_to_open)) {
        // The reason is on the console; the window says that the program goes on untitled.
        if (!project_to_open.empty()) add_osd_console_line("OPEN FAILED. STARTING UNTITLED");
        kelvane_samplers = load_samples("");
    }
    // Swept once the project asked for is open: a leftover it opened has a name of its own by then, whatever
    // path reached it, and this process's hold on it shows to the sweep as any holder's does; one that failed
    // to open is kept by what it is and by its name.
    sweep_interrupted_project_copies(resource_file("projects"), {project_to_open, project_path});
    root_room.update_capacity();
    update_window_title();

    if (benchmark.enabled) {
        benchmark_feed = kelvane_benchmark_feed();
        benchmark.set_audio_config(static_cast<uint32_t>(std::max(ostrel::get_audio_buffer_size(), 0)),
                                   static_cast<uint32_t>(std::max(ostrel::get_audio_sample_rate(), 0)));
        benchmark.prepare();
        return;
    }
    if (app_state.midi_clock_out) midi_clock_out.start(app_state.midi_port, app_state.midi_offset);
    if (app_state.osc) osc_control.open(app_state.osc_port, app_state.osc_host);
}

// The sketch callback.
void setup() {
    // The sizes the options asked for meet the graphics' limits here, before the first frame is shown.
    const int density = ostrel::g != nullptr ? ostrel::g->displayDensity() : 1;
    KelvaneCanvasLimits limits = kelvane_canvas_limits();
    // The memory budget lowers the scene canvas's density, or draws the scene straight into the window; it
    // never refuses a window size.
    limits.max_bytes = INT64_MAX;
    if (fit_window_sizes_to_graphics(limits, density)) {
        ostrel::setWindowSize(window_width, window_height);
    }
    fit_window_to_display();
    load_interface_fonts();
    apply_theme_to_scene();
    if (!benchmark.enabled) build_splash();
    if (!load_icon_atlas(icons, kelvane_icon_atlas_file)) {
        ostrel::error("cannot run without the icon atlas. exiting.");
        std::fflush(nullptr);
        // Nothing is saved: shutdown must not run.
        std::_Exit(1);
    }
    set_application_cursor(kelvane_cursor_file, ostrel::cursor);
    build_key_interactions();
    if (frame_rate_cap >= 1) ostrel::set_frame_rate(static_cast<float>(frame_rate_cap));
    KelvaneCommentBox::font = font;
    KelvaneGeneratorRoom::font = font;
    if (enable_second_window) open_second_window(framework_second_window_hooks());
    start_scene_and_services();
}
