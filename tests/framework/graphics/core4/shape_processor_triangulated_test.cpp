// Strokes as triangles: the screen-space outline mapped back to world space, the cached inverse camera (against
// GLU's unprojection), the cameras that cannot be inverted, and tubes.
#include <GL/glu.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>
#include <utility>

#include "tests/framework/graphics/core4/processor_fixture.h"
#include "tests/support/allocation_counter.h"

namespace {

using namespace ostrel;
using core4::make_shape;
using kelvane_test::in_a_fresh_process;

class Stroke2D : public core4::ProcessorTest {
protected:
    // World = pixels: an identity view and an orthographic projection of [0, 800] × [0, 600].
    void pixel_camera() {
        graphics.view_matrix = glm::mat4(1.0f);
        graphics.projection_matrix = glm::ortho(0.0f, 800.0f, 0.0f, 600.0f, -10.0f, 10.0f);
    }

    std::vector<UShape> convert(UShape shape) {
        std::vector<UShape> out;
        processor.convert_stroke_shape_to_triangles_2D(out, shape);
        return out;
    }

    // Converts into `out` (room for one record made beforehand); the allocations that made.
    int allocations_converting(std::vector<UShape>& out, UShape& shape) {
        out.reserve(1);
        kelvane_test::AllocationScope scope;
        processor.convert_stroke_shape_to_triangles_2D(out, shape);
        return scope.count();
    }

