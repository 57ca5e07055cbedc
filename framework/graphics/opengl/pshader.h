// A GLSL program: compiled and linked from a vertex, a fragment and an optional geometry stage, bound through
// the GL state cache, with cached uniform locations and a small table of default uniforms (model, view and
// projection matrices, texture unit) that the shape renderer refreshes before each draw.
//
// Uniform writes go to the program current in the GL context; the caller makes it current first (`use`).
// Drawing thread only.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <unordered_map>

#include "framework/graphics/opengl/shader_uniforms.h"

namespace ostrel {

class PShader {
public:
    explicit PShader(std::string name);
    virtual ~PShader();
    PShader(const PShader&) = delete;
    PShader& operator=(const PShader&) = delete;

    // Builds the program; an empty geometry source leaves the stage out. False (with the compile or link log
    // reported) leaves the object without a program, inert.
    bool load(const std::string& vertex, const std::string& fragment, const std::string& geometry);

    // Makes the program current (nothing without a program).
    void use();
    // Makes program 0 current.
    void unuse();

    // Cached lookup: -1 (after one warning) for a name the program lacks, or without a program.
    int get_uniform_location(const std::string& name);
    // Uncached test; warns on every miss while `warn_missing_uniforms` is set.
    bool check_uniform_location(const std::string& name) const;

    // Binds a 2D texture on `unit` and points the sampler `name` at it.
    void set_texture(const std::string& name, unsigned int texture_id, int unit);

    // Writes a uniform of the current program. A name the program lacks is warned about once (while
    // `warn_missing_uniforms` is set) and written never.
    void set_uniform(const std::string& name, int v);
    void set_uniform(const std::string& name, int a, int b);
    void set_uniform(const std::string& name, float v);
    void set_uniform(const std::string& name, float a, float b);
    void set_uniform(const std::string& name, const glm::vec2& v);
    void set_uniform(const std::string& name, const glm::vec3& v);
    void set_uniform(const std::string& name, const glm::vec4& v);
    void set_uniform(const std::string& name, const glm::mat3& m);
    void set_uniform(const std::string& name, const glm::mat4& m);

    // Looks up the four default uniforms this class writes itself.
    virtual void init_default_uniforms();
    // Reports every missing default uniform; true when none is missing.
    bool check_default_uniforms() const;
    // Uploads the default uniforms whose values changed since the last call.
    virtual void update_uniforms(const glm::mat4& model, const glm::mat4& view, const glm::mat4& projection,
                                 int texture_unit);

    bool warn_missing_uniforms = true;
    std::unordered_map<std::string, int32_t> uniform_location_cache;
    bool in_use = false;
    uint32_t program = 0;
    ShaderUniforms uniforms;
    bool auto_update_uniforms = true;
    bool cached_uniforms_valid = false;
    glm::mat4 cached_model_matrix{1.0f};
    glm::mat4 cached_view_matrix{1.0f};
    glm::mat4 cached_projection_matrix{1.0f};
    int32_t cached_texture_unit = 0;
    std::string shader_name;

private:
    // The location of a uniform, looked up once per name; a miss is warned about once when `warn` is set.
    int32_t lookup(const std::string& name, bool warn);
    // The location to write to, or -1; int and mat4 writes can change a default uniform.
    int32_t writable_location(const std::string& name, bool touches_defaults);
};

}  // namespace ostrel
