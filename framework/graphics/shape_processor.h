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

// Values of `UShape::builtin_shader` the conversions write.
enum BuiltinProgram : uint8_t {
    BUILTIN_PROGRAM_RENDERER_CHOICE = 0,
    BUILTIN_PROGRAM_LINE = 1,
    BUILTIN_PROGRAM_POINT = 2,
    BUILTIN_PROGRAM_LINE_BARYCENTRIC = 3,
    BUILTIN_PROGRAM_LINE_GEOMETRY = 4,
    BUILTIN_PROGRAM_POINT_GEOMETRY = 5,
};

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
    // The inverse view-projection cache: refreshed by `inverse_view_projection` when a matrix changed.
    mutable glm::mat4 cached_projection{0.0f};
    mutable glm::mat4 cached_view{0.0f};
    mutable glm::dmat4 cached_inverse_view_projection{1.0};
    mutable bool inverse_view_projection_valid = false;
    // Projection × view of the cache could not be inverted (zero-size or non-finite camera).
    mutable bool inverse_view_projection_singular = false;
    // One outlined strip of a mode-80 stroke: its corners end at `end` in `outline_scratch`, and it carries
    // its depth and the attributes of its first point.
    struct OutlineStrip {
        size_t end = 0;
        float depth = 0.0f;
        glm::vec4 normal{0.0f};
        glm::vec4 color{1.0f};
    };
    // Line strips of the shape the 2D stroke conversion works on; kept to reuse its storage.
    mutable std::vector<UShape> line_strip_scratch;
    // The stroke outline of mode 80 in pixels, three corners a triangle, before it is mapped into its output.
    mutable std::vector<glm::vec2> outline_scratch;
    mutable std::vector<OutlineStrip> outline_strips;
    // Depths of the lone segments of a line set outlined in one pass.
    mutable std::vector<float> segment_depths;

    // --- frame passes ---

    // Moves every shape, converted, into out in submission order.
    void process_shapes_submission_order(std::vector<UShape>& shapes, std::vector<UShape>& out);
    // Moves one shape, converted, onto the end of out (nothing for a stroke that draws nothing).
    void process_shape_submission_order(UShape& shape, std::vector<UShape>& out);
    // The same conversions, sorted into the lists the depth-ordered flush draws in separate passes.
    void process_shapes_z_order(std::vector<UShape>& shapes, std::vector<UShape>& point_shapes,
                                std::vector<UShape>& line_shapes, std::vector<UShape>& triangle_shapes);
    // One POINTS shape by the graphics' point render mode.
    void process_point_shape(std::vector<UShape>& triangle_out, std::vector<UShape>& point_out, UShape& shape) const;
    // One unfilled, non-POINTS shape by the graphics' stroke render mode.
    void process_stroke_shape(std::vector<UShape>& triangle_out, std::vector<UShape>& line_out, UShape& shape) const;
    // Hands the stroke as submitted, or its triangulation, to the graphics' shape hooks.
    void emit_stroke_shapes(UShape& shape, int stroke_render_mode) const;

    // Centre of the positions for depth sorting; the origin for an empty list or an unknown strategy.
    static glm::vec3 compute_shape_center(const std::vector<Vertex>& vertices, int strategy);

    // --- points ---

    // Mode 97: a square of two triangles per point in the shape's x-y plane, edge length the point size.
    static void convert_point_shape_to_triangles(std::vector<UShape>& out, UShape& shape);
    // Vertices the point program needs for the shape: six per point.
    static size_t calculate_point_shader_vertex_count(const UShape& shape);
    // Appends six corner vertices per point at its model-transformed centre, offsets in the normal.
    static void process_point_shape_for_point_shader(const UShape& shape, std::vector<Vertex>& out);
    // Mode 98: corner quads for the point program; the model matrix is folded into the positions.
    static void convert_point_shape_for_point_shader(std::vector<UShape>& out, UShape& shape);
    // Mode 99: single vertices carrying the point size in the normal's w; point program without geometry shaders.
    void convert_point_shape_for_geometry_shader(std::vector<UShape>& out, UShape& shape) const;

    // --- triangulated strokes ---

    // Mode 80: the outline made in screen space, mapped back to world space as one TRIANGLES record. Nothing
    // is appended while the camera cannot be inverted.
    void convert_stroke_shape_to_triangles_2D(std::vector<UShape>& out, UShape& shape) const;
    // Mode 80's outline of the shape in pixels, into `outline_scratch` and `outline_strips`; false when the
    // shape has no line to outline.
    bool outline_stroke_2D(UShape& shape) const;
    // Inverse of the graphics' projection × view, recomputed only when either matrix changed.
    glm::dmat4 inverse_view_projection() const;
    // Mode 81: a four-sided tube around every line strip, in the shape's own coordinates.
    static void convert_stroke_shape_to_triangles_3D_tube(std::vector<UShape>& out, UShape& shape);

    // --- line-program strokes ---

    // Segment-quad vertices of the shape, six per edge or segment, joins not counted.
    static size_t calculate_line_shader_vertex_count(const UShape& shape);
    // Appends segment quads and joins to out and relabels the shape a line strip.
    static void process_stroke_shape_for_line_shader(UShape& shape, std::vector<Vertex>& out);
    // Mode 83.
    static void convert_stroke_shape_for_line_shader(std::vector<UShape>& out, UShape& shape);
    // Mode 84: mode 83 with the side of the line in the texture coordinate's x.
    static void convert_stroke_shape_for_barycentric_shader(std::vector<UShape>& out, UShape& shape);

    // --- geometry-shader and native lines ---

    // Mode 85: line pairs with the half width in the normal's w; the line program without geometry shaders.
    void convert_stroke_shape_for_geometry_shader(std::vector<UShape>& out, UShape& shape) const;
    // Mode 82: GL lines, line strips and line loops.
    static void process_stroke_shape_for_native(std::vector<UShape>& out, UShape& shape);
};

// Triangle vertices of a four-sided tube of this radius along the points, without end caps; empty for fewer
// than two distinct points. Shared with exporters that draw strokes as solids.
std::vector<Vertex> generate_tube_mesh(const std::vector<Vertex>& points, bool closed, float radius);

// Rewrites a shape of a filled kind as GL lines along its edges; polylines become line strips or loops. Shared
// with back ends that draw outlines with plain lines.
void convert_triangles_to_line_edges(UShape& shape);

}  // namespace ostrel
