#include "framework/graphics/obj/ushape_renderer_obj.h"

#include <cmath>
#include <utility>

#include "framework/console/console.h"
#include "framework/graphics/pgraphics.h"
#include "framework/graphics/shape_processor.h"

namespace ostrel {

namespace {

bool finite_matrix(const glm::dmat4& m) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (!std::isfinite(m[c][r])) return false;
        }
    }
    return true;
}

}  // namespace

void UShapeRendererOBJ::init(PGraphics* owner, const std::vector<PShader*>&) { graphics = owner; }

void UShapeRendererOBJ::append_outline_in_world(const UShape& strip, std::vector<Vertex>& out) const {
    if (strip.vertices.empty()) return;
    const glm::dmat4 view_projection = glm::dmat4(graphics->projection_matrix) * glm::dmat4(graphics->view_matrix);
    const glm::dmat4 inverse = glm::inverse(view_projection);
    if (!finite_matrix(inverse)) return;  // a zero-size or degenerate camera: no way back to world space
    // On screen an outline sits a little in front of its strip, so that it covers the fill; a file has no drawing
    // order, so the outline goes back to the depth of the strip itself.
    const glm::mat4 mvp = graphics->projection_matrix * graphics->view_matrix * strip.model_matrix;
    double depth = 0.0;
    for (const Vertex& v : strip.vertices) {
        const glm::vec4 clip = mvp * v.position;
        depth += clip.w != 0.0f ? clip.z / clip.w : 0.0f;
    }
    depth /= static_cast<double>(strip.vertices.size());
    const size_t first = out.size();
    graphics->triangulate_line_strip_vertex(strip.model_matrix, strip.vertices, strip.stroke, strip.closed, out);
    for (size_t i = first; i < out.size(); ++i) {
        const glm::dvec4 q = inverse * glm::dvec4(out[i].position.x, out[i].position.y, depth, 1.0);
        const glm::dvec3 p = glm::dvec3(q) / q.w;
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            out.resize(first);  // the strip maps to infinity
            return;
        }
        out[i].position = glm::vec4(glm::vec3(p), 1.0f);
    }
}

void UShapeRendererOBJ::submit_shape(UShape& shape) { shapes.push_back(std::move(shape)); }

void UShapeRendererOBJ::flush(const glm::mat4&, const glm::mat4&) {
    if (graphics != nullptr) {
        const int mode = graphics->stroke_render_mode;
        // A drawing operation submits its fill before its stroke: the triangles come first in the file.
        for (UShape& shape : shapes) {
            if (shape.filled) {
                graphics->convert_fill_shape_to_triangles(shape);
                graphics->emit_shape_fill_triangles(shape);
            } else if (shape.stroke.stroke_weight > 0.0f) {
                emit_stroke(shape, mode);
            }
        }
    }
    shapes.clear();
}

void UShapeRendererOBJ::emit_stroke(UShape& shape, int mode) const {
    std::vector<UShape> out;
    switch (mode) {
        case STROKE_RENDER_MODE_TRIANGULATE_2D: {
            const bool transparent = shape.transparent;
            PGraphics::convert_stroke_shape_to_line_strip(shape, out);
            UShape outline;
            outline.mode = TRIANGLES;
            outline.filled = true;
            outline.transparent = transparent;
            for (const UShape& strip : out) append_outline_in_world(strip, outline.vertices);
            graphics->emit_shape_fill_triangles(outline);
            return;
        }
        case STROKE_RENDER_MODE_TUBE_3D: {
            const bool transparent = shape.transparent;
            PGraphics::convert_stroke_shape_to_line_strip(shape, out);
            for (UShape& strip : out) {
                // The tube is swept in world space, so that its radius is half the weight whatever the matrix.
                for (Vertex& v : strip.vertices) v.position = strip.model_matrix * v.position;
                UShape tube;
                tube.mode = TRIANGLES;
                tube.filled = true;
                tube.transparent = transparent;
                tube.vertices = generate_tube_mesh(strip.vertices, strip.closed, strip.stroke.stroke_weight * 0.5f);
                graphics->emit_shape_fill_triangles(tube);
            }
            return;
        }
        case STROKE_RENDER_MODE_NATIVE:
            PGraphics::convert_stroke_shape_to_line_strip(shape, out);
            for (const UShape& strip : out) graphics->emit_shape_stroke_line_strip(strip);
            return;
        default:
            OSTREL_ONCE(warning("'", "emit_stroke", "' :: ",
                                "UShapeRendererOBJ: unsupported stroke render mode :: use NATIVE, TRIANGULATE_2D, "
                                "or TUBE_3D"));
            return;
    }
}

}  // namespace ostrel
