// The shape renderer's batching core without a context: keys, both orders, writing the streams and merging
// runs, against CPU streams that keep what was written.
#include <gtest/gtest.h>

#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "framework/graphics/opengl/ushape_renderer_opengl3_records.h"

namespace {

using namespace ostrel;

// A stream that hands out consecutive elements from `next` and keeps every byte written.
struct CpuStream : ElementStream {
    // next_ is the index of the first element handed out. Starting above 0 imitates a stream
    // already partly used.
    explicit CpuStream(uint32_t element_size_, uint32_t next_ = 0) : element_size(element_size_), next(next_) {}
    // Gives `count` elements from `next` on: with next at 40, mapping 3000 returns first = 40 and
    // leaves next at 3040. Element k of this map lies at byte (k - last_first) * element_size.
    void* map(uint32_t count, uint32_t& first) override {
        first = next;
        last_first = next;
        next += count;
        ++maps;
        // Replaces the previous contents, so only the bytes of the last map can be read back. The
        // 0xAB fill keeps an unwritten byte from passing as a zero.
        bytes.assign(static_cast<size_t>(count) * element_size, 0xAB);
        return bytes.data();
    }
    void commit() override { ++commits; }
    uint32_t element_size;
    uint32_t next;
    uint32_t last_first = 0;  // of the last map
    // Lets tests check that a flush maps a stream once, and leaves one it has no data for
    // unmapped.
    int maps = 0;
    int commits = 0;
    std::vector<uint8_t> bytes;
};

// Element sizes in bytes: 64 for a vertex, 96 for an instance (matrix 64, colour 16, texture
// rectangle 16) and 16384 for a block of 256 matrices of 64. The three starts differ, so an index
// taken from the wrong stream or counted from 0 shows up.
struct Streams {
    CpuStream vertices{64, 40};
    CpuStream instances{96, 7};
    CpuStream transforms{16384, 3};
};

// Vertex i sits at (i % 3, i / 3, 0). The shape of the triangles does not matter as nothing is
// rasterised; any count is allowed, also one that is no multiple of 3.
UShape triangles(int vertex_count, const glm::mat4& model = glm::mat4(1.0f)) {
    UShape s;
    s.mode = TRIANGLES;
    s.filled = true;
    s.model_matrix = model;
    for (int i = 0; i < vertex_count; ++i) {
        Vertex v;
        v.position = glm::vec4(static_cast<float>(i % 3), static_cast<float>(i / 3), 0.0f, 1.0f);
        s.vertices.push_back(v);
    }
    return s;
}

// Has no vertices of its own: the kind picks a shared template, and the transform, colour and
// texture rectangle go into the instance record.
UShape instance(uint8_t kind, int texture = 0) {
    UShape s;
    s.mode = POLYGON;
    s.instance_kind = kind;
    s.texture_id = texture;
    return s;
}

// Each z gives a different matrix, so comparing matrices tells which shape's transform was used.
glm::mat4 at_z(float z) { return glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, z)); }

