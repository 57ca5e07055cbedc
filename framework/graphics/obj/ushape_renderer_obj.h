// The shape renderer of the OBJ exporter: turns every submitted shape into the exporter's records, fills through
// the fill triangulation and strokes by the graphics' stroke render mode (2D outlines, 3D tubes or plain
// segments).
#pragma once

#include <vector>

#include "framework/graphics/shape_processor.h"
#include "framework/graphics/ushape_renderer.h"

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
    PGraphics* graphics = nullptr;
    std::vector<UShape> shapes;
    // Outlines strokes in screen space and maps them back to world space (mode 80).
    mutable ShapeProcessor outliner;
};

}  // namespace ostrel