    // A world position as the renderer draws it: in pixels of the 800 × 600 surface.
    glm::vec2 to_pixels(const glm::vec4& world) const {
        const glm::vec4 clip = graphics.projection_matrix * graphics.view_matrix * world;
        return {(clip.x / clip.w * 0.5f + 0.5f) * 800.0f, (1.0f - (clip.y / clip.w * 0.5f + 0.5f)) * 600.0f};
    }
};

TEST_F(Stroke2D, InverseCameraMapsTheScreenCentreToTheSurfaceCentre) {
    pixel_camera();
    for (double z : {-0.5, 0.0, 0.5}) {
        const glm::dvec4 world = processor.inverse_view_projection() * glm::dvec4(0.0, 0.0, z, 1.0);
        // The float projection holds 2 / 800 and 2 / 600 only to single precision.
        EXPECT_NEAR(world.x / world.w, 400.0, 1e-4);
        EXPECT_NEAR(world.y / world.w, 300.0, 1e-4);
    }
}

TEST_F(Stroke2D, OutlineRecordIsAWorldSpaceTriangleListWithoutTheStrokesTextureOrLights) {
    pixel_camera();
    UShape shape = make_shape(LINE_STRIP, {{100, 100, 0}, {300, 100, 0}});
    shape.stroke.stroke_weight = 10.0f;
    shape.model_matrix = glm::translate(glm::mat4(1.0f), glm::vec3(50, 0, 0));
    shape.texture_id = 5;
    shape.light_enabled = true;
    shape.transparent = true;
    shape.builtin_shader = 3;
    const std::vector<UShape> out = convert(std::move(shape));
    ASSERT_EQ(out.size(), 1u);
    const UShape& outline = out[0];
    EXPECT_EQ(outline.mode, TRIANGLES);
    EXPECT_EQ(outline.draw_mode, DRAW_MODE_SAME_AS_SHAPE);
    EXPECT_TRUE(outline.filled);
    EXPECT_TRUE(outline.transparent);
    EXPECT_EQ(outline.texture_id, 0);
    EXPECT_FALSE(outline.light_enabled);
    EXPECT_EQ(outline.builtin_shader, 0);
    EXPECT_EQ(outline.model_matrix, glm::mat4(1.0f));
    EXPECT_EQ(outline.stroke.stroke_weight, 1.0f);
    ASSERT_EQ(outline.vertices.size() % 3, 0u);
    ASSERT_FALSE(outline.vertices.empty());
    // The outline lies around the translated segment, 5 pixels either side, with w = 1.
    for (const Vertex& v : outline.vertices) {
        EXPECT_EQ(v.position.w, 1.0f);
        EXPECT_GE(v.position.x, 150.0f - 1e-3f);
        EXPECT_LE(v.position.x, 350.0f + 1e-3f);
        EXPECT_NEAR(std::abs(v.position.y - 100.0f), 5.0f, 1e-3f);
    }
}

TEST_F(Stroke2D, KeepsItsWidthInPixelsUnderAPerspectiveCamera) {
    // The recording graphics starts with the frame's perspective camera.
    UShape shape = make_shape(LINE_STRIP, {{200, 300, -400}, {600, 300, -400}});
    shape.stroke.stroke_weight = 8.0f;
    const std::vector<UShape> out = convert(std::move(shape));
    ASSERT_EQ(out.size(), 1u);
    ASSERT_FALSE(out[0].vertices.empty());
    const float centre_y = to_pixels(glm::vec4(400, 300, -400, 1)).y;
    for (const Vertex& v : out[0].vertices) EXPECT_NEAR(std::abs(to_pixels(v.position).y - centre_y), 4.0f, 1e-2f);
}

TEST_F(Stroke2D, AnEmptyStrokeAppendsNothing) {
    pixel_camera();
    EXPECT_TRUE(convert(make_shape(LINE_STRIP, {})).empty());
    EXPECT_TRUE(convert(make_shape(TRIANGLES, {{0, 0, 0}, {1, 1, 0}})).empty()) << "no complete triangle";
}

TEST_F(Stroke2D, TheInverseIsRecomputedOnlyWhenAMatrixChanges) {
    pixel_camera();
    const glm::dmat4 first = processor.inverse_view_projection();
    // A marked cache that is still current comes back as it is.
    const glm::dmat4 marker(42.0);
    processor.cached_inverse_view_projection = marker;
    EXPECT_EQ(processor.inverse_view_projection(), marker);

    graphics.view_matrix[3][0] = 1.0f;
    const glm::dmat4 moved = processor.inverse_view_projection();
    EXPECT_NE(moved, marker);
    EXPECT_NEAR(moved[3][0], first[3][0] - 1.0, 1e-9);

    processor.cached_inverse_view_projection = marker;
    graphics.projection_matrix[0][0] *= 2.0f;
    EXPECT_NE(processor.inverse_view_projection(), marker);
}

// The unprojection of a point of normalised device coordinates by GLU, which inverts projection × modelview
// itself.
glm::dvec3 glu_unproject(const glm::dvec3& ndc, const glm::mat4& view, const glm::mat4& projection) {
    GLdouble modelview[16], proj[16];
    for (int i = 0; i < 16; i++) {
        modelview[i] = view[i / 4][i % 4];
        proj[i] = projection[i / 4][i % 4];
    }
    const GLint viewport[4] = {0, 0, 800, 600};
    glm::dvec3 out;
    EXPECT_EQ(gluUnProject((ndc.x + 1.0) * 400.0, (ndc.y + 1.0) * 300.0, (ndc.z + 1.0) * 0.5, modelview, proj, viewport,
                           &out.x, &out.y, &out.z),
              GL_TRUE);
    return out;
}

TEST_F(Stroke2D, InverseMapsPointsLikeGluUnProject) {
    struct Camera {
        const char* name;
        glm::mat4 view, projection;
    };
    const Camera cameras[] = {
        {"orthographic", glm::lookAt(glm::vec3(50, 80, 300), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0)),
         glm::ortho(-400.0f, 400.0f, -300.0f, 300.0f, 1.0f, 1000.0f)},
        {"perspective", glm::lookAt(glm::vec3(400, 300, 520), glm::vec3(380, 310, 0), glm::vec3(0, 1, 0)),
         glm::perspective(glm::radians(60.0f), 800.0f / 600.0f, 5.0f, 2000.0f)},
        {"the frame's camera", graphics.view_matrix, graphics.projection_matrix},
    };
    for (const Camera& camera : cameras) {
        SCOPED_TRACE(camera.name);
        graphics.view_matrix = camera.view;
        graphics.projection_matrix = camera.projection;
        const glm::dmat4 inverse = processor.inverse_view_projection();
        for (const glm::dvec3 ndc :
             {glm::dvec3(0, 0, 0), glm::dvec3(-0.9, 0.7, 0.5), glm::dvec3(0.3, -1, -0.95), glm::dvec3(1, 1, 0.99)}) {
            const glm::dvec4 r = inverse * glm::dvec4(ndc, 1.0);
            const glm::dvec3 ours = glm::dvec3(r) / r.w;
            const glm::dvec3 glu = glu_unproject(ndc, camera.view, camera.projection);
            EXPECT_NEAR(ours.x, glu.x, 1e-5);
            EXPECT_NEAR(ours.y, glu.y, 1e-5);
            EXPECT_NEAR(ours.z, glu.z, 1e-5);
        }
    }
}

