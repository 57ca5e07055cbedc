// A graphics object that draws nothing: its shape renderer keeps every submitted shape, in order, with the
// model matrix it carries, and notes the view and projection of every flush. Tests (and benchmarks) check
// what a drawing submitted against it.
#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "framework/graphics/pgraphics.h"

namespace kelvane_test {

// Keeps what reaches it; answers `supports_instancing` as told.
class RecordingRenderer : public ostrel::UShapeRenderer {
public:
    // One call of `flush`: its matrices and how many shapes had been submitted by then.
    struct Flush {
        glm::mat4 view;
        glm::mat4 projection;
        size_t shapes_before;
    };

    std::vector<ostrel::UShape> shapes;  // every submitted shape, in submission order
    std::vector<Flush> flushes;
    bool instancing = false;
    ostrel::PGraphics* graphics = nullptr;

    void flush(const glm::mat4& view, const glm::mat4& projection) override;
    void init(ostrel::PGraphics* g, const std::vector<ostrel::PShader*>& shaders) override;
    // Moves the shape in, vertex list included.
    void submit_shape(ostrel::UShape& shape) override;
    void set_shader_program(ostrel::PShader*, ostrel::ShaderProgramType) override {}
    bool supports_instancing() override { return instancing; }

    // Forgets everything recorded so far, keeping the storage.
    void clear();
};

class RecordingGraphics : public ostrel::PGraphics {
public:
    // Whether the recording lists get their full 64 MiB reservation (and the cached meshes are built).
    enum class Lists { reserved, unreserved, minimal };

    // A width × height surface whose frame matrices are set as `beginDraw` sets them.
    RecordingGraphics(float width, float height, Lists lists = Lists::unreserved);
    ~RecordingGraphics() override;

    // Counts the flushes the drawing state asks for, then runs the base flush.
    void flush() override;

    // Shapes submitted so far.
    const std::vector<ostrel::UShape>& shapes() const { return renderer.shapes; }

    RecordingRenderer renderer;
    int flush_count = 0;
};

}  // namespace kelvane_test
