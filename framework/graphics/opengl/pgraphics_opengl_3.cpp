// Construction, initialisation, the colour buffer, resizing and destruction of the OpenGL 3.3 graphics.
#include "framework/graphics/opengl/pgraphics_opengl_3.h"

#include <algorithm>

#include "framework/console/console.h"
#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_state_cache.h"
#include "framework/graphics/opengl/pshader.h"
#include "framework/graphics/opengl/shader_sources.h"
#include "framework/graphics/opengl/shape_renderer_factory.h"
#include "framework/runtime/settings.h"

namespace ostrel {

namespace {

GLint gl_integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

}  // namespace

PGraphicsOpenGL_3::PGraphicsOpenGL_3(bool offscreen) {
    render_to_offscreen = offscreen;
    render_target.needs_resolve = true;
    blendMode(BLEND);
}

PGraphicsOpenGL_3::~PGraphicsOpenGL_3() {
    shape_renderer = nullptr;
    if (_active_render_target == this) _active_render_target = nullptr;
    if (!OGL_functions_loaded()) {
        // The context is gone and its names with it: only the CPU side is freed, and without a table the
        // renderer's and the shader's destructors make no GL call.
        owned_shape_renderer.reset();
        delete fullscreen_shader;
        fullscreen_shader = nullptr;
        texture_id = -1;
        return;
    }
    // The debug font's image queues its texture for deletion when it goes: before the queue is worked off, or
    // the texture outlives the graphics.
    debug_font.reset();
    // Deletions other threads queued would otherwise be dropped with the queue.
    process_deferred_texture_deletes();
    // A deleted program that is still current lives on in GL and would come back through a saved binding.
    glUseProgram(0);
    owned_shape_renderer.reset();
    delete fullscreen_shader;
    fullscreen_shader = nullptr;
    invalidate_gl_state();
    release_gl_objects();
}

void PGraphicsOpenGL_3::release_gl_objects() {
    OGL_delete_texture(colorbuffer_upload_texture.name);
    OGL_delete_buffer(colorbuffer_upload_pbo.name);
    colorbuffer_upload_texture = {};
    colorbuffer_upload_pbo = {};
    framebuffer_read_ring.release();
    readback_ring.release();
    OGL_delete_framebuffer(download_fbo);
    download_fbo = 0;
    copy_target.release();
    read_scale_target.release();
    // The image texture names the resolve texture after a multisampled pass: it goes with the render target.
    const auto image_texture = static_cast<uint32_t>(texture_id > 0 ? texture_id : 0);
    const bool image_texture_is_own = image_texture != 0 && image_texture != render_target.resolve_target.texture &&
                                      image_texture != framebuffer.texture_id;
    render_target.release();
    OGL_delete_texture(framebuffer.texture_id);
    OGL_delete_framebuffer(framebuffer.id);
    if (image_texture_is_own) OGL_delete_texture(image_texture);
    framebuffer.texture_id = 0;
    framebuffer.id = 0;
    texture_id = -1;  // deleted above: the image base must not queue a name that may already be reused
    OGL_delete_vertex_array(fullscreen_vao);
    fullscreen_vao = 0;
}

void PGraphicsOpenGL_3::init(uint32_t*, int w, int h, bool) {
    window_framebuffer = static_cast<uint32_t>(gl_integer(GL_FRAMEBUFFER_BINDING));
    window_renderbuffer = static_cast<uint32_t>(gl_integer(GL_RENDERBUFFER_BINDING));
    width = static_cast<float>(w);
    height = static_cast<float>(h);
    framebuffer.width = w;
    framebuffer.height = h;
    framebuffer.msaa = render_to_offscreen && OGL3_offscreen_msaa();
    OGL3_create_render_target(true);
    create_shape_renderer();
    fullscreen_shader =
        loadShader(shader_source_fullscreen.get_vertex_source(), shader_source_fullscreen.get_fragment_source(), "");
    invalidate_gl_state();
}

void PGraphicsOpenGL_3::create_shape_renderer() {
    std::vector<PShader*> programs;
    const ShaderSource* const* sources = builtin_shape_program_sources();
    for (int i = 0; i < builtin_shape_program_count; ++i) {
        const ShaderSource& source = *sources[i];
        programs.push_back(
            loadShader(source.get_vertex_source(), source.get_fragment_source(), source.get_geometry_source()));
    }
    owned_shape_renderer = make_shape_renderer();
    owned_shape_renderer->init(this, programs);
    shape_renderer = owned_shape_renderer.get();
}

unsigned int PGraphicsOpenGL_3::pixel_format_to_gl_internal(PixelFormat format) {
    switch (format) {
        case PIXEL_FORMAT_RGBA16F:
            return GL_RGBA16F;
        case PIXEL_FORMAT_RGBA32F:
            return GL_RGBA32F;
        default:
            return GL_RGBA8;
    }
}

bool PGraphicsOpenGL_3::OGL3_offscreen_msaa() { return !config.antialiasing.is_set || config.antialiasing.value > 1; }

int PGraphicsOpenGL_3::OGL3_max_msaa_samples() {
    // A multisampled colour texture is bound by both limits, not only the renderbuffer one.
    return std::min(gl_integer(GL_MAX_SAMPLES), gl_integer(GL_MAX_COLOR_TEXTURE_SAMPLES));
}

int PGraphicsOpenGL_3::OGL3_offscreen_samples() {
    if (!OGL3_offscreen_msaa()) return 0;
    return std::max(0, std::min(OGL3_max_msaa_samples(), config.antialiasing.value_or(settings_default::antialiasing)));
}

void PGraphicsOpenGL_3::OGL3_create_render_target(bool report_msaa) {
    const unsigned int internal_format = pixel_format_to_gl_internal(pixel_format);
    if (render_to_offscreen) {
        int samples = 0;
        if (framebuffer.msaa) {
            const int max = OGL3_max_msaa_samples();
            samples = std::min(max, config.antialiasing.value_or(settings_default::antialiasing));
            if (report_msaa) {
                console("using multisample anti-aliasing (MSAA)");
                console(fl("Max supported MSAA samples"), max);
                console(fl("number of used MSAA samples"), samples);
            }
        }
        render_target.create(framebuffer, internal_format, samples);
        texture_id = static_cast<int32_t>(framebuffer.texture_id);
    } else {
        create_window_mirror_texture(internal_format);
    }
    ++draw_generation;
}

void PGraphicsOpenGL_3::create_window_mirror_texture(unsigned int internal_format) {
    if (texture_id < 1) {
        GLuint name = 0;
        glGenTextures(1, &name);
        texture_id = static_cast<int32_t>(name);
    }
    OGL_bind_texture(texture_id, true);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal_format), framebuffer.width, framebuffer.height, 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    OGL_bind_texture(0, false);
    OGL_viewport(0, 0, framebuffer.width, framebuffer.height);
}

void PGraphicsOpenGL_3::resize(int w, int h, PGraphics*) {
    if (w < 1 || h < 1) {
        error("'", "resize", "' :: ", "invalid size for resize: ", w, " x ", h);
        return;
    }
    width = static_cast<float>(w);
    height = static_cast<float>(h);
    // The window reports its size when it is shown and pixelDensity resizes to the size it has: a buffer that
    // already has the size is kept, with its picture. Made again, a full-window multisampled buffer is tens of
    // megabytes of fresh memory to fill, several times over before the first frame.
    const bool made = render_to_offscreen ? framebuffer.id != 0 : texture_id > 0;
    if (made && framebuffer.width == w && framebuffer.height == h) return;
    if (render_to_offscreen) store_fbo_state();
    framebuffer.width = w;
    framebuffer.height = h;
    OGL3_create_render_target(false);
    if (render_to_offscreen) restore_fbo_state();
    invalidate_gl_state();
}

}  // namespace ostrel
