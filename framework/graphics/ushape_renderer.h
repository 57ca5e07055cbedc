// The shape renderer interface every back end implements, its frame statistics and the shader roles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "framework/graphics/ushape.h"

namespace ostrel {

class PGraphics;
class PShader;

// Roles of the built-in shader programs, in the order the renderer keeps them.
enum ShaderProgramType : int {
    SHADER_PROGRAM_COLOR = 0,
    SHADER_PROGRAM_TEXTURE = 1,
    SHADER_PROGRAM_COLOR_LIGHTS = 2,
    SHADER_PROGRAM_TEXTURE_LIGHTS = 3,
    SHADER_PROGRAM_POINT = 4,
    SHADER_PROGRAM_LINE = 5,
    SHADER_PROGRAM_LINE_BARYCENTRIC = 6,
    SHADER_PROGRAM_LINE_GEOMETRY = 7,
    SHADER_PROGRAM_POINT_GEOMETRY = 8,
    SHADER_PROGRAM_INSTANCED_COLOR = 9,
    SHADER_PROGRAM_INSTANCED_TEXTURE = 10,
};
inline constexpr int SHADER_PROGRAM_TYPE_COUNT = 11;

// What a renderer counted in its last complete frame; all zeros where nothing counts.
struct FrameStatistics {
    float frames_per_second = 0.0f;
    uint32_t shapes_submitted = 0;
    uint32_t opaque_shapes = 0;
    uint32_t transparent_shapes = 0;
    uint32_t instanced_shapes = 0;
    uint32_t light_shapes = 0;
    uint32_t point_and_line_shapes = 0;
    uint32_t line_shapes = 0;
    uint32_t textured_shapes = 0;
    uint32_t draw_calls = 0;
    float flush_microseconds = 0.0f;
    uint64_t bytes_uploaded = 0;
    uint64_t stream_buffer_bytes = 0;
};

// Converts, batches and draws the shapes one graphics object submits. Created and owned by the back end
// that makes the graphics object.
class UShapeRenderer {
public:
    // Draws everything submitted since the last flush with these matrices.
    virtual void flush(const glm::mat4& view, const glm::mat4& projection) = 0;
    virtual ~UShapeRenderer() = default;
    virtual void init(PGraphics* graphics, const std::vector<PShader*>& shaders) = 0;
    // Takes a finished shape for the next flush; may move its vertex list out.
    virtual void submit_shape(UShape& shape) = 0;
    // Empty storage for the vertex list of a shape about to be submitted. A renderer that keeps the lists of the
    // shapes it drew hands them back here, so that submitting a shape need not allocate.
    virtual std::vector<Vertex> take_vertex_storage() { return {}; }
    // Whether this renderer lets the graphics object's batching layer add to the shape submitted last
    // (`last_submitted`): the layer then sends fills in the form later ones can be added to.
    virtual bool takes_additions() { return false; }
    // The shape submitted last, while it waits for the flush, for the batching layer to add whole primitives to;
    // null when there is none or this renderer takes no additions. Valid until the next submission or flush.
    virtual UShape* last_submitted() { return nullptr; }
    // Before `count` more vertices go into the list of the shape submitted last, which has no room for them.
    virtual void make_room(std::vector<Vertex>& list, size_t count) { list.reserve(2 * (list.size() + count)); }
    // A shape the batching layer added to the one submitted last instead of submitting it: counted as submitted.
    virtual void count_added_shape() {}
    virtual void set_shader_program(PShader* shader, ShaderProgramType type) = 0;
    // Starts a frame's statistics.
    virtual void begin_frame() {}
    virtual FrameStatistics get_frame_info() { return {}; }
    // Whether rectangles, ellipses and debug glyphs may be submitted as instances.
    virtual bool supports_instancing() { return false; }
};

}  // namespace ostrel
