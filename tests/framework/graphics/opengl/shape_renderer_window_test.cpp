// The shape renderer drawing into an offscreen framebuffer on Xvfb's Mesa: draw calls counted at the GL table
// (independent of the renderer's own statistics), pictures read back with glReadPixels. Every case ends with
// the debug output having recorded no GL error.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <map>
#include <memory>
#include <vector>

#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_debug_output.h"
#include "framework/graphics/opengl/gl_state_cache.h"
#include "framework/graphics/opengl/opengl_window.h"
#include "framework/graphics/opengl/pshader.h"
#include "framework/graphics/opengl/shader_sources.h"
#include "framework/graphics/opengl/ushape_renderer_opengl3.h"
#include "framework/graphics/opengl/vertex_buffer.h"
#include "framework/graphics/pgraphics.h"
#include "framework/platform/backend.h"
#include "framework/platform/sdl_calls.h"
#include "tests/framework/graphics/opengl/log_capture.h"
#include "tests/support/fresh_process.h"
#include "tests/support/x_display.h"

// The counter below replaces these entries of the table, so it needs their member names.
#undef glDrawArrays
#undef glDrawElementsBaseVertex
#undef glDrawArraysInstanced
#undef glUniform4fv
#undef glBufferData

namespace {

using kelvane_test::in_a_fresh_process;

using namespace ostrel;

constexpr int SIZE = 64;

// Counts the draw calls that reach GL, passing them on.
struct DrawCounter {
    static inline PFNGLDRAWARRAYSPROC draw_arrays = nullptr;
    static inline PFNGLDRAWELEMENTSBASEVERTEXPROC draw_elements = nullptr;
    static inline PFNGLDRAWARRAYSINSTANCEDPROC draw_instanced = nullptr;
    static inline PFNGLUNIFORM4FVPROC uniform4fv = nullptr;
    static inline int vec4_uniforms = 0;
    static inline int arrays = 0;  // draws of the vertex stream, by array or by index
    static inline int instanced = 0;
    static inline GLsizei last_instance_count = 0;

    static void install() {
        draw_arrays = gl_functions.glDrawArrays;
        draw_instanced = gl_functions.glDrawArraysInstanced;
        gl_functions.glDrawArrays = [](GLenum mode, GLint first, GLsizei n) {
            ++arrays;
            draw_arrays(mode, first, n);
        };
        draw_elements = gl_functions.glDrawElementsBaseVertex;
        gl_functions.glDrawElementsBaseVertex = [](GLenum mode, GLsizei n, GLenum type, const void* indices,
                                                   GLint base) {
            ++arrays;
            draw_elements(mode, n, type, indices, base);
        };
        gl_functions.glDrawArraysInstanced = [](GLenum mode, GLint first, GLsizei n, GLsizei instances) {
            ++instanced;
            last_instance_count = instances;
            draw_instanced(mode, first, n, instances);
        };
        uniform4fv = gl_functions.glUniform4fv;
        gl_functions.glUniform4fv = [](GLint location, GLsizei n, const GLfloat* v) {
            ++vec4_uniforms;
            uniform4fv(location, n, v);
        };
        reset();
    }
    static void reset() { arrays = instanced = vec4_uniforms = 0; }
};

// The largest store specified for each buffer name, passing the calls on.
struct StoreSizes {
    static inline PFNGLBUFFERDATAPROC buffer_data = nullptr;
    static inline std::map<GLuint, long long> largest;

