#include "app/shell/canvas_limits.h"

#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_functions.h"

KelvaneCanvasLimits kelvane_canvas_limits() {
    KelvaneCanvasLimits limits;
    if (!ostrel::OGL_functions_loaded()) return limits;
    GLint texture = 0, renderbuffer = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    limits.max_texture_size = texture;
    limits.max_renderbuffer_size = renderbuffer;
    return limits;
}
