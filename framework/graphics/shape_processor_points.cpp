// Point render modes: triangulated squares, corner quads for the point program and single vertices for the
// geometry-shader point program.
#include <utility>

#include "framework/console/console.h"
#include "framework/graphics/shape_processor.h"

namespace ostrel {

namespace {

// A square's corners as offsets in units of half its edge, with their texture coordinates.
struct Corner {
    float dx, dy, u, v;
};
constexpr Corner LOWER_LEFT{-1.0f, -1.0f, 0.0f, 0.0f};
constexpr Corner LOWER_RIGHT{1.0f, -1.0f, 1.0f, 0.0f};
constexpr Corner UPPER_RIGHT{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Corner UPPER_LEFT{-1.0f, 1.0f, 0.0f, 1.0f};

// Two triangles in the shape's plane, counter-clockwise with y up.
constexpr Corner TRIANGULATED_ORDER[6] = {LOWER_LEFT, LOWER_RIGHT, UPPER_RIGHT, UPPER_RIGHT, UPPER_LEFT, LOWER_LEFT};
// The point program's order: both triangles share the diagonal from lower right to upper left.
constexpr Corner POINT_PROGRAM_ORDER[6] = {LOWER_LEFT, LOWER_RIGHT, UPPER_LEFT, UPPER_LEFT, LOWER_RIGHT, UPPER_RIGHT};

}  // namespace

void ShapeProcessor::convert_point_shape_to_triangles(std::vector<UShape>& out, UShape& shape) {
    const float h = shape.stroke.point_size * 0.5f;
    std::vector<Vertex> squares;
    squares.reserve(shape.vertices.size() * 6);
    for (const Vertex& point : shape.vertices) {
        for (const Corner& c : TRIANGULATED_ORDER) {
            Vertex v;
            v.position = glm::vec4(point.position.x + c.dx * h, point.position.y + c.dy * h, point.position.z,
                                   Vertex::DEFAULT_POSITION.w);
            v.color = point.color;
            v.tex_coord = glm::vec3(c.u, c.v, 0.0f);
            squares.push_back(v);
        }
    }
    shape.vertices = std::move(squares);
    shape.filled = true;
    shape.mode = TRIANGLES;
    if (shape.texture_id != 0) shape.transparent = true;
    out.push_back(std::move(shape));
}

size_t ShapeProcessor::calculate_point_shader_vertex_count(const UShape& shape) { return 6 * shape.vertices.size(); }

void ShapeProcessor::process_point_shape_for_point_shader(const UShape& shape, std::vector<Vertex>& out) {
    const float h = shape.stroke.point_size * 0.5f;
    for (const Vertex& point : shape.vertices) {
        // No perspective divide: the program projects the centre itself.
        const glm::vec3 centre = glm::vec3(shape.model_matrix * glm::vec4(glm::vec3(point.position), 1.0f));
        for (const Corner& c : POINT_PROGRAM_ORDER) {
            Vertex v;
            v.position = glm::vec4(centre, 1.0f);
            v.normal = glm::vec4(c.dx * h, c.dy * h, 0.0f, 0.0f);
            v.color = point.color;
            v.tex_coord = glm::vec3(c.u, c.v, 0.0f);
            out.push_back(v);
        }
    }
}

void ShapeProcessor::convert_point_shape_for_point_shader(std::vector<UShape>& out, UShape& shape) {
    std::vector<Vertex> corners;
    corners.reserve(calculate_point_shader_vertex_count(shape));
    process_point_shape_for_point_shader(shape, corners);
    shape.vertices = std::move(corners);
    shape.model_matrix = glm::mat4(1.0f);
    shape.draw_mode = TRIANGLES;
    shape.builtin_shader = BUILTIN_PROGRAM_POINT;
    out.push_back(std::move(shape));
}

void ShapeProcessor::convert_point_shape_for_geometry_shader(std::vector<UShape>& out, UShape& shape) const {
    if (!has_geometry_shader) {
        OSTREL_ONCE(
            warning("'convert_point_shape_for_geometry_shader' :: POINT_RENDER_MODE_GEOMETRY_SHADER "
                    "unavailable in this renderer, falling back to POINT_RENDER_MODE_POINT_SHADER"));
        convert_point_shape_for_point_shader(out, shape);
        return;
    }
    // The program reads the full size, not half of it.
    for (Vertex& v : shape.vertices) v.normal = glm::vec4(0.0f, 0.0f, 0.0f, shape.stroke.point_size);
    shape.draw_mode = POINTS;
    shape.builtin_shader = BUILTIN_PROGRAM_POINT_GEOMETRY;
    out.push_back(std::move(shape));
}

}  // namespace ostrel