    static void install() {
        buffer_data = gl_functions.glBufferData;
        gl_functions.glBufferData = [](GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
            const GLenum binding = target == GL_ARRAY_BUFFER     ? GL_ARRAY_BUFFER_BINDING
                                   : target == GL_UNIFORM_BUFFER ? GL_UNIFORM_BUFFER_BINDING
                                                                 : 0;
            if (binding != 0) {
                GLint name = 0;
                glGetIntegerv(binding, &name);
                long long& l = largest[static_cast<GLuint>(name)];
                l = std::max(l, static_cast<long long>(size));
            }
            buffer_data(target, size, data, usage);
        };
        largest.clear();
    }
};

class RendererWindow : public ::testing::Test {
protected:
    void SetUp() override {
        print_console_info_during_initialization = false;
        ASSERT_TRUE(kelvane_test::init_x11_video({.video = true})) << SDL_GetError();
        OpenGLGraphicsInfo info;
        info.width = SIZE;
        info.height = SIZE;
        ASSERT_TRUE(SUBSYSTEM_GRAPHICS_OPENGL::init(&window, &context, info));
        DrawCounter::install();
        glGenFramebuffers(1, &fbo);
        glGenRenderbuffers(2, renderbuffers);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, SIZE, SIZE);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, SIZE, SIZE);
        OGL_bind_framebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, SIZE, SIZE);

        graphics = std::make_unique<PGraphics>(true);
        graphics->width = SIZE;
        graphics->height = SIZE;
        make_renderer();
        projection = glm::ortho(0.0f, float(SIZE), float(SIZE), 0.0f, -10.0f, 10.0f);
        clear();
    }

    void TearDown() override {
        if (context != nullptr) {
            graphics->shape_renderer = nullptr;
            renderer.reset();
            VertexBuffer::delete_queued_gl_objects();
            glDeleteFramebuffers(1, &fbo);
            glDeleteRenderbuffers(2, renderbuffers);
            EXPECT_EQ(gl_error_count(), 0u) << (gl_error_messages().empty() ? "" : gl_error_messages()[0]);
            SDL_GL_DestroyContext(context);
        }
        if (window != nullptr) SDL_DestroyWindow(window);
        gl_state_cache.invalidate();
        backend::set_native_window(nullptr);
        OGL_unload_functions();
        backend::reset_sdl_calls();
        backend::platform_quit();
    }

    // A renderer of its own, with fresh streams, for the graphics.
    void make_renderer() {
        graphics->shape_renderer = nullptr;
        renderer.reset();
        std::vector<PShader*> shaders;
        for (int i = 0; i < builtin_shape_program_count; ++i) {
            shaders.push_back(OGL3_load_shader(*builtin_shape_program_sources()[i]));
        }
        renderer = std::make_unique<UShapeRendererOpenGL_3>();
        renderer->init(graphics.get(), shaders);
        graphics->shape_renderer = renderer.get();
    }
    // Default modes and a cleared picture between the checks of one case.
    void reset() {
        graphics->render_mode = RENDER_MODE_SORTED_BY_SUBMISSION_ORDER;
        graphics->stroke_render_mode = STROKE_RENDER_MODE_TRIANGULATE_2D;
        graphics->point_render_mode = POINT_RENDER_MODE_TRIANGULATE;
        graphics->depth_test_enabled = false;
        graphics->light_snapshots.clear();
        clear();
        DrawCounter::reset();
    }
    void clear() {
        OGL_depth_mask(true);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void flush() {
        DrawCounter::reset();
        renderer->flush(glm::mat4(1.0f), projection);
    }
    // RGBA at (x, y) counted from the top, as the projection places shapes.
    std::array<int, 4> pixel(int x, int y) {
        uint8_t p[4] = {};
        OGL_bind_framebuffer(GL_READ_FRAMEBUFFER, fbo);
        glReadPixels(x, SIZE - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }

    static UShape quad(float x, float y, float w, float h, glm::vec4 colour, float z = 0.0f) {
        UShape s;
        s.mode = TRIANGLES;
        s.filled = true;
        s.transparent = colour.a < 1.0f;
        s.model_matrix = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, z));
        const glm::vec2 c[6] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y}, {x + w, y + h}, {x, y + h}};
        for (const glm::vec2& p : c) {
            Vertex v;
            v.position = glm::vec4(p, 0.0f, 1.0f);
            v.color = colour;
            s.vertices.push_back(v);
        }
        return s;
    }
    static UShape instance(float x, float y, float w, float h, glm::vec4 colour) {
        UShape s;
        s.instance_kind = INSTANCE_RECTANGLE;
        s.instance_transform = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(x, y, 0)), glm::vec3(w, h, 1));
        s.instance_color = colour;
        return s;
    }
    void submit(UShape s) { renderer->submit_shape(s); }

    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint fbo = 0;
    GLuint renderbuffers[2] = {};
    std::unique_ptr<PGraphics> graphics;
    std::unique_ptr<UShapeRendererOpenGL_3> renderer;
    glm::mat4 projection{1.0f};
};

