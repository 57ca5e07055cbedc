// The floor under the scene pass of a 1,000-oscillator frame: what any renderer pays on this display's GL
// (llvmpipe under Xvfb) for the same triangles. The frame of the project `make_oscillator_project.py` writes is
// drawn once through the application's own scene drawing into the recording graphics, whose flush converts
// strokes and fills into the triangles the OpenGL renderer would draw; those triangles, in window pixels with
// their colours, are then drawn
//   - by SDL3's own "opengl" renderer with one SDL_RenderGeometry call into the window, and
//   - by plain GL 3.3 core with a pass-through program into a 4x multisampled 1920 x 1080 framebuffer with a
//     depth-stencil buffer, cleared, blended and resolved each frame, as the scene canvas is,
// each frame ending in glFinish. The GL variants upload the stream every frame or once, in a 12-byte vertex
// or the framework's 64-byte one. A last benchmark times the window's own passes after the scene (clearing
// the multisampled main buffer, drawing the canvas picture into it, its resolve, the blit into the window and
// the swap) in the same plain GL, to set beside the program's frame interval.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/entities/generator.h"
#include "app/project/project_open.h"
#include "app/scene/audio_pass.h"
#include "app/scene/room.h"
#include "app/shell/entity_icons.h"
#include "app/shell/frame_update.h"
#include "app/shell/scene_drawing.h"
#include "framework/graphics/opengl/gl.h"
#include "framework/runtime/settings.h"
#include "tests/support/recording_graphics.h"

namespace {

constexpr int frame_width = 1920;
constexpr int frame_height = 1080;

// One triangle corner in window pixels (origin top left) with its colour.
struct FloorVertex {
    float x, y;
    float r, g, b, a;
};

struct FloorFrame {
    std::vector<FloorVertex> vertices;  // triangles, three corners each
    int skipped_shapes = 0;             // point sets and instanced shapes, which are not triangles here
    bool ok = false;
};

// Loads the generated project and draws its first frame's scene into the recording graphics.
FloorFrame capture_oscillator_frame() {
    FloorFrame frame;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kelvane_floor_bench_project";
    // The folder is a single-quoted word: the temporary folder may hold spaces.
    const std::string command = std::string("python3 '") + KELVANE_SOURCE_DIR + "/bench/make_oscillator_project.py' '" +
                                folder.string() + "' > /dev/null";
    if (std::system(command.c_str()) != 0 || !open_project(folder.string())) return frame;
    ostrel::width = frame_width;
    ostrel::height = frame_height;
    // Icons as the program loads them, and a level on every generator as the audio thread leaves it while
    // playing: the disc, the icon and the level ring are part of the frame.
    std::array<std::unique_ptr<ostrel::PImage>, 16> icon_images;
    for (size_t i = 0; i < icons.size(); ++i) {
        icon_images[i] = std::make_unique<ostrel::PImage>(64, 64);
        icons[i] = icon_images[i].get();
    }
    for (KelvaneEntity* e : current_room->generators) static_cast<KelvaneGenerator*>(e)->peak.store(0.5f);
    std::vector<KelvaneEntity*> entities;
    frame_locked_update(entities, nullptr);
    kelvane_test::RecordingGraphics g(frame_width, frame_height);
    // As the scene canvas is set up.
    g.strokeJoin(53);
    g.ellipseDetail(72);
    draw_scene(&g, entities);
    g.flush();
    if (g.renderer.flushes.empty()) return frame;
    const kelvane_test::RecordingRenderer::Flush& flush = g.renderer.flushes.back();
    const glm::mat4 view_projection = flush.projection * flush.view;
    for (const ostrel::UShape& shape : g.renderer.converted) {
        if (shape.mode != ostrel::TRIANGLES || shape.instance_kind != ostrel::INSTANCE_NONE) {
            ++frame.skipped_shapes;
            continue;
        }
        const glm::mat4 m = view_projection * shape.model_matrix;
        for (const ostrel::Vertex& v : shape.vertices) {
            const glm::vec4 clip = m * v.position;
            const float x = (clip.x / clip.w * 0.5f + 0.5f) * frame_width;
            const float y = (0.5f - clip.y / clip.w * 0.5f) * frame_height;
            frame.vertices.push_back({x, y, v.color.r, v.color.g, v.color.b, v.color.a});
        }
    }
    for (ostrel::PImage*& icon : icons) icon = nullptr;
    frame.ok = !frame.vertices.empty();
    return frame;
}

const FloorFrame& oscillator_frame() {
    static const FloorFrame frame = capture_oscillator_frame();
    return frame;
}

void report_geometry(benchmark::State& state, const FloorFrame& frame) {
    state.counters["vertices"] = static_cast<double>(frame.vertices.size());
    state.counters["triangles"] = static_cast<double>(frame.vertices.size() / 3);
    state.counters["skipped_shapes"] = frame.skipped_shapes;
}

bool video_ready() {
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "x11");
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 || SDL_Init(SDL_INIT_VIDEO);
}

