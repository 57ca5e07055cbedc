// The main window and context on Xvfb's Mesa: start-up of the context, the built-in programs, shader errors and
// the debug output. Every case opens one small window; a GL error anywhere fails the case.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_debug_output.h"
#include "framework/graphics/opengl/gl_diagnostics.h"
#include "framework/graphics/opengl/gl_state_cache.h"
#include "framework/graphics/opengl/opengl_window.h"
#include "framework/graphics/opengl/pshader.h"
#include "framework/graphics/opengl/shader_sources.h"
#include "framework/platform/backend.h"
#include "framework/platform/sdl_calls.h"
#include "tests/framework/graphics/opengl/log_capture.h"
#include "tests/support/x_display.h"

namespace {

using namespace ostrel;

// Starts the real graphics subsystem in a small X11 window and asks GL what came out of it: the
// context, linked programs, uniforms and finally pixels. A test calls open() itself, which fills
// `window` and `context`; the teardown then checks the count of GL errors and takes things down in
// reverse order. Drawing builds on this with an offscreen target, vertex and matrix buffers and a
// read-back of single pixels. The function table, the state cache, the settings and the SDL call
// table are global, so a test that changes one must see that it is put back.
class Context : public ::testing::Test {
protected:
    void SetUp() override {
        print_console_info_during_initialization = false;
        ASSERT_TRUE(kelvane_test::init_x11_video({.video = true})) << SDL_GetError();
        info.width = 64;
        info.height = 48;
    }
    void TearDown() override {
        // The context is null when the start-up failed, as the missing entry point test intends.
        // Otherwise the error count is checked first, then the context goes before the window it
        // belongs to.
        if (context != nullptr) {
            EXPECT_EQ(gl_error_count(), 0u) << (gl_error_messages().empty() ? "" : gl_error_messages()[0]);
            SDL_GL_DestroyContext(context);
        }
        if (window != nullptr) SDL_DestroyWindow(window);
        backend::set_native_window(nullptr);
        OGL_unload_functions();
        // Puts back the SDL functions, including the lookup that a test may have replaced.
        backend::reset_sdl_calls();
        backend::platform_quit();
    }
    // Kept out of SetUp so that a test can first change the settings, replace an SDL call or start
    // a LogCapture.
    bool open() { return SUBSYSTEM_GRAPHICS_OPENGL::init(&window, &context, info); }

    OpenGLGraphicsInfo info;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

TEST_F(Context, OpensACoreContextWithDebugOutput) {
    LogCapture log;
    ASSERT_TRUE(open());
    EXPECT_EQ(backend::get_native_window(), window);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), context);
    EXPECT_EQ(gl_state_cache.context, context);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Kelvane");
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN);
    GLint major = 0;
    GLint mask = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    EXPECT_GE(major, 3);
    EXPECT_TRUE(mask & GL_CONTEXT_CORE_PROFILE_BIT);
#ifndef NDEBUG
    // The debug output must see errors, or "no GL error" would mean nothing.
    ASSERT_TRUE(gl_debug_output_installed());
    // No GL capability has this value, so the call raises exactly one error on purpose.
    glEnable(0x1234);
    EXPECT_EQ(gl_error_count(), 1u);
    EXPECT_EQ(log.errors.size(), 1u);
    // GL keeps its own error flag apart from the errors counted by the debug output. Both are
    // cleared here, or the teardown would fail this test for the deliberate error.
    while (glGetError() != GL_NO_ERROR) {
    }
    clear_gl_errors();
#endif
    EXPECT_TRUE(log.warnings.empty());
}

