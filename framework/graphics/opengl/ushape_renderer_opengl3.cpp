// The renderer's life (construction, init, destruction, submission) and the flush: conversion, both orders,
// passes, transform blocks and runs.
#include "framework/graphics/opengl/ushape_renderer_opengl3.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "framework/console/console.h"
#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_diagnostics.h"
#include "framework/graphics/opengl/gl_state_cache.h"
#include "framework/graphics/opengl/pgraphics_opengl.h"
#include "framework/graphics/opengl/pshader.h"
#include "framework/graphics/opengl/vertex_buffer.h"
#include "framework/graphics/pgraphics.h"

namespace ostrel {

namespace {

// The size of the range bound for the shader. The distance between two blocks in the buffer is
// `transform_block_stride`, which `init_buffers` rounds up from this, so offsets must be computed
// with the stride.
constexpr uint32_t TRANSFORM_BLOCK_BYTES = DrawBatch::transform_block_bytes;
// Limits of the recycled vertex lists: enough for a frame of small shapes; a very large list is let go rather
// than held for shapes that may never come again.
constexpr size_t MAX_RECYCLED_LISTS = size_t{1} << 16;
constexpr size_t MAX_RECYCLED_VERTICES = size_t{1} << 14;
// Plain fills joined into one shape make one large list a frame.
constexpr size_t MAX_LARGE_LISTS = 4;

}  // namespace

// One table of blend factors for the graphics and its renderer.
void OGL3_apply_blend_mode(int mode) { PGraphicsOpenGL::OGL_apply_blend_mode(static_cast<BlendMode>(mode)); }

// Makes no GL object: the streams only learn their target and element size, and `init` needs a
// current context to do the rest. The element size given to `transform_stream` is provisional,
// since the aligned stride replaces it in `init_buffers`.
UShapeRendererOpenGL_3::UShapeRendererOpenGL_3()
    : vertex_stream(GL_ARRAY_BUFFER, sizeof(Vertex)),
      transform_stream(GL_UNIFORM_BUFFER, TRANSFORM_BLOCK_BYTES),
      instance_stream(GL_ARRAY_BUFFER, 96),
      last_frame_time(std::chrono::steady_clock::now()) {
    current_program.id = static_cast<uint32_t>(-1);
    shape_processor.has_geometry_shader = supports_geometry_shader();
    shape_processor.has_point_shader = true;
    shape_processor.has_barycentric_shader = true;
}

// The programs go first, then the processed lists, then the GL objects. The stream members are
// destroyed after this body, so without a GL table their buffer names are zeroed here, leaving
// them no buffer to delete, and the fences are dropped without a GL call.
UShapeRendererOpenGL_3::~UShapeRendererOpenGL_3() {
    for (PShader* shader : shaders) delete shader;
    shaders.clear();
    delete_one_transform_programs(0);
    delete_one_transform_programs(1);
    shapes.clear();
    point_shapes.clear();
    processed_line_shapes.clear();
    triangle_shapes.clear();
    // Without a GL table (never initialised) there is nothing to delete.
    if (!OGL_functions_loaded()) {
        piece_fences.clear();
        vertex_stream.buffer = transform_stream.buffer = instance_stream.buffer = 0;
        vertex_stream.fences.clear();
        transform_stream.fences.clear();
        instance_stream.fences.clear();
        return;
    }
    delete_piece_fences();
    for (InstanceBatch* b : {&disc_batch, &quad_batch}) {
        OGL_delete_buffer(b->vbo);
        OGL_delete_vertex_array(b->vao);
    }
    OGL_delete_texture(white_texture);
    OGL_delete_buffer(sequence_buffer);
    OGL_delete_vertex_array(default_vao);
}

void UShapeRendererOpenGL_3::init(PGraphics* owner, const std::vector<PShader*>& list) {
    graphics = owner;
    shape_processor.graphics = owner;
    // The caller may pass the renderer's own `shaders`, in which case the list is already in place
    // and is used as it stands.
    if (&list != &shaders) shaders = list;
    init_shaders(shaders);
    init_buffers();
}

// Can run again on a renderer that already has its objects: the old default vertex array and index
// buffer are deleted first. A `sequence_length` of 0 makes the next indexed draw build the index
// buffer anew, which also attaches it to the new vertex array.
void UShapeRendererOpenGL_3::init_buffers() {
    glFrontFace(GL_CW);
    OGL_delete_vertex_array(default_vao);
    default_vao = 0;
    OGL_delete_buffer(sequence_buffer);
    sequence_buffer = 0;
    sequence_length = 0;
    glGenVertexArrays(1, &default_vao);
    OGL_bind_vertex_array(default_vao);

    vertex_stream.generate();
    vertex_stream.allocate(0);
    vertex_stream.max_bytes = stream_max_bytes;
    // A vertex array records, for each attribute, the array buffer bound when the attribute is set
    // up. The stream must therefore be bound before the attributes are enabled, and
    // `draw_in_pieces` repeats this pair whenever it draws from another buffer.
    OGL_bind_array_buffer(vertex_stream.buffer);
    VertexBuffer::OGL3_enable_vertex_attributes();

    GLint alignment = 0;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    if (alignment <= 0) alignment = 256;
    const auto a = static_cast<uint32_t>(alignment);
    // Rounds the block size up to a multiple of the alignment, because GL rejects a uniform range
    // whose offset is not one. A block of 80 bytes with an alignment of 256 would give (80 + 255)
    // / 256 * 256 = 256; one of 300 bytes would give 512.
    batch.transform_block_stride = (TRANSFORM_BLOCK_BYTES + a - 1) / a * a;
    transform_stream.element_size = batch.transform_block_stride;
    transform_stream.generate();
    transform_stream.allocate(4);
    OGL_bind_uniform_buffer_range(0, transform_stream.buffer, 0, TRANSFORM_BLOCK_BYTES);

    // A piece holds at least one transform block.
    transform_stream.max_bytes = std::max<uint64_t>(stream_max_bytes / 4, uint64_t{2} * transform_stream.element_size);

    instance_stream.generate();
    instance_stream.allocate(0);
    instance_stream.max_bytes = stream_max_bytes / 4;

    // Unbound before the instanced batches are set up, so that no attribute of theirs can be
    // recorded in the default vertex array.
    OGL_bind_vertex_array(0);

    // Four floats a vertex: position, then texture coordinate, which are equal for the unit quad.
    // The corners run (0,0), (1,0), (0,1), (1,1), the zigzag a triangle strip needs to cover the
    // square with two triangles.
    float quad[] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1};
    init_instanced_batch(quad_batch, quad, 4, GL_TRIANGLE_STRIP);
    // A fan of 38 vertices: the centre, then 37 on the rim at steps of 10 degrees, the last
    // repeating the first to close the circle. Texture coordinates map -1..1 to 0..1: at i = 9 the
    // angle is 90 degrees, so the vertex is about (0, 1) with coordinate (0.5, 1).
    float disc[38 * 4] = {0.0f, 0.0f, 0.5f, 0.5f};
    const float step = glm::radians(10.0f);
    for (int i = 0; i <= 36; ++i) {
        // The last angle is written as a full turn instead of 36 * `step`, whose rounding error
        // could leave a sliver open between the last rim vertex and the first.
        const float angle = i == 36 ? 6.28318530717958647692f : static_cast<float>(i) * step;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        float* v = disc + (i + 1) * 4;
        v[0] = c;
        v[1] = s;
        v[2] = (c + 1.0f) * 0.5f;
        v[3] = (s + 1.0f) * 0.5f;
    }
    init_instanced_batch(disc_batch, disc, 38, GL_TRIANGLE_FAN);
}