TEST(ShapeKeys, DecideProgramCountAndMerging) {
    // Made-up addresses: building a key only asks whether a shape has a shader or buffer, so they
    // are never followed.
    PShader* const custom = reinterpret_cast<PShader*>(0x10);
    VertexBuffer* const buffer = reinterpret_cast<VertexBuffer*>(0x20);
    struct Case {
        const char* name;
        int kind;
        uint8_t tag;
        int vertices;
        bool lit, transparent, closed_solid, textured;
        PShader* shader;
        VertexBuffer* vertex_buffer;
        bool keyed;
        DrawProgram program;
        uint32_t gl_mode, count;
        bool mergeable;
    };
    // Counts are cut to whole primitives: 7 triangle vertices give 6, 8 vertices for the point
    // shader give 6, and a line of 5 gives 4, drawn as pairs (mode 1, GL_LINES). Shapes that get
    // no key keep their raw count. The transparent closed solid is keyed but must not merge, so it
    // gets a draw of its own.
    const Case cases[] = {
        {"triangles of 7", TRIANGLES, 0, 7, false, false, false, false, nullptr, nullptr, true, DRAW_PROGRAM_COLOR, 4,
         6, true},
        {"textured lit", TRIANGLES, 0, 3, true, false, false, true, nullptr, nullptr, true, DRAW_PROGRAM_TEXTURE_LIGHTS,
         4, 3, true},
        {"transparent solid", TRIANGLES, 0, 36, false, true, true, false, nullptr, nullptr, true, DRAW_PROGRAM_COLOR, 4,
         36, false},
        {"geometry line of 5", LINE_STRIP, 4, 5, false, false, false, false, nullptr, nullptr, true,
         DRAW_PROGRAM_LINE_GEOMETRY, 1, 4, true},
        {"geometry points", POINTS, 5, 5, false, false, false, false, nullptr, nullptr, true,
         DRAW_PROGRAM_POINT_GEOMETRY, 0, 5, true},
        {"point shader", POINTS, 2, 8, false, false, false, false, nullptr, nullptr, true, DRAW_PROGRAM_POINT, 4, 6,
         true},
        {"custom shader, lit and textured", TRIANGLES, 0, 3, true, false, false, true, custom, nullptr, false,
         DRAW_PROGRAM_NONE, 0, 3, false},
        {"vertex buffer", POLYGON, 0, 0, false, false, false, false, nullptr, buffer, false, DRAW_PROGRAM_NONE, 0, 0,
         false},
        {"untagged polygon", POLYGON, 0, 4, false, false, false, false, nullptr, nullptr, false, DRAW_PROGRAM_NONE, 0,
         4, false},
    };
    for (const Case& c : cases) {
        UShape s = triangles(c.vertices);
        s.mode = c.kind;
        s.builtin_shader = c.tag;
        s.light_enabled = c.lit;
        // Set on every shape, lit or not, so an index copied without checking the light flag would
        // show up below.
        s.light_state_index = 2;
        s.transparent = c.transparent;
        s.closed_solid = c.closed_solid;
        s.texture_id = c.textured ? 9 : 0;
        s.shader = c.shader;
        s.vertex_buffer = c.vertex_buffer;
        // shape_record fills in what any shape has; set_builtin_key then adds program, mode and
        // count, and returns false for a shape that must be drawn on its own path.
        DrawRecord r = shape_record(s, DRAW_PASS_OPAQUE);
        EXPECT_EQ(set_builtin_key(r, s), c.keyed) << c.name;
        EXPECT_EQ(r.program, c.program) << c.name;
        EXPECT_EQ(r.gl_mode, c.gl_mode) << c.name;
        EXPECT_EQ(r.count, c.count) << c.name;
        EXPECT_EQ(r.mergeable, c.mergeable) << c.name;
        // Only a lit shape on a plain built-in program carries its light snapshot. The custom
        // shader case is lit too, but unkeyed, so it has none.
        EXPECT_EQ(r.light_index, c.lit && c.keyed && c.tag == 0 ? 2u : NO_LIGHT_STATE) << c.name;
    }
}

TEST(ShapeKeys, InstancesPickProgramTemplateAndTransparency) {
    struct Case {
        uint8_t kind;
        int texture;
        DrawProgram program;
        uint32_t gl_mode;
        bool transparent;
    };
    // The mode follows the template: 5 is GL_TRIANGLE_STRIP for rectangles and glyph cells, 6 is
    // GL_TRIANGLE_FAN for ellipses.
    const Case cases[] = {
        {INSTANCE_RECTANGLE, 0, DRAW_PROGRAM_INSTANCED_COLOR, 5, false},
        {INSTANCE_ELLIPSE, 4, DRAW_PROGRAM_INSTANCED_TEXTURE, 6, false},
        // Debug glyph cells blend: opaque, their transparent texels would show black.
        {INSTANCE_DEBUG_GLYPH, 4, DRAW_PROGRAM_INSTANCED_TEXTURE, 5, true},
        // An image without a GPU texture yet (-1) is drawn untextured, never bound as texture 0xFFFFFFFF.
        {INSTANCE_RECTANGLE, -1, DRAW_PROGRAM_INSTANCED_COLOR, 5, false},
    };
    for (const Case& c : cases) {
        const UShape s = instance(c.kind, c.texture);
        DrawRecord r = shape_record(s, DRAW_PASS_OPAQUE);
        set_instanced_key(r, s);
        EXPECT_EQ(r.program, c.program);
        EXPECT_EQ(r.gl_mode, c.gl_mode);
        EXPECT_EQ(r.transparent, c.transparent);
        // For an instanced record the count is in instances, not vertices.
        EXPECT_EQ(r.count, 1u);
        EXPECT_TRUE(r.mergeable);
        EXPECT_TRUE(is_instanced(r));
    }
}

