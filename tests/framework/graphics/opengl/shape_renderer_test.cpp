// The renderer object around the batching core, without a context: what it counts per frame and how it takes
// shaders over, against the recording GL table.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "framework/graphics/opengl/pshader.h"
#include "framework/graphics/opengl/ushape_renderer_opengl3.h"
#include "framework/graphics/pgraphics.h"
#include "tests/framework/graphics/opengl/fake_gl.h"
#include "tests/framework/graphics/opengl/log_capture.h"

namespace {

using namespace ostrel;

TEST(RendererStatistics, FrameCountsFreezeAtTheNextFrame) {
    UShapeRendererOpenGL_3 renderer;
    EXPECT_EQ(renderer.get_frame_info().shapes_submitted, 0u);
    EXPECT_EQ(renderer.get_frame_info().frames_per_second, 0.0f);
    for (int i = 0; i < 3; ++i) {
        UShape s;
        s.instance_kind = i == 2 ? INSTANCE_DEBUG_GLYPH : INSTANCE_RECTANGLE;
        s.texture_id = i == 2 ? 5 : 0;
        renderer.submit_shape(s);
    }
    for (int i = 0; i < 2; ++i) {
        UShape s;
        s.mode = TRIANGLES;
        s.transparent = true;
        s.light_enabled = true;
        s.vertices.resize(3);
        renderer.submit_shape(s);
        EXPECT_TRUE(s.vertices.empty());  // moved, not copied
    }
    UShape line;
    line.mode = LINE_LOOP;
    renderer.submit_shape(line);
    UShape points;
    points.mode = POINTS;
    renderer.submit_shape(points);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    renderer.begin_frame();
    const FrameStatistics f = renderer.get_frame_info();
    EXPECT_EQ(f.shapes_submitted, 7u);
    EXPECT_EQ(f.opaque_shapes, 5u);  // instances count as opaque, glyph cells too
    EXPECT_EQ(f.transparent_shapes, 2u);
    EXPECT_EQ(f.instanced_shapes, 3u);
    EXPECT_EQ(f.light_shapes, 2u);
    EXPECT_EQ(f.textured_shapes, 1u);
    EXPECT_EQ(f.line_shapes, 1u);
    EXPECT_EQ(f.point_and_line_shapes, 2u);
    EXPECT_GT(f.frames_per_second, 0.0f);
    EXPECT_LT(f.frames_per_second, 500.0f);  // measured from construction
    renderer.begin_frame();
    EXPECT_EQ(renderer.get_frame_info().shapes_submitted, 0u);
}

// A plain fill is added to the shape submitted before it only where the grown shape draws what the two would: a
// plain fill of whole triangles under the same matrix, and no hook watching each shape. Quads go as their
// triangles, so that they are added to triangles and triangles to them. Added or not, each counts as submitted.
TEST(PlainFills, AreAddedToTheShapeBeforeOnlyWhenItDrawsTheSame) {
    const glm::mat4 moved = glm::mat4(1.0f) * 2.0f;
    struct Case {
        const char* name;
        int tail_kind;
        int kind;
        size_t vertices;
        glm::mat4 model;
        bool transparent_tail, textured_tail, hook;
        size_t added;  // vertices added to the tail
    };
    const Case cases[] = {
        {"triangles", TRIANGLES, TRIANGLES, 6, glm::mat4(1.0f), false, false, false, 6},
        {"quads after triangles", TRIANGLES, QUADS, 8, glm::mat4(1.0f), false, false, false, 12},
        {"triangles after a quad", QUADS, TRIANGLES, 3, glm::mat4(1.0f), false, false, false, 0},
        {"another matrix", TRIANGLES, TRIANGLES, 3, moved, false, false, false, 0},
        {"a broken triangle", TRIANGLES, TRIANGLES, 4, glm::mat4(1.0f), false, false, false, 0},
        {"a polygon", POLYGON, POLYGON, 5, glm::mat4(1.0f), false, false, false, 0},
        {"after a translucent shape", TRIANGLES, TRIANGLES, 3, glm::mat4(1.0f), true, false, false, 0},
        {"after a textured shape", TRIANGLES, TRIANGLES, 3, glm::mat4(1.0f), false, true, false, 0},
        {"with a hook on each shape", TRIANGLES, TRIANGLES, 3, glm::mat4(1.0f), false, false, true, 0},
    };
    const PGraphics::ShapeHook hook = [](const UShape&, PGraphics*) {};
    PGraphics graphics;  // one for all cases: making one is most of the test's time
    graphics.noStroke();
    graphics.fill_f(0.0f, 1.0f, 0.0f, 1.0f);
    for (const Case& c : cases) {
        graphics.fill_triangles_hook = c.hook ? hook : nullptr;
        graphics.model_matrix = c.model;
        UShapeRendererOpenGL_3 renderer;
        renderer.graphics = &graphics;
        graphics.shape_renderer = &renderer;
        UShape tail;
        tail.mode = c.tail_kind;
        tail.filled = true;
        tail.transparent = c.transparent_tail;
        tail.texture_id = c.textured_tail ? 4 : 0;
        tail.vertices.resize(c.tail_kind == QUADS ? 4 : 3);
        renderer.submit_shape(tail);
        graphics.beginShape(c.kind);
        for (size_t i = 0; i < c.vertices; ++i) graphics.vertex(static_cast<float>(i), 0.0f);
        graphics.endShape(false);
        ASSERT_EQ(renderer.shapes.size(), c.added != 0 ? 1u : 2u) << c.name;
        EXPECT_EQ(renderer.shapes[0].vertices.size(), (c.tail_kind == QUADS ? 4 : 3) + c.added) << c.name;
        renderer.begin_frame();
        EXPECT_EQ(renderer.get_frame_info().shapes_submitted, 2u) << c.name;
        graphics.shape_renderer = nullptr;
    }
}

// `triangle` and `rect` add plain fills to the shape before them only while it stands: not across a hook, a
// matrix change, a shape that takes no additions, or the flush that frees it (writing into it then would write
// into freed memory).
TEST(PlainFills, TrianglesAndRectanglesWriteIntoTheOfferedListOnlyWhileItStands) {
    struct Case {
        const char* name;
        void (*between)(PGraphics&, UShapeRendererOpenGL_3&);  // done between the first and the second shape
        size_t shapes;                                         // held by the renderer afterwards
        uint32_t submitted;                                    // counted for the frame
        bool joins;                                            // the second shape went into the first one's list
    };
    const Case cases[] = {
        {"nothing", [](PGraphics&, UShapeRendererOpenGL_3&) {}, 1, 2, true},
        {"a hook",
         [](PGraphics& g, UShapeRendererOpenGL_3&) { g.fill_triangles_hook = [](const UShape&, PGraphics*) {}; }, 2, 2,
         false},
        {"a translation", [](PGraphics& g, UShapeRendererOpenGL_3&) { g.translate(1.0f, 0.0f); }, 2, 2, false},
        {"a translucent fill", [](PGraphics& g, UShapeRendererOpenGL_3&) { g.fill_f(1.0f, 0.0f, 0.0f, 0.5f); }, 2, 2,
         false},
        {"a line",
         [](PGraphics& g, UShapeRendererOpenGL_3&) {
             g.stroke_f(1.0f, 1.0f, 1.0f, 1.0f);
             g.line(0.0f, 0.0f, 5.0f, 5.0f);
             g.noStroke();
         },
         3, 3, false},
        {"a flush", [](PGraphics&, UShapeRendererOpenGL_3& r) { r.prepare_next_flush_frame(); }, 1, 2, false},
    };
    for (const bool rectangles : {false, true}) {
        const size_t each = rectangles ? 6 : 3;  // a rectangle goes as two triangles
        for (const Case& c : cases) {
            const std::string name = std::string(c.name) + (rectangles ? ", rectangles" : ", triangles");
            PGraphics graphics;
            UShapeRendererOpenGL_3 renderer;
            renderer.graphics = &graphics;
            graphics.shape_renderer = &renderer;
            graphics.resetMatrix();  // as `beginDraw` would
            graphics.noStroke();
            graphics.fill_f(0.0f, 1.0f, 0.0f, 1.0f);
            auto draw = [&](float x) {
                if (rectangles) {
                    graphics.rect(x, 0.0f, 4.0f, 3.0f);
                } else {
                    graphics.triangle(x, 0.0f, x + 4.0f, 0.0f, x, 3.0f);
                }
            };
            draw(0.0f);
            c.between(graphics, renderer);
            draw(10.0f);
            ASSERT_EQ(renderer.shapes.size(), c.shapes) << name;
            // A rectangle that is no plain fill is recorded as a quad, ending at its fourth corner.
            const bool quad = rectangles && graphics.color_fill.a < 1.0f;
            ASSERT_EQ(renderer.shapes.back().vertices.size(), c.joins ? 2 * each : quad ? 4 : each) << name;
            // The second shape's last corner, with the fill's colour.
            const Vertex& v = renderer.shapes.back().vertices.back();
            EXPECT_EQ(v.position, glm::vec4(10.0f, rectangles && !quad ? 0.0f : 3.0f, 0.0f, 1.0f)) << name;
            EXPECT_EQ(v.color, graphics.color_fill) << name;
            renderer.begin_frame();
            EXPECT_EQ(renderer.get_frame_info().shapes_submitted, c.submitted) << name;
        }
    }
}

// A shader whose destruction is observable.
struct TracedShader : PShader {
    explicit TracedShader(int* deaths_) : PShader("traced"), deaths(deaths_) {}
    ~TracedShader() override { ++*deaths; }
    int* deaths;
};

class RendererShaders : public ::testing::Test {
protected:
    void SetUp() override {
        fake_gl::install();
        GLFunctions& gl = gl_functions;
        gl.glGenTextures = [](GLsizei, GLuint* out) { *out = 31; };
        gl.glTexImage2D = [](GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) {};
        gl.glTexParameteri = [](GLenum, GLenum, GLint) {};
        gl.glGetUniformBlockIndex = [](GLuint, const GLchar*) -> GLuint { return 0; };
        gl.glUniformBlockBinding = [](GLuint p, GLuint, GLuint) { fake_gl::record("glUniformBlockBinding", p); };
        for (int i = 0; i < SHADER_PROGRAM_TYPE_COUNT; ++i) {
            auto* shader = new TracedShader(&deaths);
            shader->program = static_cast<uint32_t>(100 + i);
            renderer.shaders.push_back(shader);
        }
    }
    void TearDown() override { gl_functions = GLFunctions{}; }
    int deaths = 0;
    UShapeRendererOpenGL_3 renderer;
};

TEST_F(RendererShaders, ReplacingAShaderDeletesTheOldOneAndLooksEverythingUpAgain) {
    LogCapture log;
    renderer.init_shaders(renderer.shaders);
    EXPECT_EQ(renderer.programs[SHADER_PROGRAM_POINT].id, 104u);
    EXPECT_EQ(renderer.white_texture, 31u);
    fake_gl::calls().clear();
    auto* point = new TracedShader(&deaths);
    point->program = 200;
    renderer.set_shader_program(point, SHADER_PROGRAM_POINT);
    EXPECT_EQ(deaths, 1);  // the replaced one; the renderer owns shaders, so it would leak otherwise
    EXPECT_EQ(renderer.programs[SHADER_PROGRAM_POINT].id, 200u);
    EXPECT_EQ(renderer.white_texture, 31u);
    EXPECT_EQ(fake_gl::count("glUniformBlockBinding"), 9u);    // every program but the instanced two
    renderer.set_shader_program(point, SHADER_PROGRAM_POINT);  // the same one again: kept
    EXPECT_EQ(deaths, 1);
}

TEST_F(RendererShaders, BadRolesAndNullShadersChangeNothing) {
    LogCapture log;
    renderer.init_shaders(renderer.shaders);
    log.errors.clear();
    for (int i = 0; i < 2; ++i) {
        renderer.set_shader_program(nullptr, SHADER_PROGRAM_LINE);
        renderer.set_shader_program(renderer.shaders[0], static_cast<ShaderProgramType>(11));
    }
    EXPECT_EQ(LogCapture::count(log.errors, "'set_shader_program' :: invalid shader role"), 2u);
    EXPECT_LE(LogCapture::count(log.warnings, "shader is nullptr"), 1u);  // once per process
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(renderer.programs[SHADER_PROGRAM_LINE].id, 105u);
}

TEST_F(RendererShaders, AMissingShaderStopsTheTakeOver) {
    LogCapture log;
    std::vector<PShader*> list(renderer.shaders.begin(), renderer.shaders.begin() + 10);
    renderer.init_shaders(list);
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0], "shader_programms[10] is 'nullptr' shaders are not configured ... abort");
    EXPECT_EQ(renderer.programs[0].id, 0u);
}

}  // namespace