// Takes the shape's contents, so the counting has to come before the move. The push may reallocate
// `shapes`, which ends the life of a pointer got earlier from `last_submitted`.
void UShapeRendererOpenGL_3::submit_shape(UShape& shape) {
    count_submission(shape);
    shapes.push_back(std::move(shape));
}

// Only the most recently kept large list is looked at. With 16000 vertices in `list` and 1000 to
// add, its capacity must be at least 17000; otherwise `list` is left untouched. On success the
// contents are copied and `list` owns the larger storage.
void UShapeRendererOpenGL_3::make_room(std::vector<Vertex>& list, size_t count) {
    // Without a kept list large enough, it grows as vectors do.
    if (large_vertex_storage.empty() || large_vertex_storage.back().capacity() < list.size() + count) return;
    // Into a list that held a frame's worth before; the small one serves the next submission.
    std::vector<Vertex> large = std::move(large_vertex_storage.back());
    large_vertex_storage.pop_back();
    recycled_bytes -= large.capacity() * sizeof(Vertex);
    large.assign(list.begin(), list.end());
    list.clear();
    // Clearing keeps the capacity, and capacity is what `recycled_bytes` counts. Each list
    // entering or leaving the two stores must adjust the sum, or the limit in
    // `recycle_vertex_storage` drifts away from what is held.
    recycled_bytes += list.capacity() * sizeof(Vertex);
    vertex_storage.push_back(std::move(list));
    list = std::move(large);
}