TEST_F(Context, EveryBuiltinProgramCompilesAndLinks) {
    ASSERT_TRUE(open());
    LogCapture log;
    struct Program {
        const char* name;
        // A reference, so that the address stays that of the shared source; the comparison with
        // builtin_shape_program_sources() below depends on it.
        const ShaderSource& source;
        GLint stages;
        const char* first_attribute;  // at location 0
    };
    // The order matters: the leading rows must match builtin_shape_program_sources() index by
    // index. A null attribute skips the location check, as for the fullscreen program, which the
    // presentation test draws without any vertex attributes.
    const Program programs[] = {
        {"color", shader_source_color, 2, "a_position"},
        {"texture", shader_source_texture, 2, "a_position"},
        {"color_lights", shader_source_color_lights, 2, "a_position"},
        {"texture_lights", shader_source_texture_lights, 2, "a_position"},
        {"point", shader_source_point, 2, "a_position"},
        {"line", shader_source_line, 2, "a_position"},
        {"line_barycentric", shader_source_line_barycentric, 2, "a_position"},
        {"line_geometry", shader_source_line_geometry, 3, "a_position"},
        {"point_geometry", shader_source_point_geometry, 3, "a_position"},
        {"instanced_color", shader_source_instanced_color, 2, "a_pos"},
        {"instanced_texture", shader_source_instanced_texture, 2, "a_pos"},
        {"fullscreen", shader_source_fullscreen, 2, nullptr},
        {"blur", shader_source_blur, 2, "a_position"},
    };
    for (const Program& p : programs) {
        PShader* shader = OGL3_load_shader(p.source);
        ASSERT_NE(shader, nullptr) << p.name;
        GLint stages = 0;
        // Counts the shaders still attached to the program, so a loader that detached them after
        // linking would fail here. The two geometry programs have 3 stages.
        glGetProgramiv(shader->program, GL_ATTACHED_SHADERS, &stages);
        EXPECT_EQ(stages, p.stages) << p.name;
        if (p.first_attribute != nullptr) {
            EXPECT_EQ(glGetAttribLocation(shader->program, p.first_attribute), 0) << p.name;
        }
        delete shader;
    }
    for (int i = 0; i < builtin_shape_program_count; ++i) {
        EXPECT_EQ(builtin_shape_program_sources()[i], &programs[i].source);
    }
    // The message is evaluated just when the expectation fails, so errors[0] is not read from an
    // empty vector.
    EXPECT_TRUE(log.errors.empty()) << log.errors[0];
    EXPECT_TRUE(log.warnings.empty()) << log.warnings[0];
}

