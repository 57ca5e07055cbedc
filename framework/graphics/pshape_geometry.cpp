// Recording a shape's geometry: vertices, contours, curve segments, whole lists and primitives, and single
// vertex edits.
#include <cmath>

#include "framework/console/console.h"
#include "framework/graphics/curve_samplers.h"
#include "framework/graphics/graphics_constants.h"
#include "framework/graphics/pshape.h"

namespace ostrel {

namespace {

// Records a shape as one flat vertex list plus ranges that cut it into contours. The path runs
// from beginShape(), which empties the record, through calls that append vertices or note where a
// contour starts, to endShape(), which turns those starts into ranges. Curve calls are sampled at
// once, so only plain vertices are stored. set_geometry() and set_primitive() skip that sequence
// and replace the list in one go. Position changes invalidate the bounds as well as the buffer,
// while normal and texture edits mark just the buffer.
bool in_range(int index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; }

// The arc mode in the seventh parameter; a value no int can hold counts as "open".
int arc_mode(float value) {
    // Written as a negated range test so that NaN, which fails both comparisons, also ends up as
    // OPEN; casting such a value to int would be undefined.
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return OPEN;
    return static_cast<int>(value);
}

}  // namespace

// The normal and fill colour in force now are copied into the vertex. A later normal() leaves it
// alone, while a later fill() repaints it. The point also becomes the start of a following bezier
// or quadratic segment.
void PShape::add_vertex(float x, float y, float z, float u, float v) {
    Vertex vertex;
    vertex.position = glm::vec4(x, y, z, Vertex::DEFAULT_POSITION.w);
    vertex.normal = glm::vec4(current_normal, 0.0f);
    vertex.color = fill_color;
    vertex.tex_coord = glm::vec3(u, v, 0.0f);
    vertex.transform_id = 0;
    vertices.push_back(vertex);
    current_point = glm::vec3(x, y, z);
    invalidate_bounds();
}

// A GROUP is refused before anything is cleared, so its state stays as it was. Otherwise the old
// outline goes, including curve control points, which would otherwise join the new shape's first
// curve segment.
void PShape::beginShape(int shape_kind) {
    if (family == GROUP) {
        warning("PShape::beginShape() called on a GROUP shape; ignoring");
        return;
    }
    kind = shape_kind;
    vertices.clear();
    curve_points.clear();
    contour_starts.clear();
    contour_starts_closed.clear();
    contours.clear();
    contours_closed.clear();
    closed = false;
    current_point = glm::vec3(0.0f);
    family = PATH;
    invalidate_bounds();
}

void PShape::vertex(float x, float y) { add_vertex(x, y, 0.0f); }

void PShape::vertex(float x, float y, float z) { add_vertex(x, y, z); }

void PShape::vertex(float x, float y, float z, float u, float v) { add_vertex(x, y, z, u, v); }

// With no contour started, the ranges stay empty, which readers take as one outline over the whole
// list, closed according to `closed`. Otherwise the outer outline is put in front as start 0. For
// 10 vertices and one contour begun at 4, the starts {0, 4} give the ranges {0, 4} and {4, 6}, as
// start and count.
void PShape::endShape(bool close) {
    closed = close;
    contours.clear();
    contours_closed.clear();
    if (contour_starts.empty()) return;
    std::vector<int32_t> starts{0};
    starts.insert(starts.end(), contour_starts.begin(), contour_starts.end());
    std::vector<bool> flags{close};
    flags.insert(flags.end(), contour_starts_closed.begin(), contour_starts_closed.end());
    const auto count = static_cast<int32_t>(vertices.size());
    for (size_t i = 0; i < starts.size(); i++) {
        const int32_t end = i + 1 < starts.size() ? starts[i + 1] : count;
        // Empty ranges are dropped together with their flag, so both lists keep matching indices.
        // If beginContour() came before the first vertex, the starts are {0, 0} and the contour
        // itself becomes range 0.
        if (starts[i] < end) {
            contours.push_back({starts[i], end - starts[i]});
            contours_closed.push_back(flags[i]);
        }
    }
}

// Notes the index the next vertex will get. The flag pushed beside it keeps the two lists equally
// long; a contour counts as closed unless end_contour(false) says otherwise.
void PShape::beginContour() {
    contour_starts.push_back(static_cast<int32_t>(vertices.size()));
    contour_starts_closed.push_back(true);
}

// Nothing to record: a contour's end is worked out in endShape() from the next start or the vertex
// count.
void PShape::endContour() {}

// Changes the contour begun last; without one the call has no effect.
void PShape::end_contour(bool is_closed) {
    if (!contour_starts_closed.empty()) contour_starts_closed.back() = is_closed;
}

// Index 0 stands for the whole outline when there are no ranges. An index out of range reads as
// not closed.
bool PShape::is_contour_closed(int index) const {
    if (contours.empty()) return index == 0 && closed;
    return in_range(index, contours_closed.size()) && contours_closed[static_cast<size_t>(index)];
}

void PShape::bezierVertex(float x2, float y2, float x3, float y3, float x4, float y4) {
    bezierVertex(x2, y2, 0.0f, x3, y3, 0.0f, x4, y4, 0.0f);
}

// The segment starts at current_point, so a vertex or an earlier segment should come first; right
// after beginShape() that point is the origin.
void PShape::bezierVertex(float x2, float y2, float z2, float x3, float y3, float z3, float x4, float y4, float z4) {
    const glm::vec3 end(x4, y4, z4);
    for (const glm::vec3& p : sample_bezier(current_point, {x2, y2, z2}, {x3, y3, z3}, end, bezier_detail)) {
        add_vertex(p.x, p.y, p.z);
    }
    // Sets the exact end point, so that the next segment joins there whatever the last sample was.
    current_point = end;
}

void PShape::quadraticVertex(float cx, float cy, float x3, float y3) { quadraticVertex(cx, cy, 0.0f, x3, y3, 0.0f); }

void PShape::quadraticVertex(float cx, float cy, float cz, float x3, float y3, float z3) {
    const glm::vec3 end(x3, y3, z3);
    for (const glm::vec3& p : sample_quadratic(current_point, {cx, cy, cz}, end, bezier_detail)) {
        add_vertex(p.x, p.y, p.z);
    }
    current_point = end;
}

void PShape::curveVertex(float x, float y) { curveVertex(x, y, 0.0f); }

// Control points are collected apart from the vertices, and each one from the fourth on emits a
// segment from the latest four. Five points thus give two segments, from points 0 to 3 and 1 to 4;
// fewer than four add no vertices.
void PShape::curveVertex(float x, float y, float z) {
    curve_points.emplace_back(x, y, z);
    const size_t n = curve_points.size();
    if (n < 4) return;
    for (const glm::vec3& p : sample_curve_segment(curve_points[n - 4], curve_points[n - 3], curve_points[n - 2],
                                                   curve_points[n - 1], curve_tightness, curve_detail)) {
        add_vertex(p.x, p.y, p.z);
    }
}

// Takes the vertices with their own colours and normals, untouched by the current fill. Earlier
// contour ranges must go, because they index the old list.
void PShape::set_geometry(int shape_kind, const std::vector<Vertex>& list) {
    family = GEOMETRY;
    kind = shape_kind;
    if (&list != &vertices) vertices = list;
    contour_starts.clear();
    contour_starts_closed.clear();
    contours.clear();
    contours_closed.clear();
    closed = false;
    fill_enabled = true;
    stroke_enabled = false;
    invalidate_bounds();
}

// Bakes a primitive from its parameter list into ordinary vertices, keeping the list for
// getParam(). Fill and stroke are switched on first, and cases without an area then switch the
// fill off.
void PShape::set_primitive(int primitive, const std::vector<float>& list) {
    family = PRIMITIVE;
    params = list;
    vertices.clear();
    // Ranges of an earlier outline would cut the primitive's vertices apart.
    contour_starts.clear();
    contour_starts_closed.clear();
    contours.clear();
    contours_closed.clear();
    fill_enabled = true;
    stroke_enabled = true;
    // Parameters left out read as 0, so a POINT given two values lies at z 0.
    auto p = [&](size_t i) { return i < params.size() ? params[i] : 0.0f; };
    auto outline = [&](const std::vector<glm::vec2>& points) {
        for (const glm::vec2& point : points) add_vertex(point.x, point.y, 0.0f);
    };
    switch (primitive) {
        case POINT:
            kind = POINTS;
            closed = false;
            fill_enabled = false;
            add_vertex(p(0), p(1), p(2));
            break;
        case LINE:
            kind = LINES;
            closed = false;
            fill_enabled = false;
            // Six values or more are two 3D points; fewer are read as two 2D points at z 0.
            if (params.size() < 6) {
                add_vertex(p(0), p(1), 0.0f);
                add_vertex(p(2), p(3), 0.0f);
            } else {
                add_vertex(p(0), p(1), p(2));
                add_vertex(p(3), p(4), p(5));
            }
            break;
        case TRIANGLE:
        case QUAD:
            kind = POLYGON;
            closed = true;
            // Reads x, y pairs: i runs over 0, 2, 4 for a triangle and on to 6 for a quad.
            for (size_t i = 0; i < (primitive == TRIANGLE ? 6u : 8u); i += 2) add_vertex(p(i), p(i + 1), 0.0f);
            break;
        case RECT:
            kind = POLYGON;
            closed = true;
            // Corner plus size: {10, 20, 30, 40} gives (10, 20), (40, 20), (40, 60), (10, 60).
            outline({{p(0), p(1)}, {p(0) + p(2), p(1)}, {p(0) + p(2), p(1) + p(3)}, {p(0), p(1) + p(3)}});
            break;
        case ELLIPSE:
            kind = POLYGON;
            closed = true;
            outline(tessellate_ellipse(p(0), p(1), p(2) / 2.0f, p(3) / 2.0f, 36));
            break;
        case ARC: {
            kind = POLYGON;
            // Six values or fewer mean PIE. PIE and CHORD are closed and filled; other modes leave
            // an open, unfilled line.
            const int mode = params.size() >= 7 ? arc_mode(p(6)) : PIE;
            closed = mode == PIE || mode == CHORD;
            fill_enabled = closed;
            // A pie's outline passes through the centre, so that closing it draws both straight
            // sides.
            if (mode == PIE) add_vertex(p(0), p(1), 0.0f);
            outline(tessellate_arc(p(0), p(1), p(2) / 2.0f, p(3) / 2.0f, p(4), p(5), 36));
            break;
        }
        default:
            warning(
                "PShape::set_primitive() unsupported primitive kind; only 2D primitives "
                "(POINT/LINE/TRIANGLE/QUAD/RECT/ELLIPSE/ARC) are baked in this build");
            // An unsupported kind leaves an empty GEOMETRY shape, as the old vertices are already
            // gone.
            family = GEOMETRY;
            break;
    }
    // Needed even though add_vertex() does the same: a case that adds nothing has still emptied
    // the list.
    invalidate_bounds();
}

// Returns a copy, so changing the result does not edit the shape. A bad index warns and gives a
// default Vertex.
Vertex PShape::getVertex(int index) const {
    if (!in_range(index, vertices.size())) {
        warning("PShape::getVertex() index out of range");
        return Vertex{};
    }
    return vertices[static_cast<size_t>(index)];
}

float PShape::getVertexX(int index) const { return getVertex(index).position.x; }

float PShape::getVertexY(int index) const { return getVertex(index).position.y; }

float PShape::getVertexZ(int index) const { return getVertex(index).position.z; }

// Also sets z to 0, whatever it was before.
void PShape::setVertex(int index, float x, float y) { setVertex(index, x, y, 0.0f); }

void PShape::setVertex(int index, float x, float y, float z) {
    if (!in_range(index, vertices.size())) return;
    vertices[static_cast<size_t>(index)].position = glm::vec4(x, y, z, 1.0f);
    invalidate_bounds();
}

// A bad index leaves x, y and z as the caller set them, so they should be initialised beforehand.
void PShape::getNormal(int index, float& x, float& y, float& z) const {
    if (!in_range(index, vertices.size())) return;
    const glm::vec4& n = vertices[static_cast<size_t>(index)].normal;
    x = n.x;
    y = n.y;
    z = n.z;
}

float PShape::getNormalX(int index) const {
    return in_range(index, vertices.size()) ? vertices[static_cast<size_t>(index)].normal.x : 0.0f;
}

float PShape::getNormalY(int index) const {
    return in_range(index, vertices.size()) ? vertices[static_cast<size_t>(index)].normal.y : 0.0f;
}

float PShape::getNormalZ(int index) const {
    return in_range(index, vertices.size()) ? vertices[static_cast<size_t>(index)].normal.z : 0.0f;
}

void PShape::setNormal(int index, float x, float y, float z) {
    if (!in_range(index, vertices.size())) return;
    vertices[static_cast<size_t>(index)].normal = glm::vec4(x, y, z, 0.0f);
    buffer_dirty = true;  // the retained buffer holds normals; bounds are unchanged
}

float PShape::getTextureU(int index) const {
    return in_range(index, vertices.size()) ? vertices[static_cast<size_t>(index)].tex_coord.x : 0.0f;
}

float PShape::getTextureV(int index) const {
    return in_range(index, vertices.size()) ? vertices[static_cast<size_t>(index)].tex_coord.y : 0.0f;
}

void PShape::setTextureUV(int index, float u, float v) {
    if (!in_range(index, vertices.size())) return;
    vertices[static_cast<size_t>(index)].tex_coord = glm::vec3(u, v, 0.0f);
    buffer_dirty = true;
}

// Sees just the values passed to set_primitive(); one that was left out warns here, though the
// baking read it as 0.
float PShape::getParam(int index) const {
    if (!in_range(index, params.size())) {
        warning("PShape::getParam() index out of range");
        return 0.0f;
    }
    return params[static_cast<size_t>(index)];
}

// Affects vertices added from now on; setNormal() edits those already recorded.
void PShape::normal(float x, float y, float z) { current_normal = glm::vec3(x, y, z); }

}  // namespace ostrel
