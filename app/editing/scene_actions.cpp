// The single-press actions on the picked entity or the selection: delete, detach, mute, audition,
// align and keyboard selection. Scene lock held by the key dispatcher.
#include "app/editing/scene_actions.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "app/editing/editing_state.h"
#include "app/editing/entity_label.h"
#include "app/editing/entity_mute.h"
#include "app/editing/interaction.h"
#include "app/editing/parameter_target.h"
#include "app/editing/stacks.h"
#include "app/editing/undo.h"
#include "app/entities/generator.h"
#include "app/entities/transporter.h"
#include "app/scene/audio_pass.h"
#include "framework/console/console.h"
#include "framework/runtime/settings.h"

namespace {

// What an action on e acts on: a handle's transporter, else e.
KelvaneEntity* target_of(KelvaneEntity* e) { return e && e->owner() ? e->owner() : e; }

}  // namespace

void delete_entity() {
    KelvaneEntity* picked = current_picked_entity;
    if (!picked) return;
    undo_step([picked] {
        const std::string label = "DELETE " + entity_label(*target_of(picked));
        current_picked_entity = nullptr;
        remove_entity_from_current_room(picked);
        root_room.update_capacity();
        return label;
    });
}

void delete_selection() {
    if (selected_entities.empty()) return;
    // Copied: the removal edits the selection. Entries that stand for the same entity (both ends
    // of one AB transporter) delete it once.
    const std::vector<KelvaneEntity*> doomed = selected_entities;
    undo_step([&doomed] {
        remove_entities(doomed);
        selected_entities.clear();
        root_room.update_capacity();
        ostrel::console("DELETE ", doomed.size(), " entities");
        return entity_count_label("DELETE", doomed.size());
    });
}

void delete_all_entites() {
    if (!current_room) return;
    undo_step([] {
        std::vector<KelvaneEntity*> entities;
        current_room->collect_entities(entities);
        end_audition();
        // Everything editing points at goes with them: the pick, the selection, the open stack, the
        // parameter target, the path being drawn, the copy being dragged.
        remove_entities(entities);
        selected_entities.clear();
        root_room.update_capacity();
        ostrel::console("deleted all entities of the current room");
        return entities.empty() ? std::string() : std::string("DELETE ALL");
    });
}

void disconnect_entity() {
    KelvaneEntity* picked = current_picked_entity;
    if (!picked || !current_room) return;
    for (KelvaneEntity* e : current_room->transporters) {
        auto* t = static_cast<KelvaneTransporter*>(e);
        if (!t || !t->has_passenger(picked)) continue;
        undo_step([t, picked] {
            t->remove_passenger(picked);
            return "DETACH " + entity_label(*picked);
        });
        ostrel::console("DETACH entity from transporter");
        return;
    }
}

void mute_entity() {
    KelvaneEntity* target = target_of(current_picked_entity);
    const std::optional<bool> muted = entity_mute_flag(target);
    if (!muted) return;
    set_entity_mute(target, !*muted);
    ostrel::console(*muted ? "UNMUTE " : "MUTE ", entity_label(*target));
}

void audition_start() {
    if (audition_generator || !current_picked_entity) return;
    if (auto* t = dynamic_cast<KelvaneTransporter*>(target_of(current_picked_entity))) {
        if (t->loop) return;
        t->restart();
        ostrel::console("restart transporter");
        return;
    }
    auto* g = dynamic_cast<KelvaneGenerator*>(current_picked_entity);
    if (!g || g->playback != TRIGGERED) return;
    audition_generator = g;
    g->note_on();
    op_current_operation = "AUDITION";
}

void align_transporters() {
    if (current_room == &root_room) {
        // The audio pass restarts the clock and the world's transporters on the beat.
        align_pending = true;
    } else if (current_room) {
        current_room->rewind_transporters();
    }
}

void toggle_keyboard_select_mode() {
    keyboard_select_mode = !keyboard_select_mode;
    leave_parameter_mode();
    if (keyboard_select_mode) {
        keep_selection_until_mouse_moves = false;
        if (!current_picked_entity) keyboard_select_step(+1);
        ostrel::console("KEYBOARD SELECT on ( UP/DOWN to cycle )");
    } else {
        // The keyboard's pick stays until the mouse moves.
        keep_selection_until_mouse_moves = true;
        keep_selection_mouse_position = {ostrel::mouseX, ostrel::mouseY, 0};
        ostrel::console("KEYBOARD SELECT off");
    }
}

void keyboard_select_step(int direction) {
    std::vector<KelvaneEntity*> entities;
    if (current_room) current_room->collect_entities(entities);
    std::vector<KelvaneEntity*> candidates;
    collect_pickable_entities(entities, candidates);
    if (candidates.empty()) {
        current_picked_entity = nullptr;
        return;
    }
    const auto n = static_cast<long>(candidates.size());
    const auto it = std::find(candidates.begin(), candidates.end(), current_picked_entity);
    long i = direction < 0 ? n - 1 : 0;
    if (it != candidates.end()) i = ((it - candidates.begin()) + direction % n + n) % n;
    current_picked_entity = candidates[static_cast<size_t>(i)];
}
