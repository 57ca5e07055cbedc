#include "app/shell/canvas_limits.h"

#include <algorithm>

#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_functions.h"
#include "framework/runtime/settings.h"

namespace {

GLint gl_integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// The samples an offscreen graphics made now takes per pixel, chosen as the OpenGL graphics chooses them;
// 0 when antialiasing is off.
int offscreen_samples() {
    const ostrel::OstrelSettings& config = ostrel::config;
    if (config.antialiasing.is_set && config.antialiasing.value <= 1) return 0;
    const int most = std::min(gl_integer(GL_MAX_SAMPLES), gl_integer(GL_MAX_COLOR_TEXTURE_SAMPLES));
    return std::max(0, std::min(most, config.antialiasing.value_or(ostrel::settings_default::antialiasing)));
}

}  // namespace

KelvaneCanvasLimits kelvane_canvas_limits() {
    KelvaneCanvasLimits limits;
    if (!ostrel::OGL_functions_loaded()) return limits;
    limits.max_texture_size = gl_integer(GL_MAX_TEXTURE_SIZE);
    limits.max_renderbuffer_size = gl_integer(GL_MAX_RENDERBUFFER_SIZE);
    limits.samples = offscreen_samples();
    return limits;
}