TEST(ShapeBatch, ThousandTrianglesUnderOneMatrixAreOneRun) {
    std::vector<UShape> shapes;
    for (int i = 0; i < 1000; ++i) shapes.push_back(triangles(3));
    DrawBatch batch;
    Streams st;
    batch.build_submission_order(shapes);
    // The return value is the number of bytes written: 3000 vertices of 64.
    EXPECT_EQ(batch.write_records(st.vertices, st.instances, st.transforms), 3000u * 64u);
    batch.build_runs();
    ASSERT_EQ(batch.runs.size(), 1u);
    // Runs hold positions in the stream, not in the flush, so the first is 40, where the vertex
    // stream started.
    EXPECT_EQ(batch.runs[0].first, 40u);
    EXPECT_EQ(batch.runs[0].count, 3000u);
    EXPECT_EQ(batch.runs[0].transform, 0);  // one matrix for the whole run
    // Equal matrices are stored once: the 1000 shapes share a single entry.
    EXPECT_EQ(batch.transforms.size(), 1u);
    // One map serves the whole flush instead of one per shape, and the instance stream is not
    // touched as there are no instances.
    EXPECT_EQ(st.vertices.maps, 1);
    EXPECT_EQ(st.transforms.maps, 1);
    EXPECT_EQ(st.instances.maps, 0);
}

TEST(ShapeBatch, ThreeHundredMatricesUseTwoBlocksAndSplitTheRun) {
    std::vector<UShape> shapes;
    for (int i = 0; i < 300; ++i) shapes.push_back(triangles(3, at_z(static_cast<float>(i))));
    DrawBatch batch;
    Streams st;
    batch.build_submission_order(shapes);
    batch.write_records(st.vertices, st.instances, st.transforms);
    batch.build_runs();
    // A block holds 16384 / 64 = 256 matrices, and a run can only use one block, so 300 shapes
    // split into 256 and 44 although their keys are equal.
    ASSERT_EQ(batch.runs.size(), 2u);
    EXPECT_EQ(batch.runs[0].record_count, 256u);
    EXPECT_EQ(batch.runs[1].record_count, 44u);
    EXPECT_EQ(batch.runs[0].transform, -1);          // each record its own matrix
    EXPECT_EQ(batch.records[0].transform_block, 3);  // B, the first element the transform stream gave
    EXPECT_EQ(batch.records[255].transform_block, 3);
    EXPECT_EQ(batch.records[256].transform_block, 4);
    // Slots are 1-based within the block; matrix 299 is element 43 of block B + 1.
    Vertex last;
    // Shape 299 starts at vertex 299 * 3 = 897.
    std::memcpy(&last, st.vertices.bytes.data() + (299 * 3) * 64, 64);
    EXPECT_EQ(last.transform_slot, 44);
    glm::mat4 m;
    // Skips the whole first block, then 43 matrices: 299 - 256 = 43.
    std::memcpy(&m, st.transforms.bytes.data() + 16384 + 43 * 64, 64);
    EXPECT_EQ(m, at_z(299.0f));
}

