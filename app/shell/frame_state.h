// What the frame road works out each frame, with the scene lock held, for editing, entity drawing
// and the on-screen display: the cursor's scene position, the stack rings and the draw lists.
// Everything after the unlock reads only these and the entities' drawing fields.
#pragma once

#include <string>
#include <vector>

#include "framework/graphics/pvector.h"

class KelvaneEntity;

// The cursor in scene units, and the same snapped to the grid when snap is on.
extern ostrel::PVector mouse_position_pan;
extern ostrel::PVector mouse_position_snap;

// Entities in the frame's list.
extern int entity_count;
// Members of the hovered stack when it is too large to open (13 or more), else 0.
extern int hovered_cluster_size;

// A ring around a stack: centre and radius in scene units.
struct KelvaneClusterRing {
    float x = 0;
    float y = 0;
    float r = 0;
};

// Entities drawn with a selection outline (one may appear twice while a rectangle adds to it).
extern std::vector<KelvaneEntity*> render_outlined_entities;
// The ATTACH preview line from the carried entity to the transporter point it would join.
extern bool render_connect_preview;
extern ostrel::PVector render_connect_from;
extern ostrel::PVector render_connect_to;
// The info panel's line about the selection or the hovered entity.
extern std::string render_selected_info;
// The parameter panel: title, one padded row per parameter, the highlighted row, the text cursor's
// column in it (-1: none) and whether the typed-value line is being edited.
extern std::string render_parameter_header;
extern std::vector<std::string> render_parameter_rows;
extern int render_parameter_selected;
extern int render_parameter_cursor;
extern bool render_parameter_typing;
// One ring per stack; the open stack's spokes as (ring slot, real position) pairs; the hint shown
// over a stack too large to open (empty: none).
extern std::vector<KelvaneClusterRing> render_cluster_rings;
extern std::vector<ostrel::PVector> render_cluster_lines;
extern std::string render_cluster_info;
// The level meter, oldest value first.
extern std::vector<float> render_scope_bars;
