/*
 * Shapes become draw records, records are ordered, and a range of them is copied into mapped
 * streams and joined into draw calls. A flush first refills `records` by submission or by depth;
 * `split_records` may then replace oversized ones, and `piece_end` finds how far a range may
 * reach. `write_records` must run on that range before `build_runs`, which relies on the stream
 * positions and transform blocks it assigns. Records point at their shapes instead of copying
 * them, so the shape lists must neither move nor change until the range is written. `transforms`
 * and `runs` hold just the latest range.
 */
#include "framework/graphics/opengl/ushape_renderer_opengl3_records.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "framework/graphics/shape_processor.h"

namespace ostrel {

namespace {

constexpr uint32_t GL_POINTS_MODE = 0;     // GL_POINTS
constexpr uint32_t GL_LINES_MODE = 1;      // GL_LINES
constexpr uint32_t GL_TRIANGLES_MODE = 4;  // GL_TRIANGLES
constexpr uint32_t GL_STRIP_MODE = 5;      // GL_TRIANGLE_STRIP
constexpr uint32_t GL_FAN_MODE = 6;        // GL_TRIANGLE_FAN

float ndc_depth(const glm::mat4& m, const glm::vec3& p) {
    const glm::vec4 c = m * glm::vec4(p, 1.0f);
    return c.z / c.w;
}

// Keys a batched program of `gl_mode`, rounding the count down to whole primitives of `per_primitive`.
void key(DrawRecord& r, const UShape& shape, DrawProgram program, uint32_t gl_mode, uint32_t per_primitive) {
    r.program = program;
    r.gl_mode = gl_mode;
    // Replaces the count set by `shape_record`: a list of 7 vertices keyed with 3 per primitive
    // gives 6, so a stray vertex cannot shift the primitives of the next record merged behind it.
    r.count = whole_primitives(shape, per_primitive);
    r.mergeable = true;
}

// Whether a record whose vertices take `matrix` adds it to the transforms, the last of which is `last` (null while
// there is none): where the model matrix changes. Writing and cutting into pieces count by this one rule.
bool adds_matrix(const glm::mat4* last, const glm::mat4& matrix) {
    // The comparison is bitwise, so 0.0 and -0.0 count as different. That costs an extra matrix at
    // worst and never makes two different matrices share one.
    return last == nullptr || std::memcmp(last, &matrix, sizeof(glm::mat4)) != 0;
}

}  // namespace

int effective_kind(const UShape& shape) {
    return shape.draw_mode != DRAW_MODE_SAME_AS_SHAPE ? shape.draw_mode : shape.mode;
}

uint32_t whole_primitives(const UShape& shape, uint32_t n) {
    const auto count = static_cast<uint32_t>(shape.vertices.size());
    // Zero is tested first because the remainder by zero is undefined. With 8 vertices and n = 3
    // the remainder is 2 and the result 6; a list shorter than n gives 0.
    return n == 0 ? count : count - count % n;
}

DrawProgram builtin_program(const UShape& shape) {
    switch (shape.builtin_shader) {
        case 1:
            return DRAW_PROGRAM_LINE;
        case 2:
            return DRAW_PROGRAM_POINT;
        case 3:
            return DRAW_PROGRAM_LINE_BARYCENTRIC;
        case 4:
            return DRAW_PROGRAM_LINE_GEOMETRY;
        case 5:
            return DRAW_PROGRAM_POINT_GEOMETRY;
        default:
            // Relies on the numbering of `DrawProgram`: plain is 2, a texture adds 1 and lighting
            // adds 2, so a lit textured shape gives 5, `DRAW_PROGRAM_TEXTURE_LIGHTS`. Renumbering
            // the enum breaks this sum.
            return static_cast<DrawProgram>(2 + (texture_of(shape) != 0 ? 1 : 0) + (shape.light_enabled ? 2 : 0));
    }
}

DrawRecord shape_record(const UShape& shape, DrawPass pass) {
    DrawRecord r;
    r.pass = pass;
    r.shape = &shape;
    // A shape with its own vertex buffer counts zero vertices, so the writer copies nothing for
    // it. Otherwise this is the full list length, rounded to whole primitives only if the record
    // is keyed later.
    r.count = shape.vertex_buffer != nullptr ? 0 : static_cast<uint32_t>(shape.vertices.size());
    return r;
}

bool set_builtin_key(DrawRecord& r, const UShape& shape) {
    // Leaves before touching the record, which keeps `DRAW_PROGRAM_NONE` and `mergeable` false and
    // is therefore drawn alone.
    if (shape.shader != nullptr || shape.vertex_buffer != nullptr) return false;
    switch (shape.builtin_shader) {
        case 1:
            key(r, shape, DRAW_PROGRAM_LINE, GL_TRIANGLES_MODE, 3);
            break;
        case 2:
            key(r, shape, DRAW_PROGRAM_POINT, GL_TRIANGLES_MODE, 3);
            break;
        case 3:
            key(r, shape, DRAW_PROGRAM_LINE_BARYCENTRIC, GL_TRIANGLES_MODE, 3);
            break;
        case 4:
            key(r, shape, DRAW_PROGRAM_LINE_GEOMETRY, GL_LINES_MODE, 2);
            break;
        case 5:
            key(r, shape, DRAW_PROGRAM_POINT_GEOMETRY, GL_POINTS_MODE, 1);
            break;
        default: {
            // The tagged programs above fix their own primitive type; the plain ones accept only
            // triangle lists, because strips or fans from two shapes would run into each other
            // when joined.
            if (effective_kind(shape) != TRIANGLES) return false;
            const bool textured = texture_of(shape) != 0;
            const DrawProgram program = shape.light_enabled
                                            ? (textured ? DRAW_PROGRAM_TEXTURE_LIGHTS : DRAW_PROGRAM_COLOR_LIGHTS)
                                            : (textured ? DRAW_PROGRAM_TEXTURE : DRAW_PROGRAM_COLOR);
            key(r, shape, program, GL_TRIANGLES_MODE, 3);
            // Set for lit shapes only. Flat ones keep `NO_LIGHT_STATE`, so differing light states
            // on them do not prevent a merge.
            if (shape.light_enabled) r.light_index = static_cast<uint32_t>(shape.light_state_index);
        }
    }
    r.texture = texture_of(shape);
    r.transparent = shape.transparent;
    // A transparent solid is drawn alone, twice, with face culling.
    r.mergeable = !(shape.transparent && shape.closed_solid);
    return true;
}

void set_instanced_key(DrawRecord& r, const UShape& shape) {
    r.texture = texture_of(shape);
    // The texture has to be assigned first, since the program is chosen from it.
    r.program = r.texture != 0 ? DRAW_PROGRAM_INSTANCED_TEXTURE : DRAW_PROGRAM_INSTANCED_COLOR;
    // Fans and strips may be merged here although they are not lists: joining instanced records
    // raises the number of instances and never strings their vertices together.
    r.gl_mode = shape.instance_kind == INSTANCE_ELLIPSE ? GL_FAN_MODE : GL_STRIP_MODE;
    // Debug glyph cells are transparent quads: opaque, the glyphs would show as black cells.
    r.transparent = shape.transparent || shape.instance_kind == INSTANCE_DEBUG_GLYPH;
    // Counts instances, not vertices, so the count of a merged run is its instance count.
    r.count = 1;
    r.mergeable = true;
}

// Transparent shapes also go into the opaque pass here, because nothing is sorted afterwards: the
// order of the list is the drawing order.
void DrawBatch::build_submission_order(const std::vector<UShape>& shapes) {
    records.clear();
    for (const UShape& shape : shapes) {
        DrawRecord r = shape_record(shape, DRAW_PASS_OPAQUE);
        if (shape.instance_kind != INSTANCE_NONE) {
            set_instanced_key(r, shape);
        } else {
            // The result can be ignored: a shape that gets no key still needs its record, at its
            // own place in the order.
            set_builtin_key(r, shape);
        }
        records.push_back(r);
    }
}

// Adds one record for the shape, or one per triangle when a transparent shape is sorted by
// triangle. The shape is taken by non-const reference because its centre and depth are stored back
// into it.
void DrawBatch::key_z_order_triangle(UShape& shape, const ZOrderSettings& s) {
    DrawRecord r = shape_record(shape, DRAW_PASS_OPAQUE);
    if (shape.instance_kind != INSTANCE_NONE) {
        set_instanced_key(r, shape);
        if (r.transparent) {
            r.pass = DRAW_PASS_TRANSPARENT;
            // An instance is placed by its transform and not by a vertex list, so its depth is
            // sampled at the fixed local point (0.5, 0.5, 0).
            r.depth = ndc_depth(s.view_projection * shape.instance_transform, glm::vec3(0.5f, 0.5f, 0.0f));
        }
    } else if (shape.transparent) {
        shape.center = ShapeProcessor::compute_shape_center(shape.vertices, s.center_strategy);
        const glm::mat4 mvp = s.view_projection * shape.model_matrix;
        shape.depth = ndc_depth(mvp, shape.center);
        const bool keyed = set_builtin_key(r, shape);
        // Set whether or not a key was found: a transparent shape with a custom shader is drawn
        // alone but still takes its place by depth.
        r.pass = DRAW_PASS_TRANSPARENT;
        r.depth = shape.depth;
        // Lines and points keep a single record, as the loop below steps through vertices in
        // threes.
        if (keyed && s.sort_transparent_triangles && r.gl_mode == GL_TRIANGLES_MODE) {
            // Every triangle on its own, ordered by its centroid.
            const auto& v = shape.vertices;
            // Writing the bound as t + 3 <= size avoids an unsigned underflow on short lists.
            // Seven vertices give triangles at 0 and 3 and drop vertex 6; fewer than three give no
            // record at all.
            for (uint32_t t = 0; t + 3 <= v.size(); t += 3) {
                DrawRecord piece = r;
                piece.first_in_shape = t;
                piece.count = 3;
                // Overrides the rule that keeps closed transparent solids apart, since every
                // triangle now has its own depth. Triangles that end up as neighbours after
                // sorting can be drawn together again.
                piece.mergeable = true;
                const glm::vec3 centroid =
                    (glm::vec3(v[t].position) + glm::vec3(v[t + 1].position) + glm::vec3(v[t + 2].position)) / 3.0f;
                piece.depth = ndc_depth(mvp, centroid);
                records.push_back(piece);
            }
            // The record of the whole shape must not be added as well, or its triangles would be
            // drawn twice.
            return;
        }
    } else if (shape.shader == nullptr && shape.vertex_buffer == nullptr && effective_kind(shape) == TRIANGLES) {
        // Custom shaders and vertex buffers are tested first: lit, they would lose their shader or draw the
        // (empty) vertex list instead of the buffer.
        set_builtin_key(r, shape);
    }
    records.push_back(r);
}

void DrawBatch::build_z_order(std::vector<UShape>& points, std::vector<UShape>& lines, std::vector<UShape>& triangles,
                              const ZOrderSettings& s) {
    records.clear();
    // The lists are read in the order of their passes, opaque before points before lines, which
    // gives the sortedness check below a chance to succeed.
    for (UShape& shape : triangles) key_z_order_triangle(shape, s);
    for (const UShape& shape : points) {
        DrawRecord r = shape_record(shape, DRAW_PASS_POINTS);
        // Modes other than the two tested leave the record without a key, so each such shape is
        // drawn alone.
        if (s.point_render_mode == 99) {
            key(r, shape, DRAW_PROGRAM_POINT_GEOMETRY, GL_POINTS_MODE, 1);
        } else if (s.point_render_mode == 98) {
            key(r, shape, DRAW_PROGRAM_POINT, GL_TRIANGLES_MODE, 3);
            r.texture = texture_of(shape);
        }
        records.push_back(r);
    }
    for (const UShape& shape : lines) {
        DrawRecord r = shape_record(shape, DRAW_PASS_LINES);
        if (s.stroke_render_mode == 83) {
            key(r, shape, DRAW_PROGRAM_LINE, GL_TRIANGLES_MODE, 3);
        } else if (s.stroke_render_mode == 84) {
            key(r, shape, DRAW_PROGRAM_LINE_BARYCENTRIC, GL_TRIANGLES_MODE, 3);
        } else if (s.stroke_render_mode == 85) {
            key(r, shape, DRAW_PROGRAM_LINE_GEOMETRY, GL_LINES_MODE, 2);
        }
        records.push_back(r);
    }
    // Frames of one kind of shape arrive in order already: a check is a fraction of a sort and its buffer.
    if (!std::is_sorted(records.begin(), records.end(), draws_before)) {
        // Stability matters: records that compare equal, such as transparent ones of the same
        // depth, stay in the order they were added, so overlapping shapes do not swap from frame
        // to frame.
        std::stable_sort(records.begin(), records.end(), draws_before);
    }
}

bool DrawBatch::draws_before(const DrawRecord& a, const DrawRecord& b) {
    if (a.pass != b.pass) return a.pass < b.pass;
    // Back to front; NaN depths compare false both ways and keep their order.
    if (a.pass == DRAW_PASS_TRANSPARENT) return a.depth > b.depth;
    // Outside the transparent pass the order serves batching: these are the fields `shares_key`
    // compares, so records with equal keys become neighbours, and only neighbours are merged.
    if (a.program != b.program) return a.program < b.program;
    if (a.texture != b.texture) return a.texture < b.texture;
    if (a.light_index != b.light_index) return a.light_index < b.light_index;
    if (a.gl_mode != b.gl_mode) return a.gl_mode < b.gl_mode;
    return a.transparent < b.transparent;
}

bool shares_key(const DrawRecord& last, const DrawRecord& r) {
    // Depth is not compared. Transparent neighbours at different depths may share a call, because
    // the order inside the call is still back to front.
    return last.mergeable && r.mergeable && last.pass == r.pass && last.program == r.program &&
           last.texture == r.texture && last.light_index == r.light_index && last.gl_mode == r.gl_mode &&
           last.transparent == r.transparent;
}

void DrawBatch::split_records(uint32_t max_vertices) {
    const auto too_large = [max_vertices](const DrawRecord& r) {
        // Unmergeable records have to stay whole and an instance has nothing to cut, so neither is
        // ever too large.
        return r.mergeable && !is_instanced(r) && r.count > max_vertices;
    };
    if (std::none_of(records.begin(), records.end(), too_large)) return;
    std::vector<DrawRecord> cut;
    cut.reserve(records.size());
    for (const DrawRecord& r : records) {
        if (!too_large(r)) {
            cut.push_back(r);
            continue;
        }
        // Batched records are lists of whole triangles, lines or points: any cut between primitives draws
        // the same.
        const uint32_t per = r.gl_mode == GL_TRIANGLES_MODE ? 3 : r.gl_mode == GL_LINES_MODE ? 2 : 1;
        // Rounds the limit down to whole primitives: with 100 vertices allowed and 3 per triangle
        // the step is 99, and a record of 300 becomes 99, 99, 99 and 3. At least one primitive is
        // taken, even above the limit, because a step of zero would never end the loop.
        const uint32_t step = std::max(max_vertices / per, 1u) * per;
        for (uint32_t done = 0; done < r.count; done += step) {
            DrawRecord piece = r;
            // Added to the record's own offset, since a record may already start in the middle of
            // its shape.
            piece.first_in_shape = r.first_in_shape + done;
            piece.count = std::min(step, r.count - done);
            cut.push_back(piece);
        }
    }
    records = std::move(cut);
}

size_t DrawBatch::piece_end(size_t begin, const PieceLimits& limits) const {
    // Summed in 64 bits so that the total cannot wrap around and slip under a 32-bit limit.
    uint64_t vertices = 0;
    uint32_t instances = 0;
    uint32_t matrices = 0;
    uint32_t draws = 0;
    const glm::mat4* last_matrix = nullptr;
    size_t end = begin;
    for (; end < records.size(); ++end) {
        const DrawRecord& r = records[end];
        const bool instanced = is_instanced(r);
        // The writer's own rule: a record adds a matrix where the model matrix changes.
        const bool transformed = !instanced && r.count > 0 && r.shape->shader == nullptr;
        const bool new_matrix = transformed && adds_matrix(last_matrix, r.shape->model_matrix);
        const bool new_draw = end == begin || !shares_key(records[end - 1], r);
        const uint64_t v = vertices + (instanced ? 0 : r.count);
        const uint32_t i = instances + (instanced ? 1 : 0);
        const uint32_t m = matrices + (new_matrix ? 1 : 0);
        const uint32_t d = draws + (new_draw ? 1 : 0);
        // Rounds up: 256 matrices fill one block, and 257 need two.
        const uint32_t blocks = (m + matrices_per_block - 1) / matrices_per_block;
        // The first record is accepted even if it alone exceeds a limit. Without that a caller
        // looping from piece to piece would stop advancing.
        if (end > begin &&
            (v > limits.vertices || i > limits.instances || blocks > limits.transform_blocks || d > limits.draws)) {
            break;
        }
        vertices = v;
        instances = i;
        matrices = m;
        draws = d;
        // Moves on only for records that take a matrix, so it matches the back of `transforms` in
        // the writer: an instance between two shapes of equal matrix costs nothing.
        if (transformed) last_matrix = &r.shape->model_matrix;
    }
    return end;
}

uint64_t DrawBatch::write_records(ElementStream& vertex_stream, ElementStream& instance_stream,
                                  ElementStream& transform_stream, size_t begin, size_t end) {
    // Matrix indices start from zero for every range, so an earlier range's `transform` values no
    // longer refer to this list.
    transforms.clear();
    // The end is clamped first because the begin is clamped against it; this also makes the
    // default `SIZE_MAX` mean all records.
    end = std::min(end, records.size());
    begin = std::min(begin, end);
    const auto piece = [this, begin, end] { return std::span<DrawRecord>(records.data() + begin, end - begin); };
    uint64_t vertex_total = 0;
    uint32_t instance_total = 0;
    // Totals come first because each stream is mapped once for the whole range.
    for (const DrawRecord& r : piece()) {
        if (is_instanced(r)) {
            ++instance_total;
        } else {
            vertex_total += r.count;
        }
    }
    const auto vertex_count = static_cast<uint32_t>(vertex_total);
    uint32_t first_vertex = 0;
    Vertex* out = nullptr;
    if (vertex_count > 0) out = static_cast<Vertex*>(vertex_stream.map(vertex_count, first_vertex));
    uint32_t written = 0;
    uint32_t instance_number = 0;
    for (DrawRecord& r : piece()) {
        // -1 marks a record without a matrix. Instances, empty records and custom shaders keep it,
        // and the last loop skips them when it adds the block offset.
        r.transform_block = -1;
        r.transform = -1;
        if (is_instanced(r)) {
            // Temporarily the position within this range; the stream's offset is added after the
            // instance data is copied.
            r.first = instance_number++;
            continue;
        }
        r.first = first_vertex + written;
        // Must come before the pointer arithmetic below: with no vertices in the range nothing was
        // mapped and `out` is null.
        if (r.count == 0) continue;
        const UShape& shape = *r.shape;
        const Vertex* source = shape.vertices.data() + r.first_in_shape;
        Vertex* target = out + written;
        written += r.count;
        // Vertices for a custom shader are copied unchanged, with no slot stamped and no matrix
        // stored.
        if (shape.shader != nullptr) {
            std::memcpy(static_cast<void*>(target), source, r.count * sizeof(Vertex));
            continue;
        }
        if (adds_matrix(transforms.empty() ? nullptr : &transforms.back(), shape.model_matrix)) {
            transforms.push_back(shape.model_matrix);
        }
        const auto k = static_cast<uint32_t>(transforms.size() - 1);
        r.transform = static_cast<int32_t>(k);
        r.transform_block = static_cast<int32_t>(k / matrices_per_block);
        // Slots count from 1 within a block, so matrix 300 lands in block 1 with slot 45, and 0 is
        // never stamped. The values reach 256, which needs the 16-bit field.
        const auto slot = static_cast<uint16_t>(k % matrices_per_block + 1);
        // Copied a chunk at a time and stamped while the chunk is still in the cache: a bulk copy and a store per
        // vertex cost less than copying vertex by vertex. 2 KiB chunks stay below the size where the C library
        // copies with string instructions.
        constexpr uint32_t CHUNK = 32;
        for (uint32_t begin = 0; begin < r.count; begin += CHUNK) {
            const uint32_t n = std::min(CHUNK, r.count - begin);
            // The copy must precede the stamping, since it overwrites `transform_slot` with the
            // source's value. A record of 70 vertices is handled as 32, 32 and 6.
            std::memcpy(static_cast<void*>(target + begin), source + begin, n * sizeof(Vertex));
            for (Vertex* v = target + begin; v != target + begin + n; ++v) v->transform_slot = slot;
        }
    }
    uint64_t bytes = 0;
    if (vertex_count > 0) {
        vertex_stream.commit();
        bytes += uint64_t{64} * vertex_count;
    }
    if (instance_total > 0) {
        uint32_t first_instance = 0;
        auto* base = static_cast<uint8_t*>(instance_stream.map(instance_total, first_instance));
        for (DrawRecord& r : piece()) {
            if (!is_instanced(r)) continue;
            // One instance is 96 bytes: the transform at 0, the colour at 64 and the texture
            // rectangle at 80.
            uint8_t* element = base + static_cast<size_t>(r.first) * 96;
            std::memcpy(element, &r.shape->instance_transform, 64);
            std::memcpy(element + 64, &r.shape->instance_color, 16);
            std::memcpy(element + 80, &r.shape->instance_uv_rect, 16);
            // Only now may the index become a stream position: the line computing `element` needs
            // it relative to the mapped range.
            r.first += first_instance;
        }
        instance_stream.commit();
        bytes += uint64_t{96} * instance_total;
    }
    const uint32_t first_block = upload_transforms(transform_stream);
    for (DrawRecord& r : piece()) {
        // Turns a block number within this range into one within the stream: with a first block of
        // 5, block 1 becomes 6. `transform` stays an index into `transforms`.
        if (r.transform_block != -1) r.transform_block += static_cast<int32_t>(first_block);
    }
    return bytes;
}

uint32_t DrawBatch::upload_transforms(ElementStream& transform_stream) {
    // Nothing is mapped for an empty list, and the zero is never used because no record then has a
    // block.
    if (transforms.empty()) return 0;
    const auto matrices = static_cast<uint32_t>(transforms.size());
    const uint32_t blocks = (matrices + matrices_per_block - 1) / matrices_per_block;
    uint32_t first_block = 0;
    auto* base = static_cast<uint8_t*>(transform_stream.map(blocks, first_block));
    for (uint32_t i = 0; i < blocks; ++i) {
        // The last block may be partly filled: 300 matrices give 256 and then 44, and the
        // remainder of that block is not written.
        const uint32_t n = std::min(matrices_per_block, matrices - i * matrices_per_block);
        // Source matrices are packed tightly while blocks lie a stride apart, so the two offsets
        // are computed separately.
        std::memcpy(base + static_cast<size_t>(i) * transform_block_stride, &transforms[i * matrices_per_block],
                    n * sizeof(glm::mat4));
    }
    transform_stream.commit();
    return first_block;
}

void DrawBatch::build_runs(size_t begin, size_t end) {
    runs.clear();
    end = std::min(end, records.size());
    // An empty or reversed range leaves `runs` empty, since the loop does not start.
    for (auto i = static_cast<uint32_t>(begin); i < end; ++i) {
        const DrawRecord& r = records[i];
        if (!runs.empty() && r.mergeable) {
            DrawRun& run = runs.back();
            const DrawRecord& last = records[run.first_record + run.record_count - 1];
            // A matching key is not enough: both records must use the same transform block and the
            // data must touch. A run starting at 100 with 6 elements continues only with a record
            // at 106.
            if (shares_key(last, r) && last.transform_block == r.transform_block && run.first + run.count == r.first) {
                ++run.record_count;
                run.count += r.count;
                // Once records differ the value stays -1, as no later record can restore it.
                if (run.transform != r.transform) run.transform = -1;
                continue;
            }
        }
        runs.push_back({i, 1, r.first, r.count, r.transform});
    }
}

}  // namespace ostrel
