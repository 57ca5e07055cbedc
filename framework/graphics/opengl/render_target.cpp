/*
 * Builds, resizes and frees the GL storage behind an offscreen picture, and copies a multisampled
 * picture into a single-sampled one that can be read. create() allocates colour and depth-stencil
 * storage and marks the copy stale; resolve() later brings resolve_target to the right size
 * through ensure() and blits into it. The functions share GL's current bindings, so the order of
 * binds matters: each storage call acts on whatever is bound at that moment.
 */
#include "framework/graphics/opengl/render_target.h"

#include "framework/console/console.h"
#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_state_cache.h"

namespace ostrel {

namespace {

// Unit 0 with no 2D texture, the state every colour-buffer operation leaves behind.
void unbind_unit0_texture() {
    OGL_active_texture(0);
    OGL_bind_texture_2d(0);
}

// Needs the framebuffer and the depth-stencil renderbuffer already bound, as create() does before
// the call. Colour and depth take the same sample count, and GL_TRUE asks for fixed sample
// locations; a framebuffer that mixes a texture with a renderbuffer is incomplete without both.
void allocate_multisampled(PGraphics::FrameBufferObject& fbo, unsigned int internal_format, int samples) {
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, fbo.texture_id);
    glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, internal_format, fbo.width, fbo.height, GL_TRUE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, fbo.texture_id, 0);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, fbo.width, fbo.height);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
}

void allocate_single(PGraphics::FrameBufferObject& fbo, unsigned int internal_format) {
    OGL_active_texture(0);
    OGL_bind_texture_2d(fbo.texture_id);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal_format), fbo.width, fbo.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter expects mipmaps; with level 0 alone the texture would be
    // incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fbo.texture_id, 0);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, fbo.width, fbo.height);
    unbind_unit0_texture();
}

}  // namespace

const char* framebuffer_status_text(unsigned int status) {
    switch (status) {
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
            return "INCOMPLETE_ATTACHMENT (an attachment is unusable :: check texture/renderbuffer format)";
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
            return "INCOMPLETE_MISSING_ATTACHMENT (no image attached)";
        case GL_FRAMEBUFFER_UNSUPPORTED:
            return "UNSUPPORTED (the requested attachment format combination is not supported by this driver)";
        case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
            return "INCOMPLETE_MULTISAMPLE (mismatched sample counts :: likely too many MSAA samples requested)";
        default:
            return "unknown status";
    }
}

void ColorTarget::ensure(int new_width, int new_height) {
    if (fbo != 0 && width == new_width && height == new_height) return;
    release();
    glGenTextures(1, &texture);
    OGL_active_texture(0);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The raw bind above went past the cache, so the record for unit 0 is corrected by hand before
    // unbind_unit0_texture() goes through the cache again.
    gl_state_cache.texture_2d[0] = {texture, !gl_state_cache.bypass};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, new_width, new_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    unbind_unit0_texture();
    glGenFramebuffers(1, &fbo);
    OGL_bind_framebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    width = new_width;
    height = new_height;
}

// Names of 0 are skipped, and the reset zeroes both names, so a second call deletes nothing.
void ColorTarget::release() {
    if (texture != 0) OGL_delete_texture(texture);
    if (fbo != 0) OGL_delete_framebuffer(fbo);
    *this = ColorTarget{};
}

void RenderTarget::create(PGraphics::FrameBufferObject& fbo, unsigned int internal_format, int samples) {
    if (fbo.id == 0) glGenFramebuffers(1, &fbo.id);
    OGL_bind_framebuffer(GL_FRAMEBUFFER, fbo.id);
    if (fbo.texture_id == 0) glGenTextures(1, &fbo.texture_id);
    // Framebuffer and texture keep their names through a rebuild, but the renderbuffer is replaced
    // by a new one, which is attached again below.
    if (depth_stencil != 0) glDeleteRenderbuffers(1, &depth_stencil);
    glGenRenderbuffers(1, &depth_stencil);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_stencil);
    if (fbo.msaa) {
        allocate_multisampled(fbo, internal_format, samples);
    } else {
        allocate_single(fbo, internal_format);
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_stencil);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        error("'", "create", "' :: ", "framebuffer is not complete: ", framebuffer_status_text(status),
              " :: rendering will be broken (typically a black window).");
    }
    OGL_viewport(0, 0, fbo.width, fbo.height);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    OGL_bind_framebuffer(GL_FRAMEBUFFER, 0);
    // The new storage has just been cleared, so an earlier resolve copy no longer matches, even at
    // an unchanged size.
    needs_resolve = true;
}

bool RenderTarget::resolved(const PGraphics::FrameBufferObject& fbo) const {
    return fbo.msaa && !needs_resolve && resolve_target.fbo != 0 && resolve_target.width == fbo.width &&
           resolve_target.height == fbo.height;
}

uint32_t RenderTarget::resolve(const PGraphics::FrameBufferObject& fbo) {
    if (!fbo.msaa) return fbo.id;
    // A buffer that went from 800 x 600 to 400 x 300 is copied because of its size alone. While
    // needs_resolve stays true, each call copies again.
    if (needs_resolve || resolve_target.fbo == 0 || resolve_target.width != fbo.width ||
        resolve_target.height != fbo.height) {
        // ensure() may bind its framebuffer for reading and drawing at once, so it has to run
        // before the two separate binds. Those two stay in place on return.
        resolve_target.ensure(fbo.width, fbo.height);
        OGL_bind_framebuffer(GL_READ_FRAMEBUFFER, fbo.id);
        OGL_bind_framebuffer(GL_DRAW_FRAMEBUFFER, resolve_target.fbo);
        // A multisampled source can only be copied at its own size, hence the two equal
        // rectangles.
        glBlitFramebuffer(0, 0, fbo.width, fbo.height, 0, 0, fbo.width, fbo.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    return resolve_target.fbo;
}

// The framebuffer and colour texture named in FrameBufferObject are left alone; only objects whose
// names this struct holds are deleted.
void RenderTarget::release() {
    resolve_target.release();
    if (depth_stencil != 0) glDeleteRenderbuffers(1, &depth_stencil);
    depth_stencil = 0;
}

}  // namespace ostrel
