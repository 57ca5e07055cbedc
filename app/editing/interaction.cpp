/*
 * Removes and moves entities and ends whatever editing has in progress. Removal first gathers an
 * entity with its handles and contents, then makes editing's pointers forget them, and only then
 * deletes. Path creation and the audition each keep one global pointer that is null when nothing
 * runs, so ending them twice does no harm. reset_interaction_state joins these endings for the
 * project hooks.
 */
#include "app/editing/interaction.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "app/editing/create_kinds.h"
#include "app/editing/editing_state.h"
#include "app/editing/parameter_target.h"
#include "app/editing/undo.h"
#include "app/entities/generator.h"
#include "app/entities/generator_sam.h"
#include "app/entities/transporter.h"
#include "app/entities/transporter_path.h"
#include "app/project/project_open.h"
#include "app/scene/audio_pass.h"
#include "app/scene/room.h"
#include "app/scene/scene_hold.h"
#include "framework/console/console.h"

namespace {

// Every pointer editing keeps is compared by address: one left pointing at a deleted entity could
// match a new entity that the allocator puts in the same place.
void forget_references(const std::unordered_set<const KelvaneEntity*>& gone) {
    auto forget = [&gone](auto*& pointer) {
        if (pointer && gone.contains(pointer)) pointer = nullptr;
    };
    forget(current_picked_entity);
    forget(parameter_tweak_entity);
    forget(duplicate_in_drag);
    forget(audition_generator);
    forget(path_in_creation);
    // The value entry also has a text being edited; left on, that would go on without an entity.
    if (tweak_entry_entity && gone.contains(tweak_entry_entity)) {
        tweak_entry_entity = nullptr;
        tweak_entry_text.editing = false;
    }
    std::erase_if(selected_entities, [&gone](KelvaneEntity* e) { return gone.contains(e); });
    std::erase_if(open_cluster, [&gone](KelvaneEntity* e) { return gone.contains(e); });
}

// current_room's lists in the order removals search them.
std::array<std::vector<KelvaneEntity*>*, 5> removal_lists() {
    return {&current_room->generators, &current_room->listeners, &current_room->transporters,
            &current_room->manipulators, &current_room->comments};
}

}  // namespace

bool remove_entity(std::vector<KelvaneEntity*>& list, KelvaneEntity* entity) {
    if (!entity || !current_room) return false;
    // The lists are searched for the owner, since a handle stands for it.
    if (KelvaneEntity* owner = entity->owner()) entity = owner;
    if (std::find(list.begin(), list.end(), entity) == list.end()) return false;
    // Handles and contents are collected while the entity still exists, because they go with it
    // and editing may point at one of them.
    std::vector<KelvaneEntity*> parts{entity};
    entity->collect_handles(parts);
    entity->collect_contained_entities(parts);
    forget_references(std::unordered_set<const KelvaneEntity*>(parts.begin(), parts.end()));
    return current_room->delete_entity(entity, root_room);
}

size_t remove_entities(const std::vector<KelvaneEntity*>& entities) {
    if (!current_room) return 0;
    std::unordered_set<const KelvaneEntity*> listed;
    for (auto* list : removal_lists()) {
        // One set of the five lists' entries replaces a search of each list for every entity to
        // remove.
        listed.insert(list->begin(), list->end());
    }
    std::unordered_set<const KelvaneEntity*> doomed;
    std::vector<KelvaneEntity*> parts;
    for (KelvaneEntity* e : entities) {
        if (e && e->owner()) e = e->owner();
        // insert reports false for a repeat, so a path given together with two of its handles is
        // handled once.
        if (!e || !listed.contains(e) || !doomed.insert(e).second) continue;
        parts.push_back(e);
        e->collect_handles(parts);
        e->collect_contained_entities(parts);
    }
    if (doomed.empty()) return 0;
    const std::unordered_set<const KelvaneEntity*> gone(parts.begin(), parts.end());
    forget_references(gone);
    std::vector<KelvaneEntity*> world;
    // Starts at root_room, not current_room, so transporters in other rooms drop the removed
    // passengers too. Transporters that are going themselves are skipped.
    root_room.collect_contained_entities(world);
    for (KelvaneEntity* e : world) {
        if (auto* t = dynamic_cast<KelvaneTransporter*>(e); t && !gone.contains(t)) {
            std::erase_if(t->passengers, [&gone](const KelvaneEntity* p) { return gone.contains(p); });
        }
    }
    // Entities leave the lists first and are deleted afterwards, so no list holds a freed pointer
    // while the destructors run.
    std::vector<KelvaneEntity*> deleted;
    for (auto* list : removal_lists()) {
        std::erase_if(*list, [&](KelvaneEntity* e) {
            if (!doomed.contains(e)) return false;
            deleted.push_back(e);
            return true;
        });
    }
    for (KelvaneEntity* e : deleted) delete e;
    // Counts the list entries removed, not their handles or contents: a room with four entities
    // inside counts as one.
    return deleted.size();
}

