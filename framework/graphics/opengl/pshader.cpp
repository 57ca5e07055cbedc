/*
 * Builds GLSL programs and writes their uniforms while avoiding repeated lookups and uploads.
 * `load` compiles and links the stages, then fills the table of default uniform locations that
 * `update_uniforms` uses on each draw. Writes by name go through a location cache that also
 * remembers misses. The values last uploaded by `update_uniforms` are trusted only while
 * `cached_uniforms_valid` is set, and a write by name that could touch one of them clears it. Both
 * kinds of write act on the program current in GL, so `use` has to come first.
 */
#include "framework/graphics/opengl/pshader.h"

#include <glm/gtc/type_ptr.hpp>
#include <utility>

#include "framework/console/console.h"
#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_diagnostics.h"
#include "framework/graphics/opengl/gl_state_cache.h"

namespace ostrel {

namespace {

// Longer logs are cut by GL to 1023 characters plus the terminating zero.
constexpr GLsizei info_log_size = 1024;

void warn_missing(const std::string& name) {
    warning("shader uniform '", name,
            "' was not found or is not used. this might be intentional or maybe the uniform name is misspelled.");
}

// A compiled stage, or 0 after reporting the compile log; the shader object is returned either way so the
// caller deletes it.
GLuint compile_stage(GLenum type, const std::string& source, bool& ok) {
    const GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 0) {
        char log[info_log_size] = {};
        glGetShaderInfoLog(shader, info_log_size, nullptr, log);
        error("Shader Compilation Error (Type: ", static_cast<unsigned>(type), ")");
        log_lines(LogLevel::error, log);
        // The flag is only ever lowered here, so one variable gathers the result of all stages.
        ok = false;
    }
    return shader;
}

// Element-wise float equality: a NaN element never matches, so such a matrix is always uploaded.
bool same(const glm::mat4& a, const glm::mat4& b) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (!(a[c][r] == b[c][r])) return false;
        }
    }
    return true;
}

}  // namespace

PShader::PShader(std::string name) : shader_name(std::move(name)) {}

PShader::~PShader() {
    // Without a loaded table the context is gone, and the program with it.
    if (program != 0 && glDeleteProgram != nullptr) glDeleteProgram(program);
}

bool PShader::load(const std::string& vertex, const std::string& fragment, const std::string& geometry) {
    // A newly linked program holds none of the cached values, so the next `update_uniforms` has to
    // upload them all.
    cached_uniforms_valid = false;
    // The GL entry points are function pointers that stay null until a context has been loaded;
    // calling one before that would crash.
    if (glCreateShader == nullptr) {
        error("'PShader::load' :: no OpenGL context; '", shader_name, "' is not built.");
        return false;
    }
    bool ok = true;
    // Every stage is compiled even after a failure, so each reports its own errors.
    const GLuint vs = compile_stage(GL_VERTEX_SHADER, vertex, ok);
    const GLuint fs = compile_stage(GL_FRAGMENT_SHADER, fragment, ok);
    const GLuint gs = geometry.empty() ? 0 : compile_stage(GL_GEOMETRY_SHADER, geometry, ok);
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    if (gs != 0) glAttachShader(program, gs);
    // Linking is tried even after a failed stage; it then fails as well and adds its own log to
    // the report.
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0) {
        char log[info_log_size] = {};
        glGetProgramInfoLog(program, info_log_size, nullptr, log);
        error("Shader Linking Error");
        log_lines(LogLevel::error, log);
        ok = false;
    }
    // The stage objects are no longer needed once linking is done. Those still attached are only
    // marked for deletion and disappear with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    if (gs != 0) glDeleteShader(gs);
    if (ok) {
        // Locations exist only after a successful link, so the lookup cannot come earlier. The
        // call is virtual, so a derived class can extend it.
        init_default_uniforms();
    } else {
        // Resetting `program` to 0 is what makes the object inert: `use`, the lookups and the
        // named writes all test it.
        glDeleteProgram(program);
        program = 0;
    }
    return ok;
}

void PShader::use() {
    if (program == 0) return;
    OGL_use_program(program);
    in_use = true;
}

void PShader::unuse() {
    // Runs even without a program of its own, so it also unbinds a program that another object
    // made current.
    OGL_use_program(0);
    in_use = false;
}

// A miss is stored as -1 like any other result, so later calls for that name neither ask GL nor
// warn. That includes a miss first seen with `warn` off, which then stays silent.
int32_t PShader::lookup(const std::string& name, bool warn) {
    const auto found = uniform_location_cache.find(name);
    if (found != uniform_location_cache.end()) return found->second;
    const int32_t location = glGetUniformLocation(program, name.c_str());
    if (location < 0 && warn) warn_missing(name);
    uniform_location_cache.emplace(name, location);
    return location;
}

// Asks for the warning regardless of `warn_missing_uniforms`, unlike the setters.
int PShader::get_uniform_location(const std::string& name) {
    if (program == 0) return -1;
    return lookup(name, true);
}

// Asks GL on each call and leaves the location cache alone, which is why it can be const and why
// its warning repeats.
bool PShader::check_uniform_location(const std::string& name) const {
    if (program == 0) return false;
    if (glGetUniformLocation(program, name.c_str()) != -1) return true;
    if (warn_missing_uniforms) warn_missing(name);
    return false;
}

