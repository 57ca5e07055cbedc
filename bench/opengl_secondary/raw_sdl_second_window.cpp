// Plain SDL3 and OpenGL 3.3, no framework: a 1920 x 1080 window whose frames clear a 1920 x 1080 scene texture in
// an offscreen framebuffer, blit it into the window and swap. After 200 timed frames a 960 x 540 second window
// with a context sharing objects with the first one shows the same texture: per frame one flush, one scaling
// blit from a framebuffer of its own and one swap. Prints "ms per frame WITHOUT WITH" (30 warm-up frames each).
#include <GL/glcorearb.h>
#include <SDL3/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Gives the plain cost of adding a second window, which opengl_secondary_bench.cpp compares with
// the framework's. One frame lambda serves both measurements: it captures the second window by
// reference and returns early while that is null, so creating the window between two time_frames
// calls is what switches the extra work on. The texture is shared by both contexts, but each
// context has its own framebuffer around it. The main context has to be current whenever frame
// starts, and frame restores it before returning.
PFNGLGENFRAMEBUFFERSPROC gen_framebuffers;
PFNGLBINDFRAMEBUFFERPROC bind_framebuffer;
PFNGLFRAMEBUFFERTEXTURE2DPROC framebuffer_texture;
PFNGLGENTEXTURESPROC gen_textures;
PFNGLBINDTEXTUREPROC bind_texture;
PFNGLTEXIMAGE2DPROC tex_image;
PFNGLBLITFRAMEBUFFERPROC blit_framebuffer;
PFNGLCLEARCOLORPROC clear_color;
PFNGLCLEARPROC clear;
PFNGLVIEWPORTPROC viewport;
PFNGLFLUSHPROC flush;
PFNGLFINISHPROC finish;

// Needs a current context, so main calls load_all after creating the first one. The pointers are
// then used with the second context as well.
template <typename T>
void load(T& function, const char* name) {
    function = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    if (function == nullptr) std::exit(2);
}

void load_all() {
    load(gen_framebuffers, "glGenFramebuffers");
    load(bind_framebuffer, "glBindFramebuffer");
    load(framebuffer_texture, "glFramebufferTexture2D");
    load(gen_textures, "glGenTextures");
    load(bind_texture, "glBindTexture");
    load(tex_image, "glTexImage2D");
    load(blit_framebuffer, "glBlitFramebuffer");
    load(clear_color, "glClearColor");
    load(clear, "glClear");
    load(viewport, "glViewport");
    load(flush, "glFlush");
    load(finish, "glFinish");
}

// A framebuffer reading or drawing `texture` in the current context.
GLuint framebuffer_of(GLuint texture) {
    // Framebuffer objects are not shared between contexts even when textures are, so this is
    // called once in each context for the same texture.
    GLuint fbo = 0;
    gen_framebuffers(1, &fbo);
    bind_framebuffer(GL_FRAMEBUFFER, fbo);
    framebuffer_texture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    return fbo;
}

}  // namespace

int main() {
    const int width = 1920;
    const int height = 1080;
    const int second_width = 960;
    const int second_height = 540;
    if (!SDL_Init(SDL_INIT_VIDEO)) return 1;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow("raw main", width, height, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) return 1;
    SDL_GL_SetSwapInterval(0);
    load_all();
    GLuint texture = 0;
    gen_textures(1, &texture);
    bind_texture(GL_TEXTURE_2D, texture);
    tex_image(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const GLuint scene = framebuffer_of(texture);

    SDL_Window* second = nullptr;
    SDL_GLContext second_context = nullptr;
    GLuint second_read = 0;
    auto frame = [&](int k) {
        bind_framebuffer(GL_FRAMEBUFFER, scene);
        viewport(0, 0, width, height);
        clear_color(static_cast<float>(k % 2), 0.15f, 0.3f, 1.0f);
        clear(GL_COLOR_BUFFER_BIT);
        bind_framebuffer(GL_READ_FRAMEBUFFER, scene);
        bind_framebuffer(GL_DRAW_FRAMEBUFFER, 0);
        blit_framebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(window);
        if (second == nullptr) return;
        // Submits the clear of the shared texture before the other context reads it. Without this
        // the commands could still be waiting in the first context's queue.
        flush();
        SDL_GL_MakeCurrent(second, second_context);
        bind_framebuffer(GL_READ_FRAMEBUFFER, second_read);
        bind_framebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Halves both dimensions, 1920 x 1080 to 960 x 540, hence the linear filter where the
        // equal-sized blit above uses nearest.
        blit_framebuffer(0, 0, width, height, 0, 0, second_width, second_height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        SDL_GL_SwapWindow(second);
        // The next frame begins by binding scene, a framebuffer name that belongs to the first
        // context.
        SDL_GL_MakeCurrent(window, context);
    };
    auto time_frames = [&]() {
        for (int k = 0; k < 30; ++k) frame(k);
        // Drains the warm-up's work before the clock starts. The second finish puts the timed
        // frames' remaining work in the main context inside the measurement.
        finish();
        const int frames = 200;
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < frames; ++k) frame(k);
        finish();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
    };
    const double without = time_frames();

    second = SDL_CreateWindow("raw second", second_width, second_height, SDL_WINDOW_OPENGL);
    // Sharing is with whichever context is current at creation, so the first one must still be
    // current here. Creating the second context then makes that one current.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    second_context = second != nullptr ? SDL_GL_CreateContext(second) : nullptr;
    if (second_context == nullptr) return 1;
    // Set again for the new context, so that its swap does not wait for the refresh either.
    SDL_GL_SetSwapInterval(0);
    // Has to run while the second context is current, because the framebuffer it makes is bound
    // there in frame.
    second_read = framebuffer_of(texture);
    SDL_GL_MakeCurrent(window, context);
    const double with = time_frames();

    // The reader subtracts the first figure from the second: 1.0 and 1.4 give 0.4 ms added. An
    // early return prints nothing, which leaves its figures at -1 and makes it skip the benchmark
    // with an error.
    std::printf("ms per frame %.4f %.4f\n", without, with);
    SDL_GL_DestroyContext(second_context);
    SDL_DestroyWindow(second);
    SDL_GL_DestroyContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
