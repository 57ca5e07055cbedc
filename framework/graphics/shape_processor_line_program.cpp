// Line-program strokes: every segment becomes a quad whose corners the line program pushes apart in screen
// space, with join geometry between the segments of a polyline.
#include <cmath>
#include <utility>
#include <vector>

#include "framework/graphics/shape_processor.h"
#include "framework/graphics/shape_processor_edges.h"

namespace ostrel {

namespace {

// Cosine of half the largest turn (160 degrees) that still gets a miter point.
constexpr float MITER_MIN_HALF_TURN_COSINE = 0.17364818f;
constexpr float MIN_DIRECTION_LENGTH = 1e-6f;
constexpr float MIN_ROUND_TURN = 1e-4f;  // radians
constexpr int ROUND_SLICES = 8;

// Emits line-program vertices that sit on shape vertices.
class LineEmitter {
public:
    LineEmitter(const std::vector<Vertex>& vertices, float half_width, std::vector<Vertex>& out)
        : v_(vertices), h_(half_width), out_(out) {}

    // The vertex at shape vertex `at`, moved by `width` pixels across `direction`.
    void emit(size_t at, const glm::vec3& direction, float width) {
        Vertex v;
        v.position = v_[at].position;
        v.normal = glm::vec4(direction, width);
        v.color = v_[at].color;
        out_.push_back(v);
    }

    // A join vertex that stays on the shape vertex.
    void centre(size_t at) { emit(at, glm::vec3(0.0f), 0.0f); }

    void segment(size_t a, size_t b) {
        const glm::vec3 d = position(b) - position(a);
        emit(a, d, h_);
        emit(b, d, h_);
        emit(a, d, -h_);
        emit(a, d, -h_);
        emit(b, d, h_);
        emit(b, d, -h_);
    }

    void segment_with_join(size_t previous, size_t current, size_t next, int join) {
        segment(previous, current);
        switch (join) {
            case MITER:
            case MITER_FAST:
                miter_join(previous, current, next);
                return;
            case ROUND:
                round_join(previous, current, next);
                return;
            case NONE:
                return;
            default:
                bevel_join(previous, current, next);
                return;
        }
    }

    void bevel_join(size_t previous, size_t current, size_t next) {
        const glm::vec3 d1 = position(current) - position(previous);
        const glm::vec3 d2 = position(next) - position(current);
        centre(current);
        emit(current, d1, h_);
        emit(current, d2, h_);
        centre(current);
        emit(current, d2, -h_);
        emit(current, d1, -h_);
    }

    void miter_join(size_t previous, size_t current, size_t next) {
        glm::vec3 d1, d2;
        if (!turn_directions(previous, current, next, d1, d2)) return;
        glm::vec3 m = d1 + d2;
        const float m_length = glm::length(m);
        if (m_length < MIN_DIRECTION_LENGTH) {
            bevel_join(previous, current, next);
            return;
        }
        m /= m_length;
        const float cosine = glm::dot(d1, m);
        if (cosine < MITER_MIN_HALF_TURN_COSINE) {
            bevel_join(previous, current, next);
            return;
        }
        const float miter = h_ / cosine;
        centre(current);
        emit(current, d1, h_);
        emit(current, m, miter);
        centre(current);
        emit(current, m, miter);
        emit(current, d2, h_);
        centre(current);
        emit(current, m, -miter);
        emit(current, d1, -h_);
        centre(current);
        emit(current, d2, -h_);
        emit(current, m, -miter);
    }

    void round_join(size_t previous, size_t current, size_t next) {
        glm::vec3 d1, d2;
        if (!turn_directions(previous, current, next, d1, d2)) return;
        if (std::acos(glm::clamp(glm::dot(d1, d2), -1.0f, 1.0f)) < MIN_ROUND_TURN) return;
        glm::vec3 u[ROUND_SLICES + 1];
        for (int i = 0; i <= ROUND_SLICES; i++) {
            const float t = static_cast<float>(i) / ROUND_SLICES;
            const glm::vec3 blend = d1 * (1.0f - t) + d2 * t;
            const float length = glm::length(blend);
            u[i] = length < MIN_DIRECTION_LENGTH ? d1 : blend / length;
        }
        for (int i = 0; i < ROUND_SLICES; i++) {
            centre(current);
            emit(current, u[i], h_);
            emit(current, u[i + 1], h_);
        }
        for (int i = 0; i < ROUND_SLICES; i++) {
            centre(current);
            emit(current, u[i + 1], -h_);
            emit(current, u[i], -h_);
        }
    }

private:
    glm::vec3 position(size_t i) const { return glm::vec3(v_[i].position); }

    // Unit directions into and out of the current vertex; false when either segment has no length.
    bool turn_directions(size_t previous, size_t current, size_t next, glm::vec3& d1, glm::vec3& d2) const {
        d1 = position(current) - position(previous);
        d2 = position(next) - position(current);
        const float l1 = glm::length(d1);
        const float l2 = glm::length(d2);
        if (l1 < MIN_DIRECTION_LENGTH || l2 < MIN_DIRECTION_LENGTH) return false;
        d1 /= l1;
        d2 /= l2;
        return true;
    }

