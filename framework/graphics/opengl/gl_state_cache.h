// The process-wide record of OpenGL state through which every binding and switch of the renderer is made.
//
// Each entry remembers the value last set and whether it is known to be current; a set that would not change a
// valid entry issues no GL call. The record describes the main context. While another context is current
// (`OGL_make_current`), the setters issue every call and record nothing, and the record is forgotten when the
// main context comes back. Main thread only.
#pragma once

#include <SDL3/SDL_video.h>

#include <array>
#include <cstdint>

namespace ostrel {

template <typename T>
struct GLCacheEntry {
    T value{};
    bool valid = false;
};

// Units whose 2D texture binding is cached; higher units are bound without the cache.
inline constexpr uint32_t gl_cached_texture_units = 16;

struct GLStateCache {
    GLCacheEntry<uint32_t> blend_enabled;
    GLCacheEntry<uint32_t> depth_test_enabled;
    GLCacheEntry<uint32_t> cull_face_enabled;
    GLCacheEntry<uint32_t> cull_face_mode;
    GLCacheEntry<std::array<uint32_t, 4>> blend_func;  // source RGB, destination RGB, source alpha, destination alpha
    GLCacheEntry<std::array<uint32_t, 2>> blend_equation;  // RGB, alpha
    GLCacheEntry<uint32_t> depth_mask;
    GLCacheEntry<uint32_t> depth_func;
    GLCacheEntry<uint32_t> current_program;
    GLCacheEntry<uint32_t> vertex_array;
    GLCacheEntry<uint32_t> array_buffer;
    GLCacheEntry<uint32_t> uniform_buffer;
    // The range bound at uniform-buffer index 0 (the renderer's transform block): buffer, offset, size.
    GLCacheEntry<std::array<intptr_t, 3>> uniform_block_0;
    GLCacheEntry<uint32_t> active_texture_unit;  // 0 means GL_TEXTURE0
    std::array<GLCacheEntry<uint32_t>, gl_cached_texture_units> texture_2d;
    GLCacheEntry<uint32_t> draw_framebuffer_binding;
    GLCacheEntry<uint32_t> read_framebuffer_binding;
    GLCacheEntry<std::array<int32_t, 4>> viewport;  // x, y, width, height

    // The context the entries describe (the main one), and whether another context is current instead.
    SDL_GLContext context = nullptr;
    bool bypass = false;

    // Every entry becomes unknown.
    void invalidate();
    // The framebuffer and viewport entries become unknown; the others keep what they know.
    void invalidate_render_target();
};

extern GLStateCache gl_state_cache;

// After a deletion: valid entries naming the object become 0 (GL falls back to 0 for a deleted bound object).
void forget_texture(GLStateCache& cache, uint32_t texture);
void forget_framebuffer(GLStateCache& cache, uint32_t framebuffer);
void forget_vertex_array(GLStateCache& cache, uint32_t vertex_array);
void forget_buffer(GLStateCache& cache, uint32_t buffer);

// Cached switches and bindings.
void OGL_set_blend(bool enabled);
void OGL_set_depth_test(bool enabled);
void OGL_set_cull_face(bool enabled);
void OGL_cull_face_mode(uint32_t mode);
void OGL_blend_func(uint32_t src_rgb, uint32_t dst_rgb, uint32_t src_alpha, uint32_t dst_alpha);
void OGL_blend_equation(uint32_t rgb, uint32_t alpha);
void OGL_depth_mask(bool write);
void OGL_depth_func(uint32_t func);
void OGL_use_program(uint32_t program);
void OGL_bind_vertex_array(uint32_t vertex_array);
void OGL_bind_array_buffer(uint32_t buffer);
void OGL_bind_uniform_buffer(uint32_t buffer);
// Binds a range at an indexed uniform-buffer point; only index 0 is cached, every other index always binds.
// glBindBufferRange also sets the generic uniform-buffer binding.
void OGL_bind_uniform_buffer_range(uint32_t index, uint32_t buffer, intptr_t offset, intptr_t size);
// Selects texture unit `unit` (GL_TEXTURE0 + unit).
void OGL_active_texture(uint32_t unit);
// Binds a 2D texture on the active unit.
void OGL_bind_texture_2d(uint32_t texture);
// GL_FRAMEBUFFER sets both framebuffer entries; GL_READ_FRAMEBUFFER or GL_DRAW_FRAMEBUFFER one.
void OGL_bind_framebuffer(uint32_t target, uint32_t framebuffer);
void OGL_viewport(int32_t x, int32_t y, int32_t width, int32_t height);

// Cached queries: the entry when it is valid, else asked of GL.
bool OGL_depth_test_enabled();
bool OGL_blend_enabled();
uint32_t OGL_current_program();
uint32_t OGL_draw_framebuffer();

// Deletions that keep the cache true.
void OGL_delete_texture(uint32_t texture);
void OGL_delete_framebuffer(uint32_t framebuffer);
void OGL_delete_vertex_array(uint32_t vertex_array);
void OGL_delete_buffer(uint32_t buffer);

// Makes `context` current on `window`. Another context than the cache's own sets `bypass`; coming back to the
// cache's context forgets every entry, since objects may have been deleted meanwhile. False when SDL refuses.
bool OGL_make_current(SDL_Window* window, SDL_GLContext context);

}  // namespace ostrel