// Hands out the list stored last, empty but with its capacity, or a new one when none is kept.
// Taking from the back is why `flush` reverses the lists it has just added.
std::vector<Vertex> UShapeRendererOpenGL_3::take_vertex_storage() {
    if (vertex_storage.empty()) return {};
    std::vector<Vertex> storage = std::move(vertex_storage.back());
    vertex_storage.pop_back();
    recycled_bytes -= storage.capacity() * sizeof(Vertex);
    return storage;
}

// A list that does not fit the byte limit is skipped, since a smaller one further on may still
// fit. Once `vertex_storage` is full, the next list that would go there ends the walk. Whatever
// was not moved out is freed by the final `clear`. The byte size is read before the move, which
// takes the capacity away.
void UShapeRendererOpenGL_3::recycle_vertex_storage(std::vector<UShape>& list) {
    for (UShape& shape : list) {
        std::vector<Vertex>& v = shape.vertices;
        const uint64_t bytes = v.capacity() * sizeof(Vertex);
        // Within the byte limit only: a large frame's outlines are let go and made again, rather than held
        // between frames.
        if (v.capacity() == 0 || recycled_bytes + bytes > max_recycled_bytes) continue;
        if (v.capacity() > MAX_RECYCLED_VERTICES) {
            if (large_vertex_storage.size() >= MAX_LARGE_LISTS) continue;
            v.clear();
            recycled_bytes += bytes;
            large_vertex_storage.push_back(std::move(v));
            continue;
        }
        if (vertex_storage.size() >= MAX_RECYCLED_LISTS) break;
        v.clear();
        recycled_bytes += bytes;
        vertex_storage.push_back(std::move(v));
    }
    list.clear();
}

