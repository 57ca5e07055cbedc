// Plain SDL3 and OpenGL 3.3, no framework: a 1920 x 1080 window whose frames are cleared (colour and depth) in
// an offscreen framebuffer with a depth-stencil buffer (first argument: samples, 4 by default, 1 for none),
// resolved when multisampled, blitted into the window and swapped. The second argument asks the window itself
// for that many samples, as the framework's window does. Prints the milliseconds per frame over 200 frames after
// 20 warm-up frames.
#include <GL/glcorearb.h>
#include <SDL3/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Measures what presenting a frame costs through bare GL calls, as a baseline for the figure
// opengl_present_bench.cpp takes from its output. main sets the context attributes, creates the
// window and context, fills the function pointers below through load, and only then builds its
// targets with make_target, since those calls go through the pointers. The frame lambda then runs
// the same clear, optional resolve, blit and swap for warm-up and timed frames alike. The process
// exits with 1 when SDL, the window or the context fails and with 2 when an entry point is
// missing.
PFNGLGENFRAMEBUFFERSPROC gen_framebuffers;
PFNGLBINDFRAMEBUFFERPROC bind_framebuffer;
PFNGLFRAMEBUFFERTEXTURE2DPROC framebuffer_texture;
PFNGLGENTEXTURESPROC gen_textures;
PFNGLBINDTEXTUREPROC bind_texture;
PFNGLTEXIMAGE2DMULTISAMPLEPROC tex_image_multisample;
PFNGLTEXIMAGE2DPROC tex_image;
PFNGLBLITFRAMEBUFFERPROC blit_framebuffer;
PFNGLCLEARCOLORPROC clear_color;
PFNGLCLEARPROC clear;
PFNGLVIEWPORTPROC viewport;
PFNGLFINISHPROC finish;
PFNGLGENRENDERBUFFERSPROC gen_renderbuffers;
PFNGLBINDRENDERBUFFERPROC bind_renderbuffer;
PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbuffer_storage_multisample;
PFNGLFRAMEBUFFERRENDERBUFFERPROC framebuffer_renderbuffer;

// T is deduced from the pointer passed in, so one function serves each entry point's type. A null
// result ends the process here, so code after the loads can call the pointers unchecked.
template <typename T>
void load(T& function, const char* name) {
    function = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    if (function == nullptr) std::exit(2);
}

// A framebuffer with one colour texture, multisampled when samples > 1.
GLuint make_target(int width, int height, int samples, bool depth) {
    // The framebuffer stays bound on return. The texture and renderbuffer names are not handed
    // back, so these objects live until the context is destroyed.
    GLuint fbo = 0;
    GLuint texture = 0;
    gen_framebuffers(1, &fbo);
    bind_framebuffer(GL_FRAMEBUFFER, fbo);
    gen_textures(1, &texture);
    if (samples > 1) {
        bind_texture(GL_TEXTURE_2D_MULTISAMPLE, texture);
        // The final GL_TRUE asks for fixed sample locations, which OpenGL requires of a
        // multisampled texture that shares a framebuffer with a renderbuffer, as it does when
        // depth is set.
        tex_image_multisample(GL_TEXTURE_2D_MULTISAMPLE, samples, GL_RGBA8, width, height, GL_TRUE);
        framebuffer_texture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, texture, 0);
    } else {
        bind_texture(GL_TEXTURE_2D, texture);
        tex_image(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        framebuffer_texture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    }
    if (depth) {
        GLuint renderbuffer = 0;
        gen_renderbuffers(1, &renderbuffer);
        bind_renderbuffer(GL_RENDERBUFFER, renderbuffer);
        // The sample count has to match the colour texture's, or the framebuffer is incomplete.
        // Zero samples gives ordinary single-sampled storage, so this one call covers both cases.
        renderbuffer_storage_multisample(GL_RENDERBUFFER, samples > 1 ? samples : 0, GL_DEPTH24_STENCIL8, width,
                                         height);
        framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
    }
    return fbo;
}

}  // namespace

int main(int argc, char** argv) {
    // atoi yields 0 for text that is not a number, and the tests below are all "> 1", so such an
    // argument means no multisampling.
    const int samples = argc > 1 ? std::atoi(argv[1]) : 4;
    const int window_samples = argc > 2 ? std::atoi(argv[2]) : 0;
    const int width = 1920;
    const int height = 1080;
    if (!SDL_Init(SDL_INIT_VIDEO)) return 1;
    // The attributes have to be set before the window is created, because they take part in
    // choosing its pixel format.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    if (window_samples > 1) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, window_samples);
    }
    SDL_Window* window = SDL_CreateWindow("raw present", width, height, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) return 1;
    // Interval 0 keeps the swap from waiting for the vertical refresh, which would otherwise set
    // the frame time.
    SDL_GL_SetSwapInterval(0);
    load(gen_framebuffers, "glGenFramebuffers");
    load(bind_framebuffer, "glBindFramebuffer");
    load(framebuffer_texture, "glFramebufferTexture2D");
    load(gen_textures, "glGenTextures");
    load(bind_texture, "glBindTexture");
    load(tex_image_multisample, "glTexImage2DMultisample");
    load(tex_image, "glTexImage2D");
    load(blit_framebuffer, "glBlitFramebuffer");
    load(clear_color, "glClearColor");
    load(clear, "glClear");
    load(viewport, "glViewport");
    load(finish, "glFinish");
    load(gen_renderbuffers, "glGenRenderbuffers");
    load(bind_renderbuffer, "glBindRenderbuffer");
    load(renderbuffer_storage_multisample, "glRenderbufferStorageMultisample");
    load(framebuffer_renderbuffer, "glFramebufferRenderbuffer");
    const GLuint drawn = make_target(width, height, samples, true);
    // With 4 samples this is a second, single-sampled target without depth. With 1 it is the same
    // framebuffer as drawn, and frame skips the resolve.
    const GLuint resolved = samples > 1 ? make_target(width, height, 1, false) : drawn;
    auto frame = [&](int k) {
        bind_framebuffer(GL_FRAMEBUFFER, drawn);
        viewport(0, 0, width, height);
        // Red alternates between 0 and 1 with k, so consecutive frames differ.
        clear_color(static_cast<float>(k % 2), 0.0f, 0.0f, 1.0f);
        clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (resolved != drawn) {
            bind_framebuffer(GL_READ_FRAMEBUFFER, drawn);
            bind_framebuffer(GL_DRAW_FRAMEBUFFER, resolved);
            // Resolving a multisampled source needs source and destination rectangles of equal
            // size, which is why both targets share the window's dimensions.
            blit_framebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        bind_framebuffer(GL_READ_FRAMEBUFFER, resolved);
        bind_framebuffer(GL_DRAW_FRAMEBUFFER, 0);
        blit_framebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(window);
    };
    for (int k = 0; k < 20; ++k) frame(k);
    // Waits for the warm-up's queued GPU work, so that it does not run into the timed span. The
    // finish after the timed loop likewise counts work still pending there.
    finish();
    const int frames = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < frames; ++k) frame(k);
    finish();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // opengl_present_bench.cpp scans for exactly this text at the start of the output and reports
    // -1 if it does not match. 200 frames in 500 ms print as 2.5000.
    std::printf("ms per frame %.4f\n", ms / frames);
    SDL_GL_DestroyContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
