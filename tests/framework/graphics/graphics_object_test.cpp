// The graphics object's records and starting state: the GPU vertex layout, shape and stroke defaults, the
// light record and what a new graphics object holds before anything is drawn.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "framework/graphics/pgraphics.h"

namespace {

using namespace ostrel;

// The least a back end must add: nothing, every operation has a base body.
class BareGraphics : public PGraphics {
public:
    using PGraphics::PGraphics;
};

// Counts what reaches it and answers a fixed statistics record.
class CountingRenderer : public UShapeRenderer {
public:
    // Drawing calls are swallowed, so a test with this double sees only the shader role and the
    // statistics pass through.
    void flush(const glm::mat4&, const glm::mat4&) override {}
    void init(PGraphics*, const std::vector<PShader*>&) override {}
    void submit_shape(UShape&) override {}
    void set_shader_program(PShader* shader, ShaderProgramType type) override {
        last_shader = shader;
        last_type = type;
    }
    FrameStatistics get_frame_info() override {
        FrameStatistics stats;
        stats.draw_calls = 7;
        // Bit 40 lies beyond 32 bits, so a count narrowed to 32 bits on its way through would
        // arrive as 0.
        stats.bytes_uploaded = 1ull << 40;
        return stats;
    }

    PShader* last_shader = nullptr;
    // The test expects role 10, so a call that did not arrive leaves -1 here and fails the
    // comparison.
    int last_type = -1;
};

TEST(VertexLayout, TransformBytesReadAsIdOrAsSlotAndUserData) {
    Vertex v;
    EXPECT_EQ(v.transform_id, 0u);
    // The slot and the user data share their four bytes with transform_id. On a little-endian
    // machine the slot is the low half and the user data the high half, so 0x1234 and 0xABCD read
    // together as 0xABCD1234.
    v.transform_slot = 0x1234;
    v.user_data = 0xABCD;
    EXPECT_EQ(v.transform_id, 0xABCD1234u);

    unsigned char bytes[sizeof(Vertex)];
    // Copying to raw bytes checks the offsets themselves: the slot starts at byte 60 and the user
    // data at byte 62. A member added before them could still pass the check above but would fail
    // here.
    std::memcpy(bytes, &v, sizeof(v));
    uint16_t slot = 0;
    uint16_t user = 0;
    std::memcpy(&slot, bytes + 60, 2);
    std::memcpy(&user, bytes + 62, 2);
    EXPECT_EQ(slot, 0x1234);
    EXPECT_EQ(user, 0xABCD);
}

TEST(VertexLayout, NewVertexTakesTheDefaults) {
    Vertex v;
    // With w = 1 a translation matrix moves the position; the normal's w = 0 makes it a direction
    // that a translation leaves alone.
    EXPECT_EQ(v.position, glm::vec4(0, 0, 0, 1));
    EXPECT_EQ(v.normal, glm::vec4(0, 0, 0, 0));
    EXPECT_EQ(v.color, glm::vec4(1, 1, 1, 1));
    EXPECT_EQ(v.tex_coord, glm::vec3(0, 0, 0));
}

TEST(ShapeRecords, DefaultShapeCarriesDefaultStrokeAndNeutralInstanceData) {
    UShape shape;
    // Plain numbers tie the test to the values, so renumbering the constant behind a default fails
    // here even if its name stays.
    EXPECT_EQ(shape.mode, 0);
    EXPECT_EQ(shape.draw_mode, 16);
    EXPECT_EQ(shape.stroke.point_size, 1.0f);
    EXPECT_EQ(shape.stroke.stroke_weight, 1.0f);
    EXPECT_EQ(shape.stroke.stroke_join, 52);
    EXPECT_EQ(shape.stroke.stroke_cap, 64);
    EXPECT_FLOAT_EQ(shape.stroke.join_resolution, 0.349066f);
    EXPECT_FLOAT_EQ(shape.stroke.cap_resolution, 0.349066f);
    EXPECT_EQ(shape.stroke.miter_limit, 163.0f);
    EXPECT_FALSE(shape.filled || shape.transparent || shape.closed || shape.closed_solid || shape.light_enabled);
    EXPECT_EQ(shape.texture_id, 0);
    EXPECT_EQ(shape.shader, nullptr);
    EXPECT_EQ(shape.vertex_buffer, nullptr);
    EXPECT_EQ(shape.model_matrix, glm::mat4(1.0f));
    EXPECT_EQ(shape.instance_kind, 0);
    // Multiplying by the identity matrix or by white changes nothing, and the rectangle is the
    // whole unit square whether its last two numbers are a size or a far corner.
    EXPECT_EQ(shape.instance_transform, glm::mat4(1.0f));
    EXPECT_EQ(shape.instance_color, glm::vec4(1.0f));
    EXPECT_EQ(shape.instance_uv_rect, glm::vec4(0, 0, 1, 1));
    EXPECT_EQ(shape.builtin_shader, 0);
}

TEST(LightingRecord, DefaultsAreZeroedThenSetSoEqualStatesCompareEqualByBytes) {
    const LightingState a = LightingState::defaults();
    const LightingState b = LightingState::defaults();
    // memcmp also sees any padding between the fields, so the whole record has to be cleared
    // before single fields are set. Comparing field by field would not notice leftover padding.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(LightingState)), 0);
    EXPECT_EQ(a.light_count, 0);
    EXPECT_EQ(a.current_light_specular, glm::vec3(0.0f));
    EXPECT_EQ(a.current_light_falloff, glm::vec3(1, 0, 0));
    EXPECT_EQ(a.normal_matrix, glm::mat3(1.0f));
    EXPECT_EQ(a.light_matrix, glm::mat4(1.0f));
    EXPECT_EQ(a.ambient, glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(a.specular, glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(a.emissive, glm::vec4(0.1f, 0.1f, 0.1f, 1.0f));
    EXPECT_EQ(a.shininess, 64.0f);
    // The slots are checked although light_count is 0, because the byte comparison covers unused
    // slots too.
    for (int i = 0; i < MAX_LIGHTS; ++i) {
        EXPECT_EQ(a.light_type[i], 0);
        EXPECT_EQ(a.light_position[i], glm::vec4(0.0f));
        EXPECT_EQ(a.light_spot[i], glm::vec2(0.0f));
    }
}

TEST(GraphicsObject, StartsWithTheDocumentedState) {
    BareGraphics g(true);
    EXPECT_EQ(g.color_fill, glm::vec4(1, 1, 1, 1));
    EXPECT_TRUE(g.fill_enabled);
    EXPECT_EQ(g.color_stroke, glm::vec4(0, 0, 0, 1));
    EXPECT_TRUE(g.stroke_enabled);
    EXPECT_FALSE(g.tint_enabled);
    EXPECT_EQ(g.stroke_state.stroke_weight, 1.0f);
    EXPECT_EQ(g.stroke_state.point_size, 1.0f);
    EXPECT_EQ(g.stroke_state.stroke_join, BEVEL_FAST);
    EXPECT_EQ(g.stroke_state.stroke_cap, FLAT);
    EXPECT_EQ(g.ellipse_detail, 36);
    EXPECT_EQ(g.arc_detail, 36);
    EXPECT_EQ(g.bezier_detail, 20);
    EXPECT_EQ(g.curve_detail, 20);
    EXPECT_EQ(g.sphere_detail_u, 15);
    EXPECT_EQ(g.sphere_detail_v, 15);
    EXPECT_EQ(g.render_mode, RENDER_MODE_SORTED_BY_SUBMISSION_ORDER);
    EXPECT_EQ(g.stroke_render_mode, STROKE_RENDER_MODE_TRIANGULATE_2D);
    EXPECT_EQ(g.point_render_mode, POINT_RENDER_MODE_TRIANGULATE);
    EXPECT_EQ(g.blend_mode, BLEND);
    EXPECT_EQ(g.color_mode, RGB);
    EXPECT_EQ(g.color_range, glm::vec4(255.0f));
    EXPECT_EQ(g.rect_mode, CORNER);
    EXPECT_EQ(g.image_mode, CORNER);
    EXPECT_EQ(g.shape_mode, CORNER);
    EXPECT_EQ(g.ellipse_mode, CENTER);
    EXPECT_EQ(g.shape_kind, POLYGON);
    EXPECT_EQ(g.polygon_triangulation, 113);
    EXPECT_EQ(g.pixel_density, 1);
    EXPECT_EQ(g.default_far_plane, 10000.0f);
    EXPECT_EQ(g.pixel_format, PIXEL_FORMAT_RGBA8);
    EXPECT_TRUE(g.render_to_offscreen);
    EXPECT_FALSE(g.depth_test_enabled);
    EXPECT_FALSE(g.gpu_copy_enabled);
    EXPECT_FALSE(g.sort_transparent_triangles);
    EXPECT_TRUE(g.auto_flush_on_matrix_change_enabled);
    EXPECT_FALSE(g.lights_enabled);
    const LightingState lights = LightingState::defaults();
    EXPECT_EQ(std::memcmp(&g.light_state, &lights, sizeof(LightingState)), 0);
    // This is the all-zero matrix, not the identity a default UShape holds: a point multiplied by
    // it becomes (0, 0, 0, 0) until a real matrix is set.
    EXPECT_EQ(g.model_matrix, glm::mat4(0.0f));
    EXPECT_EQ(g.framebuffer.width, 0);
    EXPECT_EQ(g.shape_renderer, nullptr);
    // The image base of a graphics object is drawn bottom-up and never queues its own texture.
    EXPECT_TRUE(g.flip_y);
    EXPECT_FALSE(g.release_texture);
    EXPECT_EQ(g.texture_id, -1);
    EXPECT_EQ(g.width, 0.0f);
    EXPECT_EQ(g.renderer_name(), "PGraphics");
    EXPECT_FALSE(g.is_opengl());
}

TEST(GraphicsObject, OnlyTheFullConstructorReservesTheRecordingLists) {
    // The expected room is 64 MiB counted in vertices: with a 64-byte Vertex, 67108864 / 64 =
    // 1048576. The check below uses "at least" because reserve may allocate more than it was asked
    // for.
    const size_t reserved = (size_t{64} << 20) / sizeof(Vertex);
    BareGraphics full;
    EXPECT_GE(full.fill_vertices.capacity(), reserved);
    EXPECT_GE(full.stroke_vertices.capacity(), reserved);
    BareGraphics light(false);
    EXPECT_LT(light.fill_vertices.capacity(), reserved);
    EXPECT_LT(light.stroke_vertices.capacity(), reserved);
}

TEST(GraphicsObject, StatisticsAndShaderRolesPassThroughTheRenderer) {
    BareGraphics g(true);
    // Without a renderer the call still answers, with a record whose draw count is 0.
    EXPECT_EQ(g.get_frame_statistics().draw_calls, 0u);
    g.set_shader_program(nullptr, SHADER_PROGRAM_LINE);  // no renderer: nothing happens

    CountingRenderer renderer;
    g.shape_renderer = &renderer;
    EXPECT_EQ(g.get_frame_statistics().draw_calls, 7u);
    EXPECT_EQ(g.get_frame_statistics().bytes_uploaded, 1ull << 40);
    g.set_shader_program(nullptr, SHADER_PROGRAM_INSTANCED_TEXTURE);
    EXPECT_EQ(renderer.last_type, 10);
    // The renderer is declared after g and so destroyed before it. Clearing the pointer keeps g's
    // destructor from seeing a dead object.
    g.shape_renderer = nullptr;
}

}  // namespace
