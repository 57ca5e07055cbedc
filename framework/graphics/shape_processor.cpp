// Placeholder passes: fills are triangulated, points and strokes pass through as native primitives. The
// conversions by render mode replace this.
#include "framework/graphics/shape_processor.h"

#include <utility>

#include "framework/graphics/pgraphics.h"

namespace ostrel {

void ShapeProcessor::process_shapes_submission_order(std::vector<UShape>& shapes, std::vector<UShape>& out) {
    process_shapes_z_order(shapes, out, out, out);
}

void ShapeProcessor::process_shapes_z_order(std::vector<UShape>& shapes, std::vector<UShape>& point_shapes,
                                            std::vector<UShape>& line_shapes, std::vector<UShape>& triangle_shapes) {
    if (shapes.empty() || graphics == nullptr) return;
    for (UShape& shape : shapes) {
        if (shape.instance_kind != 0) {
            triangle_shapes.push_back(std::move(shape));
        } else if (shape.filled) {
            graphics->convert_fill_shape_to_triangles(shape);
            shape.mode = TRIANGLES;
            triangle_shapes.push_back(std::move(shape));
        } else if (shape.mode == POINTS) {
            process_point_shape(triangle_shapes, point_shapes, shape);
        } else {
            process_stroke_shape(triangle_shapes, line_shapes, shape);
        }
    }
}

void ShapeProcessor::process_point_shape(std::vector<UShape>&, std::vector<UShape>& point_out, UShape& shape) {
    if (graphics != nullptr) point_out.push_back(std::move(shape));
}

void ShapeProcessor::process_stroke_shape(std::vector<UShape>&, std::vector<UShape>& line_out, UShape& shape) {
    if (graphics != nullptr) line_out.push_back(std::move(shape));
}

void ShapeProcessor::emit_stroke_shapes(UShape&, int) {}

glm::vec3 ShapeProcessor::compute_shape_center(const std::vector<Vertex>& vertices, int strategy) {
    if (vertices.empty()) return glm::vec3(0.0f);
    glm::vec3 sum(0.0f);
    for (const Vertex& v : vertices) sum += glm::vec3(v.position);
    return strategy == VERTEX_AVERAGE ? sum / static_cast<float>(vertices.size()) : glm::vec3(0.0f);
}

}  // namespace ostrel
