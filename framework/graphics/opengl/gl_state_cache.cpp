/*
 * Makes GL binds and switches conditional: a setter compares its arguments with an entry of the
 * global record and calls GL only when the entry is unknown or differs. Queries read the same
 * entries or fall back to GL. Deletions correct the entries that name the object, because GL may
 * give the name out again. A direct GL call goes unseen until the entry is invalidated, and
 * `OGL_make_current` decides whether the record is consulted at all.
 */
#include "framework/graphics/opengl/gl_state_cache.h"

#include "framework/graphics/opengl/gl.h"

namespace ostrel {

GLStateCache gl_state_cache;

namespace {

// The cached-set rule: true when the call must be issued; the entry then holds `value`.
template <typename T>
bool needs_set(GLCacheEntry<T>& entry, const T& value) {
    // Leaves the entry untouched, so the record goes on describing the cache's own context and not
    // the one now current.
    if (gl_state_cache.bypass) return true;
    // An entry starts invalid, so the first set reaches GL even when its value equals the zero the
    // entry was built with. After that, setting program 5 twice issues one call.
    if (entry.valid && entry.value == value) return false;
    entry.value = value;
    entry.valid = true;
    return true;
}

void switch_capability(GLCacheEntry<uint32_t>& entry, GLenum capability, bool enabled) {
    if (!needs_set(entry, static_cast<uint32_t>(enabled))) return;
    if (enabled) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

// Keeps the entry valid with 0. With texture 7 bound and deleted, the entry reads 0, so a new
// texture that gets the name 7 again is really bound; a kept 7 would make that bind look
// redundant.
void forget(GLCacheEntry<uint32_t>& entry, uint32_t name) {
    if (entry.valid && entry.value == name) entry.value = 0;
}

// The answer from GL is not stored, so a query on an unknown entry asks again each time until a
// setter fills it.
template <typename T>
T cached_or(const GLCacheEntry<T>& entry, T (*ask)()) {
    return entry.valid && !gl_state_cache.bypass ? entry.value : ask();
}

}  // namespace

void GLStateCache::invalidate() {
    // The assignment below resets the whole struct, so these two are carried across it; they say
    // whose state this is and are no cached GL values.
    const SDL_GLContext own = context;
    const bool other = bypass;
    *this = GLStateCache{};
    context = own;
    bypass = other;
}

void GLStateCache::invalidate_render_target() {
    draw_framebuffer_binding.valid = false;
    read_framebuffer_binding.valid = false;
    viewport.valid = false;
}

void forget_texture(GLStateCache& cache, uint32_t texture) {
    for (GLCacheEntry<uint32_t>& unit : cache.texture_2d) forget(unit, texture);
}

void forget_framebuffer(GLStateCache& cache, uint32_t framebuffer) {
    forget(cache.draw_framebuffer_binding, framebuffer);
    forget(cache.read_framebuffer_binding, framebuffer);
}

void forget_vertex_array(GLStateCache& cache, uint32_t vertex_array) { forget(cache.vertex_array, vertex_array); }

void forget_buffer(GLStateCache& cache, uint32_t buffer) {
    forget(cache.array_buffer, buffer);
    forget(cache.uniform_buffer, buffer);
    // Made unknown instead of 0, since this entry also holds an offset and a size. The next bind
    // at index 0 is issued even when a reused name brings the same three numbers.
    if (cache.uniform_block_0.valid && cache.uniform_block_0.value[0] == static_cast<intptr_t>(buffer)) {
        cache.uniform_block_0.valid = false;
    }
}

void OGL_set_blend(bool enabled) { switch_capability(gl_state_cache.blend_enabled, GL_BLEND, enabled); }
void OGL_set_depth_test(bool enabled) { switch_capability(gl_state_cache.depth_test_enabled, GL_DEPTH_TEST, enabled); }
void OGL_set_cull_face(bool enabled) { switch_capability(gl_state_cache.cull_face_enabled, GL_CULL_FACE, enabled); }

void OGL_cull_face_mode(uint32_t mode) {
    if (needs_set(gl_state_cache.cull_face_mode, mode)) glCullFace(mode);
}

void OGL_blend_func(uint32_t src_rgb, uint32_t dst_rgb, uint32_t src_alpha, uint32_t dst_alpha) {
    if (needs_set(gl_state_cache.blend_func, {src_rgb, dst_rgb, src_alpha, dst_alpha})) {
        glBlendFuncSeparate(src_rgb, dst_rgb, src_alpha, dst_alpha);
    }
}

void OGL_blend_equation(uint32_t rgb, uint32_t alpha) {
    if (needs_set(gl_state_cache.blend_equation, {rgb, alpha})) glBlendEquationSeparate(rgb, alpha);
}

void OGL_depth_mask(bool write) {
    if (needs_set(gl_state_cache.depth_mask, static_cast<uint32_t>(write))) glDepthMask(write ? GL_TRUE : GL_FALSE);
}

void OGL_depth_func(uint32_t func) {
    if (needs_set(gl_state_cache.depth_func, func)) glDepthFunc(func);
}

void OGL_use_program(uint32_t program) {
    if (needs_set(gl_state_cache.current_program, program)) glUseProgram(program);
}

void OGL_bind_vertex_array(uint32_t vertex_array) {
    if (needs_set(gl_state_cache.vertex_array, vertex_array)) glBindVertexArray(vertex_array);
}

void OGL_bind_array_buffer(uint32_t buffer) {
    if (needs_set(gl_state_cache.array_buffer, buffer)) glBindBuffer(GL_ARRAY_BUFFER, buffer);
}

void OGL_bind_uniform_buffer(uint32_t buffer) {
    if (needs_set(gl_state_cache.uniform_buffer, buffer)) glBindBuffer(GL_UNIFORM_BUFFER, buffer);
}

void OGL_bind_uniform_buffer_range(uint32_t index, uint32_t buffer, intptr_t offset, intptr_t size) {
    // The index test comes first, so a bind at another index leaves the entry for index 0 alone.
    // At index 0 a change of offset alone, say from 0 to 256 in the same buffer, is enough to
    // issue the call.
    if (index == 0 && !needs_set(gl_state_cache.uniform_block_0, {static_cast<intptr_t>(buffer), offset, size})) {
        return;
    }
    glBindBufferRange(GL_UNIFORM_BUFFER, index, buffer, offset, size);
    if (gl_state_cache.bypass) return;
    // Follows the generic binding that the call just changed. If the entry still said 3 after a
    // range bind of buffer 5, a later `OGL_bind_uniform_buffer(3)` would be dropped while GL had 5
    // bound.
    gl_state_cache.uniform_buffer.value = buffer;
    gl_state_cache.uniform_buffer.valid = true;
}

void OGL_active_texture(uint32_t unit) {
    if (needs_set(gl_state_cache.active_texture_unit, unit)) glActiveTexture(GL_TEXTURE0 + unit);
}

void OGL_bind_texture_2d(uint32_t texture) {
    const GLCacheEntry<uint32_t>& unit = gl_state_cache.active_texture_unit;
    // Without a known unit below the cached range there is no entry that could say the bind is redundant.
    if (!unit.valid || unit.value >= gl_cached_texture_units || gl_state_cache.bypass) {
        glBindTexture(GL_TEXTURE_2D, texture);
        return;
    }
    if (needs_set(gl_state_cache.texture_2d[unit.value], texture)) glBindTexture(GL_TEXTURE_2D, texture);
}

void OGL_bind_framebuffer(uint32_t target, uint32_t framebuffer) {
    GLStateCache& c = gl_state_cache;
    bool issue = c.bypass;
    if (target == GL_FRAMEBUFFER) {
        // Both entries must take the value, so neither test may short-circuit the other.
        const bool draw = needs_set(c.draw_framebuffer_binding, framebuffer);
        const bool read = needs_set(c.read_framebuffer_binding, framebuffer);
        issue = issue || draw || read;
    } else if (target == GL_DRAW_FRAMEBUFFER) {
        issue = needs_set(c.draw_framebuffer_binding, framebuffer);
    } else if (target == GL_READ_FRAMEBUFFER) {
        issue = needs_set(c.read_framebuffer_binding, framebuffer);
    } else {
        issue = true;
    }
    if (issue) glBindFramebuffer(target, framebuffer);
}

void OGL_viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (needs_set(gl_state_cache.viewport, {x, y, width, height})) glViewport(x, y, width, height);
}

bool OGL_depth_test_enabled() {
    return cached_or<uint32_t>(gl_state_cache.depth_test_enabled,
                               [] { return static_cast<uint32_t>(glIsEnabled(GL_DEPTH_TEST)); }) != 0;
}

bool OGL_blend_enabled() {
    return cached_or<uint32_t>(gl_state_cache.blend_enabled,
                               [] { return static_cast<uint32_t>(glIsEnabled(GL_BLEND)); }) != 0;
}

uint32_t OGL_current_program() {
    return cached_or<uint32_t>(gl_state_cache.current_program, [] {
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        return static_cast<uint32_t>(program);
    });
}

uint32_t OGL_draw_framebuffer() {
    return cached_or<uint32_t>(gl_state_cache.draw_framebuffer_binding, [] {
        GLint framebuffer = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
        return static_cast<uint32_t>(framebuffer);
    });
}

void OGL_delete_texture(uint32_t texture) {
    if (texture == 0) return;
    glDeleteTextures(1, &texture);
    forget_texture(gl_state_cache, texture);
}

void OGL_delete_framebuffer(uint32_t framebuffer) {
    if (framebuffer == 0) return;
    glDeleteFramebuffers(1, &framebuffer);
    forget_framebuffer(gl_state_cache, framebuffer);
}

void OGL_delete_vertex_array(uint32_t vertex_array) {
    if (vertex_array == 0) return;
    glDeleteVertexArrays(1, &vertex_array);
    forget_vertex_array(gl_state_cache, vertex_array);
}

void OGL_delete_buffer(uint32_t buffer) {
    if (buffer == 0) return;
    glDeleteBuffers(1, &buffer);
    forget_buffer(gl_state_cache, buffer);
}

bool OGL_make_current(SDL_Window* window, SDL_GLContext context) {
    if (!SDL_GL_MakeCurrent(window, context)) return false;
    GLStateCache& c = gl_state_cache;
    // Moving the cache's own context to another window keeps the entries, since GL state belongs
    // to the context and not to the window. They are forgotten only when `bypass` is still set
    // from another context, so it must be tested before it is overwritten below.
    const bool own = context == c.context;
    if (own && c.bypass) c.invalidate();
    c.bypass = !own;
    return true;
}

}  // namespace ostrel