bool remove_entity_from_current_room(KelvaneEntity* entity) {
    if (!current_room) return false;
    for (auto* list : removal_lists()) {
        if (remove_entity(*list, entity)) return true;
    }
    return false;
}

void move_entity_by(KelvaneEntity* entity, const ostrel::PVector& delta, bool place) {
    if (!entity) return;
    std::vector<KelvaneEntity*> handles;
    entity->collect_handles(handles);
    // An entity without handles is moved itself; otherwise just the collected handles are. With
    // delta (10, 0), handles at (0, 0) and (50, 0) go to (10, 0) and (60, 0).
    if (handles.empty()) handles.push_back(entity);
    for (KelvaneEntity* h : handles) {
        const ostrel::PVector p = h->position() + delta;
        if (place) {
            h->move_to(p);
        } else {
            h->set_position(p);
        }
    }
}

bool carried_in_current_room(KelvaneEntity* e) {
    if (!e || !current_room) return false;
    return std::any_of(current_room->transporters.begin(), current_room->transporters.end(),
                       [e](KelvaneEntity* t) { return t && static_cast<KelvaneTransporter*>(t)->has_passenger(e); });
}

bool finish_path_creation() {
    KelvaneTransporterPath* path = path_in_creation;
    if (!path) return false;
    bool removed = false;
    const size_t n = path->points.size();
    if (n >= 2) {
        ostrel::console("CREATE PATH finished with ", n, " points");
    } else {
        ostrel::console("CREATE PATH aborted: a path needs at least 2 points");
        // When this succeeds the path is deleted, so the local pointer must not be used below.
        removed = current_room && remove_entity(current_room->transporters, path);
        undo_drop_pending();
    }
    // Needed for a path that is kept; a removed one was already forgotten by remove_entity.
    path_in_creation = nullptr;
    return removed;
}

void end_audition() {
    KelvaneGenerator* g = audition_generator;
    if (!g) return;
    // Cleared before the tests below, so the audition is over even when there is no room or the
    // generator has gone.
    audition_generator = nullptr;
    if (!current_room) return;
    const auto& list = current_room->generators;
    // The list is searched by address before g is read, as it may no longer be in this room. A
    // voice that is not TRIGGERED gets no note_off.
    if (std::find(list.begin(), list.end(), g) != list.end() && g->playback == TRIGGERED) g->note_off();
}

void audition_stop() {
    if (!audition_generator) return;
    // Lives to the end of the function, so the lock covers end_audition's search of current_room.
    const KelvaneSceneHold hold;
    end_audition();
}

void run_unlocked_chores() {
    run_respeak_requests();
    undo_release_replaced();
}

void reset_interaction_state() {
    // This and the path's end work on current_room, so they must run while the old scene is still
    // in place. A path with two or more points stays in it.
    end_audition();
    finish_path_creation();
    leave_parameter_mode();
    create_armed = nullptr;
    current_picked_entity = nullptr;
    duplicate_in_drag = nullptr;
    keep_selection_until_mouse_moves = false;
    selected_entities.clear();
    op_rect_in_progress = false;
    open_cluster.clear();
}

void install_editing_project_hooks() {
    // The hooks are matched by position, so their order here matters.
    project_hooks = {reset_interaction_state, [] { room_path.clear(); }, clear_undo_state};
}
