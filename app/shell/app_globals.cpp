#include "app/shell/app_globals.h"

#include "app/control/kelvane_osc.h"
#include "app/control/midi_clock_out.h"
#include "app/media/recorder.h"
#include "app/media/sample_library.h"
#include "app/scene/audio_pass.h"
#include "app/scene/global_settings.h"
#include "app/scene/reverb.h"
#include "app/shell/app_state.h"
#include "app/shell/benchmark.h"
#include "app/shell/benchmark_frames.h"
#include "app/shell/command_line.h"
#include "app/shell/resource_paths.h"
#include "framework/api/settings_calls.h"
#include "framework/runtime/settings.h"
#include "framework/runtime/sketch_callbacks.h"

bool show_osd_info = true;
bool show_osd_ops = true;
bool app_state_applied = false;

// Window, key repeat, fullscreen and the audio unit as the command line asked; ESC stays an editing key.
void settings() {
    ostrel::size(window_width, window_height, ostrel::RENDERER_DEFAULT);
    ostrel::config.ignore_key_repeat(true);
    ostrel::config.fullscreen(start_app_in_fullscreen);
    ostrel::audio(0, 2, audio_sample_rate, audio_buffer_size, -1, -1, true);
    ostrel::use_esc_key_to_quit = false;
}

// Runs after the framework has stopped its audio, so the scene is no longer shared.
void shutdown() {
    if (benchmark.enabled) end_benchmark_at_shutdown();
    stop_recording();
    midi_clock_out.stop();
    osc_control.close();
    if (!benchmark.enabled) {
        if (app_state_applied) {
            app_state.snap = global_settings.snap;
            app_state.grid = global_settings.grid;
            app_state.show_info = show_osd_info;
            app_state.show_ops = show_osd_ops;
        }
        write_app_state(app_state, resource_file("app-state.json"));
    }
    delete reverb;
    reverb = nullptr;
    root_room.clear();
    // The generators that shared the library's buffers are gone now.
    free_samplers(kelvane_samplers);
}
