// The batching core of the OpenGL shape renderer: one draw record per drawable piece of a shape, with the key
// that decides what may share a draw call; ordering by submission or by depth; cutting a flush into pieces the
// streams hold; writing every vertex, instance and model matrix of a piece into the streams at once; and merging
// neighbouring records into runs. Nothing here issues a GL call: the streams come in through `ElementStream`, so
// all of it runs without a context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "framework/graphics/opengl/stream_buffer.h"
#include "framework/graphics/ushape.h"

namespace ostrel {

// The program a record is drawn with. Values below 2 are the instanced programs.
enum DrawProgram : uint32_t {
    DRAW_PROGRAM_INSTANCED_COLOR = 0,
    DRAW_PROGRAM_INSTANCED_TEXTURE = 1,
    DRAW_PROGRAM_COLOR = 2,
    DRAW_PROGRAM_TEXTURE = 3,
    DRAW_PROGRAM_COLOR_LIGHTS = 4,
    DRAW_PROGRAM_TEXTURE_LIGHTS = 5,
    DRAW_PROGRAM_POINT = 6,
    DRAW_PROGRAM_POINT_GEOMETRY = 7,
    DRAW_PROGRAM_LINE = 8,
    DRAW_PROGRAM_LINE_BARYCENTRIC = 9,
    DRAW_PROGRAM_LINE_GEOMETRY = 10,
    DRAW_PROGRAM_NONE = 11,  // drawn alone by `render_shape`
};

// Passes of the depth-ordered flush; submission order uses only the first.
enum DrawPass : uint8_t {
    DRAW_PASS_OPAQUE = 0,
    DRAW_PASS_POINTS = 1,
    DRAW_PASS_LINES = 2,
    DRAW_PASS_TRANSPARENT = 3,
};

inline constexpr uint32_t NO_LIGHT_STATE = 0xFFFFFFFFu;

// One drawable piece of one shape.
struct DrawRecord {
    DrawPass pass = DRAW_PASS_OPAQUE;
    DrawProgram program = DRAW_PROGRAM_NONE;
    uint32_t texture = 0;
    uint32_t light_index = NO_LIGHT_STATE;
    uint32_t gl_mode = 0;
    bool transparent = false;
    const UShape* shape = nullptr;  // held in a processed list until the next flush
    uint32_t count = 0;             // vertices; 1 for an instance
    uint32_t first_in_shape = 0;
    uint32_t first = 0;  // stream element: first vertex, or the instance's index
    int32_t transform_block = 0;
    int32_t transform = -1;  // index into `DrawBatch::transforms`; -1 for instances and custom shaders
    float depth = 0.0f;
    bool mergeable = false;
};

// What one piece of a flush may hold: what a map of each stream may ask for, and the draws whose state the
// driver keeps until the piece is drawn.
struct PieceLimits {
    uint32_t vertices = UINT32_MAX;
    uint32_t instances = UINT32_MAX;
    uint32_t transform_blocks = UINT32_MAX;
    uint32_t draws = UINT32_MAX;
};

// Consecutive records drawn by one call: `count` stream elements from `first`.
struct DrawRun {
    uint32_t first_record = 0;
    uint32_t record_count = 0;
    uint32_t first = 0;
    uint32_t count = 0;
    int32_t transform = -1;  // the one transform every record uses, or -1 when they differ
};

inline bool is_instanced(const DrawRecord& r) { return r.program < 2; }
// Whether `r` may be drawn by the same call as `last`, the record before it, when their data lie side by side.
bool shares_key(const DrawRecord& last, const DrawRecord& r);
// The kind the shape's vertices are drawn as: the processed kind when the shape processor set one.
int effective_kind(const UShape& shape);
// Texture ids below 1 mean none (-1 is an image that has no GPU texture yet).
inline uint32_t texture_of(const UShape& shape) {
    return shape.texture_id > 0 ? static_cast<uint32_t>(shape.texture_id) : 0u;
}
inline bool is_point_type(const UShape& shape) { return shape.mode == POINTS; }
inline bool is_line_type(const UShape& shape) { return shape.mode >= LINES && shape.mode <= LINE_LOOP; }
// The largest multiple of n not above the shape's vertex count.
uint32_t whole_primitives(const UShape& shape, uint32_t n);
// The program a single shape is drawn with: by its shader tag, else flat or lit, plain or textured.
DrawProgram builtin_program(const UShape& shape);
// A record that draws nothing batched yet: no program, no key.
DrawRecord shape_record(const UShape& shape, DrawPass pass);
// The key of a built-in program; false (record left unbatched) for custom shaders, vertex buffers and kinds
// no built-in program draws.
bool set_builtin_key(DrawRecord& record, const UShape& shape);
void set_instanced_key(DrawRecord& record, const UShape& shape);

// What the depth-ordered flush reads of its graphics object.
struct ZOrderSettings {
    glm::mat4 view_projection{1.0f};
    int point_render_mode = 0;
    int stroke_render_mode = 0;
    bool sort_transparent_triangles = false;
    int center_strategy = 1;
};

class DrawBatch {
public:
    static constexpr uint32_t matrices_per_block = 256;
    static constexpr uint32_t transform_block_bytes = matrices_per_block * sizeof(glm::mat4);

    std::vector<DrawRecord> records;
    std::vector<DrawRun> runs;
    std::vector<glm::mat4> transforms;
    uint32_t transform_block_stride = transform_block_bytes;  // bytes between blocks in the transform stream

    // One record per shape, keyed, in order.
    void build_submission_order(const std::vector<UShape>& shapes);
    // Records of the three processed lists, keyed for passes and sorted; writes centre and depth of
    // transparent shapes.
    void build_z_order(std::vector<UShape>& points, std::vector<UShape>& lines, std::vector<UShape>& triangles,
                       const ZOrderSettings& settings);
    // The depth-ordered flush's order: pass, then back to front in the transparent pass, else by key.
    static bool draws_before(const DrawRecord& a, const DrawRecord& b);
    // Cuts every batched record of more than `max_vertices` into records of whole primitives that fit, in
    // order. A record drawn alone stays whole.
    void split_records(uint32_t max_vertices);
    // The end of the piece that starts at record `begin`: the records from there that fit `limits`, at least
    // one.
    size_t piece_end(size_t begin, const PieceLimits& limits) const;
    // Writes the vertices, instances and transform blocks of records [begin, end); assigns `first` and
    // `transform_block`. Returns the bytes of vertices and instances written.
    uint64_t write_records(ElementStream& vertex_stream, ElementStream& instance_stream,
                           ElementStream& transform_stream, size_t begin = 0, size_t end = SIZE_MAX);
    // Uploads `transforms` in blocks; the first block's element index.
    uint32_t upload_transforms(ElementStream& transform_stream);
    // The runs of records [begin, end), written.
    void build_runs(size_t begin = 0, size_t end = SIZE_MAX);

private:
    void key_z_order_triangle(UShape& shape, const ZOrderSettings& settings);
};

}  // namespace ostrel
