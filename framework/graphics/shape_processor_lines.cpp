// Strokes handed to the GPU as plain lines: line pairs widened by the geometry-shader line program, and GL
// lines, line strips and line loops drawn at GL's own width.
#include <utility>

#include "framework/console/console.h"
#include "framework/graphics/shape_processor.h"
#include "framework/graphics/shape_processor_edges.h"

namespace ostrel {

namespace {

// A polyline is a line loop when closed, else a line strip.
int polyline_kind(const UShape& shape) { return shape.closed ? LINE_LOOP : LINE_STRIP; }

}  // namespace

// Each segment becomes its own vertex pair, so a polyline's inner vertices are stored twice: a
// closed one of 4 vertices gives 0-1, 1-2, 2-3, 3-0, which is 8 vertices. Without geometry shader
// support the line program's conversion does the whole job, including the push to out.
void ShapeProcessor::convert_stroke_shape_for_geometry_shader(std::vector<UShape>& out, UShape& shape) const {
    if (!has_geometry_shader) {
        OSTREL_ONCE(
            warning("'convert_stroke_shape_for_geometry_shader' :: STROKE_RENDER_MODE_GEOMETRY_SHADER "
                    "unavailable in this renderer, falling back to STROKE_RENDER_MODE_LINE_SHADER"));
        convert_stroke_shape_for_line_shader(out, shape);
        return;
    }
    const size_t n = shape.vertices.size();
    // Nothing is pushed here. The return also keeps n - 1 below from wrapping around when a closed
    // shape has no vertices.
    if (n < 2) return;
    const glm::vec4 half_width(0.0f, 0.0f, 0.0f, shape.stroke.stroke_weight * 0.5f);
    std::vector<Vertex> pairs;
    auto pair = [&](size_t a, size_t b) {
        pairs.push_back(shape.vertices[a]);
        // The copied normal is overwritten: w carries half the stroke weight and x, y, z are zero.
        pairs.back().normal = half_width;
        pairs.push_back(shape.vertices[b]);
        pairs.back().normal = half_width;
    };
    // Filled kinds are outlined along their edges, as the line program and GL lines outline them.
    if (shape_edges::has_edge_list(shape.mode)) {
        pairs.reserve(2 * shape_edges::edge_count(shape.mode, n));
        shape_edges::for_each_edge(shape.mode, n, pair);
    } else {
        pairs.reserve(2 * n);
        for (size_t j = 0; j + 1 < n; j++) pair(j, j + 1);
        if (shape.closed) pair(n - 1, 0);
    }
    // Only now may the source list go, since pair reads shape.vertices by index until the last
    // segment.
    shape.vertices = std::move(pairs);
    shape.draw_mode = LINES;
    shape.builtin_shader = BUILTIN_PROGRAM_LINE_GEOMETRY;
    out.push_back(std::move(shape));
}

void ShapeProcessor::process_stroke_shape_for_native(std::vector<UShape>& out, UShape& shape) {
    switch (shape.mode) {
        case TRIANGLES:
        case TRIANGLE_STRIP:
        case TRIANGLE_FAN:
        case QUADS:
        case QUAD_STRIP:
            // Leaves the mode at LINES, with two vertices for each edge.
            convert_triangles_to_line_edges(shape);
            break;
        case LINES:
        case LINE_STRIP:
        case LINE_LOOP:
            break;
        case POINTS:
            OSTREL_ONCE(
                warning("'process_stroke_shape_for_native' :: POINTS should not to be handled here ... "
                        "this should never happen."));
            break;
        default:
            // Any other mode is taken as a polyline, and closed decides between loop and strip.
            shape.mode = polyline_kind(shape);
            break;
    }
    out.push_back(std::move(shape));
}

// Rewrites the shape in place. Line kinds return untouched, filled flag included.
void convert_triangles_to_line_edges(UShape& shape) {
    if (shape.mode == LINES || shape.mode == LINE_STRIP || shape.mode == LINE_LOOP) return;
    if (shape.mode >= TRIANGLES && shape.mode <= QUAD_STRIP) {
        const size_t n = shape.vertices.size();
        std::vector<Vertex> edges;
        // A triangle strip of 5 vertices has 3 * (5 - 2) = 9 edges, so 18 vertices; edges shared
        // by neighbouring triangles appear twice.
        edges.reserve(2 * shape_edges::edge_count(shape.mode, n));
        shape_edges::for_each_edge(shape.mode, n, [&](size_t a, size_t b) {
            edges.push_back(shape.vertices[a]);
            edges.push_back(shape.vertices[b]);
        });
        shape.vertices = std::move(edges);
        shape.mode = LINES;
        // The pairs already include each primitive's closing edge.
        shape.closed = false;
    } else {
        shape.mode = polyline_kind(shape);
    }
    shape.filled = false;
}

}  // namespace ostrel