using FinishProc = void (*)();

FinishProc finish_proc() { return reinterpret_cast<FinishProc>(SDL_GL_GetProcAddress("glFinish")); }

// SDL3's opengl renderer: clear, one geometry call of every triangle, flush, glFinish; with present:1 the
// picture is also presented.
void BM_FloorSdlRenderGeometry(benchmark::State& state) {
    const FloorFrame& frame = oscillator_frame();
    if (!frame.ok || !video_ready()) {
        state.SkipWithError("no oscillator frame or no X display");
        return;
    }
    SDL_GL_ResetAttributes();
    SDL_Window* window = SDL_CreateWindow("floor: SDL_RenderGeometry", frame_width, frame_height, 0);
    SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, "opengl") : nullptr;
    if (renderer == nullptr) {
        state.SkipWithError("no SDL opengl renderer");
        if (window != nullptr) SDL_DestroyWindow(window);
        return;
    }
    SDL_SetRenderVSync(renderer, 0);
    std::vector<SDL_Vertex> vertices;
    vertices.reserve(frame.vertices.size());
    for (const FloorVertex& v : frame.vertices) vertices.push_back({{v.x, v.y}, {v.r, v.g, v.b, v.a}, {0, 0}});
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    const FinishProc finish = finish_proc();
    const bool present = state.range(0) != 0;
    const auto draw = [&] {
        SDL_SetRenderDrawColor(renderer, 51, 51, 51, 255);
        SDL_RenderClear(renderer);
        SDL_RenderGeometry(renderer, nullptr, vertices.data(), static_cast<int>(vertices.size()), nullptr, 0);
        SDL_FlushRenderer(renderer);
        if (present) SDL_RenderPresent(renderer);
        finish();
    };
    for (int warm = 0; warm < 3; ++warm) draw();
    for (auto _ : state) draw();
    report_geometry(state, frame);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
}
BENCHMARK(BM_FloorSdlRenderGeometry)->ArgName("present")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A window with a GL 3.3 core context and the framework's function table loaded; `samples` for the window.
struct CoreWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;

    explicit CoreWindow(int samples) {
        if (!video_ready()) return;
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        if (samples > 1) {
            SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
            SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
        }
        window = SDL_CreateWindow("floor: GL 3.3", frame_width, frame_height, SDL_WINDOW_OPENGL);
        if (window == nullptr) return;
        context = SDL_GL_CreateContext(window);
        if (context == nullptr) return;
        SDL_GL_MakeCurrent(window, context);
        SDL_GL_SetSwapInterval(0);
        if (ostrel::OGL_load_functions(SDL_GL_GetProcAddress) == 0) {
            SDL_GL_DestroyContext(context);
            context = nullptr;
        }
    }
    ~CoreWindow() {
        if (context != nullptr) {
            ostrel::OGL_unload_functions();
            SDL_GL_DestroyContext(context);
        }
        if (window != nullptr) SDL_DestroyWindow(window);
    }
};

GLuint compile_program(const char* vertex_source, const char* fragment_source) {
    const auto stage = [](GLenum type, const char* source) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    };
    const GLuint program = glCreateProgram();
    const GLuint vs = stage(GL_VERTEX_SHADER, vertex_source);
    const GLuint fs = stage(GL_FRAGMENT_SHADER, fragment_source);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked != 0 ? program : 0;
}

// A framebuffer of the frame's size: colour as a (multisampled) texture, and a depth-stencil renderbuffer
// when asked for.
struct Target {
    GLuint fbo = 0, color = 0, depth_stencil = 0;