TEST_F(Stroke2D, ACameraThatCannotBeInvertedDrawsNothingAndWarnsOnce) {
    in_a_fresh_process([&] {
        const float inf = std::numeric_limits<float>::infinity();
        glm::mat4 zero_size_ortho(1.0f);
        zero_size_ortho[0][0] = inf;  // 2 / (right - left) with left == right
        zero_size_ortho[3][0] = -std::numeric_limits<float>::quiet_NaN();
        glm::mat4 flattening(1.0f);
        flattening[2][2] = 0.0f;
        const glm::mat4 singular[] = {glm::mat4(0.0f), zero_size_ortho, flattening};
        for (const glm::mat4& projection : singular) {
            graphics.view_matrix = glm::mat4(1.0f);
            graphics.projection_matrix = projection;
            UShape shape = make_shape(LINE_STRIP, {{0, 0, 0}, {0.5f, 0.5f, 0}});
            EXPECT_TRUE(convert(std::move(shape)).empty());
        }
        graphics.projection_matrix = glm::mat4(1.0f);
        graphics.view_matrix[0] = glm::vec4(std::numeric_limits<float>::quiet_NaN());  // a degenerate look-at
        EXPECT_TRUE(convert(make_shape(LINE_STRIP, {{0, 0, 0}, {0.5f, 0.5f, 0}})).empty());
        EXPECT_EQ(warned("projection x view cannot be inverted"), 1);

        // Drawing resumes as soon as the camera can be inverted again.
        pixel_camera();
        const std::vector<UShape> out = convert(make_shape(LINE_STRIP, {{100, 100, 0}, {200, 100, 0}}));
        ASSERT_EQ(out.size(), 1u);
        for (const Vertex& v : out[0].vertices) EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y));
    });
}

TEST_F(Stroke2D, AnOutlineThatUnprojectsToInfinityIsSkippedWithOneWarning) {
    in_a_fresh_process([&] {
        // Swapping z and w is its own inverse; points at z = 10000 get depth 1 / 10000, which the outline's
        // depth bias brings to exactly 0: the unprojected w of every outline vertex.
        glm::mat4 swap(1.0f);
        swap[2] = glm::vec4(0, 0, 0, 1);
        swap[3] = glm::vec4(0, 0, 1, 0);
        graphics.view_matrix = glm::mat4(1.0f);
        graphics.projection_matrix = swap;
        for (int i = 0; i < 2; i++) {
            EXPECT_TRUE(convert(make_shape(LINE_STRIP, {{-2000, 0, 10000}, {2000, 1000, 10000}})).empty());
        }
        EXPECT_EQ(warned("stroke outline maps to infinity"), 1);
    });
}

