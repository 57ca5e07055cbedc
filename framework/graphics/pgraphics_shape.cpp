// Shape recording: vertices, curves inside shapes, and building and submitting the fill and stroke shapes.
#include <new>

#include "framework/graphics/curve_points.h"
#include "framework/graphics/pgraphics.h"
#include "framework/runtime/settings.h"

namespace ostrel {

namespace {

// Kinds that record no fill.
bool is_line_or_point_kind(int kind) { return kind == POINTS || kind == LINES || kind == LINE_STRIP; }

// Appends one vertex to the stroke list and, for kinds that fill, to the fill list, each in its colour.
// Each vertex is written where it is stored: one built on the stack and copied in is read back before its
// parts have reached memory, which stalled the copy for longer than the rest of the call.
void record_vertex(PGraphics& g, const glm::vec3& position, const glm::vec4& normal, const glm::vec3& tex_coord) {
    const auto record = [&](std::vector<Vertex>& list, const glm::vec4& color) {
        Vertex& v = list.emplace_back();
        v.position = glm::vec4(position, Vertex::DEFAULT_POSITION.w);
        v.normal = normal;
        v.color = color;
        v.tex_coord = tex_coord;
        if (color.a < 1.0f) g.shape_has_transparent_vertex = true;
    };
    if (g.stroke_enabled) record(g.stroke_vertices, g.color_stroke);
    if (g.fill_enabled && !is_line_or_point_kind(g.shape_kind)) record(g.fill_vertices, g.color_fill);
}

// The recording lists keep their reserved storage: each shape gets a copy in storage the renderer recycles
// (or, from a renderer that keeps none, its own exactly sized list), so the lists never grow again after the
// first frames and a shape costs no allocation once the renderer has storage to give back.
std::vector<Vertex> take_copy(std::vector<Vertex>& list, UShapeRenderer& renderer) {
    std::vector<Vertex> copy = renderer.take_vertex_storage();
    copy.assign(list.begin(), list.end());
    list.clear();
    return copy;
}

}  // namespace

void PGraphics::beginShape(int mode) {
    fill_vertices.clear();
    stroke_vertices.clear();
    curve_vertices.clear();
    shape_has_transparent_vertex = false;
    shape_kind = mode;
    last_vertex = glm::vec3(0.0f);
}

void PGraphics::vertex(float x, float y, float z) {
    last_vertex = glm::vec3(x, y, z);
    vertex(x, y, z, 0.0f, 0.0f);
}

void PGraphics::vertex(float x, float y, float z, float u, float v) {
    record_vertex(*this, glm::vec3(x, y, z), current_normal, glm::vec3(u, v, 0.0f));
}

void PGraphics::vertex(float x, float y, float u, float v) { vertex(x, y, 0.0f, u, v); }

void PGraphics::vertex(const Vertex& v) { record_vertex(*this, glm::vec3(v.position), v.normal, v.tex_coord); }

void PGraphics::normal(float x, float y, float z, float w) { current_normal = glm::vec4(x, y, z, w); }

void PGraphics::texture(PImage* img) { current_texture = img; }

void PGraphics::bezierVertex(float x2, float y2, float z2, float x3, float y3, float z3, float x4, float y4, float z4) {
    const int n = bezier_detail;
    if (n < 1) return;
    const glm::vec3 p1 = last_vertex, p2(x2, y2, z2), p3(x3, y3, z3), p4(x4, y4, z4);
    for (int i = 1; i <= n; ++i) {
        glm::vec3 p = bezier_point(p1, p2, p3, p4, static_cast<float>(i) / static_cast<float>(n));
        vertex(p.x, p.y, p.z);
    }
}

void PGraphics::bezierVertex(float x2, float y2, float x3, float y3, float x4, float y4) {
    bezierVertex(x2, y2, 0.0f, x3, y3, 0.0f, x4, y4, 0.0f);
}

void PGraphics::curveVertex(float x, float y, float z) {
    curve_vertices.emplace_back(x, y, z);
    const int n = curve_detail;
    const size_t count = curve_vertices.size();
    if (count < 4 || n < 1) return;
    const glm::vec3 p0 = curve_vertices[count - 4], p1 = curve_vertices[count - 3];
    const glm::vec3 p2 = curve_vertices[count - 2], p3 = curve_vertices[count - 1];
    for (int i = 1; i <= n; ++i) {
        glm::vec3 p = spline_point(p0, p1, p2, p3, curve_tightness, static_cast<float>(i) / static_cast<float>(n));
        vertex(p.x, p.y, p.z);
    }
}

void PGraphics::curveVertex(float x, float y) { curveVertex(x, y, 0.0f); }

void PGraphics::endShape(bool close) {
    if (shape_renderer != nullptr) {
        submit_fill_shape(close, force_transparent);
        submit_stroke_shape(close, force_transparent);
        if (render_mode == RENDER_MODE_IMMEDIATELY) flush();
    }
    end_recording();
}

void PGraphics::end_recording() {
    fill_vertices.clear();
    stroke_vertices.clear();
    curve_vertices.clear();
    shape_kind = POLYGON;
    shape_has_transparent_vertex = false;
}

void PGraphics::submit_fill_shape(bool closed, bool force) {
    const bool transparent = fill_transparent(force, shape_has_transparent_vertex);
    if (shape_renderer == nullptr || fill_vertices.empty()) return;
    shape_batcher.submit_fill(shape_kind, fill_vertices.data(), fill_vertices.size(), closed, transparent);
    fill_vertices.clear();
}

bool PGraphics::fill_transparent(bool force, bool transparent_vertex) const {
    if (current_texture != nullptr &&
        config.texture_forces_transparency.value_or(settings_default::texture_forces_transparency)) {
        force = true;
    }
    return force || transparent_vertex || (fill_enabled && color_fill.a < 1.0f);
}

void PGraphics::record_shape(int kind, const glm::vec3* corners, const glm::vec2* uvs, size_t count) {
    if (stroke_enabled || !fill_enabled || count > MAX_RECORDED_CORNERS || is_line_or_point_kind(kind)) {
        beginShape(kind);
        for (size_t i = 0; i < count; ++i) vertex(corners[i].x, corners[i].y, corners[i].z, uvs[i].x, uvs[i].y);
        endShape(false);
        return;
    }
    // Fill only: the fill goes out as given, without passing through the recording lists, each vertex written
    // once (not first with its defaults).
    if (shape_renderer != nullptr) {
        alignas(Vertex) unsigned char storage[sizeof(Vertex) * MAX_RECORDED_CORNERS];
        Vertex* fill = reinterpret_cast<Vertex*>(storage);
        for (size_t i = 0; i < count; ++i) {
            new (&fill[i]) Vertex{glm::vec4(corners[i], Vertex::DEFAULT_POSITION.w),
                                  current_normal,
                                  color_fill,
                                  glm::vec3(uvs[i], 0.0f),
                                  {}};
        }
        shape_batcher.submit_fill(kind, fill, count, false, fill_transparent(force_transparent, false));
        if (render_mode == RENDER_MODE_IMMEDIATELY) flush();
    }
    // What beginShape and endShape leave.
    end_recording();
    last_vertex = glm::vec3(0.0f);
}

void PGraphics::submit_stroke_shape(bool closed, bool force) {
    // Strokes triangulated in 2D always go to the transparent pass.
    if (stroke_render_mode == STROKE_RENDER_MODE_TRIANGULATE_2D) force = true;
    if (shape_renderer == nullptr || stroke_vertices.empty()) return;
    UShape shape;
    shape.mode = shape_kind;
    shape.stroke = stroke_state;
    shape.vertices = take_copy(stroke_vertices, *shape_renderer);
    shape.model_matrix = model_matrix;
    shape.closed = closed;
    shape.texture_id = get_current_texture_id();
    shape.shader = current_shader;
    shape.transparent = force || shape_has_transparent_vertex || (stroke_enabled && color_stroke.a < 1.0f);
    shape_renderer->submit_shape(shape);
}

void PGraphics::submit_shape(UShape& shape) {
    if (shape_renderer == nullptr) return;
    shape_renderer->submit_shape(shape);
    if (render_mode == RENDER_MODE_IMMEDIATELY) flush();
}

int PGraphics::get_current_texture_id() const { return current_texture != nullptr ? current_texture->texture_id : 0; }

}  // namespace ostrel
