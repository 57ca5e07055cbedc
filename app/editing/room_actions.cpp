// Rooms from the keyboard: entering and leaving the scene of a room generator, solo, and GROUP and
// UNGROUP, which move entities into a new room and back out. GROUP and UNGROUP take the scene lock
// themselves; the others run under the dispatcher's.
#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/editing/editing_state.h"
#include "app/editing/entity_label.h"
#include "app/editing/interaction.h"
#include "app/editing/parameter_target.h"
#include "app/editing/pointer_queries.h"
#include "app/editing/scene_actions.h"
#include "app/editing/undo.h"
#include "app/entities/generator_room.h"
#include "app/entities/transporter.h"
#include "app/project/project_open.h"
#include "app/scene/audio_pass.h"
#include "app/scene/global_settings.h"
#include "app/scene/scene_bounds.h"
#include "app/scene/scene_hold.h"
#include "framework/console/console.h"

namespace {

// The radius of the room GROUP makes.
constexpr float group_room_radius = 100;

// The shown room keeps the live view while another is shown.
void store_view() {
    current_room->view.pan = view_pan;
    current_room->view.scale = view_scale;
}

void show(KelvaneRoom& room) {
    current_room = &room;
    solo = false;
    view_pan = room.view.pan;
    view_scale = room.view.scale;
}

// The selection grows by what its transporters carry (a carried handle brings its transporter),
// those added carrying more in turn; each transporter's finds join in room order.
void add_passengers_to_selection() {
    std::vector<KelvaneEntity*> entities;
    current_room->collect_entities(entities);
    std::unordered_map<const KelvaneEntity*, size_t> order;
    std::unordered_map<const KelvaneEntity*, KelvaneEntity*> standing_for;
    for (size_t i = 0; i < entities.size(); ++i) {
        KelvaneEntity* e = entities[i];
        if (!e) continue;
        order.emplace(e, i);
        std::vector<KelvaneEntity*> parts{e};
        e->collect_handles(parts);
        for (KelvaneEntity* p : parts) standing_for.emplace(p, e);
    }
    std::unordered_set<const KelvaneEntity*> selected(selected_entities.begin(), selected_entities.end());
    for (size_t i = 0; i < selected_entities.size(); ++i) {
        auto* t = dynamic_cast<KelvaneTransporter*>(selected_entities[i]);
        if (!t) continue;
        std::vector<KelvaneEntity*> found;
        for (KelvaneEntity* p : t->passengers) {
            const auto it = standing_for.find(p);
            if (it != standing_for.end() && !selected.contains(it->second)) found.push_back(it->second);
        }
        std::sort(found.begin(), found.end(), [&order](auto* a, auto* b) { return order[a] < order[b]; });
        for (KelvaneEntity* e : found) {
            if (selected.insert(e).second) selected_entities.push_back(e);
        }
    }
}

// The mean of the selected entities' places (a transporter with end points: their mean), on the
// grid when snapping.
ostrel::PVector selection_centre() {
    ostrel::PVector sum;
    for (KelvaneEntity* e : selected_entities) {
        std::vector<KelvaneEntity*> handles;
        e->collect_handles(handles);
        if (handles.empty()) {
            sum += e->position();
            continue;
        }
        ostrel::PVector mean;
        for (KelvaneEntity* h : handles) mean += h->position();
        sum += mean / static_cast<float>(handles.size());
    }
    ostrel::PVector centre = sum / static_cast<float>(selected_entities.size());
    const float grid = global_settings.grid;
    if (global_settings.snap && grid > 0) centre = {snap_to_grid(centre.x, grid), snap_to_grid(centre.y, grid), 0};
    return centre;
}

// What GROUP and UNGROUP change in a room's structure, kept so that a move the scene's bounds refuse is
// put back as it was: the lists of the rooms involved, and the passengers of every transporter in them
// (a move drops the links that cross it).
class StructureKept {
public:
    // Keeps room's lists and the passengers of its transporters, and of those in the rooms within it.
    void keep(KelvaneRoom& room) {
        rooms_.push_back(
            {&room, {room.generators, room.listeners, room.transporters, room.comments, room.manipulators}});
        for (KelvaneEntity* e : room.transporters) {
            if (auto* t = dynamic_cast<KelvaneTransporter*>(e)) carried_.push_back({t, t->passengers});
        }
        for (KelvaneEntity* e : room.generators) {
            if (auto* owner = dynamic_cast<KelvaneNestedRoomOwner*>(e)) keep(owner->nested_room());
        }
    }
    void put_back() const {
        for (const KeptRoom& r : rooms_) {
            r.room->generators = r.lists[0];
            r.room->listeners = r.lists[1];
            r.room->transporters = r.lists[2];
            r.room->comments = r.lists[3];
            r.room->manipulators = r.lists[4];
        }
        for (const auto& [t, passengers] : carried_) t->passengers = passengers;
    }

private:
    struct KeptRoom {
        KelvaneRoom* room;
        std::array<std::vector<KelvaneEntity*>, 5> lists;
    };
    std::vector<KeptRoom> rooms_;
    std::vector<std::pair<KelvaneTransporter*, std::vector<KelvaneEntity*>>> carried_;
};

// GROUP's change: the selection, with what its transporters carry, moves into a new room at its
// centre; returns the step's label, or nothing when the move would take the scene past a bound.
std::string group_into_new_room() {
    const std::vector<KelvaneEntity*> selection = selected_entities;
    add_passengers_to_selection();
    const ostrel::PVector centre = selection_centre();
    // Before the move: a voice being auditioned is released only where it is.
    end_audition();
    const int32_t first_id = KelvaneEntity::id_counter;
    auto* room = new KelvaneGeneratorRoom(project_sample_rate());
    // Links among the grouped entities go along; those to what stays behind are dropped.
    std::vector<KelvaneEntity*> moved;
    StructureKept kept;
    kept.keep(*current_room);
    kept.keep(room->room);
    const auto move = [&] {
        current_room->generators.push_back(room);
        current_room->move_entities(selected_entities, room->room, moved);
    };
    if (!keep_within_scene_bounds(move, [&] { kept.put_back(); })) {
        delete room;
        KelvaneEntity::set_id_counter(first_id);
        selected_entities = selection;
        return {};
    }
    if (std::find(selected_entities.begin(), selected_entities.end(), parameter_tweak_entity) !=
        selected_entities.end()) {
        leave_parameter_mode();
    }
    room->set_position(centre);
    room->set_radius(group_room_radius);
    for (KelvaneEntity* e : selected_entities) move_entity_by(e, {-centre.x, -centre.y, 0}, true);
    root_room.update_capacity();
    const size_t n = selected_entities.size();
    ostrel::console("GROUP ", n, " entities into ", room->label());
    selected_entities.clear();
    current_picked_entity = room;
    return entity_count_label("GROUP", n);
}

// UNGROUP's change: the room's entities come out where they lay and stay selected, the room goes;
// returns the step's label, or nothing when that would take the scene past a bound.
std::string ungroup(KelvaneGeneratorRoom* room) {
    const std::string label = "UNGROUP " + entity_label(*room);
    std::vector<KelvaneEntity*> entities;
    room->room.collect_entities(entities);
    std::vector<KelvaneEntity*> moved;
    StructureKept kept;
    kept.keep(*current_room);
    // Measured without the room, which goes once its entities are out.
    const auto move = [&] {
        room->room.move_entities(entities, *current_room, moved);
        std::erase(current_room->generators, room);
    };
    if (!keep_within_scene_bounds(move, [&] { kept.put_back(); })) return {};
    // Back in the list for remove_entity, which takes it out with every reference to it.
    current_room->generators.push_back(room);
    const ostrel::PVector p = room->position();
    selected_entities.clear();
    for (KelvaneEntity* e : moved) {
        move_entity_by(e, p, true);
        selected_entities.push_back(e);
    }
    ostrel::console("UNGROUP ", room->label(), " ( ", selected_entities.size(), " entities )");
    remove_entity(current_room->generators, room);
    root_room.update_capacity();
    return label;
}

}  // namespace

void toggle_solo() {
    if (current_room == &root_room) return;
    solo = !solo;
    ostrel::console(solo ? "SOLO on" : "SOLO off");
}

void enter_room() {
    auto* room = dynamic_cast<KelvaneGeneratorRoom*>(current_picked_entity);
    if (!room || !current_room) return;
    reset_interaction_state();
    store_view();
    room_path.push_back(room);
    show(room->room);
    ostrel::console("ENTER ROOM ", room->label());
}

void leave_room() {
    if (room_path.empty() || !current_room) return;
    reset_interaction_state();
    store_view();
    KelvaneGeneratorRoom* left = room_path.back();
    room_path.pop_back();
    show(room_path.empty() ? root_room : room_path.back()->room);
    ostrel::console("LEAVE ROOM ", left->label());
}

void group_selection() {
    const KelvaneSceneHold hold;
    if (selected_entities.empty() || !current_room) return;
    undo_step(group_into_new_room);
}

void ungroup_room() {
    const KelvaneSceneHold hold;
    auto* room = dynamic_cast<KelvaneGeneratorRoom*>(current_picked_entity);
    if (!room || !current_room) return;
    undo_step([room] { return ungroup(room); });
}