// Draws everything submitted since the last flush and empties `shapes`. What the renderer
// remembers of GL is reset first, as other drawing may have come in between; then the render mode
// picks the path, and the drawn vertex lists go back to the store.
void UShapeRendererOpenGL_3::flush(const glm::mat4& view, const glm::mat4& projection) {
    const auto start = std::chrono::steady_clock::now();
    // The lists already in store keep their places at the bottom; only those added during this
    // flush are reversed at the end.
    const auto recycled_before = static_cast<std::ptrdiff_t>(vertex_storage.size());
    if (!shapes.empty() && graphics != nullptr) {
        // Every binding and switch below goes through the state cache, which stays true between flushes: no
        // blanket invalidation, so no state call repeats what GL already holds.
        VertexBuffer::delete_queued_gl_objects();
        current_program = ShaderProgram{};
        current_program.id = static_cast<uint32_t>(-1);
        transparency_state = TRANSPARENCY_UNKNOWN;
        color_lights_state_index = texture_lights_state_index = NO_LIGHT_STATE;
        bound_transform_block = -1;
        for (StreamBuffer* stream : {&vertex_stream, &instance_stream, &transform_stream}) stream->begin_flush();
        // The view and projection belong to one flush, so the uniforms holding them in these
        // programs count as stale from here on.
        for (auto& pair : one_transform_programs) {
            for (OneTransformProgram& p : pair) p.view_projection_set = false;
        }
        view_matrix = view;
        projection_matrix = projection;
        int mode = graphics->render_mode;
        if (mode != RENDER_MODE_SORTED_BY_Z_ORDER && mode != RENDER_MODE_SORTED_BY_SUBMISSION_ORDER &&
            mode != RENDER_MODE_IMMEDIATELY) {
            // Dropping the frame's shapes would look like a blank screen; submission order draws them.
            static bool warned = false;
            if (!warned) {
                warned = true;
                warning("'flush' :: unknown render mode ", mode, ". drawing in submission order.");
            }
            mode = RENDER_MODE_SORTED_BY_SUBMISSION_ORDER;
        }
        if (mode == RENDER_MODE_SORTED_BY_Z_ORDER) {
            point_shapes.clear();
            processed_line_shapes.clear();
            triangle_shapes.clear();
            point_shapes.reserve(shapes.size());
            processed_line_shapes.reserve(shapes.size());
            triangle_shapes.reserve(shapes.size());
            shape_processor.process_shapes_z_order(shapes, point_shapes, processed_line_shapes, triangle_shapes);
            // Has to come before the records are built, since they are keyed and put into passes
            // by each shape's `transparent` flag.
            blend_opaque_shapes();
            flush_shapes_z_order(view, projection);
        } else {
            flush_shapes_submission_order(view, projection);
        }
        delete_piece_fences();
    }
    // Runs even when nothing was drawn. Without a graphics object the submitted shapes are dropped
    // here, so they do not pile up for a later flush.
    prepare_next_flush_frame();
    // Handed out in the order drawn: a frame like the last gives each shape the list its predecessor grew to
    // (the outline's size for a stroke), so nothing is reallocated. In reverse order small shapes took the large
    // lists and large ones reallocated, and the lists drifted to larger sizes every frame.
    std::reverse(vertex_storage.begin() + std::min(recycled_before, static_cast<std::ptrdiff_t>(vertex_storage.size())),
                 vertex_storage.end());
    // Processor time spent in this function, including any wait for a fence, added up over the
    // flushes of a frame. Nanoseconds are divided to keep the fraction: 2500 ns count as 2.5.
    counters.flush_microseconds +=
        static_cast<double>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count()) /
        1000.0;
}

// The range test relies on `ADD` to `MULTIPLY_ALPHA` being numbered without a gap. A mode placed
// outside that range would have its opaque shapes drawn without blending.
bool UShapeRendererOpenGL_3::blend_mode_blends_opaque_shapes() const {
    return graphics != nullptr && graphics->blend_mode >= ADD && graphics->blend_mode <= MULTIPLY_ALPHA;
}

void UShapeRendererOpenGL_3::blend_opaque_shapes() {
    // Under any other mode than BLEND an opaque shape's colour still combines with what lies below: drawn without
    // blending it would replace it. Marked transparent, every shape is drawn blended, in the transparent pass
    // and order (a blend mode change flushes, so the whole flush shares one mode).
    if (!blend_mode_blends_opaque_shapes()) return;
    // In submission order only `triangle_shapes` holds anything here, the other two having been
    // emptied at the end of the previous flush.
    for (std::vector<UShape>* list : {&triangle_shapes, &processed_line_shapes, &point_shapes}) {
        for (UShape& shape : *list) shape.transparent = true;
    }
}

void UShapeRendererOpenGL_3::prepare_next_flush_frame() {
    if (draw_calls > 0) count_draw_generation();
    counters.draw_calls += draw_calls;
    draw_calls = 0;
    shapes.clear();
    // Drawn: the converted shapes' lists serve the next submissions.
    for (std::vector<UShape>* list : {&triangle_shapes, &processed_line_shapes, &point_shapes}) {
        recycle_vertex_storage(*list);
    }
}

