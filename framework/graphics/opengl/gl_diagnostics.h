// OpenGL diagnostics shared by the renderer: error texts and checks, the version and capability report, the
// mapping from shape kinds to GL primitives, the depth switches and the default-uniform check.
#pragma once

#include <cstdint>
#include <string>

#include "framework/graphics/opengl/shader_uniforms.h"

namespace ostrel {

struct OpenGLCapabilities {
    int32_t version_major = 0;
    int32_t version_minor = 0;
    int32_t profile = 0;  // -1 none reported, 1 core, 2 compatibility
    float line_size_min = 0;
    float line_size_max = 0;
    float line_size_granularity = 0;
    float point_size_min = 0;
    float point_size_max = 0;
    float point_size_granularity = 0;
};

// What `OGL_get_draw_mode` answers for a shape kind that has no GL primitive (quads, quad strips, polygons):
// such shapes are drawn as nothing.
inline constexpr int32_t OGL_NO_PRIMITIVE = -1;

std::string OGL_get_error_string(uint32_t code);

// In debug builds: reports GL errors raised since the last check (drained from glGetError) and those the debug
// output recorded, each distinct one once, with `location`. Release builds check nothing.
void OGL_check_error(const std::string& location);

// The major and minor number at the start of a GL version text; 0 and 0 for null.
void parse_gl_version(const char* version, int32_t& major, int32_t& minor);
void OGL_get_version(int32_t& major, int32_t& minor);

// The identification part of the report; fills the version and profile fields.
void OGL_print_info(OpenGLCapabilities& caps);
// The whole capability report; fills every field.
void OGL_query_capabilities(OpenGLCapabilities& caps);

// The GL primitive of a shape kind; kinds without one give OGL_NO_PRIMITIVE and a warning, once per kind.
// Values that are no shape kind come back unchanged.
int32_t OGL_get_draw_mode(int32_t shape_kind);

void OGL_enable_depth_testing();
void OGL_disable_depth_testing();
void OGL_enable_depth_buffer_writing();
void OGL_disable_depth_buffer_writing();

int32_t OGL_get_uniform_location(const uint32_t& program, const char* name);

// Warns about each default uniform the program lacks (location -1); true when none is missing. Uniforms never
// looked up (-2) do not count.
bool OGL_evaluate_shader_uniforms(const std::string& shader_name, const ShaderUniforms& uniforms);

}  // namespace ostrel
