// Custom programs of the OpenGL 3.3 graphics: loading, selecting for shapes and full-screen passes.
#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_state_cache.h"
#include "framework/graphics/opengl/pgraphics_opengl_3.h"
#include "framework/graphics/opengl/pshader.h"
#include "framework/graphics/opengl/shader_sources.h"

namespace ostrel {

PShader* PGraphicsOpenGL_3::loadShader(const std::string& vertex, const std::string& fragment,
                                       const std::string& geometry) {
    return OGL3_load_shader(vertex, fragment, geometry);
}

void PGraphicsOpenGL_3::shader(PShader* s) {
    if (s != nullptr) OGL_use_program(s->program);
    PGraphics::shader(s);
}

void PGraphicsOpenGL_3::resetShader() {
    PGraphics::resetShader();
    OGL_use_program(0);
}

void PGraphicsOpenGL_3::pass(PShader* s) {
    if (s == nullptr) return;
    // Shapes submitted before the pass belong under it, not on top of it.
    flush();
    ensure_render_target();
    if (fullscreen_vao == 0) glGenVertexArrays(1, &fullscreen_vao);
    s->use();
    OGL_bind_vertex_array(fullscreen_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    OGL_bind_vertex_array(0);
    ++draw_generation;
}

std::string PGraphicsOpenGL_3::renderer_name() { return "PGraphicsOpenGL_3"; }

}  // namespace ostrel
