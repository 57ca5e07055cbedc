// The offscreen colour buffer of an OpenGL graphics: a colour texture (multisampled or not) with one combined
// depth-and-stencil renderbuffer, and, for a multisampled buffer, the single-sampled copy that can be sampled,
// read and presented. Main thread, main context only; every bind goes through `gl_state_cache`.
#pragma once

#include <cstdint>

#include "framework/graphics/pgraphics.h"

namespace ostrel {

// An RGBA8 texture attached to a framebuffer of its own: the resolve copy of a multisampled buffer, and the
// scratch target of scaled reads.
struct ColorTarget {
    uint32_t fbo = 0;
    uint32_t texture = 0;
    int32_t width = 0;
    int32_t height = 0;

    // Makes the target exist at exactly this size; a (re)created target is left bound to GL_FRAMEBUFFER.
    // Nothing, not even a GL call, when it already has this size.
    void ensure(int width, int height);
    // Deletes texture and framebuffer (the cache forgets them) and returns to the empty state.
    void release();
};

struct RenderTarget {
    uint32_t depth_stencil = 0;
    ColorTarget resolve_target;
    bool needs_resolve = false;  // the multisampled colour changed since the last copy

    // (Re)builds the storage of `fbo` at its size, naming its framebuffer and texture when they are 0; clears
    // it to transparent black and leaves framebuffer 0 bound. An incomplete framebuffer is logged, not refused.
    void create(PGraphics::FrameBufferObject& fbo, unsigned int internal_format, int samples);
    // Whether `resolve_target` already holds the current picture of the multisampled `fbo`.
    bool resolved(const PGraphics::FrameBufferObject& fbo) const;
    // The framebuffer to read the finished picture from: `fbo` itself unless multisampled, else the resolve
    // target after copying into it when needed. Leaves `needs_resolve` as it is.
    uint32_t resolve(const PGraphics::FrameBufferObject& fbo);
    // Deletes the resolve texture, the resolve framebuffer and the depth-stencil renderbuffer.
    void release();
};

// The text of a framebuffer status in the completeness error.
const char* framebuffer_status_text(unsigned int status);

}  // namespace ostrel