void UShapeRendererOpenGL_3::flush_shapes_submission_order(const glm::mat4& view, const glm::mat4& projection) {
    // Converted a piece at a time, in order: the frame's outlines are never all held at once.
    const uint32_t piece_vertices = piece_limits().vertices;
    bool state_set = false;
    size_t next = 0;
    while (next < shapes.size()) {
        triangle_shapes.clear();
        uint64_t vertices = 0;
        // The limit is checked before each shape, so the last one may carry the list past it;
        // `draw_in_pieces` then cuts what was collected. One submitted shape may turn into several
        // triangle shapes, hence the count from `before` on.
        while (next < shapes.size() && vertices < piece_vertices) {
            const size_t before = triangle_shapes.size();
            shape_processor.process_shape_submission_order(shapes[next++], triangle_shapes);
            for (size_t i = before; i < triangle_shapes.size(); ++i) vertices += triangle_shapes[i].vertices.size();
        }
        blend_opaque_shapes();
        if (!triangle_shapes.empty()) {
            batch.build_submission_order(triangle_shapes);
            // The state is set once, and only when a conversion yields something to draw, so a
            // flush whose shapes all come out empty leaves GL alone.
            if (!state_set) {
                state_set = true;
                bind_default_vertex_array();
                OGL_disable_depth_testing();
                OGL_disable_depth_buffer_writing();
                set_per_frame_default_shader_uniforms(projection * view, view);
            }
            draw_in_pieces(nullptr, view, projection, next < shapes.size());
        }
        // Only after the drawing, because a record drawn alone is still read through its pointer
        // to the shape.
        recycle_vertex_storage(triangle_shapes);
    }
    if (state_set) unbind_default_vertex_array();
}

void UShapeRendererOpenGL_3::flush_shapes_z_order(const glm::mat4& view, const glm::mat4& projection) {
    if (point_shapes.empty() && processed_line_shapes.empty() && triangle_shapes.empty()) return;
    ZOrderSettings settings;
    settings.view_projection = projection * view;
    settings.point_render_mode = graphics->point_render_mode;
    settings.stroke_render_mode = graphics->stroke_render_mode;
    settings.sort_transparent_triangles = graphics->sort_transparent_triangles;
    settings.center_strategy = center_strategy;
    batch.build_z_order(point_shapes, processed_line_shapes, triangle_shapes, settings);
    bind_default_vertex_array();
    set_per_frame_default_shader_uniforms(settings.view_projection, view);
    draw_in_pieces(&settings, view, projection, false);
    unbind_default_vertex_array();
}

// What is asked of each stream here bounds one piece. A `max_piece_draws` of 0 counts as 1, so
// that a piece can still take a record.
PieceLimits UShapeRendererOpenGL_3::piece_limits() const {
    PieceLimits limits;
    limits.vertices = vertex_stream.request_limit();
    limits.instances = instance_stream.request_limit();
    limits.transform_blocks = transform_stream.request_limit();
    limits.draws = std::max(max_piece_draws, 1u);
    return limits;
}

// Each piece goes through the same steps in order: write its records into the streams, group them
// into runs, draw, then fence the written ranges. Records are taken strictly from `begin` to
// `end`, so cutting the batch does not change what is drawn over what.
void UShapeRendererOpenGL_3::draw_in_pieces(const ZOrderSettings* z_order, const glm::mat4& view,
                                            const glm::mat4& projection, bool more_follow) {
    const PieceLimits limits = piece_limits();
    batch.split_records(limits.vertices);
    for (size_t begin = 0; begin < batch.records.size();) {
        const size_t end = batch.piece_end(begin, limits);
        const DrawRecord& first = batch.records[begin];
        // A shape drawn alone (a custom shader, native lines) that is larger than a piece: from a store of its
        // own, freed once drawn, so that the ring keeps its ceiling.
        std::optional<StreamBuffer> own;
        if (!first.mergeable && !is_instanced(first) && first.count > limits.vertices) {
            own.emplace(GL_ARRAY_BUFFER, static_cast<uint32_t>(sizeof(Vertex)));
            own->growth_factor = 1;
            own->min_bytes = 0;
            own->generate();
        }
        counters.bytes_uploaded +=
            batch.write_records(own ? *own : vertex_stream, instance_stream, transform_stream, begin, end);
        batch.build_runs(begin, end);
        if (own) {
            OGL_bind_array_buffer(own->buffer);
            VertexBuffer::OGL3_enable_vertex_attributes();
        }
        // GL keeps its state between pieces; what the renderer remembers of it is set again.
        transparency_state = TRANSPARENCY_UNKNOWN;
        bound_transform_block = -1;
        if (z_order != nullptr) {
            draw_runs_z_order(*z_order, view, projection);
        } else {
            for (const DrawRun& run : batch.runs) draw_run(run, true);
        }
        if (own) {
            // The default vertex array must point back at the stream before `own` is destroyed at
            // the end of this turn, or the next piece would read its vertices from a deleted
            // buffer.
            OGL_bind_array_buffer(vertex_stream.buffer);
            VertexBuffer::OGL3_enable_vertex_attributes();
        }
        fence_written();
        // The very last piece of a flush gets no throttling fence: with three pieces and nothing
        // following, only the first two do.
        if (end < batch.records.size() || more_follow) throttle_piece();
        begin = end;
    }
}