TEST(ShapeBatch, VerticesKeepUserDataAndCustomShadersKeepTheirSlots) {
    std::vector<UShape> shapes;
    shapes.push_back(triangles(3, at_z(1.0f)));
    shapes[0].vertices[1].user_data = 0x1234;
    shapes.push_back(triangles(3, at_z(1.0f)));
    // From here on shape 1 has a custom shader: the batch copies its vertices but must not put a
    // matrix slot into them.
    shapes[1].shader = reinterpret_cast<PShader*>(0x10);
    shapes[1].vertices[0].transform_id = 0x00050007;
    DrawBatch batch;
    Streams st;
    batch.build_submission_order(shapes);
    batch.write_records(st.vertices, st.instances, st.transforms);
    Vertex written[6];
    std::memcpy(static_cast<void*>(written), st.vertices.bytes.data(), sizeof(written));
    // Slot 1 is the first matrix of the block. Writing it must leave the user_data next to it as
    // the caller set it.
    EXPECT_EQ(written[1].transform_slot, 1);
    EXPECT_EQ(written[1].user_data, 0x1234);
    // Vertex 3 is the first vertex of the second shape; its transform_id comes through unchanged.
    EXPECT_EQ(written[3].transform_id, 0x00050007u);
    // -1 means no block and no matrix, as the batch supplies neither for a custom shader.
    EXPECT_EQ(batch.records[1].transform_block, -1);
    EXPECT_EQ(batch.records[1].transform, -1);
    // Follows the 3 vertices of the first shape: 40 + 3. Both shapes share one vertex map even
    // though only one of them is batched.
    EXPECT_EQ(batch.records[1].first, 43u);
}

TEST(ShapeBatch, InstanceRecordsHoldTransformColourAndTextureRectangle) {
    std::vector<UShape> shapes;
    shapes.push_back(instance(INSTANCE_RECTANGLE));
    shapes.push_back(instance(INSTANCE_RECTANGLE));
    // Only the second instance gets values of its own, so reading them back also checks the
    // 96-byte step between records.
    shapes[1].instance_transform = at_z(2.0f);
    shapes[1].instance_color = glm::vec4(0.1f, 0.2f, 0.3f, 1.0f);
    shapes[1].instance_uv_rect = glm::vec4(0.0f, 1.0f, 1.0f, 0.0f);
    DrawBatch batch;
    Streams st;
    batch.build_submission_order(shapes);
    EXPECT_EQ(batch.write_records(st.vertices, st.instances, st.transforms), 2u * 96u);
    batch.build_runs();
    ASSERT_EQ(batch.runs.size(), 1u);
    EXPECT_EQ(batch.runs[0].first, 7u);
    EXPECT_EQ(batch.runs[0].count, 2u);
    // The matrix travels inside the instance record, so neither vertices nor transform blocks are
    // needed.
    EXPECT_EQ(st.vertices.maps, 0);
    EXPECT_EQ(st.transforms.maps, 0);
    glm::mat4 m;
    glm::vec4 colour, uv;
    // The second record starts at byte 96, with the matrix at 0, the colour at 64 and the texture
    // rectangle at 80 within it.
    std::memcpy(&m, st.instances.bytes.data() + 96, 64);
    std::memcpy(&colour, st.instances.bytes.data() + 96 + 64, 16);
    std::memcpy(&uv, st.instances.bytes.data() + 96 + 80, 16);
    EXPECT_EQ(m, at_z(2.0f));
    EXPECT_EQ(colour, shapes[1].instance_color);
    EXPECT_EQ(uv, shapes[1].instance_uv_rect);
}

