#include "framework/graphics/opengl/shape_renderer_factory.h"

#include <vector>

#include "framework/graphics/opengl/pshader.h"

namespace ostrel {

namespace {

// Stands in until the batching renderer lands: takes the built-in programs (and deletes them, as the real
// renderer does) but draws nothing it is given.
class DroppingShapeRenderer final : public UShapeRenderer {
public:
    ~DroppingShapeRenderer() override {
        for (PShader* shader : shaders) delete shader;
    }
    void flush(const glm::mat4&, const glm::mat4&) override {}
    void init(PGraphics*, const std::vector<PShader*>& programs) override { shaders = programs; }
    void submit_shape(UShape&) override {}
    void set_shader_program(PShader*, ShaderProgramType) override {}

private:
    std::vector<PShader*> shaders;
};

}  // namespace

std::unique_ptr<UShapeRenderer> make_shape_renderer() { return std::make_unique<DroppingShapeRenderer>(); }

}  // namespace ostrel
