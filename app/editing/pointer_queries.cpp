/*
 * Maps the framework's mouse into the scene and answers position questions about the current room.
 * update_relative_mouse_position stores the mapped cursor in shared variables, and the rectangle
 * collection takes the unsnapped one as its moving corner, so that update has to run first. The
 * attach search ignores the cursor and measures from the entity's own position.
 */
#include "app/editing/pointer_queries.h"

#include <cmath>
#include <limits>

#include "app/editing/editing_state.h"
#include "app/entities/entity.h"
#include "app/entities/transporter.h"
#include "app/entities/transporter_path.h"
#include "app/project/project_open.h"
#include "app/scene/audio_pass.h"
#include "app/scene/global_settings.h"
#include "app/scene/room.h"
#include "app/shell/frame_state.h"
#include "framework/runtime/settings.h"

float snap_to_grid(float v, float grid) { return std::round(v / grid) * grid; }

KelvaneScenePointer scene_pointer_position(float x, float y, float window_width, float window_height,
                                           const ostrel::PVector& pan, float scale, bool snap, float grid) {
    KelvaneScenePointer p;
    // With window width 800, scale 2 and pan.x 10, x = 500 gives 100 / 2 - 10 = 40.
    p.pan =
        ostrel::PVector((x - window_width * 0.5f) / scale - pan.x, (y - window_height * 0.5f) / scale - pan.y, -pan.z);
    p.snap = p.pan;
    // The grid test keeps snap_to_grid from dividing by zero; with grid 25, 40 becomes round(1.6)
    // * 25 = 50.
    if (snap && grid > 0) p.snap = ostrel::PVector(snap_to_grid(p.pan.x, grid), snap_to_grid(p.pan.y, grid), 0);
    return p;
}

void update_relative_mouse_position() {
    const KelvaneScenePointer p =
        scene_pointer_position(ostrel::mouseX, ostrel::mouseY, ostrel::width, ostrel::height, view_pan, view_scale,
                               global_settings.snap, global_settings.grid);
    mouse_position_pan = p.pan;
    mouse_position_snap = p.snap;
}

namespace {

struct SceneRect {
    float left, right, top, bottom;

    bool contains(const ostrel::PVector& p) const { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }
};

// Ordering the corners on each axis lets the drag run in any direction, since contains needs left
// <= right and top <= bottom.
SceneRect selection_rect() {
    const ostrel::PVector& a = rect_start;
    const ostrel::PVector& b = mouse_position_pan;
    return {std::fmin(a.x, b.x), std::fmax(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.y, b.y)};
}

}  // namespace

void collect_entities_in_rect(std::vector<KelvaneEntity*>& out) {
    if (!current_room) return;
    const SceneRect rect = selection_rect();
    std::vector<KelvaneEntity*> entities;
    current_room->collect_entities(entities);
    std::vector<KelvaneEntity*> handles;
    for (KelvaneEntity* e : entities) {
        if (!e || !e->pickable || e == path_in_creation) continue;
        // The vector is reused between entities, so leftovers from the previous one would
        // otherwise be tested for this one.
        handles.clear();
        e->collect_handles(handles);
        bool inside = true;
        if (handles.empty()) {
            inside = rect.contains(e->position());
        } else {
            for (KelvaneEntity* h : handles) inside = inside && h && rect.contains(h->position());
        }
        if (inside) out.push_back(e);
    }
}

KelvaneTransporter* find_attach_transporter(KelvaneEntity* e, float stack_distance) {
    if (!e || !current_room) return nullptr;
    KelvaneEntity* owner = e->owner();
    auto* e_transporter = dynamic_cast<KelvaneTransporter*>(e);
    auto* owner_transporter = dynamic_cast<KelvaneTransporter*>(owner);
    const ostrel::PVector p = e->position();
    const float reach = 4 * stack_distance;
    float best = std::numeric_limits<float>::infinity();
    KelvaneTransporter* found = nullptr;
    for (KelvaneEntity* candidate : current_room->transporters) {
        auto* t = dynamic_cast<KelvaneTransporter*>(candidate);
        if (!t || t == e || t == owner) continue;
        // Attaching to something the entity already carries would close a loop.
        if (e_transporter && e_transporter->carries(t)) continue;
        // A handle's loop would run through its owner, so what the owner carries is ruled out too.
        if (owner_transporter && owner_transporter->carries(t)) continue;
        const float d = t->nearest_point(p).dist(p);
        // Both comparisons are strict: with stack_distance 10 a transporter at exactly 40 is out
        // of reach, and an equally near later one does not replace the first.
        if (d < reach && d < best) {
            best = d;
            found = t;
        }
    }
    return found;
}
