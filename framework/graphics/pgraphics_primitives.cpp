// Primitives and curves: points to quads, rectangles and ellipses (recorded or instanced), arcs, Bezier and
// spline curves, boxes, spheres and images, with the settings that shape them and the cached meshes.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "framework/console/console.h"
#include "framework/graphics/curve_points.h"
#include "framework/graphics/pgraphics.h"
#include "framework/runtime/settings.h"

namespace ostrel {

// Turns drawing calls for points, polygons, ellipses, arcs, curves, solids and images into
// vertices and submits them as fill and stroke shapes. Setters store the modes and detail counts
// that later calls read, and some rebuild a cached table or mesh. Flat shapes go through
// record_shape or beginShape, vertex and endShape; rect and ellipse try an instance first, and box
// fills the vertex lists itself. Style and matrix are read while a shape is recorded and
// submitted, so temporary changes are undone only afterwards. The box and sphere meshes take
// winding_order when built, so a later change needs a rebuild.
int winding_order = 1;

namespace {

constexpr int MAX_DETAIL = 4096;
// Lower than MAX_DETAIL because sphere vertices grow with the product of both counts: 512 x 512 x
// 6 is already 1,572,864.
constexpr int MAX_SPHERE_DETAIL = 512;

// Detail counts size per-shape loops and meshes: a huge one exhausts memory, 0 divides by zero.
int clamp_detail(int value, int lowest, int highest, OnceFlag& once, const char* operation) {
    int clamped = std::clamp(value, lowest, highest);
    // The flag is asked only when the value was really changed, so calls within range do not use
    // up the warning. bezierDetail(10000) stores 4096 and may warn; bezierDetail(4096) passes
    // silently.
    if (clamped != value && once.first()) {
        warning("'", operation, "' :: detail ", value, " is outside [", lowest, ", ", highest, "]; using ", clamped,
                ".");
    }
    return clamped;
}

OnceFlag bezier_detail_once, curve_detail_once, arc_detail_once, ellipse_detail_once, sphere_detail_once;

// Rectangle corners (x1, y1, x2, y2) for the placement mode.
glm::vec4 rect_corners(int mode, float x, float y, float w, float h) {
    switch (mode) {
        case CENTER:
            return {x - w / 2.0f, y - h / 2.0f, x + w / 2.0f, y + h / 2.0f};
        case CORNERS:
            // Here w and h are already the second corner, not a size.
            return {x, y, w, h};
        case RADIUS:
            return {x - w, y - h, x + w, y + h};
        default:
            return {x, y, x + w, y + h};
    }
}

// Ellipse centre and radii (cx, cy, rx, ry) for the placement mode.
glm::vec4 ellipse_frame(int mode, float x, float y, float w, float h) {
    switch (mode) {
        case CORNER:
            return {x + w / 2.0f, y + h / 2.0f, w / 2.0f, h / 2.0f};
        case CORNERS:
            // The absolute value keeps the radii positive whichever corner comes first: x = 30 and
            // w = 10 give centre 20 and radius 10, the same as x = 10 and w = 30.
            return {(x + w) / 2.0f, (y + h) / 2.0f, std::abs(w - x) / 2.0f, std::abs(h - y) / 2.0f};
        case RADIUS:
            return {x, y, w, h};
        default:
            return {x, y, w / 2.0f, h / 2.0f};
    }
}

// Image position and size (x, y, w, h) for the placement mode.
glm::vec4 image_frame(int mode, float x, float y, float w, float h) {
    switch (mode) {
        case CENTER:
            return {x - w / 2.0f, y - h / 2.0f, w, h};
        case CORNERS:
            // The second corner becomes a size, since image hands its frame to rect as position
            // plus extent: x = 10 and w = 50 give a width of 40.
            return {x, y, w - x, h - y};
        default:
            return {x, y, w, h};
    }
}

Vertex mesh_vertex(const glm::vec3& position, const glm::vec3& normal, const glm::vec2& tex_coord) {
    Vertex v;
    // With w = 1 a position follows translations; with w = 0 a normal does not. The colour is left
    // alone because cached meshes are coloured only when drawn.
    v.position = glm::vec4(position, 1.0f);
    v.normal = glm::vec4(normal, 0.0f);
    v.tex_coord = glm::vec3(tex_coord, 0.0f);
    return v;
}

void paint(std::vector<Vertex>& vertices, const glm::vec4& color) {
    for (Vertex& v : vertices) v.color = color;
}

}  // namespace

// --- settings ---

void PGraphics::strokeWeight(float weight) {
    stroke_state.stroke_weight = weight;
    // An unset config value falls back to the library default. When the option is on, each
    // strokeWeight call overwrites an earlier pointSize.
    if (config.stroke_weight_sets_point_size.value_or(settings_default::stroke_weight_sets_point_size)) {
        pointSize(weight);
    }
}

void PGraphics::strokeJoin(int join) { stroke_state.stroke_join = join; }

void PGraphics::strokeCap(int cap) { stroke_state.stroke_cap = cap; }

void PGraphics::pointSize(float size) { stroke_state.point_size = size; }

// Placement modes are stored unchecked. For rectangles, images and ellipses, a value the frame
// helpers do not name lands in their default case: corner plus size for the first two, centre plus
// diameters for ellipses.
void PGraphics::rectMode(int mode) { rect_mode = mode; }

void PGraphics::imageMode(int mode) { image_mode = mode; }

void PGraphics::shapeMode(int mode) { shape_mode = mode; }

void PGraphics::ellipseMode(int mode) { ellipse_mode = mode; }

void PGraphics::bezierDetail(int detail) {
    bezier_detail = clamp_detail(detail, 1, MAX_DETAIL, bezier_detail_once, "bezierDetail");
}

void PGraphics::curveDetail(int detail) {
    curve_detail = clamp_detail(detail, 1, MAX_DETAIL, curve_detail_once, "curveDetail");
}

void PGraphics::curveTightness(float tightness) { curve_tightness = tightness; }

void PGraphics::arcDetail(int detail) {
    arc_detail = clamp_detail(detail, 1, MAX_DETAIL, arc_detail_once, "arcDetail");
}

void PGraphics::ellipseDetail(int segments) {
    // Too few segments leave the current detail in place rather than being raised, so the clamp
    // below can only act at the upper end.
    if (segments < 3) return;
    segments = clamp_detail(segments, 3, MAX_DETAIL, ellipse_detail_once, "ellipseDetail");
    if (segments == ellipse_detail) return;
    ellipse_detail = segments;
    // ellipse indexes the table up to ellipse_detail - 1, so the count and the table must change
    // together.
    resize_ellipse_points_LUT();
}

void PGraphics::sphereDetail(int u, int v) {
    // Below 3 segments or 2 bands a sphere is flat: raised silently.
    sphere_detail_u = clamp_detail(std::max(u, 3), 3, MAX_SPHERE_DETAIL, sphere_detail_once, "sphereDetail");
    // Both counts share one warning flag, as they belong to one setting.
    sphere_detail_v = clamp_detail(std::max(v, 2), 2, MAX_SPHERE_DETAIL, sphere_detail_once, "sphereDetail");
    build_sphere_mesh();
}

void PGraphics::sphereDetail(int detail) { sphereDetail(detail, detail); }

// --- cached geometry ---

void PGraphics::resize_ellipse_points_LUT() {
    const int n = ellipse_detail;
    if (n < 3) return;
    // One entry more than the segments: the last, at a full turn, repeats the first up to
    // rounding. With n = 4 the angles are 0, 90, 180, 270 and 360 degrees.
    ellipse_table.resize(static_cast<size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        double a = 2.0 * std::numbers::pi / n * i;
        ellipse_table[i] = glm::vec2(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)));
    }
}

