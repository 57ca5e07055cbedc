/*
 * Turns what the OpenGL driver reports into log lines, error records and filled-in capability
 * fields, and maps shape kinds to GL primitives. The capability query starts with the version and
 * profile, then reads the line and point limits into the same struct. Error checks drain the
 * driver's error flags and feed the shared error record only when no debug callback does so
 * already. Static tables in the functions remember what was logged, so a fault that repeats every
 * frame gives one line; they have no lock. Apart from the error check, the functions that query GL
 * do not test that it is loaded, so a current context must come first.
 */
#include "framework/graphics/opengl/gl_diagnostics.h"

#include <cstdlib>
#include <set>
#include <utility>

#include "framework/console/console.h"
#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_debug_output.h"
#include "framework/graphics/opengl/gl_state_cache.h"

namespace ostrel {

namespace {

// glGetString gives null when it fails; the empty string keeps that null away from the log calls.
const char* gl_text(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// Shape kinds (as `beginShape` takes them) and their GL primitives.
struct DrawMode {
    int32_t shape_kind;
    int32_t primitive;
    const char* unsupported_message;  // set for kinds without a primitive
};
// Kinds are found by value, not by position, but a row's position also indexes the `warned` flags
// in `OGL_get_draw_mode`.
constexpr DrawMode draw_modes[] = {
    {17, GL_TRIANGLES, nullptr},
    {18, GL_TRIANGLE_STRIP, nullptr},
    {19, GL_TRIANGLE_FAN, nullptr},
    {20, OGL_NO_PRIMITIVE, "'OGL_get_draw_mode' :: QUADS not supported in this OpenGL version"},
    {21, OGL_NO_PRIMITIVE, "QUAD_STRIP not supported in this OpenGL version"},
    {22, OGL_NO_PRIMITIVE, "POLYGON not supported in this OpenGL version"},
    {23, GL_POINTS, nullptr},
    {24, GL_LINES, nullptr},
    {25, GL_LINE_STRIP, nullptr},
    {26, GL_LINE_LOOP, nullptr},
};

// The uniforms a shape program is expected to have, in the order they are reported.
constexpr ShaderUniforms::Index evaluated_uniforms[] = {
    ShaderUniforms::MODEL_MATRIX,      ShaderUniforms::VIEW_MATRIX,
    ShaderUniforms::PROJECTION_MATRIX, ShaderUniforms::VIEW_PROJECTION_MATRIX,
    ShaderUniforms::TEXTURE_UNIT,      ShaderUniforms::AMBIENT,
    ShaderUniforms::SPECULAR,          ShaderUniforms::EMISSIVE,
    ShaderUniforms::SHININESS,         ShaderUniforms::LIGHT_COUNT,
    ShaderUniforms::LIGHT_POSITION,    ShaderUniforms::LIGHT_NORMAL,
    ShaderUniforms::LIGHT_AMBIENT,     ShaderUniforms::LIGHT_DIFFUSE,
    ShaderUniforms::LIGHT_SPECULAR,    ShaderUniforms::LIGHT_FALLOFF,
    ShaderUniforms::LIGHT_SPOT,
};

}  // namespace

std::string OGL_get_error_string(uint32_t code) {
    switch (code) {
        case GL_NO_ERROR:
            return "No error";
        case GL_INVALID_ENUM:
            return "Invalid enum (GL_INVALID_ENUM)";
        case GL_INVALID_VALUE:
            return "Invalid value (GL_INVALID_VALUE)";
        case GL_INVALID_OPERATION:
            return "Invalid operation (GL_INVALID_OPERATION)";
        case GL_STACK_OVERFLOW:
            return "Stack overflow (GL_STACK_OVERFLOW)";
        case GL_STACK_UNDERFLOW:
            return "Stack underflow (GL_STACK_UNDERFLOW)";
        case GL_OUT_OF_MEMORY:
            return "Out of memory (GL_OUT_OF_MEMORY)";
        case GL_INVALID_FRAMEBUFFER_OPERATION:
            return "Invalid framebuffer operation (GL_INVALID_FRAMEBUFFER_OPERATION)";
        default:
            return "Unknown OpenGL error";
    }
}

// Costs nothing in release builds, where the body is empty. In debug builds it also clears the
// flags it reads, so a later check reports only newer errors.
void OGL_check_error([[maybe_unused]] const std::string& location) {
#ifndef NDEBUG
    // No table, no context: there is nothing to ask.
    if (glGetError == nullptr) return;
    // Keyed by place and code: the same error at a second location is logged again, while a repeat
    // at the first stays silent but can still be counted.
    static std::set<std::pair<std::string, GLenum>> reported;
    // Bounded: a lost context may answer with an error forever.
    for (int i = 0; i < 16; ++i) {
        // Each call returns one flag and resets it, and several may be set at once, hence the loop
        // until GL_NO_ERROR.
        const GLenum code = glGetError();
        if (code == GL_NO_ERROR) break;
        const std::string text = OGL_get_error_string(code);
        // Without the debug callback nothing else counts this error.
        if (!gl_debug_output_installed()) record_gl_error(location + ": " + text);
        if (reported.emplace(location, code).second) error("'", location, "' :: ", text);
    }
#endif
}

// "4.6.0 Core" gives 4 and 6: the first strtol stops at the point, the second starts after it and
// stops at the next. "4" alone gives 4 and 0. Null, or text that starts with a letter, gives 0 and
// 0.
void parse_gl_version(const char* version, int32_t& major, int32_t& minor) {
    major = 0;
    minor = 0;
    if (version == nullptr) return;
    char* end = nullptr;
    major = static_cast<int32_t>(std::strtol(version, &end, 10));
    // The character after the major number (normally the point) is skipped whatever it is.
    if (end == nullptr || *end == '\0') return;
    minor = static_cast<int32_t>(std::strtol(end + 1, nullptr, 10));
}

void OGL_get_version(int32_t& major, int32_t& minor) {
    parse_gl_version(reinterpret_cast<const char*>(glGetString(GL_VERSION)), major, minor);
}

void OGL_print_info(OpenGLCapabilities& caps) {
    const char* version = gl_text(GL_VERSION);
    const char* renderer = gl_text(GL_RENDERER);
    const char* vendor = gl_text(GL_VENDOR);
    const char* glsl = gl_text(GL_SHADING_LANGUAGE_VERSION);
    OGL_get_version(caps.version_major, caps.version_minor);
    console(fl("OpenGL Version"), version, " (", caps.version_major, ".", caps.version_minor, ")");
    console(fl("Renderer"), renderer);
    console(fl("Vendor"), vendor);
    console(fl("GLSL Version"), glsl);
    const char* profile_text = "none ( pre 3.2 )";
    // -1 stands for no known profile, 1 for core and 2 for compatibility; if both bits were set,
    // compatibility would win because it is tested last.
    caps.profile = -1;
    if (caps.version_major >= 3) {
        // Contexts 3.0 and 3.1 pass the version test but do not know this query. It then fails and
        // leaves the mask untouched, so the zero here is what keeps the profile at -1.
        GLint mask = 0;
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
        if ((mask & GL_CONTEXT_CORE_PROFILE_BIT) != 0) {
            profile_text = "core";
            caps.profile = 1;
        }
        if ((mask & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) != 0) {
            profile_text = "compatibility ( legacy functions available )";
            caps.profile = 2;
        }
    }
    console(fl("Profile"), profile_text);
    if (caps.profile == 1) {
        console(fl(""), "OpenGL Core Profile detected.");
        console(fl(""), "Deprecated functions are not available.");
    }
}

// Overwrites the version, profile, line and point fields of `caps` and logs them as one block.
void OGL_query_capabilities(OpenGLCapabilities& caps) {
    console(separator(true, 78));
    console("OPENGL CAPABILITIES");
    console(separator(true, 78));
    OGL_print_info(caps);
    console(separator(false, 78));
    GLfloat range[2] = {0, 0};
    glGetFloatv(GL_LINE_WIDTH_RANGE, range);
    caps.line_size_min = range[0];
    caps.line_size_max = range[1];
    console(fl("line size min"), caps.line_size_min);
    console(fl("line size max"), caps.line_size_max);
    if (caps.line_size_min == 1.0f && caps.line_size_max == 1.0f) {
        console(fl("line support"), "since min and max line size is 1.0");
        console(fl(""), "lines support is probably only rudimentary.");
    }
    glGetFloatv(GL_LINE_WIDTH_GRANULARITY, &caps.line_size_granularity);
    // Cleared so that a failed point query reads as 0 to 0 and not as the line widths left from
    // above.
    range[0] = range[1] = 0;
    glGetFloatv(GL_POINT_SIZE_RANGE, range);
    caps.point_size_min = range[0];
    caps.point_size_max = range[1];
    console(fl("point size min"), caps.point_size_min);
    console(fl("point size max"), caps.point_size_max);
    glGetFloatv(GL_POINT_SIZE_GRANULARITY, &caps.point_size_granularity);
    console(fl("point size granularity"), caps.point_size_granularity);
    console(separator(true, 78));
}

// A kind outside the table comes back unchanged, so a GL primitive can be passed directly:
// GL_TRIANGLES is 4, below the first kind, 17, and stays 4. Kind 20 warns on its first use only
// and returns OGL_NO_PRIMITIVE each time.
int32_t OGL_get_draw_mode(int32_t shape_kind) {
    static bool warned[std::size(draw_modes)] = {};
    for (size_t i = 0; i < std::size(draw_modes); ++i) {
        const DrawMode& mode = draw_modes[i];
        if (mode.shape_kind != shape_kind) continue;
        if (mode.unsupported_message != nullptr && !warned[i]) {
            warned[i] = true;
            warning(mode.unsupported_message);
        }
        return mode.primitive;
    }
    return shape_kind;
}

void OGL_enable_depth_testing() {
    OGL_set_depth_test(true);
    // With LEQUAL a fragment at the same depth as the stored one passes, so of two coplanar shapes
    // the one drawn later shows.
    OGL_depth_func(GL_LEQUAL);
}

void OGL_disable_depth_testing() { OGL_set_depth_test(false); }
// The mask matters only while depth testing is on: GL leaves the depth buffer unwritten when the
// test is disabled, whatever the mask says.
void OGL_enable_depth_buffer_writing() { OGL_depth_mask(true); }
void OGL_disable_depth_buffer_writing() { OGL_depth_mask(false); }

// Gives -1 when the linked program has no active uniform of that name, which includes one declared
// but optimised away because the shader never uses it.
int32_t OGL_get_uniform_location(const uint32_t& program, const char* name) {
    return glGetUniformLocation(program, name);
}

// Reads the locations already stored in `uniforms` and asks GL nothing, so they must be looked up
// beforehand. It goes on after the first missing one, so that a single call names them all; every
// further call warns again.
bool OGL_evaluate_shader_uniforms(const std::string& shader_name, const ShaderUniforms& uniforms) {
    bool complete = true;
    for (const ShaderUniforms::Index index : evaluated_uniforms) {
        const ShaderUniform& u = uniforms[index];
        if (u.location != -1) continue;
        warning(shader_name, ": uniform '", u.name, "' not found");
        complete = false;
    }
    return complete;
}

}  // namespace ostrel
