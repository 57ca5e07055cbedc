/*
 * Updates the scene and the editing state under one hold of the scene lock, then finishes the
 * frame's chores without it. The entity list is collected early and passed on to the stack, hover,
 * draw-list and ring steps.
 */
#include "app/shell/frame_update.h"

#include "app/editing/frame_steps.h"
#include "app/editing/interaction.h"
#include "app/editing/pointer_queries.h"
#include "app/media/recorder.h"
#include "app/scene/audio_pass.h"
#include "app/scene/room.h"
#include "app/scene/scene_hold.h"
#include "app/shell/benchmark.h"
#include "app/shell/draw_lists.h"

void fill_frame_entities(std::vector<KelvaneEntity*>& frame_entities) {
    frame_entities.clear();
    if (current_room) current_room->collect_entities(frame_entities);
}

void frame_locked_update(std::vector<KelvaneEntity*>& frame_entities, KelvaneFrameTimes* times) {
    KelvaneSceneHold hold;
    if (times) times->lock_acquired = kelvane_now_ns();
    frame_step_osc();
    fill_frame_entities(frame_entities);
    update_relative_mouse_position();
    frame_step_keep_selection();
    frame_step_stacks(frame_entities);
    frame_step_hover(frame_entities);
    const bool removed = frame_step_release();
    frame_step_held_key();
    // Once the release step reports a removal, the earlier list is out of date, so it is collected
    // again before drawing data is built from it.
    if (removed) fill_frame_entities(frame_entities);
    prepare_draw_lists(frame_entities, frame_stack_distance());
    frame_step_rings(frame_entities);
    // Released here rather than at the end of the scope, so the chores below run unlocked.
    hold.unlock();
    if (times) {
        times->update_done = kelvane_now_ns();
        times->lock_released = kelvane_now_ns();
    }
    // Before the panel is drawn, so a recording whose file failed is not shown counting on.
    stop_recording_if_writing_ended();
    run_unlocked_chores();
}