// With a limit of 5, the fifth fence makes the queue full and the oldest is waited for, leaving
// four pieces in flight while the next is written. A fence GL failed to create is stored as null
// and later dropped without a wait.
void UShapeRendererOpenGL_3::throttle_piece() {
    piece_fences.push_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
    if (piece_fences.size() < std::max(max_pieces_in_flight, 1u)) return;
    // llvmpipe keeps every piece it has not rasterised, so pieces are not let run far ahead of it.
    auto* sync = static_cast<GLsync>(piece_fences.front());
    piece_fences.pop_front();
    if (sync == nullptr) return;
    // The flush bit sends the fence to the GPU if it is still queued. Without it, a wait with no
    // time limit might never end.
    glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
    glDeleteSync(sync);
}

void UShapeRendererOpenGL_3::delete_piece_fences() {
    for (void* sync : piece_fences) {
        if (sync != nullptr) glDeleteSync(static_cast<GLsync>(sync));
    }
    piece_fences.clear();
}

// Relies on the runs being ordered by pass, as in the list below. For runs marked opaque, opaque,
// transparent, the opaque pass takes 0 and 1, points and lines take none, and the transparent pass
// takes 2. Empty passes are still begun, because the point pass also sets the depth state the
// lines are drawn with.
void UShapeRendererOpenGL_3::draw_runs_z_order(const ZOrderSettings& settings, const glm::mat4& view,
                                               const glm::mat4& projection) {
    size_t next = 0;
    for (const DrawPass pass : {DRAW_PASS_OPAQUE, DRAW_PASS_POINTS, DRAW_PASS_LINES, DRAW_PASS_TRANSPARENT}) {
        const size_t begin = next;
        while (next < batch.runs.size() && batch.records[batch.runs[next].first_record].pass == pass) ++next;
        begin_pass_z_order(pass, next > begin, view, projection);
        const bool depth_test_was = graphics->depth_test_enabled;
        // `set_transparency_state` reads this flag for each run and would switch the depth test
        // off again if the user had disabled it. The user's value is put back after the pass.
        if (pass == DRAW_PASS_TRANSPARENT) graphics->depth_test_enabled = true;
        for (size_t i = begin; i < next; ++i) draw_run(batch.runs[i], false);
        graphics->depth_test_enabled = depth_test_was;
        if (pass == DRAW_PASS_LINES && settings.stroke_render_mode == STROKE_RENDER_MODE_BARYCENTRIC_SHADER) {
            OGL_disable_blending();
        }
    }
}

// Sets the state shared by a whole pass. The line pass sets no depth state itself, which is why
// the point pass looks at the stroke mode too. In the modes with a program of their own, the
// uniforms are set after the switch, on the program then current.
void UShapeRendererOpenGL_3::begin_pass_z_order(DrawPass pass, bool has_runs, const glm::mat4& view,
                                                const glm::mat4& projection) {
    const int point_mode = graphics->point_render_mode;
    const int stroke_mode = graphics->stroke_render_mode;
    auto opaque_state = [this] {
        OGL_enable_depth_testing();
        OGL_enable_depth_buffer_writing();
        OGL_disable_blending();
    };
    switch (pass) {
        case DRAW_PASS_OPAQUE:
            if (has_runs) opaque_state();
            break;
        case DRAW_PASS_POINTS: {
            if ((stroke_mode >= 82 && stroke_mode <= 85) || point_mode == 96 || point_mode == 98 || point_mode == 99) {
                opaque_state();
            }
            if (point_mode == 99 || point_mode == 98) {
                const ShaderProgram& p =
                    program_of(point_mode == 99 ? DRAW_PROGRAM_POINT_GEOMETRY : DRAW_PROGRAM_POINT);
                use_shader_program_cached(p);
                update_view_uniforms(current_program, view, projection, point_mode == 98, false);
                OGL_enable_blending();
            }
            break;
        }
        case DRAW_PASS_LINES: {
            if (stroke_mode >= 83 && stroke_mode <= 85) {
                const DrawProgram program = stroke_mode == 85   ? DRAW_PROGRAM_LINE_GEOMETRY
                                            : stroke_mode == 84 ? DRAW_PROGRAM_LINE_BARYCENTRIC
                                                                : DRAW_PROGRAM_LINE;
                use_shader_program_cached(program_of(program));
                update_view_uniforms(current_program, view, projection, stroke_mode != 85, stroke_mode != 85);
                OGL_enable_blending();
            }
            break;
        }
        case DRAW_PASS_TRANSPARENT:
            // Transparent shapes are hidden by opaque ones in front of them but write no depth, so
            // they do not hide each other and blend in the order drawn.
            OGL_enable_depth_testing();
            OGL_disable_depth_buffer_writing();
            OGL_enable_blending();
            break;
    }
}