    Target(int samples, bool depth) {
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenTextures(1, &color);
        if (samples > 1) {
            glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, color);
            glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, GL_RGBA8, frame_width, frame_height, GL_TRUE);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, color, 0);
        } else {
            glBindTexture(GL_TEXTURE_2D, color);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, frame_width, frame_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        }
        if (depth) {
            glGenRenderbuffers(1, &depth_stencil);
            glBindRenderbuffer(GL_RENDERBUFFER, depth_stencil);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples > 1 ? samples : 0, GL_DEPTH24_STENCIL8,
                                             frame_width, frame_height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_stencil);
        }
    }
    ~Target() {
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &color);
        if (depth_stencil != 0) glDeleteRenderbuffers(1, &depth_stencil);
    }
    bool complete() const {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
};

void resolve(const Target& from, const Target& to) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to.fbo);
    glBlitFramebuffer(0, 0, frame_width, frame_height, 0, 0, frame_width, frame_height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
}

constexpr const char* pass_through_vertex = R"(#version 330 core
layout(location = 0) in vec2 a_position;
layout(location = 2) in vec4 a_color;
out vec4 v_color;
void main() {
    gl_Position = vec4(a_position, 0.0, 1.0);
    v_color = a_color;
})";

constexpr const char* pass_through_fragment = R"(#version 330 core
in vec4 v_color;
out vec4 o_color;
void main() { o_color = v_color; })";

// The framework's vertex: position, normal, colour, texture coordinate, transform id; 64 bytes.
struct WideVertex {
    float position[4], normal[4], color[4], tex_coord[3];
    uint32_t transform = 0;
};
static_assert(sizeof(WideVertex) == 64);

struct CompactVertex {
    float x, y;
    uint8_t rgba[4];
};

uint8_t byte_of(float unit) { return static_cast<uint8_t>(std::clamp(unit, 0.0f, 1.0f) * 255.0f + 0.5f); }

// The frame's triangles in normalised device coordinates, as raw bytes of one of the two layouts.
std::vector<uint8_t> vertex_bytes(const FloorFrame& frame, bool wide) {
    std::vector<uint8_t> bytes;
    const auto append = [&](const auto& v) {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + sizeof(v));
    };
    for (const FloorVertex& v : frame.vertices) {
        const float x = v.x / frame_width * 2 - 1;
        const float y = 1 - v.y / frame_height * 2;
        if (wide) {
            append(WideVertex{{x, y, 0, 1}, {0, 0, 1, 0}, {v.r, v.g, v.b, v.a}, {0, 0, 0}});
        } else {
            append(CompactVertex{x, y, {byte_of(v.r), byte_of(v.g), byte_of(v.b), byte_of(v.a)}});
        }
    }
    return bytes;
}

// The attribute layout of the bound vertex array on the bound buffer.
void set_layout(bool wide) {
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(2);
    if (wide) {
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 64, nullptr);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 64, reinterpret_cast<const void*>(32));
    } else {
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 12, nullptr);
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 12, reinterpret_cast<const void*>(8));
    }
}

// Plain GL 3.3: clear the 4x multisampled target (colour and depth), draw the triangles blended, resolve,
// glFinish. Args: upload (the stream each frame, orphaning the buffer) and wide (64-byte vertices).
void BM_FloorGl33Multisampled(benchmark::State& state) {
    const FloorFrame& frame = oscillator_frame();
    CoreWindow window(0);
    if (!frame.ok || window.context == nullptr) {
        state.SkipWithError("no oscillator frame or no GL 3.3 core context");
        return;
    }
    const bool upload = state.range(0) != 0;
    const bool wide = state.range(1) != 0;
    {
        const Target msaa(4, true);
        const Target single(1, false);
        const GLuint program = compile_program(pass_through_vertex, pass_through_fragment);
        if (!msaa.complete() || !single.complete() || program == 0) {
            state.SkipWithError("incomplete framebuffer or program");
            return;
        }
        const std::vector<uint8_t> bytes = vertex_bytes(frame, wide);
        const auto size = static_cast<GLsizeiptr>(bytes.size());
        const auto count = static_cast<GLsizei>(frame.vertices.size());
        GLuint vao = 0, vbo = 0;
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, size, bytes.data(), GL_STREAM_DRAW);
        set_layout(wide);
        glUseProgram(program);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        const auto draw = [&] {
            glBindFramebuffer(GL_FRAMEBUFFER, msaa.fbo);
            glViewport(0, 0, frame_width, frame_height);
            glClearColor(0.2f, 0.2f, 0.2f, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            if (upload) {
                glBufferData(GL_ARRAY_BUFFER, size, nullptr, GL_STREAM_DRAW);
                glBufferSubData(GL_ARRAY_BUFFER, 0, size, bytes.data());
            }
            glDrawArrays(GL_TRIANGLES, 0, count);
            resolve(msaa, single);
            glFinish();
        };
        for (int warm = 0; warm < 3; ++warm) draw();
        for (auto _ : state) draw();
        glDeleteBuffers(1, &vbo);
        glDeleteVertexArrays(1, &vao);
        glDeleteProgram(program);
    }
    report_geometry(state, frame);
    state.counters["bytes_per_vertex"] = wide ? 64 : 12;
}
BENCHMARK(BM_FloorGl33Multisampled)
    ->ArgNames({"upload", "wide"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

constexpr const char* fullscreen_vertex = R"(#version 330 core
out vec2 v_uv;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    v_uv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
})";

