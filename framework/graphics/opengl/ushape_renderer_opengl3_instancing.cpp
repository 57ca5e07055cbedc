// Instanced quads and discs: the two unit templates and the draw of a run of instances.
#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_state_cache.h"
#include "framework/graphics/opengl/ushape_renderer_opengl3.h"

namespace ostrel {

// Draws many quads or discs with one GL call per run, by combining a fixed unit template with a
// stream of per-instance data. init_instanced_batch builds the template's vertex array, with
// attributes 0 and 1 read per vertex and 2 to 7 stepped once per instance. draw_instanced_run must
// bind that vertex array before set_instance_attributes, since attribute pointers are stored in
// whichever one is bound.
void UShapeRendererOpenGL_3::init_instanced_batch(InstanceBatch& b, const float* vertices, int count, uint32_t mode) {
    b.vertex_count = static_cast<uint32_t>(count);
    b.gl_mode = mode;
    OGL_delete_buffer(b.vbo);
    b.vbo = 0;
    glGenBuffers(1, &b.vbo);
    OGL_bind_array_buffer(b.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * 16, vertices, GL_STATIC_DRAW);
    OGL_delete_vertex_array(b.vao);
    b.vao = 0;
    glGenVertexArrays(1, &b.vao);
    OGL_bind_vertex_array(b.vao);
    for (GLuint i = 0; i < 2; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(i * 8u));
    }
    for (GLuint i = 2; i < 8; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribDivisor(i, 1);
    }
    OGL_bind_vertex_array(0);
}

void UShapeRendererOpenGL_3::set_instance_attributes(uint32_t first) const {
    OGL_bind_array_buffer(instance_stream.buffer);
    // An instance takes 96 bytes, six vec4s. With first = 3 the base is 288, so attribute 4 (i =
    // 2) starts at byte 320.
    const uint64_t base = static_cast<uint64_t>(first) * 96;
    for (GLuint i = 0; i < 6; ++i) {
        glVertexAttribPointer(i + 2, 4, GL_FLOAT, GL_FALSE, 96, reinterpret_cast<const void*>(base + i * 16u));
    }
}

void UShapeRendererOpenGL_3::draw_instanced_run(const DrawRun& run, const DrawRecord& r) {
    use_builtin_program(r.program);
    if (r.texture != 0) {
        OGL_active_texture(0);
        OGL_bind_texture_2d(r.texture);
    }
    const InstanceBatch& templ = r.gl_mode == GL_TRIANGLE_FAN ? disc_batch : quad_batch;
    OGL_bind_vertex_array(templ.vao);
    set_instance_attributes(run.first);
    glDrawArraysInstanced(templ.gl_mode, 0, static_cast<GLsizei>(templ.vertex_count), static_cast<GLsizei>(run.count));
    ++draw_calls;
    // Later plain draws expect the default vertex array, not the template's.
    bind_default_vertex_array();
}

}  // namespace ostrel