// Runs break where the key, the block or the stream position changes.
TEST(ShapeBatch, RunsSplitOnEveryKeyChange) {
    auto lit = [](int snapshot) {
        UShape s = triangles(3);
        s.light_enabled = true;
        s.light_state_index = snapshot;
        return s;
    };
    auto textured = [](int id) {
        UShape s = triangles(3);
        s.texture_id = id;
        return s;
    };
    struct Case {
        const char* name;
        std::vector<UShape> (*make)();
        size_t runs;
    };
    // The table below stores plain function pointers, which only lambdas without captures convert
    // to. Static copies can be used there without being captured.
    static auto lit_ = lit;
    static auto textured_ = textured;
    const Case cases[] = {
        {"lit beside unlit",
         [] {
             // The first and third shape have equal keys but stay apart: submission order is kept,
             // so only neighbours can merge.
             return std::vector<UShape>{triangles(3), lit_(0), triangles(3)};
         },
         3},
        {"two light snapshots",
         [] {
             return std::vector<UShape>{lit_(0), lit_(0), lit_(1), lit_(1)};
         },
         2},
        {"textures",
         [] {
             return std::vector<UShape>{textured_(1), textured_(1), textured_(2)};
         },
         2},
        {"alternating instances",
         [] {
             // The last break comes from the template alone: rectangle and ellipse are both
             // untextured, but need different modes.
             return std::vector<UShape>{instance(INSTANCE_RECTANGLE), instance(INSTANCE_RECTANGLE, 3),
                                        instance(INSTANCE_RECTANGLE), instance(INSTANCE_ELLIPSE)};
         },
         4},
    };
    for (const Case& c : cases) {
        // Must outlive the batch, whose records point back at the shapes.
        const std::vector<UShape> shapes = c.make();
        DrawBatch batch;
        Streams st;
        batch.build_submission_order(shapes);
        batch.write_records(st.vertices, st.instances, st.transforms);
        batch.build_runs();
        EXPECT_EQ(batch.runs.size(), c.runs) << c.name;
    }
}

