// The GLSL sources of the framework's built-in programs, and building programs from source texts.
//
// Eleven programs serve the shape renderer (in its role order: color, texture, color_lights, texture_lights,
// point, line, line_barycentric, line_geometry, point_geometry, instanced_color, instanced_texture); one
// presents a texture over the whole viewport; one blurs a texture for sketches. The sources carry no version
// line: `ShaderSource::header` supplies it.
//
// Interface of the shape programs (all but the instanced ones and the fullscreen one), matching `Vertex`:
// attributes a_position (vec4, 0), a_normal (vec4, 1), a_color (vec4, 2), a_tex_coord (vec3, 3),
// a_transform_id (uint, 4; 0 selects u_model_matrix, k selects uModel[k - 1] of the std140 block `Transforms`),
// a_user_data (uint, 5). Instanced programs: a_pos (vec2, 0), a_uv (vec2, 1), the model matrix's columns
// a_transform_c0..3 (vec4, 2-5), a_color (vec4, 6), a_uv_rect (vec4, 7). Uniform types: matrices mat4,
// u_texture_unit sampler2D, u_viewport vec4 (x, y, width, height in pixels), u_scale vec3, u_perspective int,
// u_use_texture bool, u_flip_y float.
#pragma once

#include <string>
#include <string_view>

namespace ostrel {

class PShader;

struct ShaderSource {
    const char* vertex = nullptr;
    const char* fragment = nullptr;
    const char* geometry = nullptr;

    // The version line every built-in stage starts with.
    static constexpr std::string_view header = "#version 330 core\n        ";

    // A stage with the header in front; empty for a null or empty stage.
    std::string get_vertex_source() const;
    std::string get_fragment_source() const;
    std::string get_geometry_source() const;
};

// The header, a line break unless the header ends with one, then the source; empty for an empty source.
std::string prepend_shader_header(std::string_view source, std::string_view header);

extern const ShaderSource shader_source_color;
extern const ShaderSource shader_source_texture;
extern const ShaderSource shader_source_color_lights;
extern const ShaderSource shader_source_texture_lights;
extern const ShaderSource shader_source_point;
extern const ShaderSource shader_source_line;
extern const ShaderSource shader_source_line_barycentric;
extern const ShaderSource shader_source_line_geometry;
extern const ShaderSource shader_source_point_geometry;
extern const ShaderSource shader_source_instanced_color;
extern const ShaderSource shader_source_instanced_texture;
extern const ShaderSource shader_source_fullscreen;
extern const ShaderSource shader_source_blur;

// The shape renderer's programs in role order.
inline constexpr int builtin_shape_program_count = 11;
const ShaderSource* const* builtin_shape_program_sources();

// A new program named "<shader name>" built from the three texts as given (they carry their own version line),
// owned by the caller; null after reporting the failure with all three sources.
PShader* OGL3_load_shader(const std::string& vertex, const std::string& fragment, const std::string& geometry);
// The same for a built-in record, with the header in front of each stage.
PShader* OGL3_load_shader(const ShaderSource& source);

// Where the shape programs take the model matrix from: per vertex (the batched matrices or u_model_matrix, by
// a_transform_id), from u_model_matrix alone, or nowhere (identity). The last two serve draws whose vertices
// all share one matrix.
enum class ModelTransform { PER_VERTEX, UNIFORM, IDENTITY };
// A built-in record built for one of those sources of the model matrix.
PShader* OGL3_load_shader(const ShaderSource& source, ModelTransform transform);

}  // namespace ostrel
