#include "framework/graphics/obj/ushape_renderer_obj.h"

#include <utility>

#include "framework/console/console.h"
#include "framework/graphics/pgraphics.h"

namespace ostrel {

void UShapeRendererOBJ::init(PGraphics* owner, const std::vector<PShader*>&) {
    graphics = owner;
    outliner.graphics = owner;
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
        case STROKE_RENDER_MODE_TRIANGULATE_2D:
            outliner.convert_stroke_shape_to_triangles_2D(out, shape);
            for (const UShape& outline : out) graphics->emit_shape_fill_triangles(outline);
            return;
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