// A flush larger than the streams hold is written a piece at a time: every piece within the limits, and the
// pieces together draw every vertex and instance once, in order, each vertex under its own shape's matrix.
TEST(ShapeBatch, PiecesWithinTheLimitsDrawTheWholeFlush) {
    struct Case {
        const char* name;
        int shapes;
        int vertices;  // each; 0: an instance
        int matrices;  // distinct matrices, in turn
        int textures;  // distinct textures, in turn: each change starts a draw
        bool solid;    // the middle shape is a translucent solid, drawn alone
        PieceLimits limits;
        size_t pieces;
    };
    // With 64 vertices, two shapes of 30 fit a piece, so 10 need 5. A shape of 300 is cut into
    // 63s, the most whole triangles below 64: 5 pieces. With the solid in the middle it is 5 + 1 +
    // 5 = 11. Then 100 instances by 16 give 7, 600 matrices by 256 give 3, and 100 draws by 8 give
    // 13, as alternating textures stop any merging.
    const Case cases[] = {
        {"fits", 10, 30, 2, 1, false, {}, 1},
        {"vertices", 10, 30, 1, 1, false, {.vertices = 64}, 5},
        {"a shape larger than a piece, cut between triangles", 1, 300, 1, 1, false, {.vertices = 64}, 5},
        {"a shape drawn alone stays whole", 3, 300, 1, 1, true, {.vertices = 64}, 11},
        {"instances", 100, 0, 1, 1, false, {.instances = 16}, 7},
        {"matrices", 600, 3, 600, 1, false, {.transform_blocks = 1}, 3},
        {"draws", 100, 3, 1, 2, false, {.draws = 8}, 13},
    };
    for (const Case& c : cases) {
        std::vector<UShape> shapes;
        std::vector<float> expected_vertices;  // each vertex carries its place in the flush as its z
        std::vector<float> expected_instances;
        for (int i = 0; i < c.shapes; ++i) {
            if (c.vertices == 0) {
                shapes.push_back(instance(INSTANCE_RECTANGLE));
                // The colour carries the instance's place in the flush, to be read back from the
                // stream.
                shapes.back().instance_color = glm::vec4(static_cast<float>(i));
                expected_instances.push_back(static_cast<float>(i));
                continue;
            }
            shapes.push_back(triangles(c.vertices, at_z(static_cast<float>(i % c.matrices))));
            UShape& s = shapes.back();
            // Ids start at 1, because 0 means untextured.
            s.texture_id = c.textures > 1 ? 1 + i % c.textures : 0;
            // Both flags are needed to keep the shape out of merging, and so out of the cutting
            // below.
            s.transparent = s.closed_solid = c.solid && i == c.shapes / 2;
            for (Vertex& v : s.vertices) {
                v.position.z = static_cast<float>(expected_vertices.size());
                expected_vertices.push_back(v.position.z);
            }
        }
        DrawBatch batch;
        batch.build_submission_order(shapes);
        // Cuts mergeable records that exceed the limit into smaller ones. It has to run before
        // piece_end, which only picks record boundaries and could not fit a larger record.
        batch.split_records(c.limits.vertices);
        Streams st;
        std::vector<float> drawn_vertices;
        std::vector<float> drawn_instances;
        size_t pieces = 0;
        int wrong_matrices = 0;
        for (size_t begin = 0; begin < batch.records.size(); ++pieces) {
            const size_t end = batch.piece_end(begin, c.limits);
            // Fatal on purpose: a piece without records would never advance `begin`, and the loop
            // would not end.
            ASSERT_GT(end, begin) << c.name;
            // The streams keep their last bytes, so only a stream mapped again by this piece may
            // be measured; another still holds an earlier piece's data.
            const int maps[3] = {st.vertices.maps, st.instances.maps, st.transforms.maps};
            batch.write_records(st.vertices, st.instances, st.transforms, begin, end);
            batch.build_runs(begin, end);
            // A record that cannot merge may exceed the vertex limit, but only as the sole record
            // of its piece, like the solid with 300 vertices against 64.
            const bool alone = end == begin + 1 && !batch.records[begin].mergeable;
            if (st.vertices.maps > maps[0] && !alone) {
                EXPECT_LE(st.vertices.bytes.size() / 64, c.limits.vertices) << c.name;
            }
            if (st.instances.maps > maps[1]) {
                EXPECT_LE(st.instances.bytes.size() / 96, c.limits.instances) << c.name;
            }
            if (st.transforms.maps > maps[2]) {
                EXPECT_LE(st.transforms.bytes.size() / 16384, c.limits.transform_blocks) << c.name;
            }
            EXPECT_LE(batch.runs.size(), c.limits.draws) << c.name;
            // build_runs leaves only this piece's runs, so each must be followed here, before the
            // next piece replaces both runs and bytes.
            for (const DrawRun& run : batch.runs) {
                const bool instanced = is_instanced(batch.records[run.first_record]);
                for (uint32_t k = run.first; k < run.first + run.count; ++k) {
                    float value = 0.0f;
                    if (instanced) {
                        // Run positions count from the stream's start, so last_first is taken off
                        // to index the last map. Byte 64 is the first colour component.
                        std::memcpy(&value, st.instances.bytes.data() + (k - st.instances.last_first) * 96 + 64, 4);
                        drawn_instances.push_back(value);
                    } else {
                        // Byte 8 is the z of the position, where the vertex's place in the flush
                        // was stored.
                        std::memcpy(&value, st.vertices.bytes.data() + (k - st.vertices.last_first) * 64 + 8, 4);
                        drawn_vertices.push_back(value);
                    }
                }
            }
            // A second pass by record, since a run may span shapes with different matrices. Each
            // vertex is followed through its slot to the matrix a shader would read.
            for (size_t i = begin; i < end; ++i) {
                const DrawRecord& r = batch.records[i];
                if (is_instanced(r)) continue;
                for (uint32_t k = r.first; k < r.first + r.count; ++k) {
                    Vertex v;
                    std::memcpy(static_cast<void*>(&v), st.vertices.bytes.data() + (k - st.vertices.last_first) * 64,
                                64);
                    glm::mat4 m;
                    std::memcpy(
                        &m,
                        st.transforms.bytes.data() +
                            static_cast<size_t>(r.transform_block - static_cast<int>(st.transforms.last_first)) *
                                16384 +
                            (v.transform_slot - 1u) * 64,
                        64);
                    // Counted instead of checked one by one, so a failure reports one number per
                    // case and not one line per vertex.
                    if (m != r.shape->model_matrix) ++wrong_matrices;
                }
            }
            begin = end;
        }
        EXPECT_EQ(pieces, c.pieces) << c.name;
        // Equal lists mean that no vertex was lost, doubled or moved across the piece borders.
        EXPECT_EQ(drawn_vertices, expected_vertices) << c.name;
        EXPECT_EQ(drawn_instances, expected_instances) << c.name;
        EXPECT_EQ(wrong_matrices, 0) << c.name;
    }
}