// Runs, transform blocks, the ring, instances, culled solids and vertex buffers. One window for several checks keeps
// the window tests few.
TEST_F(RendererWindow, BatchedInstancedAndRetainedDraws) {
    {
        renderer->begin_frame();
        for (int i = 0; i < 1000; ++i) submit(quad(8, 8, 16, 16, {1, 0, 0, 1}));
        flush();
        EXPECT_EQ(DrawCounter::arrays, 1);
        EXPECT_EQ(pixel(16, 16), (std::array<int, 4>{255, 0, 0, 255}));
        EXPECT_EQ(pixel(40, 40), (std::array<int, 4>{0, 0, 0, 255}));
        renderer->begin_frame();
        EXPECT_EQ(renderer->get_frame_info().draw_calls, 1u);
        EXPECT_EQ(renderer->get_frame_info().shapes_submitted, 1000u);
        EXPECT_EQ(renderer->get_frame_info().bytes_uploaded, 6000u * 64u);

        // Triangles are drawn by index: a run longer than the index buffer made so far grows it, and its last
        // triangles land too (under a ceiling whose pieces hold more than the first index buffer).
        renderer->vertex_stream.max_bytes = uint64_t{16} << 20;
        clear();
        for (int i = 0; i < 12000; ++i) submit(quad(0, 0, 1, 1, {1, 0, 0, 1}));
        submit(quad(48, 48, 4, 4, {0, 0, 1, 1}));
        flush();
        EXPECT_EQ(DrawCounter::arrays, 1);
        EXPECT_EQ(pixel(50, 50), (std::array<int, 4>{0, 0, 255, 255}));
        EXPECT_EQ(pixel(0, 0), (std::array<int, 4>{255, 0, 0, 255}));
        renderer->begin_frame();

        // Each flush sets the blend state of its first run: under BLEND an opaque shape replaces what lies below
        // although the flush before ended blending additively.
        graphics->blendMode(ADD);
        submit(quad(0, 0, 4, 4, {1, 1, 1, 0.5f}));
        flush();
        graphics->blendMode(BLEND);
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        submit(quad(0, 0, 4, 4, {0.25f, 0, 0, 1}));
        flush();
        EXPECT_EQ(pixel(2, 2), (std::array<int, 4>{64, 0, 0, 255}));

        // Any other blend mode combines opaque colours too, in either order, instanced or not: red (200, 0, 0)
        // added onto green (0, 120, 0) is (200, 120, 0), not red alone.
        const glm::vec4 red(200.0f / 255.0f, 0.0f, 0.0f, 1.0f);
        for (const RenderMode mode : {RENDER_MODE_SORTED_BY_SUBMISSION_ORDER, RENDER_MODE_SORTED_BY_Z_ORDER}) {
            graphics->render_mode = mode;
            for (const bool instanced : {false, true}) {
                graphics->blendMode(ADD);
                glClearColor(0.0f, 120.0f / 255.0f, 0.0f, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                submit(instanced ? instance(0, 0, 4, 4, red) : quad(0, 0, 4, 4, red));
                flush();
                EXPECT_EQ(pixel(2, 2), (std::array<int, 4>{200, 120, 0, 255}))
                    << mode << (instanced ? " instanced" : "");
            }
        }
        // They are drawn in the order submitted, which matters where the last colour wins: in depth order a quad
        // under an instance was drawn last, keyed by program.
        graphics->blendMode(REPLACE);
        submit(quad(0, 0, 4, 4, {0, 0, 1, 1}));
        submit(instance(0, 0, 4, 4, red));
        flush();
        EXPECT_EQ(pixel(2, 2), (std::array<int, 4>{200, 0, 0, 255}));
        graphics->blendMode(BLEND);
        graphics->render_mode = RENDER_MODE_SORTED_BY_SUBMISSION_ORDER;
        renderer->begin_frame();

        // 300 matrices: two transform blocks, two draw calls, every quad where its own matrix put it.
        clear();
        for (int i = 0; i < 300; ++i) {
            UShape s = quad(0, 0, 1, 1, {0, 1, 0, 1});
            s.model_matrix = glm::translate(glm::mat4(1.0f), glm::vec3(i % 60, i / 60, 0.0f));
            submit(std::move(s));
        }
        flush();
        EXPECT_EQ(DrawCounter::arrays, 2);
        EXPECT_EQ(pixel(59, 4), (std::array<int, 4>{0, 255, 0, 255}));  // quad 299, in the second block
        EXPECT_EQ(pixel(0, 5), (std::array<int, 4>{0, 0, 0, 255}));

        // One matrix for a whole run, not the identity: the quads land where it puts them.
        clear();
        for (int i = 0; i < 3; ++i) {
            UShape s = quad(i * 4.0f, 0, 2, 2, {1, 1, 1, 1});
            s.model_matrix = glm::translate(glm::mat4(1.0f), glm::vec3(30.0f, 20.0f, 0.0f));
            submit(std::move(s));
        }
        flush();
        EXPECT_EQ(DrawCounter::arrays, 1);
        EXPECT_EQ(pixel(39, 21), (std::array<int, 4>{255, 255, 255, 255}));
        EXPECT_EQ(pixel(1, 1), (std::array<int, 4>{0, 0, 0, 255}));

        // Twenty more flushes of the same size go round the vertex ring, waiting on its fences.
        for (int f = 0; f < 20; ++f) {
            clear();
            submit(quad(static_cast<float>(f), 0, 1, 1, {0, 0, 1, 1}));
            flush();
            EXPECT_EQ(pixel(f, 0), (std::array<int, 4>{0, 0, 255, 255})) << f;
        }
        EXPECT_LT(renderer->vertex_stream.cursor, renderer->vertex_stream.capacity);
    }
    reset();
    {
        graphics->render_mode = RENDER_MODE_SORTED_BY_Z_ORDER;
        for (int i = 0; i < 10000; ++i) {
            UShape s;
            s.instance_kind = INSTANCE_RECTANGLE;
            s.instance_transform = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(i % 32, 2, 0)), glm::vec3(1));
            s.instance_color = glm::vec4(1, 1, 0, 1);
            submit(std::move(s));
        }
        flush();
        EXPECT_EQ(DrawCounter::instanced, 1);
        EXPECT_EQ(DrawCounter::last_instance_count, 10000);
        EXPECT_EQ(pixel(31, 2), (std::array<int, 4>{255, 255, 0, 255}));

        graphics->render_mode = RENDER_MODE_SORTED_BY_SUBMISSION_ORDER;
        UShape box = quad(40, 40, 10, 10, {0, 0, 1, 0.5f});
        box.closed_solid = true;
        submit(std::move(box));
        flush();
        EXPECT_EQ(DrawCounter::arrays, 2);  // front faces culled, then back faces
    }
    reset();
    {
        uint64_t generation = 0;
        draw_generation_counter = &generation;
        VertexBuffer mesh;
        for (const Vertex& v : quad(0, 32, 16, 16, {0, 1, 1, 1}).vertices) mesh.add_vertex(v);
        UShape s;
        s.mode = POLYGON;
        s.filled = true;
        s.vertex_buffer = &mesh;
        submit(std::move(s));
        flush();
        EXPECT_EQ(DrawCounter::arrays, 1);
        EXPECT_EQ(pixel(8, 40), (std::array<int, 4>{0, 255, 255, 255}));
        EXPECT_EQ(generation, 2u);  // the buffer's draw and the flush
        draw_generation_counter = nullptr;
    }
    reset();
    // Shapes submitted through the graphics reuse the vertex lists of the last flush's shapes: the second frame
    // draws its own triangles, none of the first's. Plain fills under one matrix join the first one's list.
    {
        graphics->beginDraw();
        graphics->noStroke();
        graphics->fill_f(1.0f, 0.0f, 1.0f, 1.0f);
        for (int i = 0; i < 8; ++i) graphics->triangle(i * 8.0f, 0, i * 8.0f + 8, 0, i * 8.0f, 8);
        flush();
        EXPECT_EQ(pixel(2, 2), (std::array<int, 4>{255, 0, 255, 255}));
        ASSERT_GE(renderer->vertex_storage.size(), 1u);
        clear();
        const size_t after_first = renderer->vertex_storage.size();
        graphics->fill_f(0.0f, 1.0f, 0.0f, 1.0f);
        for (int i = 0; i < 8; ++i) graphics->triangle(i * 8.0f, 16, i * 8.0f + 8, 16, i * 8.0f, 24);
        EXPECT_EQ(renderer->vertex_storage.size(), after_first - 1);
        flush();
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(pixel(i * 8 + 2, 2), (std::array<int, 4>{0, 0, 0, 255})) << i;
            EXPECT_EQ(pixel(i * 8 + 2, 18), (std::array<int, 4>{0, 255, 0, 255})) << i;
        }
        // A frame like the last one gives every shape back the list it was drawn from, grown to its drawn form
        // (a stroke's outline), so no list moves: handed out in reverse, small shapes took the large lists and
        // large ones reallocated, frame after frame.
        const auto frame = [&] {
            graphics->stroke_f(1.0f, 1.0f, 1.0f, 1.0f);
            graphics->strokeWeight(2.0f);
            graphics->noFill();
            graphics->beginShape(POLYGON);
            for (int i = 0; i < 24; ++i) graphics->vertex(4.0f + i * 2.0f, 30.0f + (i % 2) * 4.0f);
            graphics->endShape(false);
            graphics->fill_f(0.0f, 0.0f, 1.0f, 1.0f);
            graphics->beginShape(TRIANGLE_FAN);
            for (const glm::vec2 p : {glm::vec2(4, 40), glm::vec2(12, 40), glm::vec2(12, 48), glm::vec2(4, 48)}) {
                graphics->vertex(p.x, p.y);
            }
            graphics->endShape(true);
            std::vector<const Vertex*> lists;
            for (const UShape& shape : renderer->shapes) lists.push_back(shape.vertices.data());
            flush();
            return lists;
        };
        frame();
        const std::vector<const Vertex*> second = frame();
        EXPECT_EQ(frame(), second);
    }
    reset();
    // Triangles and rectangles under two matrices, in submission order: each drawn where its own matrix puts it,
    // each counted, all in one draw call.
    {
        renderer->begin_frame();
        graphics->beginDraw();
        graphics->noStroke();
        graphics->fill_f(1.0f, 1.0f, 0.0f, 1.0f);
        graphics->triangle(0, 40, 8, 40, 0, 48);
        graphics->rect(0, 50, 4, 4);
        graphics->translate(16.0f, 0.0f);
        graphics->triangle(0, 40, 8, 40, 0, 48);
        graphics->rect(0, 50, 4, 4);
        graphics->triangle(8, 40, 16, 40, 8, 48);
        flush();
        for (const auto& [x, y] : {std::pair{1, 41}, {1, 51}, {17, 41}, {17, 51}, {25, 41}}) {
            EXPECT_EQ(pixel(x, y), (std::array<int, 4>{255, 255, 0, 255})) << x << "," << y;
        }
        EXPECT_EQ(pixel(9, 41), (std::array<int, 4>{0, 0, 0, 255}));
        EXPECT_EQ(DrawCounter::arrays, 1);
        renderer->begin_frame();
        EXPECT_EQ(renderer->get_frame_info().shapes_submitted, 5u);
        EXPECT_EQ(renderer->get_frame_info().opaque_shapes, 5u);
    }
    reset();
    // A replaced colour program draws every run, those under one matrix too.
    {
        PShader* blue = OGL3_load_shader(shader_source_color.get_vertex_source(),
                                         "#version 330 core\nout vec4 fragColor;\n"
                                         "void main() { fragColor = vec4(0.0, 0.0, 1.0, 1.0); }\n",
                                         "");
        ASSERT_NE(blue, nullptr);
        renderer->set_shader_program(blue, SHADER_PROGRAM_COLOR);
        submit(quad(8, 8, 4, 4, {1, 0, 0, 1}));
        flush();
        EXPECT_EQ(pixel(9, 9), (std::array<int, 4>{0, 0, 255, 255}));
    }
}

