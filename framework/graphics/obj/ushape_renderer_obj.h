// The shape renderer of the OBJ exporter: turns every submitted shape into the exporter's records, fills through
// the fill triangulation and strokes by the graphics' stroke render mode (2D outlines, 3D tubes or plain
// segments).
#pragma once

#include <vector>

#include "framework/graphics/ushape_renderer.h"
#include "framework/graphics/vertex.h"

namespace ostrel {

class UShapeRendererOBJ : public UShapeRenderer {
public:
    // Both matrices are ignored: what is written is in world coordinates.
    void flush(const glm::mat4& view, const glm::mat4& projection) override;
    void init(PGraphics* graphics, const std::vector<PShader*>& shaders) override;
    void submit_shape(UShape& shape) override;
    void set_shader_program(PShader*, ShaderProgramType) override {}

    // Hands one stroke shape's records to the graphics by the stroke render mode.
    void emit_stroke(UShape& shape, int mode) const;

private:
    // Outlines one line strip in screen space and appends the outline's triangles in world space.
    void append_outline_in_world(const UShape& strip, std::vector<Vertex>& out) const;

    PGraphics* graphics = nullptr;
    std::vector<UShape> shapes;
};

}  // namespace ostrel
