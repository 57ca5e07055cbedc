// Turns the shapes a graphics object submitted during a frame into what the OpenGL shape renderer draws
// without further thought: fills become triangle lists, points and strokes become triangles, shader-expanded
// quads, geometry-shader primitives or native points and lines by the owner's point and stroke render modes.
#pragma once
#include <glm/glm.hpp>
#include <vector>

#include "framework/graphics/graphics_constants.h"
#include "framework/graphics/ushape.h"

namespace ostrel {

class PGraphics;

class ShapeProcessor {
public:
    enum ShapeCenterComputeStrategy : int {
        BOUNDING_BOX_CENTER = 1,
        VERTEX_AVERAGE = 2,
    };

    bool has_geometry_shader = true;
    bool has_point_shader = true;
    bool has_barycentric_shader = true;
    PGraphics* graphics = nullptr;  // not owned; set by the renderer's init
    glm::mat4 cached_projection{0.0f};
    glm::mat4 cached_view{0.0f};
    glm::dmat4 cached_inverse_view_projection{1.0};
    bool inverse_view_projection_valid = false;
    std::vector<UShape> line_strip_scratch;

    // Moves every shape, converted, into out in submission order.
    void process_shapes_submission_order(std::vector<UShape>& shapes, std::vector<UShape>& out);
    // The same conversions, sorted into the lists the depth-ordered flush draws in separate passes.
    void process_shapes_z_order(std::vector<UShape>& shapes, std::vector<UShape>& point_shapes,
                                std::vector<UShape>& line_shapes, std::vector<UShape>& triangle_shapes);
    void process_point_shape(std::vector<UShape>& triangle_out, std::vector<UShape>& point_out, UShape& shape);
    void process_stroke_shape(std::vector<UShape>& triangle_out, std::vector<UShape>& line_out, UShape& shape);
    void emit_stroke_shapes(UShape& shape, int stroke_render_mode);

    static glm::vec3 compute_shape_center(const std::vector<Vertex>& vertices, int strategy);
};

}  // namespace ostrel
