/*
 * Paints one frame of the scene in layers, later layers covering earlier ones. draw_scene clears
 * the background, sets up the view transform, draws the grid and origin mark, hands the entities
 * to draw_entites, then drops the transform to draw the room frames. The helpers read shared frame
 * and editing state and set the colours and line weights they need before drawing. Two static
 * lists are reused from frame to frame, so calls must not overlap.
 */
#include "app/shell/scene_drawing.h"

#include <algorithm>

#include "app/editing/editing_state.h"
#include "app/entities/entity.h"
#include "app/entities/entity_drawing.h"
#include "app/entities/handle.h"
#include "app/entities/transporter_path.h"
#include "app/project/project_open.h"
#include "app/scene/global_settings.h"
#include "app/shell/frame_state.h"
#include "app/shell/overlay_geometry.h"
#include "app/shell/scene_canvas_math.h"
#include "framework/api/color.h"
#include "framework/graphics/graphics_constants.h"
#include "framework/graphics/pgraphics.h"
#include "framework/runtime/settings.h"

namespace {

const uint32_t green = ostrel::color_8(0, 255, 0);
const uint32_t yellow = ostrel::color_8(255, 255, 0);

// The foreground colour with its alpha scaled.
uint32_t foreground_alpha(float factor) {
    float r = 0, gr = 0, b = 0, a = 0;
    ostrel::color_unpack_f(foreground_color_scene, r, gr, b, a);
    return ostrel::color_pack_f(r, gr, b, a * factor);
}

// The fill is switched off first so that the ring does not cover the entity already drawn beneath
// it.
void outline_ring(ostrel::PGraphics* g, KelvaneEntity* e, uint32_t color, float margin) {
    g->noFill();
    g->stroke_color(color);
    g->strokeWeight(4);
    e->draw_radius(g, margin);
}

void draw_segments(ostrel::PGraphics* g, const std::vector<KelvaneSegment>& segments) {
    // LINES takes vertices two at a time, so segments stay separate and gaps between dashes
    // survive.
    g->beginShape(ostrel::LINES);
    for (const KelvaneSegment& s : segments) {
        g->vertex(s.x0, s.y0);
        g->vertex(s.x1, s.y1);
    }
    g->endShape();
}

void draw_cluster_spokes(ostrel::PGraphics* g) {
    if (render_cluster_lines.empty()) return;
    // The list is flat: entries 2i and 2i + 1 are the two ends of spoke i. The halving rounds
    // down, so a leftover single point is ignored and the index 2i + 1 stays in range.
    const size_t pairs = render_cluster_lines.size() / 2;
    g->noFill();
    g->stroke_color(foreground_color_scene);
    g->strokeWeight(1);
    for (size_t i = 0; i < pairs; ++i) {
        const ostrel::PVector& a = render_cluster_lines[2 * i];
        const ostrel::PVector& b = render_cluster_lines[2 * i + 1];
        g->line(a.x, a.y, b.x, b.y);
    }
    // A second pass draws the dots at the spokes' second ends, so stroke and fill are switched
    // once rather than per spoke, and the dots lie over the lines.
    g->noStroke();
    g->fill_color(foreground_color_scene);
    for (size_t i = 0; i < pairs; ++i)
        g->circle(render_cluster_lines[2 * i + 1].x, render_cluster_lines[2 * i + 1].y, 4);
}

void draw_selection_rectangle(ostrel::PGraphics* g) {
    if (!op_rect_in_progress) return;
    const KelvaneRect r = selection_rectangle(mouse_position_pan, rect_start);
    g->noFill();
    g->stroke_color(foreground_color_scene);
    g->strokeWeight(1);
    g->rect(r.x, r.y, r.width, r.height);
}

void draw_connect_preview(ostrel::PGraphics* g, std::vector<KelvaneSegment>& segments) {
    if (!render_connect_preview) return;
    g->stroke_color(foreground_color_scene);
    g->strokeWeight(1);
    // The list is shared with the cluster rings and keeps its contents between frames; without
    // clearing, old dashes would be drawn again.
    segments.clear();
    connect_preview_dashes(render_connect_from, render_connect_to, segments);
    if (!segments.empty()) draw_segments(g, segments);
}

void draw_path_rubber_band(ostrel::PGraphics* g) {
    if (path_in_creation == nullptr || path_in_creation->points.empty()) return;
    const int last = static_cast<int>(path_in_creation->points.size()) - 1;
    // The clamp keeps an anchor index that no longer matches the path within its points. It needs
    // last to be at least 0, which the empty test above ensures.
    const KelvaneHandle* anchor = path_in_creation->points[static_cast<size_t>(std::clamp(path_anchor_index, 0, last))];
    if (anchor == nullptr) return;
    g->stroke_color(green);
    g->strokeWeight(1);
    g->line(anchor->display_position.x, anchor->display_position.y, mouse_position_snap.x, mouse_position_snap.y);
}

void draw_parameter_target(ostrel::PGraphics* g) {
    if (parameter_tweak_entity == nullptr) return;
    // An entity that is picked or outlined already has a green ring at margin 4. The yellow one
    // then moves out to margin 8 so that both stay visible.
    const bool ringed = parameter_tweak_entity == current_picked_entity ||
                        std::find(render_outlined_entities.begin(), render_outlined_entities.end(),
                                  parameter_tweak_entity) != render_outlined_entities.end();
    outline_ring(g, parameter_tweak_entity, yellow, ringed ? 8 : 4);
}

void draw_cluster_rings(ostrel::PGraphics* g, std::vector<KelvaneSegment>& segments) {
    g->noFill();
    g->stroke_color(foreground_color_scene);
    g->strokeWeight(1);
    segments.clear();
    // The dashes of all rings are gathered into one list and drawn as a single shape.
    for (const KelvaneClusterRing& ring : render_cluster_rings) cluster_ring_dashes(ring, segments);
    if (!segments.empty()) draw_segments(g, segments);
}

void draw_grid(ostrel::PGraphics* g, std::vector<ostrel::PVector>& points) {
    const KelvaneGridLayout layout =
        scene_grid_layout(ostrel::width, ostrel::height, view_pan, view_scale, global_settings.grid);
    scene_grid_points(layout, points);
    if (points.empty()) return;
    // The size falls as the view zooms in, for example 0.25 at scale 4, to counter the view's
    // magnification.
    g->pointSize(1 / view_scale);
    g->stroke_color(foreground_alpha(0.5f));
    g->beginShape(ostrel::POINTS);
    for (const ostrel::PVector& p : points) g->vertex(p.x, p.y, 0);
    g->endShape();
}

void draw_origin_mark(ostrel::PGraphics* g) {
    g->strokeWeight(1);
    g->stroke_color(foreground_color_scene);
    g->noFill();
    // Half the length of each arm pair: a window 1920 wide gives 1920 / 40 x 0.125 = 6 scene
    // units, which the view scale then enlarges or shrinks.
    const float u = ostrel::width / 40 * 0.125f;
    g->line(-u, 0, u, 0);
    g->line(0, -u, 0, u);
}

}  // namespace