// A frame larger than the streams hold is drawn in pieces, in order: no store passes its ceiling, and the picture
// is the one the frame drawn at once makes, in either order, with instances, thousands of matrices and a shape
// drawn alone that is larger than a piece.
TEST_F(RendererWindow, AFrameLargerThanTheStreamsDrawsWholeWithinTheirCeilings) {
    StoreSizes::install();
    const auto frame = [&](RenderMode mode) {
        reset();
        graphics->render_mode = mode;
        for (int i = 0; i < 3000; ++i) {
            UShape s = quad(0, 0, 3, 3, {(i % 7) / 6.0f, (i % 5) / 4.0f, (i % 3) / 2.0f, 0.5f});
            s.model_matrix = glm::translate(glm::mat4(1.0f), glm::vec3(i % 61, (i / 61) % 61, 0.0f));
            submit(std::move(s));
            if (i % 10 == 0) submit(instance(i % 59, (i / 7) % 59, 2, 2, {1, (i % 4) / 3.0f, 0, 1}));
        }
        UShape solid = quad(0, 0, 0, 0, {0, 0, 1, 0.5f});
        solid.vertices.clear();
        solid.closed_solid = true;
        for (int i = 0; i < 100; ++i) {
            const UShape q = quad((i % 10) * 6.0f, (i / 10) * 6.0f, 5, 5, {0, 0, 1, 0.5f});
            solid.vertices.insert(solid.vertices.end(), q.vertices.begin(), q.vertices.end());
        }
        submit(std::move(solid));
        flush();
        std::vector<uint8_t> picture(SIZE * SIZE * 4);
        OGL_bind_framebuffer(GL_READ_FRAMEBUFFER, fbo);
        glReadPixels(0, 0, SIZE, SIZE, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
        return picture;
    };
    for (const RenderMode mode : {RENDER_MODE_SORTED_BY_SUBMISSION_ORDER, RENDER_MODE_SORTED_BY_Z_ORDER}) {
        make_renderer();
        const std::vector<uint8_t> at_once = frame(mode);
        // Ceilings far below the frame's 1.2 MB of vertices, 300 instances and 3,000 matrices (12 blocks); the
        // solid's 600 vertices are more than a piece of 512.
        make_renderer();
        const uint64_t ceilings[3] = {64 * 1024, 96 * 64, uint64_t{4} * renderer->transform_stream.element_size};
        renderer->vertex_stream.max_bytes = ceilings[0];
        renderer->instance_stream.max_bytes = ceilings[1];
        renderer->transform_stream.max_bytes = ceilings[2];
        StoreSizes::largest.clear();
        const std::vector<uint8_t> in_pieces = frame(mode);
        EXPECT_TRUE(in_pieces == at_once) << mode;
        const uint32_t buffers[3] = {renderer->vertex_stream.buffer, renderer->instance_stream.buffer,
                                     renderer->transform_stream.buffer};
        for (int i = 0; i < 3; ++i) {
            EXPECT_LE(StoreSizes::largest[buffers[i]], static_cast<long long>(ceilings[i])) << mode << " stream " << i;
        }
        EXPECT_GT(StoreSizes::largest[buffers[0]], 0) << mode;
    }
    gl_functions.glBufferData = StoreSizes::buffer_data;
}

// Back-to-front composition, light uploads and blended glyph cells. One window for several checks keeps the window
// tests few.
TEST_F(RendererWindow, DepthOrderLightsAndGlyphs) {
    // Translucent quads at different depths compose back to front whatever their submission order: the result is
    // the "over" composite of the colours from the farthest to the nearest.
    {
        graphics->render_mode = RENDER_MODE_SORTED_BY_Z_ORDER;
        graphics->depth_test_enabled = true;
        const glm::vec4 near_colour(1.0f, 0.0f, 0.0f, 0.5f);
        const glm::vec4 far_colour(0.0f, 0.4f, 1.0f, 0.6f);
        glm::vec3 expected(0.0f);
        for (const glm::vec4& c : {far_colour, near_colour}) expected = glm::vec3(c) * c.a + expected * (1.0f - c.a);
        for (const bool near_first : {true, false}) {
            clear();
            UShape near_quad = quad(10, 10, 30, 30, near_colour, 5.0f);
            UShape far_quad = quad(20, 20, 30, 30, far_colour, -5.0f);
            if (near_first) {
                submit(std::move(near_quad));
                submit(std::move(far_quad));
            } else {
                submit(std::move(far_quad));
                submit(std::move(near_quad));
            }
            flush();
            const std::array<int, 4> p = pixel(30, 30);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], expected[i] * 255.0f, 1.0) << near_first << " channel " << i;
        }
    }
    reset();
    // Lit runs upload their light state once per change of snapshot; debug glyph cells blend, so the transparent
    // texels of a glyph show the background instead of black.
    {
        for (const float ambient : {0.2f, 0.9f}) {
            LightingState state = LightingState::defaults();
            state.ambient = glm::vec4(ambient, ambient, ambient, 1.0f);
            state.emissive = glm::vec4(0.0f, ambient, 0.0f, 1.0f);
            graphics->light_snapshots.push_back(state);
        }
        for (const int snapshot : {0, 0, 1, 1}) {
            UShape s = quad(static_cast<float>(snapshot * 32), 0, 16, 16, {1, 1, 1, 1});
            s.light_enabled = true;
            s.light_state_index = snapshot;
            submit(std::move(s));
        }
        flush();
        EXPECT_EQ(DrawCounter::arrays, 2);
        EXPECT_EQ(DrawCounter::vec4_uniforms, 2 * 3);  // ambient, specular and emissive per upload, no lights
        EXPECT_LT(pixel(8, 8)[1], pixel(40, 8)[1]);

        GLuint texture = 0;
        glGenTextures(1, &texture);
        OGL_active_texture(0);
        OGL_bind_texture_2d(texture);
        const uint8_t texels[8] = {255, 255, 255, 255, 0, 0, 0, 0};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        for (const RenderMode mode : {RENDER_MODE_SORTED_BY_SUBMISSION_ORDER, RENDER_MODE_SORTED_BY_Z_ORDER}) {
            graphics->render_mode = mode;
            glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            UShape glyph;
            glyph.instance_kind = INSTANCE_DEBUG_GLYPH;
            glyph.texture_id = static_cast<int32_t>(texture);
            glyph.instance_transform =
                glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(0, 48, 0)), glm::vec3(16, 8, 1));
            submit(std::move(glyph));
            flush();
            EXPECT_EQ(pixel(4, 52), (std::array<int, 4>{255, 255, 255, 255})) << mode;
            EXPECT_EQ(pixel(12, 52), (std::array<int, 4>{0, 0, 255, 255})) << mode;
        }
        OGL_delete_texture(texture);
    }
}