constexpr const char* fullscreen_fragment = R"(#version 330 core
uniform sampler2D u_texture;
in vec2 v_uv;
out vec4 o_color;
void main() { o_color = texture(u_texture, v_uv); })";

// The window's passes after the scene, each followed by glFinish and timed alone (mean ms per frame):
// clear of the 4x main buffer (colour and depth), the canvas picture drawn over it blended, the main buffer's
// resolve, the blit into the window (multisampled:1 asks for a 4x window as the program does), the swap.
void BM_WindowPasses(benchmark::State& state) {
    const bool multisampled_window = state.range(0) != 0;
    CoreWindow window(multisampled_window ? 4 : 0);
    if (window.context == nullptr) {
        state.SkipWithError("no GL 3.3 core context");
        return;
    }
    double clear_ms = 0, picture_ms = 0, resolve_ms = 0, blit_ms = 0, swap_ms = 0;
    {
        const Target main_buffer(4, true);
        const Target main_resolved(1, false);
        const Target canvas(1, false);
        const GLuint program = compile_program(fullscreen_vertex, fullscreen_fragment);
        if (!main_buffer.complete() || !canvas.complete() || program == 0) {
            state.SkipWithError("incomplete framebuffer or program");
            return;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, canvas.fbo);
        glClearColor(0.3f, 0.2f, 0.1f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        GLuint vao = 0;
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glUseProgram(program);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glBindTexture(GL_TEXTURE_2D, canvas.color);
        using clock = std::chrono::steady_clock;
        clock::time_point mark;
        const auto lap = [&](double& total) {
            glFinish();
            const clock::time_point now = clock::now();
            total += std::chrono::duration<double, std::milli>(now - mark).count();
            mark = now;
        };
        const auto frame = [&] {
            mark = clock::now();
            glBindFramebuffer(GL_FRAMEBUFFER, main_buffer.fbo);
            glViewport(0, 0, frame_width, frame_height);
            glClearColor(0.2f, 0.2f, 0.2f, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            lap(clear_ms);
            glEnable(GL_BLEND);
            glDrawArrays(GL_TRIANGLES, 0, 3);
            glDisable(GL_BLEND);
            lap(picture_ms);
            resolve(main_buffer, main_resolved);
            lap(resolve_ms);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, main_resolved.fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glBlitFramebuffer(0, 0, frame_width, frame_height, 0, 0, frame_width, frame_height, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
            lap(blit_ms);
            SDL_GL_SwapWindow(window.window);
            lap(swap_ms);
        };
        for (int warm = 0; warm < 3; ++warm) frame();
        clear_ms = picture_ms = resolve_ms = blit_ms = swap_ms = 0;
        for (auto _ : state) frame();
        glDeleteVertexArrays(1, &vao);
        glDeleteProgram(program);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["clear_ms"] = clear_ms / n;
    state.counters["picture_ms"] = picture_ms / n;
    state.counters["resolve_ms"] = resolve_ms / n;
    state.counters["blit_ms"] = blit_ms / n;
    state.counters["swap_ms"] = swap_ms / n;
}
BENCHMARK(BM_WindowPasses)->ArgName("multisampled")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