    const std::vector<Vertex>& v_;
    float h_;
    std::vector<Vertex>& out_;
};

// Indices of the polyline's vertices without its zero-length segments: a vertex at the position of the one before
// it (or, closed, a last vertex at the first's) is skipped. Its segment would have no direction and the joins on
// either side of it none to turn by, so the real corner would get no join at all.
const std::vector<size_t>& distinct_vertices(const std::vector<Vertex>& v, bool closed) {
    thread_local std::vector<size_t> kept;
    kept.clear();
    const auto same = [&](size_t a, size_t b) {
        return glm::length(glm::vec3(v[b].position) - glm::vec3(v[a].position)) < MIN_DIRECTION_LENGTH;
    };
    for (size_t i = 0; i < v.size(); i++) {
        if (kept.empty() || !same(kept.back(), i)) kept.push_back(i);
    }
    while (closed && kept.size() > 1 && same(kept.back(), kept.front())) kept.pop_back();
    return kept;
}

void emit_polyline(LineEmitter& emitter, const std::vector<size_t>& at, bool closed, int join) {
    const size_t n = at.size();
    if (n < 2) return;
    if (n == 2) {
        emitter.segment(at[0], at[1]);
        return;
    }
    if (closed) {
        for (size_t l = 0; l < n; l++) emitter.segment_with_join(at[(l + n - 1) % n], at[l], at[(l + 1) % n], join);
        return;
    }
    for (size_t l = 1; l + 1 < n; l++) emitter.segment_with_join(at[l - 1], at[l], at[l + 1], join);
    emitter.segment(at[n - 2], at[n - 1]);
}

// Join vertices the polyline can add beyond the segment quads, so that one reservation holds the whole list.
size_t join_vertex_capacity(const UShape& shape) {
    const size_t n = shape.vertices.size();
    if (shape_edges::has_edge_list(shape.mode) || n < 3) return 0;
    const size_t joins = shape.closed ? n : n - 2;
    switch (shape.stroke.stroke_join) {
        case NONE:
            return 0;
        case ROUND:
            return joins * 6 * ROUND_SLICES;
        case MITER:
        case MITER_FAST:
            return joins * 12;
        default:
            return joins * 6;
    }
}

// Side of the line for the barycentric program: +1 and -1 at the edges, 0 on the centre line.
float side_of(const Vertex& v) { return v.normal.w > 0.0f ? 1.0f : (v.normal.w < 0.0f ? -1.0f : 0.0f); }

}  // namespace

size_t ShapeProcessor::calculate_line_shader_vertex_count(const UShape& shape) {
    const size_t n = shape.vertices.size();
    if (shape_edges::has_edge_list(shape.mode)) return 6 * shape_edges::edge_count(shape.mode, n);
    if (n < 2) return 0;
    return shape.closed && n != 2 ? 6 * n : 6 * (n - 1);
}

void ShapeProcessor::process_stroke_shape_for_line_shader(UShape& shape, std::vector<Vertex>& out) {
    LineEmitter emitter(shape.vertices, shape.stroke.stroke_weight * 0.5f, out);
    if (shape_edges::has_edge_list(shape.mode)) {
        shape_edges::for_each_edge(shape.mode, shape.vertices.size(),
                                   [&](size_t a, size_t b) { emitter.segment(a, b); });
    } else {
        emit_polyline(emitter, distinct_vertices(shape.vertices, shape.closed), shape.closed, shape.stroke.stroke_join);
    }
    shape.mode = LINE_STRIP;
}

void ShapeProcessor::convert_stroke_shape_for_line_shader(std::vector<UShape>& out, UShape& shape) {
    std::vector<Vertex> quads;
    quads.reserve(calculate_line_shader_vertex_count(shape) + join_vertex_capacity(shape));
    process_stroke_shape_for_line_shader(shape, quads);
    shape.vertices = std::move(quads);
    shape.draw_mode = TRIANGLES;
    shape.builtin_shader = BUILTIN_PROGRAM_LINE;
    out.push_back(std::move(shape));
}

void ShapeProcessor::convert_stroke_shape_for_barycentric_shader(std::vector<UShape>& out, UShape& shape) {
    std::vector<Vertex> quads;
    quads.reserve(calculate_line_shader_vertex_count(shape) + join_vertex_capacity(shape));
    process_stroke_shape_for_line_shader(shape, quads);
    for (Vertex& v : quads) v.tex_coord = glm::vec3(side_of(v), 0.0f, 0.0f);
    shape.vertices = std::move(quads);
    shape.draw_mode = TRIANGLES;
    shape.builtin_shader = BUILTIN_PROGRAM_LINE_BARYCENTRIC;
    out.push_back(std::move(shape));
}

}  // namespace ostrel
