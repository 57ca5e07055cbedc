// The batching shape renderer of the OpenGL 3.3 back end. It collects the shapes a graphics object submits
// during a frame and, at each flush, converts them through the shape processor, keys and orders them
// (ushape_renderer_opengl3_records.h), writes their data into three streaming buffers and draws each run of
// compatible records with one draw call. The streams have a fixed ceiling: a flush larger than they hold is
// drawn in pieces, in order, at most `max_pieces_in_flight` of them ahead of the GPU, so that neither the
// streams nor what the driver keeps of the frame grow with it. Drawing thread only, with the
// owner's context current.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <glm/glm.hpp>
#include <vector>

#include "framework/graphics/opengl/shader_uniforms.h"
#include "framework/graphics/opengl/stream_buffer.h"
#include "framework/graphics/opengl/ushape_renderer_opengl3_records.h"
#include "framework/graphics/shape_processor.h"
#include "framework/graphics/ushape_renderer.h"

namespace ostrel {

struct LightingState;

class UShapeRendererOpenGL_3 : public UShapeRenderer {
public:
    // A GL program and the uniform locations the renderer looked up (-2 never looked up, -1 absent).
    struct ShaderProgram {
        uint32_t id = 0;
        ShaderUniforms uniforms;
    };
    // A unit template (quad or disc) drawn once per instance.
    struct InstanceBatch {
        uint32_t vao = 0;
        uint32_t vbo = 0;
        uint32_t vertex_count = 0;
        uint32_t gl_mode = 5;
    };

    UShapeRendererOpenGL_3();
    ~UShapeRendererOpenGL_3() override;
    UShapeRendererOpenGL_3(const UShapeRendererOpenGL_3&) = delete;
    UShapeRendererOpenGL_3& operator=(const UShapeRendererOpenGL_3&) = delete;

    void flush(const glm::mat4& view, const glm::mat4& projection) override;
    // Takes the eleven built-in shaders (owned from now on) and creates the GL objects. Context current.
    void init(PGraphics* graphics, const std::vector<PShader*>& shaders) override;
    void submit_shape(UShape& shape) override;
    std::vector<Vertex> take_vertex_storage() override;
    bool takes_additions() override { return true; }
    UShape* last_submitted() override { return shapes.empty() ? nullptr : &shapes.back(); }
    // Moves the list into a kept large one when there is one.
    void make_room(std::vector<Vertex>& list, size_t count) override;
    void count_added_shape() override;
    // Replaces the shader of one role; the renderer owns the new one and deletes the one it replaces.
    void set_shader_program(PShader* shader, ShaderProgramType role) override;
    void begin_frame() override;
    FrameStatistics get_frame_info() override { return frame_info; }
    bool supports_instancing() override { return true; }
    static bool supports_geometry_shader() { return true; }

    // Console dump of the running counters and the sizes of the processed lists.
    void print_frame_info(const std::vector<UShape>& points, const std::vector<UShape>& lines,
                          const std::vector<UShape>& triangles);

    PGraphics* graphics = nullptr;
    std::vector<PShader*> shaders;  // by role; owned
    StreamBuffer vertex_stream;
    StreamBuffer transform_stream;
    StreamBuffer instance_stream;
    uint32_t default_vao = 0;
    // Element buffer of the default vertex array holding 0, 1, 2, ... `sequence_length` - 1.
    uint32_t sequence_buffer = 0;
    uint32_t sequence_length = 0;
    ShaderProgram programs[SHADER_PROGRAM_TYPE_COUNT];
    uint32_t white_texture = 0;
    InstanceBatch quad_batch;
    InstanceBatch disc_batch;
    std::vector<UShape> shapes;  // submitted since the last flush
    // The emptied vertex lists of drawn shapes, handed out again for the next submissions.
    std::vector<std::vector<Vertex>> vertex_storage;
    // Lists that outgrew `vertex_storage`'s limit, kept (a few) for shapes that grow by additions every frame.
    std::vector<std::vector<Vertex>> large_vertex_storage;
    int center_strategy = ShapeProcessor::BOUNDING_BOX_CENTER;
    ShapeProcessor shape_processor;
    ShaderProgram current_program;
    // Whether the last run set the transparent state (1) or the opaque one (0). Unknown at each flush's start:
    // GL then holds whatever the previous flush or other drawing left, so the first run must set its state.
    static constexpr int8_t TRANSPARENCY_UNKNOWN = -1;
    int8_t transparency_state = TRANSPARENCY_UNKNOWN;
    uint32_t draw_calls = 0;  // in the current flush
    uint32_t color_lights_state_index = NO_LIGHT_STATE;
    uint32_t texture_lights_state_index = NO_LIGHT_STATE;
    DrawBatch batch;  // records, runs and transforms of the current piece
    // The ceiling of the vertex stream; the instance and transform streams get a quarter of it each. Set before
    // `init`.
    uint64_t stream_max_bytes = uint64_t{16} << 20;
    // Draw calls in one piece: llvmpipe keeps the state of every draw it has not rasterised yet. Small pieces
    // with a few in flight keep the driver busy while the next is written, at the memory of larger ones held two
    // deep.
    uint32_t max_piece_draws = 128;
    uint32_t max_pieces_in_flight = 5;
    // The emptied vertex lists kept for the next frame, in bytes: a frame larger than this allocates the rest
    // anew instead of keeping a whole frame's outlines between frames.
    uint64_t max_recycled_bytes = uint64_t{32} << 20;
    uint64_t recycled_bytes = 0;  // capacity of `vertex_storage` and `large_vertex_storage`
    // Fences of the last pieces of a flush drawn in more than one.
    std::deque<void*> piece_fences;
    int32_t bound_transform_block = -1;
    std::vector<UShape> point_shapes;
    std::vector<UShape> processed_line_shapes;
    std::vector<UShape> triangle_shapes;

