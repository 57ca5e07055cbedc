// `copy` between OpenGL 3.3 graphics on the GPU: one framebuffer blit, or two through `copy_target` when
// source and destination are the same framebuffer. Anything the blit cannot do takes the image's CPU copy.
#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_state_cache.h"
#include "framework/graphics/opengl/pgraphics_opengl_3.h"

namespace ostrel {

namespace {

// Copies a rectangle of a source graphics, or of this one when the source is null, into a
// rectangle of this graphics. Both overloads lead to OGL3_blit_copy, which answers false before it
// flushes or binds when a blit will not do, so the caller can fall back. Rectangles arrive in
// logical units from the top left and become framebuffer pixels from the bottom left, each with
// its own graphics' density. The framebuffer bindings found after the flushes are put back at the
// end.
uint32_t bound_framebuffer(const GLCacheEntry<uint32_t>& entry, GLenum query) {
    if (entry.valid && !gl_state_cache.bypass) return entry.value;
    GLint value = 0;
    glGetIntegerv(query, &value);
    return static_cast<uint32_t>(value);
}

// A pixel rectangle in GL's bottom-left convention.
struct GLRect {
    int x0, y0, x1, y1;
};

// Scales by the density, then mirrors the vertical span against the framebuffer's height. With
// density 2, y 10, h 20 and a height of 200, py is 20 and the span becomes 140 to 180.
GLRect gl_rect(int density, int x, int y, int w, int h, int framebuffer_height) {
    const int px = density * x;
    const int py = density * y;
    return {px, framebuffer_height - (py + density * h), px + density * w, framebuffer_height - py};
}

}  // namespace

void PGraphicsOpenGL_3::copy(int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
    copy(nullptr, sx, sy, sw, sh, dx, dy, dw, dh);
}

void PGraphicsOpenGL_3::copy(const PImage* src, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
    if (gpu_copy_enabled && sw > 0 && sh > 0 && dw > 0 && dh > 0) {
        // The blit only reads the source's framebuffer; the cast drops const for its flush.
        auto* source = src == nullptr ? this : dynamic_cast<PGraphicsOpenGL_3*>(const_cast<PImage*>(src));
        if (source != nullptr && OGL3_blit_copy(source, sx, sy, sw, sh, dx, dy, dw, dh)) return;
    }
    PImage::copy(src, sx, sy, sw, sh, dx, dy, dw, dh);
}

bool PGraphicsOpenGL_3::OGL3_blit_copy(PGraphicsOpenGL_3* source, int sx, int sy, int sw, int sh, int dx, int dy,
                                       int dw, int dh) {
    const int s = source->displayDensity();
    const int d = displayDensity();
    const int source_height = source->framebuffer.height;
    const int target_height = framebuffer.height;
    if (source_height < 1 || target_height < 1) return false;
    const GLRect from = gl_rect(s, sx, sy, sw, sh, source_height);
    const GLRect to = gl_rect(d, dx, dy, dw, dh, target_height);
    const bool same_size = s * sw == d * dw && s * sh == d * dh;
    // GL refuses a blit into a multisampled framebuffer when the two rectangles differ in size, so
    // a scaling copy is left to the caller's fallback.
    if (framebuffer.msaa && !same_size) return false;
    // Queued shapes have to land first: in the source so that they are copied, and here so that
    // they end up under the copy.
    source->flush();
    flush();
    const uint32_t saved_read = bound_framebuffer(gl_state_cache.read_framebuffer_binding, GL_READ_FRAMEBUFFER_BINDING);
    const uint32_t saved_draw = bound_framebuffer(gl_state_cache.draw_framebuffer_binding, GL_DRAW_FRAMEBUFFER_BINDING);
    const uint32_t read =
        source->render_to_offscreen ? source->render_target.resolve(source->framebuffer) : source->window_framebuffer;
    const uint32_t draw = render_to_offscreen ? framebuffer.id : window_framebuffer;
    const GLenum filter = same_size ? GL_NEAREST : GL_LINEAR;
    // Blitting between overlapping areas of one framebuffer is undefined in GL, so the pixels pass
    // through copy_target at source size; any scaling happens in the second blit.
    if (read == draw) {
        const int w = s * sw;
        const int h = s * sh;
        copy_target.ensure(w, h);
        OGL_bind_framebuffer(GL_READ_FRAMEBUFFER, read);
        OGL_bind_framebuffer(GL_DRAW_FRAMEBUFFER, copy_target.fbo);
        glBlitFramebuffer(from.x0, from.y0, from.x1, from.y1, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        OGL_bind_framebuffer(GL_READ_FRAMEBUFFER, copy_target.fbo);
        OGL_bind_framebuffer(GL_DRAW_FRAMEBUFFER, draw);
        glBlitFramebuffer(0, 0, w, h, to.x0, to.y0, to.x1, to.y1, GL_COLOR_BUFFER_BIT, filter);
    } else {
        OGL_bind_framebuffer(GL_READ_FRAMEBUFFER, read);
        OGL_bind_framebuffer(GL_DRAW_FRAMEBUFFER, draw);
        glBlitFramebuffer(from.x0, from.y0, from.x1, from.y1, to.x0, to.y0, to.x1, to.y1, GL_COLOR_BUFFER_BIT, filter);
    }
    OGL_bind_framebuffer(GL_READ_FRAMEBUFFER, saved_read);
    OGL_bind_framebuffer(GL_DRAW_FRAMEBUFFER, saved_draw);
    _active_render_target = nullptr;
    // The colour buffer has changed, so it needs a new resolve, and the new draw_generation stops
    // OGL3_skip_read from taking an earlier read as current.
    render_target.needs_resolve = true;
    ++draw_generation;
    return true;
}

}  // namespace ostrel