TEST_F(Context, ShapeProgramsTakeTheVertexRecordsLayout) {
    ASSERT_TRUE(open());
    PShader* lit = OGL3_load_shader(shader_source_texture_lights);
    ASSERT_NE(lit, nullptr);
    const std::pair<const char*, GLint> attributes[] = {
        {"a_position", 0}, {"a_normal", 1}, {"a_color", 2}, {"a_tex_coord", 3}, {"a_transform_id", 4}};
    // These locations are the ones Drawing::draw() feeds by number, without asking the program.
    for (const auto& [name, location] : attributes) EXPECT_EQ(glGetAttribLocation(lit->program, name), location);
    const GLuint block = glGetUniformBlockIndex(lit->program, "Transforms");
    ASSERT_NE(block, GL_INVALID_INDEX);
    GLint size = 0;
    glGetActiveUniformBlockiv(lit->program, block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    // 256 matrices of 64 bytes, 16384 bytes in all, which is also the smallest uniform block limit
    // that OpenGL 3.3 guarantees.
    EXPECT_EQ(size, 256 * 64);
    // A location of -1 would mean that the linked program has no such active uniform.
    EXPECT_GE(lit->uniforms[ShaderUniforms::VIEW_MATRIX].location, 0);
    EXPECT_GE(lit->uniforms[ShaderUniforms::TEXTURE_UNIT].location, 0);
    delete lit;

    PShader* instanced = OGL3_load_shader(shader_source_instanced_texture);
    ASSERT_NE(instanced, nullptr);
    // The instanced programs have a layout of their own: `a_color` is at 6 here and at 2 in the
    // shape programs.
    EXPECT_EQ(glGetAttribLocation(instanced->program, "a_uv_rect"), 7);
    EXPECT_EQ(glGetAttribLocation(instanced->program, "a_color"), 6);
    delete instanced;
}

// Broken sources: which errors are reported, in order, ending with the three sources. One window for the
// whole table keeps the window tests few.
TEST_F(Context, BrokenSourcesReportTheStageTheLinkAndTheSources) {
    ASSERT_TRUE(open());
    const ShaderSource& s = shader_source_line_geometry;
    const std::string head(ShaderSource::header);
    const std::string bad = head + "\nvoid main() { undefined_name = 1; }\n";
    // Compiles, but calls a function no stage defines.
    const std::string unlinkable = head + "\nvec4 shade();\nout vec4 c;\nvoid main() { c = shade(); }\n";
    struct Broken {
        const char* label;
        std::string vertex;
        std::string fragment;
        std::string geometry;
        // Some of these point into the strings declared below, which therefore have to live as
        // long as the table.
        std::vector<const char*> errors;  // the headings of the reports
    };
    // The number is the GL shader type in decimal: GL_VERTEX_SHADER is 35633, GL_FRAGMENT_SHADER
    // 35632 and GL_GEOMETRY_SHADER 36313.
    const std::string compile_vertex = "Shader Compilation Error (Type: 35633)";
    const std::string compile_fragment = "Shader Compilation Error (Type: 35632)";
    const char* const link = "Shader Linking Error";
    const char* const load = "'loadShader' :: failed to load shader:";
    // A stage that fails to compile does not stop the loader: the other stages are still compiled,
    // so two broken ones give two reports, and the link is tried and reported as well. The last
    // row compiles and fails at the link alone.
    const Broken table[] = {
        {"vertex", bad, s.get_fragment_source(), s.get_geometry_source(), {compile_vertex.c_str(), link, load}},
        {"fragment", s.get_vertex_source(), bad, s.get_geometry_source(), {compile_fragment.c_str(), link, load}},
        {"geometry",
         s.get_vertex_source(),
         s.get_fragment_source(),
         bad,
         {"Shader Compilation Error (Type: 36313)", link, load}},
        {"vertex_and_fragment", bad, bad, "", {compile_vertex.c_str(), compile_fragment.c_str(), link, load}},
        {"link_only", head + "\nvoid main() { gl_Position = vec4(0.0); }\n", unlinkable, "", {link, load}},
    };
    for (const Broken& b : table) {
        SCOPED_TRACE(b.label);
        // Declared inside the loop, so each row starts with empty vectors.
        LogCapture log;
        EXPECT_EQ(OGL3_load_shader(b.vertex, b.fragment, b.geometry), nullptr);
        // Each report is its heading and then its lines, one log line each.
        std::vector<std::string> headings;
        // Picks the headings out of the info log and source lines, which vary with the driver and
        // the row.
        for (const std::string& line : log.errors) {
            if (line.starts_with("Shader ") || line.starts_with("'loadShader'")) headings.push_back(line);
        }
        // Turned into strings so that the texts are compared and not the pointers.
        EXPECT_EQ(headings, std::vector<std::string>(b.errors.begin(), b.errors.end()));
        // The info log follows its heading.
        ASSERT_GE(log.errors.size(), 2u);
        EXPECT_EQ(log.errors[0], b.errors[0]);
        EXPECT_FALSE(log.errors[1].starts_with("Shader ")) << log.errors[1];
        // The sources end it: each after an empty line.
        std::vector<std::string> sources;
        // Builds the expected tail of the log. An empty geometry source adds just its empty line,
        // and getline adds no extra line for a newline at the end of a source.
        for (const std::string* source : {&b.vertex, &b.fragment, &b.geometry}) {
            sources.emplace_back();
            std::stringstream lines(*source);
            for (std::string line; std::getline(lines, line);) sources.push_back(line);
        }
        // Guards the iterator arithmetic below, which would otherwise step before the beginning of
        // the vector.
        ASSERT_GE(log.errors.size(), sources.size());
        EXPECT_EQ(
            std::vector<std::string>(log.errors.end() - static_cast<std::ptrdiff_t>(sources.size()), log.errors.end()),
            sources);
        EXPECT_EQ(log.errors[log.errors.size() - sources.size() - 1], load);
    }
}

TEST_F(Context, UniformsReachTheProgram) {
    ASSERT_TRUE(open());
    PShader* blur = OGL3_load_shader(shader_source_blur);
    ASSERT_NE(blur, nullptr);
    // Uniforms are set on the program in use, so this has to come before set_uniform. Reading them
    // back names the program explicitly.
    blur->use();
    blur->set_uniform("blur_radius", 2.5f);
    blur->set_uniform("resolution", glm::vec2(64.0f, 48.0f));
    GLfloat radius = 0;
    GLfloat resolution[2] = {};
    glGetUniformfv(blur->program, blur->get_uniform_location("blur_radius"), &radius);
    glGetUniformfv(blur->program, blur->get_uniform_location("resolution"), resolution);
    EXPECT_EQ(radius, 2.5f);
    EXPECT_EQ(resolution[1], 48.0f);
    blur->unuse();
    delete blur;
}

TEST_F(Context, WindowSamplesThatCannotBeHadAreDroppedWithOneWarning) {
    // Has to be set before open(), because the sample count is chosen when the window and context
    // are created.
    config.antialiasing.value = 8;
    config.antialiasing.is_set = true;
    LogCapture log;
    const bool opened = open();
    // Reset ahead of the assertion, which returns from the test when it fails and would leave the
    // setting on for the next one.
    config.antialiasing.is_set = false;
    ASSERT_TRUE(opened) << (log.errors.empty() ? "" : log.errors[0]);
    GLint samples = -1;
    glGetIntegerv(GL_SAMPLES, &samples);
    // Xvfb's GLX has 4-sample visuals but none with 8; elsewhere the 8 samples may well be there.
    if (log.warnings.empty()) {
        EXPECT_EQ(samples, 8);
    } else {
        ASSERT_EQ(log.warnings.size(), 1u);
        EXPECT_NE(log.warnings[0].find("antialiasing 8x is not available"), std::string::npos);
        // Zero and not 4: the request is dropped altogether instead of being lowered to a count
        // that the display has.
        EXPECT_EQ(samples, 0);
    }
}

TEST_F(Context, AMissingEntryPointFailsWithNothingLeft) {
    // A lambda without captures converts to the plain function pointer the table holds. One
    // missing function is enough to make the whole start-up fail.
    backend::sdl_calls().GL_GetProcAddress = [](const char* name) -> SDL_FunctionPointer {
        return std::strcmp(name, "glUniform4fv") == 0 ? nullptr : SDL_GL_GetProcAddress(name);
    };
    LogCapture log;
    EXPECT_FALSE(open());
    // Both outputs must be null again, since the teardown destroys whatever they still point to.
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(backend::get_native_window(), nullptr);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    EXPECT_FALSE(OGL_functions_loaded());
    EXPECT_EQ(log.errors, std::vector<std::string>{"Failed to load OpenGL with GLAD"});
    // Nothing of the renderer may reach GL now.
    EXPECT_EQ(OGL3_load_shader(shader_source_color), nullptr);
    OGL_check_error("after a failed start");
}

TEST_F(Context, AnotherContextIsNotDescribedByTheCache) {
    ASSERT_TRUE(open());
    // Gives the cache a valid program entry, so that the checks below can tell an entry that was
    // kept from one that was forgotten.
    OGL_use_program(0);
    SDL_GLContext second = SDL_GL_CreateContext(window);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(OGL_make_current(window, second));
    EXPECT_TRUE(gl_state_cache.bypass);
    OGL_use_program(0);
    // The entry still describes the first context while the second is current; `bypass` is what
    // keeps it from being used.
    EXPECT_TRUE(gl_state_cache.current_program.valid);
    ASSERT_TRUE(OGL_make_current(window, context));
    EXPECT_FALSE(gl_state_cache.bypass);
    EXPECT_FALSE(gl_state_cache.current_program.valid);  // forgotten on the way back
    SDL_GL_DestroyContext(second);
    SDL_GL_MakeCurrent(window, context);
}

// What the built-in programs draw, read back from an 8 x 8 offscreen target.
class Drawing : public Context {
protected:
    // 16 + 16 + 16 + 12 + 4 bytes; the offsets 0, 16, 32, 48 and 60 in draw() depend on this order
    // and on there being no padding.
    struct Vertex {  // the framework's 64-byte vertex record
        float position[4];
        float normal[4];
        float color[4];
        float tex_coord[3];
        uint32_t transform_id;
    };
    static constexpr int size = 8;

    void SetUp() override {
        Context::SetUp();
        ASSERT_TRUE(open());
        glGenTextures(1, &target);
        // Texture bindings belong to a unit, so the unit is chosen before the bind.
        OGL_active_texture(0);
        OGL_bind_texture_2d(target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &framebuffer);
        OGL_bind_framebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        // The window is 64 x 48, so the viewport has to be set to the size of the target for clip
        // space to cover exactly these 8 x 8 pixels.
        OGL_viewport(0, 0, size, size);
        // A pixel that nothing was drawn on reads back as 0, 0, 0, 0, which the stroke test relies
        // on.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glGenVertexArrays(1, &vertex_array);
        glGenBuffers(1, &vertices);
        glGenBuffers(1, &transforms);
        OGL_bind_uniform_buffer(transforms);
        // Reserves room for the whole block without filling it. A matrix has to be written before
        // a vertex refers to it.
        glBufferData(GL_UNIFORM_BUFFER, 256 * sizeof(glm::mat4), nullptr, GL_DYNAMIC_DRAW);
    }
    void TearDown() override {
        // The GL objects must be deleted while their context still exists, so this runs before the
        // base teardown.
        if (context != nullptr) {
            OGL_delete_buffer(vertices);
            OGL_delete_buffer(transforms);
            OGL_delete_vertex_array(vertex_array);
            OGL_delete_framebuffer(framebuffer);
            OGL_delete_texture(target);
        }
        Context::TearDown();
    }

    // The RGBA bytes of pixel (x, y), y counted from the bottom.
    std::array<int, 4> pixel(int x, int y) {
        // Read from the offscreen target, which GL_FRAMEBUFFER bound for reading as well as
        // drawing. The bytes are returned as ints so that a failed comparison prints numbers and
        // not characters.
        uint8_t rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    // Makes `shader` current with the batched-matrix block on binding 0 and identity view and projection.
    void use(PShader& shader) {
        shader.use();
        const GLuint block = glGetUniformBlockIndex(shader.program, "Transforms");
        // A program without the block gives GL_INVALID_INDEX, which must not be passed on to
        // glUniformBlockBinding.
        if (block != GL_INVALID_INDEX) {
            glUniformBlockBinding(shader.program, block, 0);
            OGL_bind_uniform_buffer_range(0, transforms, 0, 256 * sizeof(glm::mat4));
        }
        // The list below is a union for several programs, so some names may be absent from this
        // one; that should not log warnings.
        shader.warn_missing_uniforms = false;
        for (const char* m : {"u_model_matrix", "u_view_matrix", "u_projection_matrix", "u_view_projection_matrix"}) {
            shader.set_uniform(m, glm::mat4(1.0f));
        }
        shader.set_uniform("u_viewport", glm::vec4(0, 0, size, size));
        shader.set_uniform("u_scale", glm::vec3(1.0f));
    }

    void draw(const std::vector<Vertex>& triangles) {
        OGL_bind_vertex_array(vertex_array);
        // glVertexAttribPointer records the buffer bound at the time of the call, so the bind has
        // to come first.
        OGL_bind_array_buffer(vertices);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(triangles.size() * sizeof(Vertex)), triangles.data(),
                     GL_STREAM_DRAW);
        for (GLuint i = 0; i < 4; ++i) glEnableVertexAttribArray(i);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(32));
        glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(48));
        glEnableVertexAttribArray(4);
        // The integer variant hands the id to the shader unchanged; glVertexAttribPointer would
        // convert it to float.
        glVertexAttribIPointer(4, 1, GL_UNSIGNED_INT, sizeof(Vertex), reinterpret_cast<void*>(60));
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangles.size()));
    }

    // Two triangles over x0..x1 (clip space) and the whole height, in one colour.
    static std::vector<Vertex> quad(float x0, float x1, std::array<float, 4> color, uint32_t transform_id = 0,
                                    std::array<float, 4> normal = {0, 0, 1, 0}) {
        std::vector<Vertex> v;
        // Both triangles run counter-clockwise when x0 < x1. With x0 == x1 they collapse to a
        // line, which the end-on stroke uses.
        for (const auto& [x, y] :
             std::initializer_list<std::pair<float, float>>{{x0, -1}, {x1, -1}, {x1, 1}, {x0, -1}, {x1, 1}, {x0, 1}}) {
            Vertex vertex{{x, y, 0, 1},
                          {normal[0], normal[1], normal[2], normal[3]},
                          {color[0], color[1], color[2], color[3]},
                          {0, 0, 0},
                          transform_id};
            v.push_back(vertex);
        }
        return v;
    }

    GLuint target = 0;
    GLuint framebuffer = 0;
    GLuint vertex_array = 0;
    GLuint vertices = 0;
    GLuint transforms = 0;
};

