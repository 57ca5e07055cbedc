// The frame passes of the shape processor: fills, points and strokes sorted by kind and dispatched by the
// owner's render modes, the hand-over to the graphics' shape hooks and the centre used for depth sorting.
#include "framework/graphics/shape_processor.h"

#include <limits>
#include <utility>

#include "framework/console/console.h"
#include "framework/graphics/pgraphics.h"

namespace ostrel {

// The list keeps its length and its shapes are left consumed, so the caller has to clear it before
// collecting the next frame.
void ShapeProcessor::process_shapes_submission_order(std::vector<UShape>& shapes, std::vector<UShape>& out) {
    if (shapes.empty() || graphics == nullptr) return;
    for (UShape& shape : shapes) process_shape_submission_order(shape, out);
}

void ShapeProcessor::process_shape_submission_order(UShape& shape, std::vector<UShape>& out) {
    if (graphics == nullptr) return;
    // Instances are described by their transform, not by a vertex list, so they skip the triangle
    // conversion and the fill hook.
    if (shape.instance_kind != INSTANCE_NONE) {
        out.push_back(std::move(shape));
    } else if (shape.filled) {
        graphics->convert_fill_shape_to_triangles(shape);
        // The conversion leaves another kind only for an empty vertex list.
        if (shape.vertex_buffer == nullptr && shape.mode != TRIANGLES) {
            OSTREL_ONCE(
                warning("'process_shapes_submission_order' :: shape mode should be of type TRIANGLES. "
                        "this should never happen ..."));
        }
        // The hook has to run before the move below, which takes the vertices out of `shape`.
        if (graphics->fill_triangles_hook != nullptr) graphics->emit_shape_fill_triangles(shape);
        out.push_back(std::move(shape));
    } else if (shape.mode == POINTS) {
        // Passing `out` as both the triangle and the point list keeps submission order whichever
        // form the render mode produces; the stroke call below does the same.
        process_point_shape(out, out, shape);
    } else {
        process_stroke_shape(out, out, shape);
    }
}

// Shapes keep their relative order within each list, but the order between lists is lost. Points
// and strokes that a mode turns into triangles join the fills in `triangle_shapes`, so the other
// two lists hold just what is still drawn as points or lines, or expanded by a shader.
void ShapeProcessor::process_shapes_z_order(std::vector<UShape>& shapes, std::vector<UShape>& point_shapes,
                                            std::vector<UShape>& line_shapes, std::vector<UShape>& triangle_shapes) {
    if (shapes.empty() || graphics == nullptr) return;
    for (UShape& shape : shapes) {
        if (shape.instance_kind != INSTANCE_NONE) {
            triangle_shapes.push_back(std::move(shape));
        } else if (shape.filled) {
            graphics->convert_fill_shape_to_triangles(shape);
            // Set even when the conversion left another kind, as it does for an empty vertex list,
            // so that everything that came from a fill carries one mode in this pass.
            shape.mode = TRIANGLES;
            if (graphics->fill_triangles_hook != nullptr) graphics->emit_shape_fill_triangles(shape);
            triangle_shapes.push_back(std::move(shape));
        } else if (shape.mode == POINTS) {
            process_point_shape(triangle_shapes, point_shapes, shape);
        } else {
            process_stroke_shape(triangle_shapes, line_shapes, shape);
        }
    }
}

// Appends to one of two lists according to the graphics' mode: native and shader points go to
// `point_out`, triangulated ones to `triangle_out`. The shape is consumed either way and must not
// be used afterwards.
void ShapeProcessor::process_point_shape(std::vector<UShape>& triangle_out, std::vector<UShape>& point_out,
                                         UShape& shape) const {
    if (graphics == nullptr) return;
    switch (graphics->point_render_mode) {
        case POINT_RENDER_MODE_NATIVE:
            if (shape.texture_id != 0) {
                shape.texture_id = 0;
                OSTREL_ONCE(
                    warning("'process_point_shape' :: removing texture for points in native point render "
                            "mode"));
            }
            point_out.push_back(std::move(shape));
            return;
        case POINT_RENDER_MODE_TRIANGULATE:
            convert_point_shape_to_triangles(triangle_out, shape);
            return;
        case POINT_RENDER_MODE_POINT_SHADER:
            if (has_point_shader) {
                convert_point_shape_for_point_shader(point_out, shape);
                return;
            }
            OSTREL_ONCE(
                warning("'process_point_shape' :: POINT_RENDER_MODE_POINT_SHADER unavailable in this "
                        "renderer, falling back to POINT_RENDER_MODE_TRIANGULATE"));
            convert_point_shape_to_triangles(triangle_out, shape);
            return;
        case POINT_RENDER_MODE_GEOMETRY_SHADER:
            // Either capability is enough, because the conversion itself turns to the point
            // program when there are no geometry shaders. Triangles are the last resort, when both
            // are absent.
            if (has_geometry_shader || has_point_shader) {
                convert_point_shape_for_geometry_shader(point_out, shape);
                return;
            }
            OSTREL_ONCE(
                warning("'process_point_shape' :: POINT_RENDER_MODE_GEOMETRY_SHADER unavailable in this "
                        "renderer, falling back to POINT_RENDER_MODE_TRIANGULATE"));
            convert_point_shape_to_triangles(triangle_out, shape);
            return;
        default:
            // An unknown mode draws like the default rather than losing every point, as strokes do.
            OSTREL_ONCE(warning("'process_point_shape' :: unknown point render mode '", graphics->point_render_mode,
                                "', falling back to POINT_RENDER_MODE_TRIANGULATE"));
            convert_point_shape_to_triangles(triangle_out, shape);
            return;
    }
}

void ShapeProcessor::process_stroke_shape(std::vector<UShape>& triangle_out, std::vector<UShape>& line_out,
                                          UShape& shape) const {
    if (graphics == nullptr) return;
    const int mode = graphics->stroke_render_mode;
    // The hooks come first because the conversions below take the shape by mutable reference and
    // may change it or move its contents away.
    emit_stroke_shapes(shape, mode);
    switch (mode) {
        case STROKE_RENDER_MODE_TUBE_3D:
            convert_stroke_shape_to_triangles_3D_tube(triangle_out, shape);
            return;
        case STROKE_RENDER_MODE_NATIVE:
            process_stroke_shape_for_native(line_out, shape);
            return;
        case STROKE_RENDER_MODE_LINE_SHADER:
            convert_stroke_shape_for_line_shader(line_out, shape);
            return;
        case STROKE_RENDER_MODE_BARYCENTRIC_SHADER:
            if (has_barycentric_shader) {
                convert_stroke_shape_for_barycentric_shader(line_out, shape);
                return;
            }
            OSTREL_ONCE(
                warning("'process_stroke_shape' :: STROKE_RENDER_MODE_BARYCENTRIC_SHADER unavailable in this "
                        "renderer, falling back to STROKE_RENDER_MODE_LINE_SHADER"));
            convert_stroke_shape_for_line_shader(line_out, shape);
            return;
        case STROKE_RENDER_MODE_GEOMETRY_SHADER:
            convert_stroke_shape_for_geometry_shader(line_out, shape);
            return;
        // Covers the 2D triangulation mode as well as unknown values, so an unrecognised mode
        // still draws its strokes.
        default:
            convert_stroke_shape_to_triangles_2D(triangle_out, shape);
            return;
    }
}

void ShapeProcessor::emit_stroke_shapes(UShape& shape, int stroke_render_mode) const {
    if (graphics == nullptr) return;
    // The range test relies on the line modes being consecutive, from native (82) to geometry
    // shader (85). The triangulating modes 80 and 81 fall below it and reach the fill hook instead
    // of the strip hook.
    const bool line_mode =
        stroke_render_mode >= STROKE_RENDER_MODE_NATIVE && stroke_render_mode <= STROKE_RENDER_MODE_GEOMETRY_SHADER;
    if (line_mode && graphics->stroke_line_strip_hook != nullptr) graphics->emit_shape_stroke_line_strip(shape);
    if (graphics->fill_triangles_hook == nullptr) return;
    // The drawing conversion that follows needs the whole shape: the hook gets a copy's triangles.
    std::vector<UShape> triangles;
    if (stroke_render_mode == STROKE_RENDER_MODE_TRIANGULATE_2D) {
        UShape copy = shape;
        convert_stroke_shape_to_triangles_2D(triangles, copy);
    } else if (stroke_render_mode == STROKE_RENDER_MODE_TUBE_3D) {
        UShape copy = shape;
        convert_stroke_shape_to_triangles_3D_tube(triangles, copy);
    } else {
        // Line modes have no triangles to offer the fill hook; their strokes were already handed
        // over as strips above if that hook is set.
        return;
    }
    // The conversion may append several shapes or none, and the hook is called once for each.
    for (const UShape& triangle_shape : triangles) graphics->emit_shape_fill_triangles(triangle_shape);
}

// The strategies differ for uneven vertices: x positions 0, 0 and 9 have a bounding box centre of
// 4.5 but an average of 3. Positions are used as stored, without the model matrix or a division by
// w. The empty check also keeps the average from dividing by zero.
glm::vec3 ShapeProcessor::compute_shape_center(const std::vector<Vertex>& vertices, int strategy) {
    if (vertices.empty()) return glm::vec3(0.0f);
    if (strategy == BOUNDING_BOX_CENTER) {
        glm::vec3 low(std::numeric_limits<float>::max());
        // The negated maximum is needed because `min()` of a float type is its smallest positive
        // normal value, which would stay as the upper bound for all-negative coordinates.
        glm::vec3 high(-std::numeric_limits<float>::max());
        for (const Vertex& v : vertices) {
            low = glm::min(low, glm::vec3(v.position));
            high = glm::max(high, glm::vec3(v.position));
        }
        return (low + high) * 0.5f;
    }
    if (strategy == VERTEX_AVERAGE) {
        glm::vec3 sum(0.0f);
        for (const Vertex& v : vertices) sum += glm::vec3(v.position);
        return sum / static_cast<float>(vertices.size());
    }
    return glm::vec3(0.0f);
}

}  // namespace ostrel
