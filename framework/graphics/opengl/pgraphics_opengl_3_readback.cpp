// Reading the OpenGL 3.3 graphics' pixels back, and the save/bind/restore of framebuffer state around
// offscreen drawing.
#include "framework/console/console.h"
#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_state_cache.h"
#include "framework/graphics/opengl/pgraphics_opengl_3.h"

namespace ostrel {

namespace {

// Makes a framebuffer ready for reading, copies its pixels out, and offers the calls that enter
// and leave the offscreen framebuffer. Both read paths settle the size first, let
// OGL3_prepare_read_fbo bind the right framebuffer, scaled if needed, and afterwards return to
// this graphics' own one when it draws offscreen. One of them waits for the pixels, the other goes
// through framebuffer_read_ring. store_fbo_state must run before restore_fbo_state, which puts
// back what it saved. The warning flags are shared by all graphics.
bool warned_store = false;
bool warned_bind = false;
bool warned_restore = false;

// False, after one warning per operation, when the graphics draws straight into the window.
bool offscreen_or_warn(bool offscreen, bool& warned, const char* operation) {
    if (offscreen) return true;
    if (!warned) {
        warned = true;
        warning("'", operation, "' :: ", operation, "() requires render_to_offscreen to be true.");
    }
    return false;
}

// A valid cache entry spares a query to the driver; when the entry is invalid or the cache is
// bypassed, GL has to be asked.
uint32_t cached_or_queried(const GLCacheEntry<uint32_t>& entry, GLenum query) {
    if (entry.valid && !gl_state_cache.bypass) return entry.value;
    GLint value = 0;
    glGetIntegerv(query, &value);
    return static_cast<uint32_t>(value);
}

}  // namespace

// At density 2 or more a logical read gives the size in logical units, say 400 by 300 for a
// framebuffer of 800 by 600; otherwise it is the framebuffer's. Negative sizes become 0, because
// callers convert them to size_t, where they would turn huge.
void PGraphicsOpenGL_3::read_size(bool logical_size, int& w, int& h) {
    if (logical_size && displayDensity() >= 2) {
        w = static_cast<int>(width);
        h = static_cast<int>(height);
    } else {
        w = framebuffer.width;
        h = framebuffer.height;
    }
    if (w < 0) w = 0;
    if (h < 0) h = 0;
}

// Leaves the framebuffer to read bound and returns whether its rows are already turned. The flip
// is part of the scaling blit: swapped target edges, 300 to 0 instead of 0 to 300, mirror the
// picture. At the framebuffer's own size flip_y has no effect, and the caller must turn the rows
// itself.
bool PGraphicsOpenGL_3::OGL3_prepare_read_fbo(int w, int h, bool flip_y) {
    // A graphics that draws into the window reads the window's framebuffer, which need not be 0.
    const uint32_t source = render_to_offscreen ? render_target.resolve(framebuffer) : window_framebuffer;
    bool flipped = false;
    if (w == framebuffer.width && h == framebuffer.height) {
        OGL_bind_framebuffer(GL_FRAMEBUFFER, source);
    } else {
        read_scale_target.ensure(w, h);
        OGL_bind_framebuffer(GL_READ_FRAMEBUFFER, source);
        OGL_bind_framebuffer(GL_DRAW_FRAMEBUFFER, read_scale_target.fbo);
        glBlitFramebuffer(0, 0, framebuffer.width, framebuffer.height, 0, flip_y ? h : 0, w, flip_y ? 0 : h,
                          GL_COLOR_BUFFER_BIT, GL_LINEAR);
        OGL_bind_framebuffer(GL_FRAMEBUFFER, read_scale_target.fbo);
        flipped = flip_y;
    }
    _active_render_target = nullptr;
    return flipped;
}

bool PGraphicsOpenGL_3::read_framebuffer(std::vector<uint8_t>& pixels) { return read_framebuffer(pixels, false); }

// Rows come out bottom first, as GL stores them, since no flip is asked for. An empty size counts
// as success and gives an empty vector.
bool PGraphicsOpenGL_3::read_framebuffer(std::vector<uint8_t>& pixels, bool logical_size) {
    int w = 0;
    int h = 0;
    read_size(logical_size, w, h);
    pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    if (pixels.empty()) return true;
    OGL3_prepare_read_fbo(w, h, false);
    OGL3_read_pixels(w, h, pixels.data());
    if (render_to_offscreen) OGL_bind_framebuffer(GL_FRAMEBUFFER, framebuffer.id);
    return true;
}

bool PGraphicsOpenGL_3::read_framebuffer_pbo(std::vector<uint8_t>& pixels, bool logical_size) {
    int w = 0;
    int h = 0;
    read_size(logical_size, w, h);
    pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    if (pixels.empty()) return false;
    const bool flipped = OGL3_prepare_read_fbo(w, h, true);
    // The ring is asked to flip only if the blit has not done so, or the rows would be turned
    // twice.
    const bool delivered_late = framebuffer_read_ring.read(pixels.data(), w, h, !flipped, readback_skipped_frames);
    if (render_to_offscreen) OGL_bind_framebuffer(GL_FRAMEBUFFER, framebuffer.id);
    return delivered_late;
}

// Has to run before bind_fbo, or it would save this graphics' own framebuffer as the one to return
// to. There is one set of saved values, so a second call replaces the first.
void PGraphicsOpenGL_3::store_fbo_state() {
    if (!offscreen_or_warn(render_to_offscreen, warned_store, "store_fbo_state")) return;
    stored_program = cached_or_queried(gl_state_cache.current_program, GL_CURRENT_PROGRAM);
    if (gl_state_cache.viewport.valid && !gl_state_cache.bypass) {
        stored_viewport = gl_state_cache.viewport.value;
    } else {
        glGetIntegerv(GL_VIEWPORT, stored_viewport.data());
    }
    stored_read_framebuffer = cached_or_queried(gl_state_cache.read_framebuffer_binding, GL_READ_FRAMEBUFFER_BINDING);
    stored_draw_framebuffer = cached_or_queried(gl_state_cache.draw_framebuffer_binding, GL_DRAW_FRAMEBUFFER_BINDING);
}

void PGraphicsOpenGL_3::bind_fbo() {
    if (!offscreen_or_warn(render_to_offscreen, warned_bind, "bind_fbo")) return;
    OGL_bind_framebuffer(GL_FRAMEBUFFER, framebuffer.id);
}

void PGraphicsOpenGL_3::restore_fbo_state() {
    if (!offscreen_or_warn(render_to_offscreen, warned_restore, "restore_fbo_state")) return;
    OGL_bind_framebuffer(GL_READ_FRAMEBUFFER, stored_read_framebuffer);
    OGL_bind_framebuffer(GL_DRAW_FRAMEBUFFER, stored_draw_framebuffer);
    OGL_viewport(stored_viewport[0], stored_viewport[1], stored_viewport[2], stored_viewport[3]);
    OGL_use_program(stored_program);
}

void PGraphicsOpenGL_3::finish_fbo() {}

// For a multisampled target this is the framebuffer drawn into, not the resolved copy.
uint32_t PGraphicsOpenGL_3::get_render_target_fbo_id() const {
    return render_to_offscreen ? framebuffer.id : window_framebuffer;
}

}  // namespace ostrel