TEST_F(Drawing, ThePresentationTriangleShowsTheWholeTextureFlippedOrNot) {
    // 2 x 2 texels: red, green on the first row; blue, white on the second.
    const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    OGL_bind_texture_2d(texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // The default minifying filter needs mipmaps, which this texture lacks, and linear filtering
    // could blend neighbours; nearest keeps the four colours exact.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    PShader* present = OGL3_load_shader(shader_source_fullscreen);
    ASSERT_NE(present, nullptr);
    present->use();
    present->set_texture("u_texture_unit", texture, 0);
    // A core context needs a vertex array bound for a draw call, even with no attribute enabled in
    // it.
    OGL_bind_vertex_array(vertex_array);
    for (const float flip : {0.0f, 1.0f}) {
        present->set_uniform("u_flip_y", flip);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        const bool flipped = flip > 0.5f;
        // GL takes the first texel row as the bottom one, so without the flip red is at the bottom
        // left; with it, blue from the second row is. The parentheses keep the commas in the
        // braces from splitting the macro arguments.
        EXPECT_EQ(pixel(0, 0), (flipped ? std::array{0, 0, 255, 255} : std::array{255, 0, 0, 255}));
        EXPECT_EQ(pixel(size - 1, 0), (flipped ? std::array{255, 255, 255, 255} : std::array{0, 255, 0, 255}));
        EXPECT_EQ(pixel(0, size - 1), (flipped ? std::array{255, 0, 0, 255} : std::array{0, 0, 255, 255}));
        EXPECT_EQ(pixel(size - 1, size - 1), (flipped ? std::array{0, 255, 0, 255} : std::array{255, 255, 255, 255}));
    }
    delete present;
    OGL_delete_texture(texture);
}

TEST_F(Drawing, ATransformIdPicksItsBatchedMatrix) {
    PShader* color = OGL3_load_shader(shader_source_color);
    ASSERT_NE(color, nullptr);
    use(*color);
    // Ids count from 1, and 0 means `u_model_matrix`, so id 3 reads index 2. That matrix moves x
    // from -1..0 to 0..1. The first two are zero matrices, so a lookup that is off by one draws
    // nothing.
    glm::mat4 batched[3] = {glm::mat4(0.0f), glm::mat4(0.0f),
                            glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 0.0f, 0.0f))};
    // Goes to the buffer on the general uniform binding, which is `transforms` after use() bound
    // its range.
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof batched, glm::value_ptr(batched[0]));
    std::vector<Vertex> both = quad(-1, 0, {1, 0, 0, 1}, 3);           // moved into the right half by uModel[2]
    const std::vector<Vertex> current = quad(-1, 0, {0, 1, 0, 1}, 0);  // placed by u_model_matrix
    both.insert(both.end(), current.begin(), current.end());
    draw(both);
    // The centre of pixel 1 lies at 1.5 / 8, which is -0.625 in clip space and so in the left
    // half; pixel 6 lies at +0.625.
    EXPECT_EQ(pixel(1, 4), (std::array{0, 255, 0, 255}));
    EXPECT_EQ(pixel(6, 4), (std::array{255, 0, 0, 255}));
    delete color;
}

