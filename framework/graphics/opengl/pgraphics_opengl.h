// The OpenGL layer every OpenGL graphics shares: binding a graphics' framebuffer and viewport before it draws,
// the per-frame reset of GL state, clearing for `background`, blend modes as GL blend state, texture binding,
// sampling state and deletion, and a plain pixel read of the bound framebuffer. Every state change goes
// through `gl_state_cache`. Main thread (the one with the current context) only.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/graphics/pgraphics.h"

namespace ostrel {

class PGraphicsOpenGL : public PGraphics {
public:
    // Moves whenever a colour buffer or the GL state may have changed; read-back compares it.
    static inline uint64_t draw_generation = 0;
    // The graphics whose framebuffer and viewport are known to be bound.
    static inline PGraphicsOpenGL* _active_render_target = nullptr;

    // Saves the bindings offscreen drawing replaces, binds the own framebuffer, gives them back.
    virtual void store_fbo_state() = 0;
    virtual void restore_fbo_state() = 0;
    virtual void bind_fbo() = 0;
    // Runs after `restore_fbo_state` at the end of offscreen drawing.
    virtual void finish_fbo() = 0;
    void init(uint32_t* pixels, int width, int height, bool owns_pixels) override = 0;
    // The framebuffer this graphics renders into.
    virtual uint32_t get_render_target_fbo_id() const;

    // Every cache entry unknown, no active render target, `draw_generation` + 1.
    static void invalidate_gl_state();
    // Framebuffer and viewport entries unknown, no active render target.
    static void invalidate_render_target();

    // Binds this graphics' framebuffer and viewport unless it already is the active render target.
    void ensure_render_target();
    // Selects unit 0 and binds the colour texture.
    void bind_framebuffer_texture() const;

    void flush() override;
    void background_f(float r, float g, float b, float a) override;
    using PGraphics::background_f;
    void beginDraw() override;
    void endDraw() override;
    void set_default_graphics_state() override;
    // Changing the mode draws what was submitted under the old one first.
    void blendMode(BlendMode mode) override;
    bool is_opengl() override;

    // GL blend equations and factors of a mode; values outside the table blend as BLEND. The modes REPLACE to
    // BURN have no blend-stage form and draw as plain replacement (warned about once).
    static void OGL_apply_blend_mode(BlendMode mode);
    // Unit 0, then the 2D texture; skipped when the cache holds it, unless forced.
    static void OGL_bind_texture(int32_t texture, bool force);
    // Reads (0, 0, width, height) of the bound read framebuffer as RGBA8, bottom row first.
    static bool OGL_read_framebuffer(const FrameBufferObject& fbo, std::vector<unsigned char>& pixels);

    // Textures of images: created on first bind, sampling state applied when it changed.
    static bool OGL_generate_and_upload_image_as_texture(PImage* image);
    // Filters of the bound 2D texture; MIPMAP also builds the mip levels it needs.
    static void OGL_texture_filter(TextureFilter filter);
    static void OGL_texture_wrap(TextureWrap wrap, const glm::vec4& border_color);
    int texture_update_and_bind(PImage* image) override;
    void texture_filter(TextureFilter filter) override;
    void texture_wrap(TextureWrap wrap, glm::vec4 border_color = glm::vec4(0.0f)) override;
    void delete_texture(PImage* image) override;
    void delete_texture_id(int id) override;
};

}  // namespace ostrel