// An outline corner that overflows to infinity or NaN in pixels skips its stroke, on the default camera, on an
// orthographic camera seen at a slant and on a perspective one alike.
TEST_F(Stroke2D, AnOutlineCornerBeyondFloatRangeSkipsTheStrokeWithOneWarning) {
    in_a_fresh_process([&] {
        const glm::mat4 slanted = glm::lookAt(glm::vec3(50, 80, 300), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
        struct Camera {
            const char* name;
            glm::mat4 view, projection;
        };
        const Camera cameras[] = {
            {"the frame's camera", graphics.view_matrix, graphics.projection_matrix},
            {"pixels", glm::mat4(1.0f), glm::ortho(0.0f, 800.0f, 0.0f, 600.0f, -10.0f, 10.0f)},
            {"slanted orthographic", slanted, glm::ortho(-400.0f, 400.0f, -300.0f, 300.0f, 1.0f, 1000.0f)},
            {"perspective", slanted, glm::perspective(glm::radians(60.0f), 800.0f / 600.0f, 5.0f, 2000.0f)},
        };
        const float far = std::numeric_limits<float>::max();
        for (const Camera& camera : cameras) {
            SCOPED_TRACE(camera.name);
            graphics.view_matrix = camera.view;
            graphics.projection_matrix = camera.projection;
            EXPECT_FALSE(convert(make_shape(LINE_STRIP, {{10, 10, 0}, {60, 20, 0}})).empty());
            EXPECT_TRUE(convert(make_shape(LINE_STRIP, {{-far, 10, 0}, {far, 20, 0}, {60, 20, 0}})).empty());
        }
        EXPECT_EQ(warned("stroke outline maps to infinity"), 1);
    });
}

// Strokes are outlined thousands of times a frame: once warm, each stroke allocates only its output list,
// whichever road (fast quads, or the outline polygon in several pieces) its join and cap take.
TEST_F(Stroke2D, AWarmConversionAllocatesOnlyTheOutputList) {
    pixel_camera();
    struct Case {
        int join;
        int cap;
        bool closed;
    };
    const Case cases[] = {
        {BEVEL_FAST, FLAT, false}, {MITER_FAST, FLAT, true}, {NONE, FLAT, false}, {ROUND, ROUND, false},
        {MITER, SQUARE, false},    {BEVEL, POINTED, false},  {ROUND, FLAT, true}, {MITER_FAST, ROUND, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "join " << c.join << " cap " << c.cap << " closed " << c.closed);
        // 70 points: the outline polygon is filled in three pieces.
        UShape zigzag = core4::make_row(LINE_STRIP, 70, c.closed);
        for (Vertex& v : zigzag.vertices) v.position += glm::vec4(50.0f, 300.0f + 40.0f * v.position.y, 0, 0);
        zigzag.stroke.stroke_weight = 6.0f;
        zigzag.stroke.stroke_join = c.join;
        zigzag.stroke.stroke_cap = c.cap;
        ASSERT_FALSE(convert(zigzag).empty());  // warm-up
        std::vector<UShape> out;
        out.reserve(4);
        std::vector<UShape> input(4, zigzag);
        int allocations = 0;
        {
            kelvane_test::AllocationScope scope;
            for (UShape& shape : input) processor.convert_stroke_shape_to_triangles_2D(out, shape);
            allocations = scope.count();
        }
        ASSERT_EQ(out.size(), 4u);
        EXPECT_LE(allocations, 4);
    }
}

// A recycled vertex list often has room for the outline of its points: the outline then takes it over.
TEST_F(Stroke2D, AStrokeListWithRoomHoldsItsOutline) {
    pixel_camera();
    UShape ring = core4::make_row(POLYGON, 36, true);
    for (Vertex& v : ring.vertices) v.position += glm::vec4(100.0f, 300.0f, 0, 0);
    ASSERT_FALSE(convert(ring).empty());  // warm-up
    ring.vertices.reserve(1024);
    const Vertex* storage = ring.vertices.data();
    std::vector<UShape> out;
    const int allocations = allocations_converting(out, ring);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].vertices.data(), storage);
    EXPECT_EQ(out[0].vertices.size(), 36u * 9u) << "a quad and a bevel per segment of the closed ring";
    EXPECT_EQ(allocations, 0);
}