class ZOrder : public ::testing::Test {
protected:
    void build(std::vector<UShape>& tris, std::vector<UShape> points = {}, std::vector<UShape> lines = {}) {
        // The records point at the shapes, so these lists are kept in the fixture. `tris` remains
        // the caller's and must live as long as the batch is read.
        point_list = std::move(points);
        line_list = std::move(lines);
        batch.build_z_order(point_list, line_list, tris, settings);
    }
    ZOrderSettings settings;
    DrawBatch batch;
    std::vector<UShape> point_list;
    std::vector<UShape> line_list;
};

TEST_F(ZOrder, TransparentShapesGoBackToFrontWhateverTheirOrder) {
    // With GLM's default depth range of -1 to 1, z = 5 lands at -0.5 and z = -5 at 0.5, so the two
    // can be told apart by depth.
    settings.view_projection = glm::ortho(0.0f, 100.0f, 100.0f, 0.0f, -10.0f, 10.0f);
    // The second round submits the far shape first, so an order that merely follows or reverses
    // submission fails in one of the two.
    for (const bool near_first : {true, false}) {
        std::vector<UShape> tris;
        for (const float z :
             near_first ? std::vector<float>{5.0f, -5.0f, 5.0f} : std::vector<float>{-5.0f, 5.0f, 5.0f}) {
            tris.push_back(triangles(3, at_z(z)));
            tris.back().transparent = true;
        }
        tris.push_back(triangles(3));  // opaque: its pass comes first
        build(tris);
        ASSERT_EQ(batch.records.size(), 4u);
        EXPECT_EQ(batch.records[0].pass, DRAW_PASS_OPAQUE);
        // ortho maps larger z nearer (smaller depth): z = -5 is farther and drawn first.
        EXPECT_EQ(batch.records[1].shape->model_matrix, at_z(-5.0f));
        // The two at equal depth keep their submission order.
        const UShape* a = batch.records[2].shape;
        const UShape* b = batch.records[3].shape;
        // All shapes sit in one vector, so the lower address was submitted earlier.
        EXPECT_LT(a, b);
    }
}

TEST_F(ZOrder, SortingFlagSplitsTransparentTrianglesByCentroid) {
    settings.sort_transparent_triangles = true;
    // One shape of three triangles; with the flag set it becomes one record per triangle.
    std::vector<UShape> tris{triangles(9)};
    tris[0].transparent = true;
    // Triangle 1 is nearest, triangle 2 farthest.
    const float z[3] = {0.0f, -0.5f, 0.5f};
    for (int t = 0; t < 3; ++t) {
        for (int k = 0; k < 3; ++k) tris[0].vertices[static_cast<size_t>(t * 3 + k)].position.z = z[t];
    }
    build(tris);
    ASSERT_EQ(batch.records.size(), 3u);
    // first_in_shape counts vertices, so 6 is triangle 2. The depths fall from 0.5 over 0 to -0.5,
    // which is back to front.
    EXPECT_EQ(batch.records[0].first_in_shape, 6u);
    EXPECT_EQ(batch.records[1].first_in_shape, 0u);
    EXPECT_EQ(batch.records[2].first_in_shape, 3u);
    for (const DrawRecord& r : batch.records) {
        EXPECT_EQ(r.count, 3u);
        // Triangles cut from a transparent shape may merge again: their order is already fixed,
        // and the shape is no closed solid.
        EXPECT_TRUE(r.mergeable);
    }
}