void draw_entites(const std::vector<KelvaneEntity*>& entities, ostrel::PGraphics* g) {
    // Kept between frames so the dashes never allocate once warm.
    static std::vector<KelvaneSegment> segments;
    // Spokes go first so that entities cover them; the interaction marks follow the entities so
    // that they stay on top.
    draw_cluster_spokes(g);
    for (KelvaneEntity* e : entities) {
        if (e != nullptr) e->draw(g);
    }
    draw_selection_rectangle(g);
    for (KelvaneEntity* e : render_outlined_entities) {
        if (e != nullptr) outline_ring(g, e, green, 4);
    }
    if (current_picked_entity != nullptr) outline_ring(g, current_picked_entity, green, 4);
    draw_connect_preview(g, segments);
    draw_path_rubber_band(g);
    draw_parameter_target(g);
    draw_cluster_rings(g, segments);
}

void draw_scene(ostrel::PGraphics* g, const std::vector<KelvaneEntity*>& entities) {
    static std::vector<ostrel::PVector> grid_points;
    g->background_color(background_color_scene);
    g->pushMatrix();
    // The calls apply to a point in reverse: pan is added, the sum is scaled, then moved to the
    // window centre. With pan.x = 100 and scale 2, scene x = -100 lands at the centre.
    // scene_grid_layout inverts this same mapping to find the visible rectangle, so the two must
    // change together.
    g->translate(ostrel::width / 2, ostrel::height / 2, 0);
    g->scale(view_scale);
    g->translate(view_pan.x, view_pan.y, 0);
    draw_grid(g, grid_points);
    draw_origin_mark(g);
    draw_entites(entities, g);
    // Ends the view transform, so the frames below neither pan nor zoom.
    g->popMatrix();
    g->noFill();
    g->stroke_color(foreground_alpha(0.35f));
    g->strokeWeight(2);
    // Counting from 1 insets the outermost frame by 6. Two entered rooms give frames at 6 and 12,
    // the inner one smaller by 24 in width and height; an empty path draws none.
    for (size_t i = 1; i <= room_path.size(); ++i) {
        const float m = 6.0f * static_cast<float>(i);
        g->rect(m, m, ostrel::width - 2 * m, ostrel::height - 2 * m);
    }
}