void PGraphics::build_box_meshes() {
    struct Face {
        glm::vec3 corner[4];
        glm::vec3 normal;
    };
    // Half an edge, making a unit cube centred on the origin, so that scale(w, h, d) in box gives
    // edges of exactly those lengths.
    const float h = 0.5f;
    // Corners must go round each face, and in the same sense on all six: taken as 0, 1, 2 their
    // cross product points into the cube, against the stored normal. The triangle index tables
    // depend on this, so a face listed the other way would be wound unlike the rest.
    const Face faces[6] = {
        {{{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h}}, {0, 0, -1}},
        {{{-h, -h, h}, {-h, h, h}, {h, h, h}, {h, -h, h}}, {0, 0, 1}},
        {{{-h, -h, -h}, {-h, h, -h}, {-h, h, h}, {-h, -h, h}}, {-1, 0, 0}},
        {{{h, -h, -h}, {h, -h, h}, {h, h, h}, {h, h, -h}}, {1, 0, 0}},
        {{{-h, -h, -h}, {-h, -h, h}, {h, -h, h}, {h, -h, -h}}, {0, -1, 0}},
        {{{-h, h, -h}, {h, h, -h}, {h, h, h}, {-h, h, h}}, {0, 1, 0}},
    };
    const glm::vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const bool first_order = winding_order == 1;
    // Swapping the last two corners of each triangle turns its cross product outward, matching the
    // sphere for the same winding_order. Both triangles share the diagonal from corner 0 to corner
    // 2.
    const int triangles[6] = {0, 2, 1, 0, 3, 2};
    const int triangles_other[6] = {0, 1, 2, 0, 2, 3};
    const int outline[4] = {0, 1, 2, 3};
    const int outline_other[4] = {0, 3, 2, 1};
    box_fill_mesh.clear();
    box_outline_mesh.clear();
    for (const Face& face : faces) {
        for (int k : first_order ? triangles : triangles_other) {
            box_fill_mesh.push_back(mesh_vertex(face.corner[k], face.normal, uv[k]));
        }
        for (int k : first_order ? outline : outline_other) {
            box_outline_mesh.push_back(mesh_vertex(face.corner[k], face.normal, uv[k]));
        }
    }
}

