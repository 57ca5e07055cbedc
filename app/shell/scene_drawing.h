// Drawing the scene after the scene lock is released: the grid, the origin mark, the entities with
// the marks of the user's interaction, and the room-depth frames. Reads only the frame's entity
// list, the entities' drawing fields and the render_ lists.
#pragma once

#include <vector>

namespace ostrel {
class PGraphics;
}
class KelvaneEntity;

// Draws the entities and the interaction overlays in scene coordinates (inside the view transform).
void draw_entites(const std::vector<KelvaneEntity*>& entities, ostrel::PGraphics* g);

// Draws the whole scene into g: background, view transform, grid, origin mark, entities, then the
// nested frames of the entered rooms in window coordinates.
void draw_scene(ostrel::PGraphics* g, const std::vector<KelvaneEntity*>& entities);
