// The shape renderer interface every back end implements, its frame statistics and the shader roles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// The vertices of one whole primitive of a plain fill's kind.
inline size_t plain_fill_primitive(int kind) { return kind == TRIANGLES ? 3 : kind == QUADS ? 4 : 0; }

// A shape later plain fills may join: filled triangles or quads, whole ones, drawn by the flat colour program,
// opaque, and drawn in a run with its neighbours whatever the order.
inline bool is_plain_fill(const UShape& s) {
    const size_t n = plain_fill_primitive(s.mode);
    return n != 0 && s.filled && s.draw_mode == DRAW_MODE_SAME_AS_SHAPE && s.instance_kind == INSTANCE_NONE &&
           s.texture_id == 0 && s.shader == nullptr && s.vertex_buffer == nullptr && !s.light_enabled &&
           !s.transparent && !s.closed_solid && s.builtin_shader == 0 && !s.vertices.empty() &&
           s.vertices.size() % n == 0;
}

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
    // Whether `append_plain_fill` can ever take vertices: callers may then submit plain fills in the form that
    // joins best (rectangles as two triangles rather than a quad).
    virtual bool joins_plain_fills() { return false; }
    // Adds the `count` vertices of a plain filled shape (`kind` TRIANGLES or QUADS; opaque, no texture, shader or
    // lights) drawn under `model` to the shape submitted just before, when that one is such a shape of the same
    // kind under the same matrix: drawn and counted as if submitted on its own, without a record of its own.
    // False when it cannot; the caller then submits the shape.
    virtual bool append_plain_fill(int kind, const Vertex* vertices, size_t count, const glm::mat4& model) {
        (void)kind;
        (void)vertices;
        (void)count;
        (void)model;
        return false;
    }
    // The vertex list of the shape submitted just before, when a plain fill of `kind` under `model` may be written
    // straight into it (whole primitives only); null otherwise. Valid until the next submission or flush. What goes
    // in is counted with `count_joined_plain_fills`. Inline and not virtual: every plain triangle and rectangle
    // asks.
    std::vector<Vertex>* plain_fill_list(int kind, const glm::mat4& model) const {
        if (join_list == nullptr || kind != join_kind || std::memcmp(join_model, &model, sizeof(glm::mat4)) != 0) {
            return nullptr;
        }
        return join_list;
    }
    // Before `count` more vertices go into a joined list that has no room for them.
    virtual void make_room_for_plain_fill(std::vector<Vertex>& list, size_t count) {
        list.reserve(2 * (list.size() + count));
    }
    void count_joined_plain_fills(uint32_t shapes) { joined_plain_fills += shapes; }
    virtual void set_shader_program(PShader* shader, ShaderProgramType type) = 0;
    // Starts a frame's statistics.
    virtual void begin_frame() {}
    virtual FrameStatistics get_frame_info() { return {}; }
    // Whether rectangles, ellipses and debug glyphs may be submitted as instances.
    virtual bool supports_instancing() { return false; }

protected:
    // The join `plain_fill_list` offers: set by a renderer that joins plain fills, cleared when it may not.
    void open_plain_fill_join(std::vector<Vertex>* list, int kind, const glm::mat4* model) {
        join_list = list;
        join_kind = kind;
        join_model = model;
    }
    void close_plain_fill_join() { join_list = nullptr; }
    // After a submission: later plain fills may join the shape just submitted when it is one itself.
    void offer_plain_fill_join(UShape& tail) {
        if (is_plain_fill(tail)) {
            open_plain_fill_join(&tail.vertices, tail.mode, &tail.model_matrix);
        } else {
            close_plain_fill_join();
        }
    }
    // The body of `append_plain_fill` for a renderer that offers joins; never while a fill hook watches, since a
    // hook sees each shape's triangles on its own.
    bool join_plain_fill(int kind, const Vertex* vertices, size_t count, const glm::mat4& model, bool hooked) {
        if (hooked) return false;
        std::vector<Vertex>* list = plain_fill_list(kind, model);
        if (list == nullptr || count == 0 || count % plain_fill_primitive(kind) != 0) return false;
        if (list->size() + count > list->capacity()) make_room_for_plain_fill(*list, count);
        list->insert(list->end(), vertices, vertices + count);
        count_joined_plain_fills(1);
        return true;
    }
    // Shapes joined since the last call, for the renderer's statistics.
    uint32_t take_joined_plain_fills() {
        const uint32_t n = joined_plain_fills;
        joined_plain_fills = 0;
        return n;
    }

private:
    std::vector<Vertex>* join_list = nullptr;
    const glm::mat4* join_model = nullptr;
    int join_kind = 0;
    uint32_t joined_plain_fills = 0;
};

}  // namespace ostrel
