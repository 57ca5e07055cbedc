/*
 * Gathers the size limits of the current OpenGL context and the renderer's sample count into one
 * struct.
 */
#include "app/shell/canvas_limits.h"

#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_functions.h"
#include "framework/graphics/opengl/pgraphics_opengl_3.h"

namespace {

GLint gl_integer(GLenum name) {
    // On an error glGetIntegerv leaves the variable untouched, so the caller gets 0.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

}  // namespace

KelvaneCanvasLimits kelvane_canvas_limits() {
    KelvaneCanvasLimits limits;
    if (!ostrel::OGL_functions_loaded()) return limits;
    limits.max_texture_size = gl_integer(GL_MAX_TEXTURE_SIZE);
    limits.max_renderbuffer_size = gl_integer(GL_MAX_RENDERBUFFER_SIZE);
    limits.samples = ostrel::PGraphicsOpenGL_3::OGL3_offscreen_samples();
    return limits;
}