// Draws one run, taking program, texture and state from its first record, which stands for all the
// others. When a one-transform program takes the run, neither the transform block nor the usual
// flat program is bound.
void UShapeRendererOpenGL_3::draw_run(const DrawRun& run, bool force_transparency) {
    const DrawRecord& r = batch.records[run.first_record];
    const bool flat = r.program == DRAW_PROGRAM_COLOR || r.program == DRAW_PROGRAM_TEXTURE;
    const bool one_transform = flat && r.mergeable && run.count > 0 && use_one_transform_program(run, r.texture != 0);
    if (r.transform_block != -1 && !one_transform) bind_transform_block(r.transform_block);
    if (!r.mergeable) {
        render_shape(*r.shape, r.first, r.transform_block != -1);
        return;
    }
    if (run.count == 0) return;
    // In depth order the earlier passes keep the state `begin_pass_z_order` gave them. Only
    // transparent runs, and every mergeable run in submission order, set it for themselves.
    if (force_transparency || r.pass == DRAW_PASS_TRANSPARENT) set_transparency_state(r.transparent);
    switch (r.program) {
        case DRAW_PROGRAM_INSTANCED_COLOR:
        case DRAW_PROGRAM_INSTANCED_TEXTURE:
            draw_instanced_run(run, r);
            return;
        case DRAW_PROGRAM_COLOR:
        case DRAW_PROGRAM_TEXTURE:
            if (!one_transform) {
                use_shader_program_cached(program_of(r.texture != 0 ? DRAW_PROGRAM_TEXTURE : DRAW_PROGRAM_COLOR));
            }
            if (r.texture != 0) {
                OGL_active_texture(0);
                OGL_bind_texture_2d(r.texture);
            }
            break;
        case DRAW_PROGRAM_COLOR_LIGHTS:
        case DRAW_PROGRAM_TEXTURE_LIGHTS: {
            const bool textured = r.texture != 0;
            ShaderProgram& p = program_of(textured ? DRAW_PROGRAM_TEXTURE_LIGHTS : DRAW_PROGRAM_COLOR_LIGHTS);
            use_shader_program_cached(p);
            if (textured) {
                OGL_active_texture(0);
                OGL_bind_texture_2d(r.texture);
            }
            // Uniforms stay with their program, so each of the two lit programs remembers
            // separately which light snapshot it holds. An index past the snapshots uploads
            // nothing and the program keeps its previous lights.
            uint32_t& uploaded = textured ? texture_lights_state_index : color_lights_state_index;
            if (r.light_index != uploaded && r.light_index < graphics->light_snapshots.size()) {
                set_light_uniforms(p.uniforms, graphics->light_snapshots[r.light_index]);
                uploaded = r.light_index;
            }
            break;
        }
        default: {
            use_builtin_program(r.program);
            if (r.program == DRAW_PROGRAM_POINT) {
                const ShaderUniform& u = program_of(DRAW_PROGRAM_POINT).uniforms[ShaderUniforms::USE_TEXTURE];
                if (u.location != -1) glUniform1i(u.location, r.texture != 0 ? 1 : 0);
                OGL_active_texture(0);
                OGL_bind_texture_2d(r.texture != 0 ? r.texture : white_texture);
            }
        }
    }
    if (r.gl_mode == GL_TRIANGLES) {
        draw_triangles_indexed(run.first, run.count);
    } else {
        glDrawArrays(r.gl_mode, static_cast<GLint>(run.first), static_cast<GLsizei>(run.count));
    }
    ++draw_calls;
}