TEST_F(Drawing, WithoutLightsALitFillShowsItsEmissiveColourAndItsOwnAlpha) {
    PShader* lit = OGL3_load_shader(shader_source_color_lights);
    ASSERT_NE(lit, nullptr);
    use(*lit);
    lit->set_uniform("lightCount", 0);
    lit->set_uniform("ambient", glm::vec4(0.5f));
    lit->set_uniform("specular", glm::vec4(0.5f));
    lit->set_uniform("emissive", glm::vec4(0.2f, 0.4f, 0.6f, 1.0f));
    lit->set_uniform("shininess", 64.0f);
    draw(quad(-1, 1, {1, 1, 1, 0.5f}));
    const std::array<int, 4> p = pixel(3, 3);
    // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153, so the ambient and specular values of 0.5 add
    // nothing without a light. The alpha is 0.5 from the vertex, about 128, and not the 1.0 of the
    // emissive colour.
    EXPECT_NEAR(p[0], 51, 1);
    EXPECT_NEAR(p[1], 102, 1);
    EXPECT_NEAR(p[2], 153, 1);
    EXPECT_NEAR(p[3], 128, 1);
    delete lit;
}

TEST_F(Drawing, AStrokeSeenEndOnHasNoWidth) {
    PShader* line = OGL3_load_shader(shader_source_line);
    ASSERT_NE(line, nullptr);
    use(*line);
    line->set_uniform("u_perspective", 0);
    // Every vertex lies on the centre line at (0, 0) and points nowhere: pushed 3 pixels along no direction.
    std::vector<Vertex> collapsed = quad(0, 0, {1, 1, 1, 1}, 0, {0, 0, 0, 3});
    draw(collapsed);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) ASSERT_EQ(pixel(x, y), (std::array{0, 0, 0, 0})) << x << "," << y;
    }
    // The same stroke along x is 2 x 3 pixels wide.
    std::vector<Vertex> along = {{{-1, 0, 0, 1}, {2, 0, 0, 3}, {1, 1, 1, 1}, {0, 0, 0}, 0},
                                 {{-1, 0, 0, 1}, {2, 0, 0, -3}, {1, 1, 1, 1}, {0, 0, 0}, 0},
                                 {{1, 0, 0, 1}, {-2, 0, 0, -3}, {1, 1, 1, 1}, {0, 0, 0}, 0}};
    // One triangle, half of the stroke. The far vertex has both its direction and its offset
    // reversed, so it ends up on the same side as the first. The stroke covers y from 1 to 7
    // around the centre at 4, and the centre of pixel (1, 4) falls inside the triangle.
    draw(along);
    EXPECT_EQ(pixel(1, 4)[3], 255);
    delete line;
}

}  // namespace