// Lines, triangles and quads are outlined group by group: each group exactly as a strip of its own (open for
// lines, closed otherwise), in order, in one output record, and a warm conversion of a many-group stroke (a
// dashed ring) allocates only that record's list. Line sets take a road of their own when every segment is a
// plain quad in front of the eye: the same under a perspective camera, with colours that change from group to
// group, and when round caps or a point behind the eye send them the long way.
TEST_F(Stroke2D, GroupKindsOutlineEachGroupAsItsOwnStripAndAllocateOnlyTheOutput) {
    const glm::mat4 frame_view = graphics.view_matrix, frame_projection = graphics.projection_matrix;
    struct Setup {
        const char* name;
        bool frame_camera;
        int cap;
        bool coloured;
        bool one_behind_the_eye;
    };
    const Setup setups[] = {
        {"pixels", false, FLAT, false, false},
        {"perspective, colours changing every other group", true, FLAT, true, false},
        {"round caps", true, ROUND, true, false},
        {"a point behind the eye", true, FLAT, false, true},
    };
    struct Case {
        int kind;
        size_t group;
        bool closed;
    };
    for (const Setup& setup : setups) {
        SCOPED_TRACE(setup.name);
        if (setup.frame_camera) {
            graphics.view_matrix = frame_view;
            graphics.projection_matrix = frame_projection;
        } else {
            pixel_camera();
        }
        for (const Case c : {Case{LINES, 2, false}, Case{TRIANGLES, 3, true}, Case{QUADS, 4, true}}) {
            SCOPED_TRACE(testing::Message() << "kind " << c.kind);
            UShape shape = core4::make_row(c.kind, 12 * c.group + 1);  // one vertex short of another group
            for (size_t i = 0; i < shape.vertices.size(); ++i) {
                Vertex& v = shape.vertices[i];
                v.position = glm::vec4(100.0f + 3.0f * v.position.x,
                                       200.0f + 7.0f * v.position.y * v.position.x / 10.0f, 0.5f, 1.0f);
                if (setup.coloured) v.color = glm::vec4(static_cast<float>(i / (2 * c.group)), 0.5f, 0.25f, 1.0f);
            }
            if (setup.one_behind_the_eye) shape.vertices[5].position.z = 5000.0f;
            shape.stroke.stroke_weight = 3.0f;
            shape.stroke.stroke_cap = setup.cap;
            std::vector<Vertex> expected;
            bool skipped = false;  // a group cut at the eye unprojects to infinity: the whole stroke is skipped
            for (size_t k = 0; k + c.group <= shape.vertices.size(); k += c.group) {
                UShape strip = shape;
                strip.mode = LINE_STRIP;
                strip.closed = c.closed;
                strip.vertices.assign(shape.vertices.begin() + static_cast<std::ptrdiff_t>(k),
                                      shape.vertices.begin() + static_cast<std::ptrdiff_t>(k + c.group));
                const std::vector<UShape> piece = convert(strip);
                skipped = skipped || piece.empty();
                if (piece.empty()) continue;
                ASSERT_EQ(piece.size(), 1u);
                expected.insert(expected.end(), piece[0].vertices.begin(), piece[0].vertices.end());
            }
            const std::vector<UShape> whole = convert(shape);
            EXPECT_EQ(skipped, setup.one_behind_the_eye);
            if (skipped) {
                EXPECT_TRUE(whole.empty());
                continue;
            }
            ASSERT_EQ(whole.size(), 1u);
            ASSERT_EQ(whole[0].vertices.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i) {
                ASSERT_EQ(whole[0].vertices[i].position, expected[i].position) << i;
                ASSERT_EQ(whole[0].vertices[i].color, expected[i].color) << i;
            }
            std::vector<UShape> out;
            EXPECT_EQ(allocations_converting(out, shape), 1);
            EXPECT_TRUE(convert(make_shape(c.kind, {{0, 0, 0}})).empty()) << "no complete group";
        }
    }
}

// --- tubes ---

using Tube = core4::ProcessorTest;

std::vector<Vertex> row_of_three(float y = 0.0f) {
    return make_shape(LINE_STRIP, {{0, y, 0}, {10, y, 0}, {20, y, 0}}).vertices;
}

// Ring r's vertex k sits in the mesh as a or c of side k + 1 (vertex k) between rings r and r + 1, or as b of
// the last pair.
const Vertex& ring_vertex(const std::vector<Vertex>& mesh, size_t ring, size_t k) { return mesh[24 * ring + 6 * k]; }

void expect_near(const glm::vec4& got, const glm::vec4& expected) {
    for (int i = 0; i < 4; i++) EXPECT_NEAR(got[i], expected[i], 1e-6f) << i;
}