int32_t PShader::writable_location(const std::string& name, bool touches_defaults) {
    if (program == 0) return -1;
    // A write by name may change a default uniform without `update_uniforms` knowing; if its
    // cached copy were still trusted, the next draw could skip an upload it needs. The cost is one
    // full refresh of the defaults.
    if (touches_defaults) cached_uniforms_valid = false;
    return lookup(name, warn_missing_uniforms);
}

// The texture is bound even when the sampler name is missing, and `unit` stays active afterwards.
// The cached defaults are dropped because `name` may be the default texture unit uniform.
void PShader::set_texture(const std::string& name, unsigned int texture_id, int unit) {
    if (program == 0) return;
    cached_uniforms_valid = false;
    OGL_active_texture(static_cast<uint32_t>(unit));
    OGL_bind_texture_2d(texture_id);
    const int32_t location = lookup(name, warn_missing_uniforms);
    if (location >= 0) glUniform1i(location, unit);
}

void PShader::set_uniform(const std::string& name, int v) {
    // The default texture unit is an int, so this overload has to invalidate the cached defaults.
    const int32_t location = writable_location(name, true);
    if (location >= 0) glUniform1i(location, v);
}

void PShader::set_uniform(const std::string& name, int a, int b) {
    // No default uniform has this type, so the cached values stay trusted; the float, vector and
    // mat3 overloads pass false for the same reason.
    const int32_t location = writable_location(name, false);
    if (location >= 0) glUniform2i(location, a, b);
}

void PShader::set_uniform(const std::string& name, float v) {
    const int32_t location = writable_location(name, false);
    if (location >= 0) glUniform1f(location, v);
}

void PShader::set_uniform(const std::string& name, float a, float b) {
    const int32_t location = writable_location(name, false);
    if (location >= 0) glUniform2f(location, a, b);
}

void PShader::set_uniform(const std::string& name, const glm::vec2& v) {
    const int32_t location = writable_location(name, false);
    if (location >= 0) glUniform2fv(location, 1, glm::value_ptr(v));
}

void PShader::set_uniform(const std::string& name, const glm::vec3& v) {
    const int32_t location = writable_location(name, false);
    if (location >= 0) glUniform3fv(location, 1, glm::value_ptr(v));
}

void PShader::set_uniform(const std::string& name, const glm::vec4& v) {
    const int32_t location = writable_location(name, false);
    if (location >= 0) glUniform4fv(location, 1, glm::value_ptr(v));
}

void PShader::set_uniform(const std::string& name, const glm::mat3& m) {
    const int32_t location = writable_location(name, false);
    // glm stores matrices column by column, as GL expects, so no transpose is requested.
    if (location >= 0) glUniformMatrix3fv(location, 1, GL_FALSE, glm::value_ptr(m));
}

void PShader::set_uniform(const std::string& name, const glm::mat4& m) {
    // The model, view and projection matrices are mat4, so a write by name may replace one of
    // them.
    const int32_t location = writable_location(name, true);
    if (location >= 0) glUniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(m));
}

void PShader::init_default_uniforms() {
    for (const ShaderUniforms::Index i : {ShaderUniforms::MODEL_MATRIX, ShaderUniforms::VIEW_MATRIX,
                                          ShaderUniforms::PROJECTION_MATRIX, ShaderUniforms::TEXTURE_UNIT}) {
        uniforms[i].location = OGL_get_uniform_location(program, uniforms[i].name);
    }
}

bool PShader::check_default_uniforms() const { return OGL_evaluate_shader_uniforms(shader_name, uniforms); }

// Uploads only what differs from the previous call: if just the model matrix moved between two
// draws, one glUniformMatrix4fv is issued. With `auto_update_uniforms` off it returns before
// touching GL or the cached values.
void PShader::update_uniforms(const glm::mat4& model, const glm::mat4& view, const glm::mat4& projection,
                              int texture_unit) {
    if (!auto_update_uniforms) return;
    const auto upload = [this](ShaderUniforms::Index i, const glm::mat4& m, const glm::mat4& cached) {
        const int32_t location = uniforms[i].location;
        if (location < 0) return;
        // The flag is tested first, because after a load or a write by name the cached matrix may
        // not be what the program holds.
        if (cached_uniforms_valid && same(m, cached)) return;
        glUniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(m));
    };
    upload(ShaderUniforms::MODEL_MATRIX, model, cached_model_matrix);
    upload(ShaderUniforms::VIEW_MATRIX, view, cached_view_matrix);
    upload(ShaderUniforms::PROJECTION_MATRIX, projection, cached_projection_matrix);
    const int32_t unit_location = uniforms[ShaderUniforms::TEXTURE_UNIT].location;
    if (unit_location >= 0 && (!cached_uniforms_valid || cached_texture_unit != texture_unit)) {
        glUniform1i(unit_location, texture_unit);
    }
    // Stored only after the uploads, which compare against the old values. Uniforms the program
    // lacks are recorded too, with no effect, since a negative location is skipped before the
    // comparison.
    cached_model_matrix = model;
    cached_view_matrix = view;
    cached_projection_matrix = projection;
    cached_texture_unit = texture_unit;
    cached_uniforms_valid = true;
}

}  // namespace ostrel
