#include "app/project/project_new.h"

#include "app/control/kelvane_osc.h"
#include "app/entities/entity.h"
#include "app/media/sample_library.h"
#include "app/project/project_open.h"
#include "app/scene/audio_pass.h"
#include "app/scene/beat_clock.h"
#include "app/scene/global_settings.h"
#include "app/scene/scene_hold.h"
#include "app/shell/app_globals.h"
#include "app/shell/app_state.h"
#include "app/shell/display_text.h"

void new_project() {
    // The slow part runs without the lock while the old scene keeps playing; what only the old scene's samples kept
    // out is tried again once they are freed.
    KelvaneSamplerList library = load_samples("", kelvane_samplers, true);
    KelvaneRoom old_scene;
    {
        const KelvaneSceneHold hold;
        if (project_hooks.reset_interaction) project_hooks.reset_interaction();
        if (project_hooks.leave_rooms) project_hooks.leave_rooms();
        current_room = &root_room;
        solo = false;
        // The user's view preferences outlive the project.
        app_state.snap = global_settings.snap;
        app_state.grid = global_settings.grid;
        app_state.show_info = show_osd_info;
        app_state.show_ops = show_osd_ops;
        global_settings = KelvaneGlobalSettings();
        global_settings.snap = app_state.snap;
        global_settings.grid = app_state.grid;
        // old_scene is fresh: the world takes its empty lists and default view (playing).
        root_room.swap(old_scene);
        kelvane_samplers.swap(library);
        view_pan = root_room.view.pan;
        view_scale = root_room.view.scale;
        playing = root_room.view.play;
        beat_clock.realign();
        osc_control.clear_reported();
        KelvaneEntity::id_counter = 1;
        root_room.update_capacity();
        set_project_path("");
        clear_undo_slot();
    }
    // The old entities go after the unlock, so the audio thread never waits for their destructors;
    // then no generator shares the old library's buffers any more.
    old_scene.clear();
    free_samplers(library);
    load_samples_left_out("");
    add_osd_console_line("NEW PROJECT");
}