TEST_F(Tube, OpenTubeRingsFollowTheFrame) {
    const std::vector<Vertex> mesh = generate_tube_mesh(row_of_three(), false, 1.0f);
    ASSERT_EQ(mesh.size(), 48u);
    const glm::vec4 ring0[4] = {{0, 0, 1, 1}, {0, -1, 0, 1}, {0, 0, -1, 1}, {0, 1, 0, 1}};
    for (size_t k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        const Vertex& v = ring_vertex(mesh, 0, k);
        expect_near(v.position, ring0[k]);
        expect_near(v.normal, glm::vec4(glm::vec3(ring0[k]), 0));
        EXPECT_EQ(v.tex_coord, glm::vec3(0.25f * static_cast<float>(k), 0, 0));
        EXPECT_EQ(v.color, glm::vec4(0, 0, 0, 1));
    }
    EXPECT_NEAR(ring_vertex(mesh, 1, 0).tex_coord.y, 1.0f / 3.0f, 1e-7f);
    EXPECT_EQ(ring_vertex(mesh, 1, 0).color.r, 1.0f);
    // Ring 2 appears only as b and d of the last pair.
    EXPECT_NEAR(mesh[24 + 1].tex_coord.y, 2.0f / 3.0f, 1e-7f);
    expect_near(mesh[24 + 1].position, glm::vec4(20, 0, 1, 1));
    // Each side: a, b, c, c, b, d.
    EXPECT_EQ(mesh[2].position, mesh[3].position);
    EXPECT_EQ(mesh[1].position, mesh[4].position);
}

TEST_F(Tube, ClosedTubeJoinsBackOntoItsFirstRing) {
    const std::vector<Vertex> mesh = generate_tube_mesh(row_of_three(), true, 1.0f);
    ASSERT_EQ(mesh.size(), 72u);
    // The first tangent is (P1 - P2) normalised, (-1, 0, 0): the frame starts with N = (0, 0, -1).
    expect_near(ring_vertex(mesh, 0, 0).position, glm::vec4(0, 0, -1, 1));
    const Vertex& last_b = mesh[48 + 1];
    EXPECT_EQ(last_b.position, ring_vertex(mesh, 0, 0).position);
    EXPECT_EQ(last_b.tex_coord.y, 0.0f);
}

TEST_F(Tube, TheUpVectorAvoidsTheTangent) {
    const std::vector<Vertex> vertical = make_shape(LINE_STRIP, {{5, 0, 0}, {5, 10, 0}}).vertices;
    const std::vector<Vertex> mesh = generate_tube_mesh(vertical, false, 2.0f);
    ASSERT_EQ(mesh.size(), 24u);
    // Tangent (0, 1, 0) takes up = (1, 0, 0): N = (0, 0, -1).
    expect_near(ring_vertex(mesh, 0, 0).position, glm::vec4(5, 0, -2, 1));
}

TEST_F(Tube, DegenerateStripsGiveNoTube) {
    EXPECT_TRUE(generate_tube_mesh(make_shape(LINE_STRIP, {{1, 1, 1}}).vertices, false, 1.0f).empty());
    EXPECT_TRUE(generate_tube_mesh(make_shape(LINE_STRIP, {{1, 1, 1}, {1, 1, 1}}).vertices, false, 1.0f).empty());
    EXPECT_TRUE(generate_tube_mesh(make_shape(LINE_STRIP, {{0, 0, 0}, {5, 0, 0}}).vertices, true, 1.0f).empty());
}

TEST_F(Tube, EveryStripBecomesATubeRecordAndTheModeWarnsOnce) {
    in_a_fresh_process([&] {
        UShape quads = make_shape(
            QUADS, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 5}, {10, 0, 5}, {10, 10, 5}, {0, 10, 5}});
        quads.stroke.stroke_weight = 4.0f;
        quads.transparent = true;
        quads.model_matrix = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3));
        std::vector<UShape> out;
        ShapeProcessor::convert_stroke_shape_to_triangles_3D_tube(out, quads);
        UShape empty = make_shape(LINE_STRIP, {});
        ShapeProcessor::convert_stroke_shape_to_triangles_3D_tube(out, empty);
        ASSERT_EQ(out.size(), 2u);
        for (const UShape& tube : out) {
            EXPECT_EQ(tube.mode, TRIANGLES);
            EXPECT_TRUE(tube.filled && tube.transparent);
            EXPECT_EQ(tube.vertices.size(), 96u) << "a closed strip of four points";
            EXPECT_EQ(tube.model_matrix[3], glm::vec4(1, 2, 3, 1));
        }
        // Radius: half the stroke weight, around the strip's points in the shape's own coordinates.
        EXPECT_NEAR(glm::length(glm::vec3(out[1].vertices[0].position) - glm::vec3(0, 0, 5)), 2.0f, 1e-5f);
        EXPECT_EQ(warned("stroke render mode 'STROKE_RENDER_MODE_TUBE_3D' is not tested"), 1);
    });
}

}  // namespace