    // Flat programs for runs whose records all share one model matrix, built on first use: the matrix comes from
    // a uniform (or is the identity) instead of a per-vertex lookup, the costliest part of a software vertex
    // stage. Indexed [textured][identity].
    struct OneTransformProgram {
        PShader* shader = nullptr;  // owned; null until built, or when building failed
        ShaderProgram program;
        bool built = false;
        bool view_projection_set = false;  // in the current flush
        bool model_set = false;
        glm::mat4 model{1.0f};
    };
    OneTransformProgram one_transform_programs[2][2];
    // The color and texture roles still hold the built-in programs the variants are made from.
    bool builtin_flat_roles[2] = {true, true};

    // Running counters of the frame, frozen into `frame_info` by `begin_frame`.
    struct Counters {
        uint32_t submitted = 0;
        uint32_t flat = 0;
        uint32_t lit = 0;
        uint32_t transparent = 0;
        uint32_t opaque = 0;
        uint32_t instanced = 0;
        uint32_t textured = 0;
        uint32_t points = 0;
        uint32_t lines = 0;
        uint32_t draw_calls = 0;
        double flush_microseconds = 0.0;
        uint64_t bytes_uploaded = 0;
    } counters;
    FrameStatistics frame_info;
    std::chrono::steady_clock::time_point last_frame_time;

    // The matrices of the flush in progress.
    glm::mat4 view_matrix{1.0f};
    glm::mat4 projection_matrix{1.0f};

    // --- programs and uniforms ---
    void init_shaders(const std::vector<PShader*>& list);
    void setup_uniform_blocks(const std::string& name, uint32_t program);
    ShaderProgram& program_of(DrawProgram program);
    bool use_shader_program_cached(const ShaderProgram& program);
    void use_builtin_program(DrawProgram program);
    void set_per_frame_default_shader_uniforms(const glm::mat4& view_projection, const glm::mat4& view) const;
    static void set_light_uniforms(const ShaderUniforms& uniforms, const LightingState& state);
    bool set_uniform_model_matrix(const UShape& shape, const ShaderProgram& program) const;
    // The view, projection, viewport, perspective and scale uniforms of the point and line programs.
    void update_view_uniforms(const ShaderProgram& program, const glm::mat4& view, const glm::mat4& projection,
                              bool perspective, bool scale) const;
    void OGL_set_point_size_and_line_width(const UShape& shape) const;
    // Makes the one-transform program of a flat run current with its matrices; false when the run needs the
    // per-vertex choice (several matrices, or a replaced program).
    bool use_one_transform_program(const DrawRun& run, bool textured);
    void delete_one_transform_programs(int textured);
    // Draws one shape alone; `first` is where its vertices sit in the vertex stream.
    void render_shape(const UShape& shape, uint32_t first, bool has_transform_block);

    // --- buffers, passes and runs ---
    void init_buffers();
    void flush_shapes_submission_order(const glm::mat4& view, const glm::mat4& projection);
    void flush_shapes_z_order(const glm::mat4& view, const glm::mat4& projection);
    void begin_pass_z_order(DrawPass pass, bool has_runs, const glm::mat4& view, const glm::mat4& projection);
    // What one piece may hold: what each stream may map at once, and `max_piece_draws`.
    PieceLimits piece_limits() const;
    // Writes and draws `batch.records` a piece at a time; `z_order` null for submission order. `more_follow`:
    // more pieces of the same flush come after these.
    void draw_in_pieces(const ZOrderSettings* z_order, const glm::mat4& view, const glm::mat4& projection,
                        bool more_follow);
    // The runs of the piece written last, in the depth-ordered passes.
    void draw_runs_z_order(const ZOrderSettings& settings, const glm::mat4& view, const glm::mat4& projection);
    // After a piece: fences it and, once `max_pieces_in_flight` are in flight, waits for the oldest.
    void throttle_piece();
    void delete_piece_fences();
    void draw_run(const DrawRun& run, bool force_transparency);
    // Draws `count` vertices from `first` of the vertex stream as triangles, by index.
    void draw_triangles_indexed(uint32_t first, uint32_t count);
    void grow_sequence(uint32_t count);
    void bind_transform_block(int32_t block);
    void set_transparency_state(bool transparent);
    void fence_written();
    void prepare_next_flush_frame();
    // Whether the graphics' blend mode combines even opaque colours with what lies below (every mode but BLEND
    // and the unknown ones GL draws as BLEND).
    bool blend_mode_blends_opaque_shapes() const;
    // Marks every processed shape transparent when the blend mode blends opaque ones: none may then take the
    // opaque road, which draws without blending.
    void blend_opaque_shapes();
    // Moves the vertex lists of `list`'s shapes, emptied, into `vertex_storage` (up to `max_recycled_bytes`)
    // and empties `list`.
    void recycle_vertex_storage(std::vector<UShape>& list);
    void bind_default_vertex_array() const;
    void unbind_default_vertex_array();
    void OGL_enable_blending() const;
    void OGL_disable_blending();

    // --- instancing ---
    void init_instanced_batch(InstanceBatch& batch, const float* vertices, int count, uint32_t mode);
    void set_instance_attributes(uint32_t first) const;
    void draw_instanced_run(const DrawRun& run, const DrawRecord& record);

    // --- statistics ---
    void count_submission(const UShape& shape);
};

// Applies a blend mode to GL (blending on, equations and factors), through the state cache.
void OGL3_apply_blend_mode(int mode);

}  // namespace ostrel
