// Where the pointer is in the scene and what it reaches: the cursor's scene position with and
// without grid snapping, the entities inside a rectangle selection and the transporter that ATTACH
// would join. Main thread, scene lock held.
#pragma once

#include <vector>

#include "framework/graphics/pvector.h"

class KelvaneEntity;
class KelvaneTransporter;

// A window position mapped into the scene: as it is, and snapped to the grid when snap is on.
struct KelvaneScenePointer {
    ostrel::PVector pan;
    ostrel::PVector snap;
};

// v moved to the nearest multiple of grid, halves away from zero.
float snap_to_grid(float v, float grid);

// Inverts the scene transform (translate to the window centre, scale, translate by pan) for the
// window point (x, y); a snapped point lies on the grid with z 0. Snapping needs a grid above 0.
KelvaneScenePointer scene_pointer_position(float x, float y, float window_width, float window_height,
                                           const ostrel::PVector& pan, float scale, bool snap, float grid);

// mouse_position_pan and mouse_position_snap from the framework's mouse, window size, the view and
// the global snap and grid settings.
void update_relative_mouse_position();

// Appends the entities of current_room inside the rectangle from rect_start to the unsnapped cursor
// (bounds included): an entity with handles when all its handles are inside, whatever its own
// position; any other entity when its position is. Not pickable ones and the path being drawn are
// left out.
void collect_entities_in_rect(std::vector<KelvaneEntity*>& out);

// The transporter of current_room nearest to e within 4 stack distances (the earlier one on a tie),
// leaving out e itself, its owner and anything that would close a carrying loop; null when none.
KelvaneTransporter* find_attach_transporter(KelvaneEntity* e, float stack_distance);
