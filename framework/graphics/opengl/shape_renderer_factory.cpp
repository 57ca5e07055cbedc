#include "framework/graphics/opengl/shape_renderer_factory.h"

#include <vector>

#include "framework/graphics/opengl/pgraphics_opengl.h"
#include "framework/graphics/opengl/ushape_renderer_opengl3.h"
#include "framework/graphics/opengl/vertex_buffer.h"
#include "framework/graphics/pshape.h"

namespace ostrel {

namespace {

// Buffered retained shapes keep their triangles in a vertex buffer of this renderer.
VertexBuffer* fill_shape_buffer(VertexBuffer* buffer, const std::vector<Vertex>& triangles, bool transparent) {
    if (buffer == nullptr) {
        buffer = new VertexBuffer();
        // A shape's fill changes seldom and whole: spare room for growth would cost every retained shape 1 MiB.
        buffer->growth_slack = 0;
    }
    buffer->clear();
    buffer->set_shape(TRIANGLES, true);
    buffer->add_vertices(triangles);
    buffer->transparent = transparent;
    return buffer;
}

void destroy_shape_buffer(VertexBuffer* buffer) { delete buffer; }

}  // namespace

std::unique_ptr<UShapeRenderer> make_shape_renderer() {
    // Read-back skips an unchanged colour buffer by the graphics' draw count, which drawing runs advance.
    draw_generation_counter = &PGraphicsOpenGL::draw_generation;
    shape_buffer_ops.fill = fill_shape_buffer;
    shape_buffer_ops.destroy = destroy_shape_buffer;
    return std::make_unique<UShapeRendererOpenGL_3>();
}

}  // namespace ostrel