void UShapeRendererOpenGL_3::draw_triangles_indexed(uint32_t first, uint32_t count) {
    // The same triangles as glDrawArrays, through the index 0, 1, 2, ... offset by `first`: llvmpipe sets up
    // indexed triangles for much less than a plain array of them.
    if (count > sequence_length) grow_sequence(count);
    // GL adds `first` to every index: with `first` 300 and `count` 6, indices 0 to 5 fetch
    // vertices 300 to 305. One index buffer thus serves a run anywhere in the stream.
    glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT, nullptr,
                             static_cast<GLint>(first));
}

// At least doubles, so that slowly growing runs do not rebuild the buffer each time, and starts at
// 65536. A run of 70000 with 65536 present gives 131072. The sum is done in 64 bits and capped at
// the largest 32-bit count.
void UShapeRendererOpenGL_3::grow_sequence(uint32_t count) {
    const uint64_t wanted = std::max<uint64_t>({count, uint64_t{2} * sequence_length, uint64_t{1} << 16});
    const auto length = static_cast<uint32_t>(std::min<uint64_t>(wanted, UINT32_MAX));
    std::vector<uint32_t> indices(length);
    for (uint32_t i = 0; i < length; ++i) indices[i] = i;
    if (sequence_buffer == 0) glGenBuffers(1, &sequence_buffer);
    // The element buffer binding belongs to the vertex array: bound once to the default one, it stays there.
    bind_default_vertex_array();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sequence_buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(uint64_t{length} * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    sequence_length = length;
}

// Skips the call when the block is already bound. That holds within one piece only: the next piece
// writes its blocks elsewhere, so `draw_in_pieces` resets the index to -1. With a stride of 256,
// block 3 starts at byte 768.
void UShapeRendererOpenGL_3::bind_transform_block(int32_t block) {
    if (block == bound_transform_block) return;
    OGL_bind_uniform_buffer_range(0, transform_stream.buffer,
                                  static_cast<intptr_t>(static_cast<uint64_t>(block) * batch.transform_block_stride),
                                  TRANSFORM_BLOCK_BYTES);
    bound_transform_block = block;
}

void UShapeRendererOpenGL_3::set_transparency_state(bool transparent) {
    const int8_t state = transparent ? 1 : 0;
    if (state == transparency_state) return;
    transparency_state = state;
    if (graphics != nullptr && graphics->depth_test_enabled) {
        OGL_enable_depth_testing();
    } else {
        OGL_disable_depth_testing();
    }
    if (transparent) {
        OGL_disable_depth_buffer_writing();
        OGL_enable_blending();
    } else {
        // In submission order the depth test is normally off, and GL then writes no depth whatever
        // this mask says.
        OGL_enable_depth_buffer_writing();
        OGL_disable_blending();
    }
}

// Called once a piece's draws have been issued, so that the fences stand behind every command
// reading the ranges just written.
void UShapeRendererOpenGL_3::fence_written() {
    vertex_stream.fence();
    instance_stream.fence();
    transform_stream.fence();
}

void UShapeRendererOpenGL_3::bind_default_vertex_array() const { OGL_bind_vertex_array(default_vao); }

void UShapeRendererOpenGL_3::unbind_default_vertex_array() { OGL_bind_vertex_array(0); }

void UShapeRendererOpenGL_3::OGL_enable_blending() const {
    if (graphics != nullptr) OGL3_apply_blend_mode(graphics->get_blend_mode());
}

// The call is skipped only when the cache is known to be right. An invalid entry says nothing
// about GL, so blending is then switched off explicitly.
void UShapeRendererOpenGL_3::OGL_disable_blending() {
    const GLCacheEntry<uint32_t>& blend = gl_state_cache.blend_enabled;
    if (blend.valid && blend.value == 0) return;
    OGL_set_blend(false);
}

}  // namespace ostrel
