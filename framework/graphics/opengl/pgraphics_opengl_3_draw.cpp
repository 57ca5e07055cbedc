// The drawing pass of the OpenGL 3.3 graphics and the presentation of its colour buffer in the window.
#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_state_cache.h"
#include "framework/graphics/opengl/pgraphics_opengl_3.h"
#include "framework/graphics/opengl/pshader.h"

namespace ostrel {

// Opens and closes a frame and brings the offscreen picture to the window. beginDraw saves the
// caller's framebuffers, program and viewport when drawing offscreen, then clears lights, shader
// and texture around the base class's own setup. For a multisampled offscreen target, endDraw
// resolves, publishes the resolved texture as texture_id and returns to the saved framebuffers.
// Presentation either blits or draws a textured full-screen triangle. in_draw, true between the
// two calls, tells a multisampled colour buffer upload whether its resolve can wait for endDraw.
void PGraphicsOpenGL_3::beginDraw() {
    if (render_to_offscreen) store_fbo_state();
    render_target.needs_resolve = true;
    in_draw = true;
    noLights();
    resetShader();
    PGraphicsOpenGL::beginDraw();
    texture(nullptr);
}

void PGraphicsOpenGL_3::endDraw() {
    PGraphicsOpenGL::endDraw();
    in_draw = false;
    if (!render_to_offscreen || !framebuffer.msaa) return;
    render_target.needs_resolve = true;
    render_target.resolve(framebuffer);
    render_target.needs_resolve = false;
    // Multisampled storage cannot be sampled like an ordinary texture, so whoever uses this
    // graphics as an image gets the resolved one.
    texture_id = static_cast<int32_t>(render_target.resolve_target.texture);
    OGL_bind_framebuffer(GL_READ_FRAMEBUFFER, stored_read_framebuffer);
    OGL_bind_framebuffer(GL_DRAW_FRAMEBUFFER, stored_draw_framebuffer);
}

void PGraphicsOpenGL_3::render_framebuffer_to_screen(bool blit) {
    if (blit) {
        const uint32_t source =
            render_target.resolved(framebuffer) ? render_target.resolve(framebuffer) : framebuffer.id;
        OGL_bind_framebuffer(GL_READ_FRAMEBUFFER, source);
        OGL_bind_framebuffer(GL_DRAW_FRAMEBUFFER, window_framebuffer);
        glBlitFramebuffer(0, 0, framebuffer.width, framebuffer.height, 0, 0, framebuffer.width, framebuffer.height,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        OGL_bind_framebuffer(GL_READ_FRAMEBUFFER, window_framebuffer);
    } else {
        uint32_t texture = framebuffer.texture_id;
        if (framebuffer.msaa) {
            render_target.resolve(framebuffer);
            texture = render_target.resolve_target.texture;
        }
        OGL_bind_framebuffer(GL_FRAMEBUFFER, window_framebuffer);
        OGL_viewport(0, 0, framebuffer.width, framebuffer.height);
        // Blending or depth testing left on by the frame could mix or reject the picture. Both are
        // switched back on only if they were on.
        const bool depth_test = OGL_depth_test_enabled();
        const bool blend = OGL_blend_enabled();
        OGL_set_depth_test(false);
        OGL_set_blend(false);
        // No flip, since a colour buffer is already bottom row first, like the window.
        OGL3_draw_fullscreen_texture(texture, false);
        if (depth_test) OGL_set_depth_test(true);
        if (blend) OGL_set_blend(true);
    }
    if (window_renderbuffer != 0) glBindRenderbuffer(GL_RENDERBUFFER, window_renderbuffer);
    _active_render_target = nullptr;
}

// The three vertices use no vertex buffer, but core-profile GL still wants a vertex array bound
// for a draw, hence the empty one made on first use. flip_y is for pixels stored top row first.
// Without fullscreen_shader nothing is drawn.
void PGraphicsOpenGL_3::OGL3_draw_fullscreen_texture(uint32_t texture, bool flip_y) {
    if (fullscreen_shader == nullptr) return;
    fullscreen_shader->use();
    fullscreen_shader->set_uniform("u_flip_y", flip_y ? 1.0f : 0.0f);
    fullscreen_shader->set_texture("u_texture_unit", texture, 0);
    if (fullscreen_vao == 0) glGenVertexArrays(1, &fullscreen_vao);
    OGL_bind_vertex_array(fullscreen_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    OGL_bind_vertex_array(0);
}

void PGraphicsOpenGL_3::texture(PImage* image) {
    PGraphics::texture(image);
    texture_update_and_bind(image);
}

void PGraphicsOpenGL_3::hint(uint16_t code) {
    PGraphics::hint(code);
    if (code == ENABLE_SMOOTH_LINES) {
        glEnable(GL_LINE_SMOOTH);
        glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    } else if (code == DISABLE_SMOOTH_LINES) {
        glDisable(GL_LINE_SMOOTH);
        glHint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
    }
}

}  // namespace ostrel