// Lit shapes with their own shader or vertex buffer stay unbatched: keyed as lit built-ins they would lose the
// shader or draw their empty vertex list instead of the buffer.
TEST_F(ZOrder, LitShapesKeepTheirShaderAndVertexBuffer) {
    // The middle shape has no vertices of its own, as its geometry is in the vertex buffer.
    std::vector<UShape> tris{triangles(3), triangles(0), triangles(3)};
    for (UShape& s : tris) s.light_enabled = true;
    tris[0].shader = reinterpret_cast<PShader*>(0x10);
    tris[1].vertex_buffer = reinterpret_cast<VertexBuffer*>(0x20);
    build(tris);
    int unbatched = 0;
    for (const DrawRecord& r : batch.records) {
        // Tells the shapes apart by their contents, so the test does not depend on where sorting
        // puts them.
        if (r.shape->shader != nullptr || r.shape->vertex_buffer != nullptr) {
            EXPECT_EQ(r.program, DRAW_PROGRAM_NONE);
            EXPECT_FALSE(r.mergeable);
            ++unbatched;
        } else {
            EXPECT_EQ(r.program, DRAW_PROGRAM_COLOR_LIGHTS);
        }
    }
    // Guards against both special shapes being missing from the records, which would let the loop
    // pass unnoticed.
    EXPECT_EQ(unbatched, 2);
}

TEST_F(ZOrder, PassesAndKeysOrderTheRecords) {
    // These two values lead to the point shader and the geometry line program in the expected
    // order below.
    settings.point_render_mode = 98;
    settings.stroke_render_mode = 85;
    UShape glyph = instance(INSTANCE_DEBUG_GLYPH, 5);
    glyph.instance_transform = at_z(0.25f);
    // Submitted out of order on purpose: the two rectangles with texture 4 are first and last, and
    // the glyph comes before an opaque shape.
    std::vector<UShape> tris{instance(INSTANCE_RECTANGLE, 4), triangles(3), instance(INSTANCE_RECTANGLE),
                             std::move(glyph), instance(INSTANCE_RECTANGLE, 4)};
    UShape line = triangles(4);
    line.mode = LINE_STRIP;
    build(tris, {triangles(6)}, {line});
    std::vector<std::pair<DrawPass, DrawProgram>> order;
    for (const DrawRecord& r : batch.records) order.emplace_back(r.pass, r.program);
    const std::vector<std::pair<DrawPass, DrawProgram>> expected = {
        {DRAW_PASS_OPAQUE, DRAW_PROGRAM_INSTANCED_COLOR},
        {DRAW_PASS_OPAQUE, DRAW_PROGRAM_INSTANCED_TEXTURE},
        {DRAW_PASS_OPAQUE, DRAW_PROGRAM_INSTANCED_TEXTURE},
        {DRAW_PASS_OPAQUE, DRAW_PROGRAM_COLOR},
        {DRAW_PASS_POINTS, DRAW_PROGRAM_POINT},
        {DRAW_PASS_LINES, DRAW_PROGRAM_LINE_GEOMETRY},
        {DRAW_PASS_TRANSPARENT, DRAW_PROGRAM_INSTANCED_TEXTURE}};
    // Inside the opaque pass the records are grouped by key, while the glyph leaves it for the
    // transparent pass, although it uses the same program as the textured rectangles.
    EXPECT_EQ(order, expected);
    // 4 vertices already form whole pairs, so nothing is cut.
    EXPECT_EQ(batch.records[5].count, 4u);
    // The glyph's depth is that of the template's centre under its transform.
    EXPECT_FLOAT_EQ(batch.records[6].depth, 0.25f);
    Streams st;
    // Writing comes before build_runs because runs merge on stream positions and matrix blocks,
    // which exist only once the records are written.
    batch.write_records(st.vertices, st.instances, st.transforms);
    batch.build_runs();
    // The two textured quads are now neighbours and share a run.
    EXPECT_EQ(batch.runs.size(), 6u);
}

}  // namespace