// Custom shaders, native strokes, unknown render modes and kinds. One window for several checks keeps the window tests
// few.
TEST_F(RendererWindow, SingleShapesAndOddInput) {
    in_a_fresh_process([&] {
        // An unknown render mode draws in submission order (warned once); a kind without a GL primitive is skipped
        // (warned once) instead of reaching GL as an invalid enum.
        {
            LogCapture log;
            graphics->render_mode = static_cast<RenderMode>(150);
            for (int i = 0; i < 2; ++i) {
                submit(quad(0, 0, 8, 8, {1, 1, 1, 1}));
                UShape quads = quad(16, 0, 8, 8, {1, 1, 1, 1});
                quads.draw_mode = QUADS;  // the processor keeps a fill's draw kind, which has no GL primitive
                submit(std::move(quads));
                flush();
            }
            EXPECT_EQ(pixel(4, 4), (std::array<int, 4>{255, 255, 255, 255}));
            EXPECT_EQ(pixel(20, 4), (std::array<int, 4>{0, 0, 0, 255}));
            EXPECT_EQ(LogCapture::count(log.warnings, "unknown render mode 150"), 1u);
            EXPECT_EQ(LogCapture::count(log.warnings, "shape mode not supported"), 1u);
        }
        reset();
        // A shape with its own shader is drawn alone, with that shader and its own model matrix; lit, it warns that
        // lighting is not supported there.
        {
            LogCapture log;
            const char* vertex =
                "#version 330 core\n"
                "layout(location = 0) in vec4 a_position;\n"
                "layout(location = 2) in vec4 a_color;\n"
                "uniform mat4 u_model_matrix;\n"
                "uniform mat4 u_view_matrix;\n"
                "uniform mat4 u_projection_matrix;\n"
                "out vec4 colour;\n"
                "void main() {\n"
                "    gl_Position = u_projection_matrix * u_view_matrix * u_model_matrix * a_position;\n"
                "    colour = a_color;\n"
                "}\n";
            const char* fragment =
                "#version 330 core\n"
                "in vec4 colour;\n"
                "out vec4 out_colour;\n"
                "void main() { out_colour = colour.bgra; }\n";
            std::unique_ptr<PShader> shader(OGL3_load_shader(vertex, fragment, ""));
            ASSERT_NE(shader, nullptr);
            for (const bool lit : {false, true}) {
                UShape s = quad(0, 0, 8, 8, {1, 0, 0, 1});
                s.shader = shader.get();
                s.light_enabled = lit;
                s.model_matrix = glm::translate(glm::mat4(1.0f), glm::vec3(lit ? 20.0f : 0.0f, 10.0f, 0.0f));
                submit(std::move(s));
            }
            submit(quad(40, 10, 8, 8, {1, 0, 0, 1}));
            flush();
            EXPECT_EQ(DrawCounter::arrays, 3);
            EXPECT_EQ(pixel(4, 14), (std::array<int, 4>{0, 0, 255, 255}));
            EXPECT_EQ(pixel(24, 14), (std::array<int, 4>{0, 0, 255, 255}));
            EXPECT_EQ(pixel(44, 14), (std::array<int, 4>{255, 0, 0, 255}));
            EXPECT_EQ(LogCapture::count(log.warnings, "custom_shader: lighting currently not supported"), 1u);
        }
        reset();
        // Native lines of weight 40 on a forward-compatible context: clamped to 1 px, not a GL error.
        {
            graphics->stroke_render_mode = STROKE_RENDER_MODE_NATIVE;
            UShape line;
            line.mode = LINE_STRIP;
            line.stroke.stroke_weight = 40.0f;
            for (const glm::vec2 p : {glm::vec2(2.0f, 20.5f), glm::vec2(60.0f, 20.5f)}) {
                Vertex v;
                v.position = glm::vec4(p, 0.0f, 1.0f);
                line.vertices.push_back(v);
            }
            submit(std::move(line));
            flush();
            EXPECT_EQ(pixel(30, 20)[0], 255);
            EXPECT_EQ(pixel(30, 18)[0], 0);
            EXPECT_EQ(pixel(30, 22)[0], 0);
        }
    });
}

}  // namespace
