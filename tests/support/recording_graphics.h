// A graphics object that draws nothing: its shape renderer keeps every submitted shape, in order, with the
// model matrix it carries, and notes the view and projection of every flush. On flush it also converts the
// shapes submitted since the previous flush as a drawing renderer would: fills into triangles, strokes into
// screen-space outlines mapped back to world space. Tests (and benchmarks) check what a drawing submitted
// and what it would draw against it.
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
    // The submitted shapes as they would be drawn, in submission order, converted at each flush: instanced
    // shapes and point sets unchanged, filled shapes as TRIANGLES, every stroke shape as one TRIANGLES shape
    // of its outline in world space with an identity model matrix.
    std::vector<ostrel::UShape> converted;
    std::vector<Flush> flushes;
    bool instancing = false;
    // Whether drawn vertex lists handed to `recycle` serve later submissions, as the OpenGL renderer's do.
    bool recycling = false;
    ostrel::PGraphics* graphics = nullptr;

    void flush(const glm::mat4& view, const glm::mat4& projection) override;
    void init(ostrel::PGraphics* g, const std::vector<ostrel::PShader*>& shaders) override;
    // Moves the shape in, vertex list included.
    void submit_shape(ostrel::UShape& shape) override;
    void set_shader_program(ostrel::PShader*, ostrel::ShaderProgramType) override {}
    bool supports_instancing() override { return instancing; }
    // A recycled list when recycling and one is left; otherwise empty storage.
    std::vector<ostrel::Vertex> take_vertex_storage() override;
    // Keeps the vertex lists of drawn shapes for `take_vertex_storage` (when recycling) and clears drawn.
    void recycle(std::vector<ostrel::UShape>& drawn);

    // Forgets everything recorded so far, keeping the storage.
    void clear();

private:
    void convert(const ostrel::UShape& shape, const glm::dmat4& inverse_view_projection);

    size_t converted_until = 0;  // shapes before this index have been converted
    std::vector<std::vector<ostrel::Vertex>> storage;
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