void PGraphics::build_sphere_mesh() {
    const int bands = sphere_detail_v;     // over the polar angle
    const int segments = sphere_detail_u;  // around the axis
    const float pi = std::numbers::pi_v<float>;
    auto point = [&](int i, int j) {
        // Theta runs from 0 at the pole y = 1 to pi at y = -1, so texture v grows downwards along
        // y.
        float theta = pi * static_cast<float>(i) / static_cast<float>(bands);
        float phi = 2.0f * pi * static_cast<float>(j) / static_cast<float>(segments);
        glm::vec3 p(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
        return mesh_vertex(p, glm::normalize(p), glm::vec2(phi / (2.0f * pi), theta / pi));
    };
    sphere_mesh.clear();
    sphere_mesh.reserve(static_cast<size_t>(bands) * static_cast<size_t>(segments) * 6);
    for (int i = 0; i < bands; ++i) {
        for (int j = 0; j < segments; ++j) {
            // At the last segment j + 1 equals segments and is not wrapped to 0: the position
            // meets the first column again, but u is 1. Wrapping would squeeze the whole texture
            // backwards into that last strip.
            Vertex p11 = point(i, j), p12 = point(i, j + 1), p21 = point(i + 1, j), p22 = point(i + 1, j + 1);
            // Each grid cell becomes two triangles split along p11 to p22. In the first order
            // their cross products point away from the centre, in the other towards it. At the
            // poles one of the two collapses to no area.
            if (winding_order == 1) {
                sphere_mesh.insert(sphere_mesh.end(), {p11, p22, p21, p11, p12, p22});
            } else {
                sphere_mesh.insert(sphere_mesh.end(), {p11, p21, p22, p22, p12, p11});
            }
        }
    }
}

// --- points, lines, triangles, quads ---

void PGraphics::point(float x, float y, float z) {
    // POINTS records only into the stroke list, so a point takes the stroke colour and nothing is
    // drawn with the stroke off.
    beginShape(POINTS);
    vertex(x, y, z);
    endShape(false);
}

void PGraphics::line(float x1, float y1, float z1, float x2, float y2, float z2) {
    // LINES has no fill, so without a stroke there would be nothing to submit.
    if (!stroke_enabled) return;
    beginShape(LINES);
    vertex(x1, y1, z1);
    vertex(x2, y2, z2);
    endShape(false);
}

void PGraphics::line(float x1, float y1, float x2, float y2) { line(x1, y1, 0.0f, x2, y2, 0.0f); }

void PGraphics::triangle(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3) {
    const glm::vec3 corners[3] = {{x1, y1, z1}, {x2, y2, z2}, {x3, y3, z3}};
    const glm::vec2 uvs[3] = {};
    record_shape(TRIANGLES, corners, uvs, 3);
    // Must follow record_shape, which leaves last_vertex at the origin on both of its paths.
    last_vertex = corners[2];
}

void PGraphics::triangle(float x1, float y1, float x2, float y2, float x3, float y3) {
    triangle(x1, y1, 0.0f, x2, y2, 0.0f, x3, y3, 0.0f);
}

void PGraphics::quad(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3, float x4,
                     float y4, float z4) {
    const glm::vec3 corners[4] = {{x1, y1, z1}, {x2, y2, z2}, {x3, y3, z3}, {x4, y4, z4}};
    const glm::vec2 uvs[4] = {{1.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};
    record_shape(QUADS, corners, uvs, 4);
}

// --- rectangles and ellipses ---

void PGraphics::rect(float x, float y, float w, float h) { rect(x, y, w, h, false); }

void PGraphics::rect(float x, float y, float w, float h, bool flip) {
    if (!fill_enabled && !stroke_enabled) return;
    const glm::vec4 c = rect_corners(rect_mode, x, y, w, h);
    const float f = flip ? 1.0f : 0.0f;
    // Used both for the whole rectangle when no instance is taken and for the outline alone. A
    // flip swaps only the v coordinates, so the corners and their order stay the same.
    auto record = [&] {
        const glm::vec3 corners[4] = {{c.x, c.y, 0.0f}, {c.z, c.y, 0.0f}, {c.z, c.w, 0.0f}, {c.x, c.w, 0.0f}};
        const glm::vec2 uvs[4] = {{0.0f, f}, {1.0f, f}, {1.0f, 1.0f - f}, {0.0f, 1.0f - f}};
        record_shape(QUADS, corners, uvs, 4);
    };
    // The instance takes position and size, so the corners are turned back into extents. The last
    // argument holds the texture corners: flipped, v runs from 1 to 0.
    if (!shape_batcher.submit_instance(INSTANCE_RECTANGLE, glm::vec4(c.x, c.y, c.z - c.x, c.w - c.y),
                                       glm::vec4(0.0f, f, 1.0f, 1.0f - f))) {
        record();
        return;
    }
    // The instance is the fill; the outline is recorded after it.
    if (stroke_enabled) {
        fill_enabled = false;
        record();
        fill_enabled = true;
    }
}

void PGraphics::square(float x, float y, float extent) { rect(x, y, extent, extent); }

void PGraphics::ellipse(float x, float y, float w, float h) {
    if (!fill_enabled && !stroke_enabled) return;
    const glm::vec4 e = ellipse_frame(ellipse_mode, x, y, w, h);
    auto record = [&](int kind, bool close) {
        beginShape(kind);
        for (int i = 0; i < ellipse_detail; ++i) {
            // The table holds unit circle points, so the radii scale them and the centre shifts
            // them. Only the first ellipse_detail entries are used; the repeated last one would
            // double the starting point.
            vertex(e.x + e.z * ellipse_table[i].x, e.y + e.w * ellipse_table[i].y, 0.0f);
        }
        endShape(close);
    };
    // The outline is a shape of its own, after the fill.
    auto record_outline = [&] {
        const bool fill_was = fill_enabled;
        // With the fill off, vertices go to the stroke list alone, so the outline does not submit
        // a second fill.
        fill_enabled = false;
        record(POLYGON, true);
        fill_enabled = fill_was;
    };
    if (shape_batcher.submit_instance(INSTANCE_ELLIPSE, e, glm::vec4(0.0f, 0.0f, 1.0f, 1.0f))) {
        if (stroke_enabled) record_outline();
        return;
    }
    if (fill_enabled) {
        const bool stroke_was = stroke_enabled;
        // Otherwise the fan's vertices would also be submitted as a stroke of kind TRIANGLE_FAN,
        // beside the POLYGON outline. The fan starts from a rim point, which works because an
        // ellipse is convex.
        stroke_enabled = false;
        record(TRIANGLE_FAN, false);
        stroke_enabled = stroke_was;
    }
    if (stroke_enabled) record_outline();
}

void PGraphics::circle(float x, float y, float diameter) { ellipse(x, y, diameter, diameter); }

void PGraphics::arc(float x, float y, float w, float h, float start, float stop, int mode) {
    const int n = arc_detail;
    auto arc_points = [&] {
        for (int i = 0; i <= n; ++i) {
            // Both ends are included, giving n + 1 points: from 0 to pi with n = 4 the angles are
            // 0, 45, 90, 135 and 180 degrees. x and y are the centre whatever ellipse_mode says.
            float a = start + static_cast<float>(i) * (stop - start) / static_cast<float>(n);
            vertex(x + w / 2.0f * std::cos(a), y + h / 2.0f * std::sin(a), 0.0f);
        }
    };
    auto first_point = [&] { vertex(x + w / 2.0f * std::cos(start), y + h / 2.0f * std::sin(start), 0.0f); };
    if (fill_enabled) {
        // The style is popped only after endShape, which submits with the current settings. The
        // stroke test further down relies on the pop bringing back the caller's stroke switch.
        pushStyle();
        noStroke();
        if (mode == PIE) {
            beginShape(TRIANGLE_FAN);
            // The centre goes first, as the hub the fan's triangles share.
            vertex(x, y, 0.0f);
            arc_points();
            endShape(true);
        } else if (mode == OPEN || mode == CHORD) {
            beginShape(POLYGON);
            arc_points();
            if (mode == CHORD) first_point();
            endShape(true);
        }
        popStyle();
    }
    if (stroke_enabled) {
        pushStyle();
        noFill();
        beginShape(POLYGON);
        if (mode == OPEN || mode == PIE || mode == CHORD) arc_points();
        // The shape is ended open, so the chord's straight edge exists only because the first
        // point is repeated.
        if (mode == CHORD) first_point();
        endShape(false);
        popStyle();
    }
}

// --- curves ---

void PGraphics::bezier(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
    bezier(x1, y1, 0.0f, x2, y2, 0.0f, x3, y3, 0.0f, x4, y4, 0.0f);
}

void PGraphics::bezier(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3,
                       float x4, float y4, float z4) {
    const int n = bezier_detail;
    if (!stroke_enabled || n < 2) return;
    const glm::vec3 p1(x1, y1, z1), p2(x2, y2, z2), p3(x3, y3, z3), p4(x4, y4, z4);
    // Points are spaced evenly in the curve parameter, not in length: n = 20 gives steps of 0.05
    // and 21 points.
    const float step = 1.0f / static_cast<float>(n);
    beginShape(LINE_STRIP);
    for (int i = 0; i <= n; ++i) {
        glm::vec3 p = bezier_point(p1, p2, p3, p4, static_cast<float>(i) * step);
        vertex(p.x, p.y, p.z);
    }
    endShape(false);
}

void PGraphics::curve(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
    curve(x1, y1, 0.0f, x2, y2, 0.0f, x3, y3, 0.0f, x4, y4, 0.0f);
}

void PGraphics::curve(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3,
                      float x4, float y4, float z4) {
    const int n = curve_detail;
    if (n < 1) return;
    const glm::vec3 p1(x1, y1, z1), p2(x2, y2, z2), p3(x3, y3, z3), p4(x4, y4, z4);
    // The curve is drawn from the second point on; the first and fourth enter only through
    // spline_point. Each step is a separate line call, so n segments are n shapes, and nothing
    // appears with the stroke off.
    glm::vec3 previous = p2;
    for (int i = 1; i <= n; ++i) {
        glm::vec3 q = spline_point(p1, p2, p3, p4, curve_tightness, static_cast<float>(i) / static_cast<float>(n));
        line(previous.x, previous.y, previous.z, q.x, q.y, q.z);
        previous = q;
    }
}

// --- solids ---

void PGraphics::box(float w, float h, float d) {
    pushMatrix();
    // The submitted shapes take the model matrix as it is at that moment, so the scaling must last
    // until both fill and stroke have gone out.
    scale(w, h, d);
    if (fill_enabled) {
        // A copy is coloured, so the cached mesh stays reusable for the next box and colour.
        fill_vertices.assign(box_fill_mesh.begin(), box_fill_mesh.end());
        paint(fill_vertices, color_fill);
        shape_kind = TRIANGLES;
        closed_solid = true;
        submit_fill_shape(true, force_transparent);
        closed_solid = false;
    }
    if (stroke_enabled) {
        // The outline mesh has four corners per face, 24 in all, drawn as quads so that the
        // diagonals of the fill triangles do not show.
        stroke_vertices.assign(box_outline_mesh.begin(), box_outline_mesh.end());
        paint(stroke_vertices, color_stroke);
        shape_kind = QUADS;
        submit_stroke_shape(true, force_transparent);
    }
    popMatrix();
    // box bypasses beginShape and endShape, so it puts back the idle state end_recording would
    // leave.
    shape_kind = POLYGON;
    shape_has_transparent_vertex = false;
}

void PGraphics::box(float size) { box(size, size, size); }

void PGraphics::sphere(float rx, float ry, float rz) {
    pushMatrix();
    scale(rx, ry, rz);
    beginShape(TRIANGLES);
    // This overload keeps the mesh's position, normal and texture coordinates but takes the
    // current fill and stroke colours.
    for (const Vertex& v : sphere_mesh) vertex(v);
    // Raised before endShape because the fill is submitted there, and lowered at once so that
    // later shapes do not inherit it.
    closed_solid = true;
    endShape(false);
    closed_solid = false;
    popMatrix();
}

void PGraphics::sphere(float radius) { sphere(radius, radius, radius); }

// --- images ---

void PGraphics::image(PImage* img, float x, float y, float w, float h) {
    if (img == nullptr) {
        error("'image' :: image is null");
        return;
    }
    if (w < 0.0f) w = img->width;
    if (h < 0.0f) h = img->height;
    const glm::vec4 frame = image_frame(image_mode, x, y, w, h);

    // The picture is drawn as a filled rectangle, so the caller's fill, stroke and rectangle mode
    // are borrowed and put back at the end.
    const bool stroke_was = stroke_enabled;
    const glm::vec4 fill_color_was = color_fill;
    const bool fill_was = fill_enabled;
    const int rect_mode_was = rect_mode;
    noStroke();
    if (tint_enabled) {
        fill_f(color_tint.r, color_tint.g, color_tint.b, color_tint.a);
    } else {
        fill_f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    // The frame is already corner plus size. A 100 wide image centred at x = 200 starts at 150; a
    // rect_mode of CENTER would shift it again, to 100.
    rect_mode = CORNER;
    // Comes before texture(img), so that the pop gives back the caller's texture and not this
    // picture.
    push_texture_id();
    // Forced transparent, so never instanced: the picture may hold transparent pixels.
    saved_force_transparent = force_transparent;
    force_transparent = true;
    texture(img);
    rect(frame.x, frame.y, frame.z, frame.w, img->flip_y);
    pop_texture_id();
    force_transparent = saved_force_transparent;
    rect_mode = rect_mode_was;
    color_fill = fill_color_was;
    fill_enabled = fill_was;
    stroke_enabled = stroke_was;
}

void PGraphics::image(PImage* img, float x, float y) {
    // Checked here as well because the size is read from img before the longer overload runs; this
    // one returns without an error message.
    if (img == nullptr) return;
    image(img, x, y, img->width, img->height);
}

}  // namespace ostrel
