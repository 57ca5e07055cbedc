// The renderer's shader programs: taking them over, the uniforms it sets and when, light states, native point
// sizes and line widths, and drawing a shape that cannot be batched.
#include <cstring>
#include <glm/gtc/type_ptr.hpp>
#include <string>

#include "framework/api/format.h"
#include "framework/console/console.h"
#include "framework/graphics/lighting_state.h"
#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_diagnostics.h"
#include "framework/graphics/opengl/gl_state_cache.h"
#include "framework/graphics/opengl/pshader.h"
#include "framework/graphics/opengl/shader_sources.h"
#include "framework/graphics/opengl/ushape_renderer_opengl3.h"
#include "framework/graphics/opengl/vertex_buffer.h"
#include "framework/graphics/pgraphics.h"

namespace ostrel {

namespace {

using U = ShaderUniforms;

// Turns a list of shader objects into one program record per role, holding the GL id and the
// uniform locations that program_setups asks for. Values are then uploaded at three moments: ahead
// of drawing for the kinds the counters report, on a program switch in use_builtin_program, and
// per shape in render_shape. current_program remembers the last program selected, so choosing the
// same id again neither binds nor uploads. Flat runs that share one transform can instead use
// program variants built on demand. init_shaders has to succeed first, because drawing reads the
// ids and locations it stores.
const char* const role_names[SHADER_PROGRAM_TYPE_COUNT] = {
    "color",         "texture",        "color_lights",    "texture_lights",   "point", "line", "line_barycentric",
    "line_geometry", "point_geometry", "instanced_color", "instanced_texture"};

// Looked up only for roles whose setup has lights set; set_light_uniforms uploads the same set.
constexpr U::Index light_uniforms[] = {U::AMBIENT,       U::SPECULAR,       U::EMISSIVE,      U::SHININESS,
                                       U::LIGHT_COUNT,   U::LIGHT_POSITION, U::LIGHT_NORMAL,  U::LIGHT_AMBIENT,
                                       U::LIGHT_DIFFUSE, U::LIGHT_SPECULAR, U::LIGHT_FALLOFF, U::LIGHT_SPOT};

// Which uniforms each role looks up, whether its `Transforms` block is bound and whether it is validated.
struct ProgramSetup {
    ShaderProgramType role;
    std::vector<U::Index> uniforms;
    bool lights;
    // True where the program is expected to declare the block; init_shaders then attaches it to
    // binding point 0.
    bool transforms;
    // A failed validation only logs a warning; the program stays in use.
    bool validated;
};

// Built on the first call and shared afterwards. Entries name their role, so their order is free,
// but a role left out would get an id and no uniform locations. A uniform that drawing code sets
// must be listed here, or its location is never looked up.
const std::vector<ProgramSetup>& program_setups() {
    static const std::vector<ProgramSetup> setups = {
        {SHADER_PROGRAM_POINT,
         {U::MODEL_MATRIX, U::PROJECTION_MATRIX, U::VIEW_MATRIX, U::VIEWPORT, U::PERSPECTIVE, U::TEXTURE_UNIT,
          U::USE_TEXTURE},
         false,
         true,
         true},
        {SHADER_PROGRAM_LINE,
         {U::MODEL_MATRIX, U::PROJECTION_MATRIX, U::VIEW_MATRIX, U::VIEWPORT, U::PERSPECTIVE, U::SCALE},
         false,
         true,
         true},
        {SHADER_PROGRAM_LINE_BARYCENTRIC,
         {U::MODEL_MATRIX, U::PROJECTION_MATRIX, U::VIEW_MATRIX, U::VIEWPORT, U::PERSPECTIVE, U::SCALE},
         false,
         true,
         true},
        {SHADER_PROGRAM_LINE_GEOMETRY,
         {U::MODEL_MATRIX, U::PROJECTION_MATRIX, U::VIEW_MATRIX, U::VIEWPORT},
         false,
         true,
         false},
        {SHADER_PROGRAM_POINT_GEOMETRY,
         {U::MODEL_MATRIX, U::PROJECTION_MATRIX, U::VIEW_MATRIX, U::VIEWPORT},
         false,
         true,
         false},
        {SHADER_PROGRAM_COLOR, {U::MODEL_MATRIX, U::VIEW_PROJECTION_MATRIX}, false, true, true},
        {SHADER_PROGRAM_TEXTURE, {U::MODEL_MATRIX, U::VIEW_PROJECTION_MATRIX, U::TEXTURE_UNIT}, false, true, true},
        {SHADER_PROGRAM_COLOR_LIGHTS, {U::MODEL_MATRIX, U::VIEW_PROJECTION_MATRIX, U::VIEW_MATRIX}, true, true, true},
        {SHADER_PROGRAM_TEXTURE_LIGHTS,
         {U::MODEL_MATRIX, U::TEXTURE_UNIT, U::VIEW_PROJECTION_MATRIX, U::VIEW_MATRIX},
         true,
         true,
         true},
        {SHADER_PROGRAM_INSTANCED_COLOR, {U::VIEW_PROJECTION_MATRIX}, false, false, false},
        {SHADER_PROGRAM_INSTANCED_TEXTURE, {U::VIEW_PROJECTION_MATRIX, U::TEXTURE_UNIT}, false, false, false},
    };
    return setups;
}

// GL reports a uniform that is missing or was optimised away as location -1.
bool valid(const ShaderUniform& u) { return u.location >= 0; }

// With always set, the location goes to GL unchecked. GL silently ignores -1, so an absent uniform
// still causes no error. The matching program must be current, because glUniform calls write to
// the bound program.
void set_mat4(const ShaderUniform& u, const glm::mat4& m, bool always = false) {
    if (always || valid(u)) glUniformMatrix4fv(u.location, 1, GL_FALSE, glm::value_ptr(m));
}

void set_int(const ShaderUniform& u, int v, bool always = false) {
    if (always || valid(u)) glUniform1i(u.location, v);
}

// A process-wide (min, max) range asked of GL once and logged.
struct NativeRange {
    bool known = false;
    float min = 1.0f;
    float max = 1.0f;
};

// Asks GL on the first call for a given range object and returns the stored answer from then on,
// so a GL context must be current at that first call.
NativeRange& query_range(NativeRange& range, GLenum name, const char* label) {
    if (range.known) return range;
    range.known = true;
    // If the query fails and writes nothing, both limits stay at 1, which is still a usable range.
    GLfloat values[2] = {1.0f, 1.0f};
    glGetFloatv(name, values);
    range.min = values[0];
    range.max = values[1];
    if (name == GL_LINE_WIDTH_RANGE) {
        // Forward-compatible contexts reject widths above 1 (GL_INVALID_VALUE) whatever range they report.
        GLint flags = 0;
        glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
        if ((flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT) != 0) range.max = std::min(range.max, 1.0f);
        // Keeps min at or below max, which std::clamp requires. A reported 2 to 10 capped to a max
        // of 1 becomes 1 to 1.
        range.min = std::min(range.min, range.max);
    }
    console(fl(label), nf(range.min, 1), "px :: ", nf(range.max, 1), "px");
    return range;
}

}  // namespace

// Maps a draw program to its record by using the enum value as an index, so the table must follow
// the order of DrawProgram. Values past DRAW_PROGRAM_LINE_GEOMETRY fall back to the flat color
// program instead of reading beyond the table.
UShapeRendererOpenGL_3::ShaderProgram& UShapeRendererOpenGL_3::program_of(DrawProgram program) {
    static constexpr ShaderProgramType roles[] = {SHADER_PROGRAM_INSTANCED_COLOR,
                                                  SHADER_PROGRAM_INSTANCED_TEXTURE,
                                                  SHADER_PROGRAM_COLOR,
                                                  SHADER_PROGRAM_TEXTURE,
                                                  SHADER_PROGRAM_COLOR_LIGHTS,
                                                  SHADER_PROGRAM_TEXTURE_LIGHTS,
                                                  SHADER_PROGRAM_POINT,
                                                  SHADER_PROGRAM_POINT_GEOMETRY,
                                                  SHADER_PROGRAM_LINE,
                                                  SHADER_PROGRAM_LINE_BARYCENTRIC,
                                                  SHADER_PROGRAM_LINE_GEOMETRY};
    return programs[program <= DRAW_PROGRAM_LINE_GEOMETRY ? roles[program] : SHADER_PROGRAM_COLOR];
}

// Works in two passes: the list is checked completely before anything is changed, so one missing
// shader leaves the previous program records untouched. It can be called again after a replacement
// and rebuilds the records of all roles, not just the changed one.
void UShapeRendererOpenGL_3::init_shaders(const std::vector<PShader*>& list) {
    for (int role = 0; role < SHADER_PROGRAM_TYPE_COUNT; ++role) {
        if (static_cast<size_t>(role) >= list.size() || list[static_cast<size_t>(role)] == nullptr) {
            error("shader_programms[", role, "] is 'nullptr' shaders are not configured ... abort");
            return;
        }
    }
    // Created once and kept across repeated calls. render_shape binds this single white texel when
    // builtin shader 2 is used without a texture.
    if (white_texture == 0) {
        glGenTextures(1, &white_texture);
        OGL_active_texture(0);
        OGL_bind_texture_2d(white_texture);
        const uint8_t white[4] = {255, 255, 255, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        OGL_bind_texture_2d(0);
    }
    for (int role = 0; role < SHADER_PROGRAM_TYPE_COUNT; ++role) {
        // Locations belong to one linked program, so the old ones are dropped before the new id is
        // stored.
        programs[role] = ShaderProgram{};
        programs[role].id = list[static_cast<size_t>(role)]->program;
    }
    for (const ProgramSetup& setup : program_setups()) {
        // The record is filled in place; name only serves the log messages and the validation.
        ShaderProgram& p = programs[setup.role];
        const std::string name = role_names[setup.role];
        for (const U::Index u : setup.uniforms)
            p.uniforms[u].location = OGL_get_uniform_location(p.id, p.uniforms[u].name);
        if (setup.lights) {
            for (const U::Index u : light_uniforms) {
                p.uniforms[u].location = OGL_get_uniform_location(p.id, p.uniforms[u].name);
            }
        }
        if (setup.transforms) setup_uniform_blocks(name, p.id);
        if (setup.validated && !OGL_evaluate_shader_uniforms(name, p.uniforms)) {
            warning("shader_", name, ": some uniforms not found");
        }
    }
}

// Connects the program's Transforms block to binding point 0, the slot where the uniform buffer
// with the matrices has to be bound. A program without the block gets a warning and is otherwise
// left as it is.
void UShapeRendererOpenGL_3::setup_uniform_blocks(const std::string& name, uint32_t program) {
    const GLuint index = glGetUniformBlockIndex(program, "Transforms");
    if (index == GL_INVALID_INDEX) {
        warning(name, ": block uniform 'Transforms' not found");
        return;
    }
    glUniformBlockBinding(program, index, 0);
}

// Takes ownership of the shader and installs it for one role. An invalid role or a null shader
// changes nothing, and in those cases ownership stays with the caller.
void UShapeRendererOpenGL_3::set_shader_program(PShader* shader, ShaderProgramType role) {
    if (static_cast<int>(role) < 0 || static_cast<int>(role) >= SHADER_PROGRAM_TYPE_COUNT) {
        error("'set_shader_program' :: invalid shader role");
        return;
    }
    if (shader == nullptr) {
        static bool warned = false;
        if (!warned) {
            warned = true;
            warning("'set_shader_program' :: cannot set shader program, shader is nullptr");
        }
        return;
    }
    // New slots start as null, and init_shaders refuses the list until every role has a shader.
    if (shaders.size() < SHADER_PROGRAM_TYPE_COUNT) shaders.resize(SHADER_PROGRAM_TYPE_COUNT, nullptr);
    // A reference, so the assignment below changes the vector's element and not a local copy.
    PShader*& slot = shaders[static_cast<size_t>(role)];
    // The renderer owns its shaders: the one replaced would otherwise leak.
    if (slot != shader) delete slot;
    slot = shader;
    // Variants of the built-in program would draw past the replacement.
    if (role == SHADER_PROGRAM_COLOR || role == SHADER_PROGRAM_TEXTURE) {
        // The role doubles as the index here, which relies on color being 0 and texture being 1,
        // the same numbering as textured ? 1 : 0 in use_one_transform_program.
        builtin_flat_roles[role] = false;
        delete_one_transform_programs(role);
    }
    init_shaders(shaders);
}

// Returns true only when the program really changed, which tells use_builtin_program that the
// uniforms need uploading. Programs are compared by id alone.
bool UShapeRendererOpenGL_3::use_shader_program_cached(const ShaderProgram& program) {
    if (current_program.id == program.id) return false;
    current_program = program;
    OGL_use_program(program.id);
    return true;
}

// Selects a built-in program and uploads its view uniforms only on a switch. While the program
// stays current, a change of view_matrix or projection_matrix does not reach it through this
// method.
void UShapeRendererOpenGL_3::use_builtin_program(DrawProgram program) {
    const ShaderProgram& p = program_of(program);
    if (!use_shader_program_cached(p)) return;
    // The view is applied first and the projection second, so the order of the factors matters.
    const glm::mat4 vp = projection_matrix * view_matrix;
    switch (program) {
        case DRAW_PROGRAM_INSTANCED_COLOR:
            set_mat4(p.uniforms[U::VIEW_PROJECTION_MATRIX], vp, true);
            break;
        case DRAW_PROGRAM_INSTANCED_TEXTURE:
            set_mat4(p.uniforms[U::VIEW_PROJECTION_MATRIX], vp, true);
            set_int(p.uniforms[U::TEXTURE_UNIT], 0, true);
            break;
        case DRAW_PROGRAM_POINT:
            update_view_uniforms(p, view_matrix, projection_matrix, true, false);
            if (p.uniforms[U::TEXTURE_UNIT].location != -1) set_int(p.uniforms[U::TEXTURE_UNIT], 0);
            break;
        case DRAW_PROGRAM_POINT_GEOMETRY:
        case DRAW_PROGRAM_LINE_GEOMETRY:
            // The geometry roles look up neither PERSPECTIVE nor SCALE, so both flags are off.
            update_view_uniforms(p, view_matrix, projection_matrix, false, false);
            break;
        case DRAW_PROGRAM_LINE:
        case DRAW_PROGRAM_LINE_BARYCENTRIC:
            update_view_uniforms(p, view_matrix, projection_matrix, true, true);
            break;
        // The flat and lit programs get their matrices from set_per_frame_default_shader_uniforms,
        // so switching to them uploads nothing here.
        default:
            break;
    }
}

// Tries to draw a run with a variant that needs no per-vertex transform lookup. A false result
// means nothing was bound: the run has no single transform (a negative index), the flat role was
// replaced, or the variant failed to load. The caller then has to pick another program.
bool UShapeRendererOpenGL_3::use_one_transform_program(const DrawRun& run, bool textured) {
    if (run.transform < 0 || !builtin_flat_roles[textured ? 1 : 0]) return false;
    static const glm::mat4 identity(1.0f);
    const glm::mat4& model = batch.transforms[static_cast<size_t>(run.transform)];
    // The comparison is bitwise. A matrix containing -0.0 counts as not identity and simply takes
    // the variant with a model uniform, giving the same transform.
    const bool is_identity = std::memcmp(&model, &identity, sizeof(glm::mat4)) == 0;
    OneTransformProgram& variant = one_transform_programs[textured ? 1 : 0][is_identity ? 1 : 0];
    if (!variant.built) {
        // Set before loading, so a shader that fails to build is tried once and not again for each
        // run.
        variant.built = true;
        variant.shader = OGL3_load_shader(textured ? shader_source_texture : shader_source_color,
                                          is_identity ? ModelTransform::IDENTITY : ModelTransform::UNIFORM);
        if (variant.shader != nullptr) {
            ShaderProgram& p = variant.program;
            p.id = variant.shader->program;
            for (const U::Index u : {U::MODEL_MATRIX, U::VIEW_PROJECTION_MATRIX, U::TEXTURE_UNIT}) {
                p.uniforms[u].location = OGL_get_uniform_location(p.id, p.uniforms[u].name);
            }
        }
    }
    if (variant.shader == nullptr) return false;
    const ShaderProgram& p = variant.program;
    use_shader_program_cached(p);
    // Uniform values stay with their GL program when others are bound, so one upload serves until
    // this flag is cleared.
    if (!variant.view_projection_set) {
        variant.view_projection_set = true;
        set_mat4(p.uniforms[U::VIEW_PROJECTION_MATRIX], projection_matrix * view_matrix);
        if (textured) set_int(p.uniforms[U::TEXTURE_UNIT], 0);
    }
    // The last uploaded model is remembered, so consecutive runs with an equal matrix skip the
    // upload. The identity variant never needs one.
    if (!is_identity && (!variant.model_set || variant.model != model)) {
        variant.model_set = true;
        variant.model = model;
        set_mat4(p.uniforms[U::MODEL_MATRIX], model);
    }
    return true;
}

// Frees both the identity and the uniform variant for one texture setting. Resetting the record
// also clears built, so a later request would load the shader afresh.
void UShapeRendererOpenGL_3::delete_one_transform_programs(int textured) {
    for (OneTransformProgram& variant : one_transform_programs[textured]) {
        delete variant.shader;
        variant = OneTransformProgram{};
    }
}

// Uploads to the program that is current, so p must already be bound. The perspective and scale
// flags let callers leave out uniforms that their role never looked up.
void UShapeRendererOpenGL_3::update_view_uniforms(const ShaderProgram& p, const glm::mat4& view,
                                                  const glm::mat4& projection, bool perspective, bool scale) const {
    set_mat4(p.uniforms[U::VIEW_MATRIX], view);
    set_mat4(p.uniforms[U::PROJECTION_MATRIX], projection);
    if (valid(p.uniforms[U::VIEWPORT]) && graphics != nullptr) {
        glUniform4f(p.uniforms[U::VIEWPORT].location, 0.0f, 0.0f, graphics->width, graphics->height);
    }
    if (perspective) set_int(p.uniforms[U::PERSPECTIVE], 0);
    if (scale && valid(p.uniforms[U::SCALE])) glUniform3f(p.uniforms[U::SCALE].location, 0.99f, 0.99f, 0.99f);
}

// Uploads view data only to programs that this frame's counters say will be needed. It binds them
// directly and, being const, leaves current_program alone, so afterwards the bound program can
// differ from the remembered one. The caller has to bring the two back in step before
// use_shader_program_cached decides by id.
void UShapeRendererOpenGL_3::set_per_frame_default_shader_uniforms(const glm::mat4& vp, const glm::mat4& view) const {
    auto make_current = [](const ShaderProgram& p) { OGL_use_program(p.id); };
    // Both lit programs are prepared together because the counter does not tell textured shapes
    // from untextured ones; the flat pair below works the same way.
    if (counters.lit > 0) {
        const ShaderProgram& cl = programs[SHADER_PROGRAM_COLOR_LIGHTS];
        make_current(cl);
        set_mat4(cl.uniforms[U::VIEW_PROJECTION_MATRIX], vp, true);
        set_mat4(cl.uniforms[U::VIEW_MATRIX], view, true);
        const ShaderProgram& tl = programs[SHADER_PROGRAM_TEXTURE_LIGHTS];
        make_current(tl);
        set_mat4(tl.uniforms[U::VIEW_PROJECTION_MATRIX], vp, true);
        set_mat4(tl.uniforms[U::VIEW_MATRIX], view, true);
        set_int(tl.uniforms[U::TEXTURE_UNIT], 0, true);
    }
    if (counters.flat > 0) {
        const ShaderProgram& c = programs[SHADER_PROGRAM_COLOR];
        make_current(c);
        set_mat4(c.uniforms[U::VIEW_PROJECTION_MATRIX], vp, true);
        const ShaderProgram& t = programs[SHADER_PROGRAM_TEXTURE];
        make_current(t);
        set_mat4(t.uniforms[U::VIEW_PROJECTION_MATRIX], vp, true);
        set_int(t.uniforms[U::TEXTURE_UNIT], 0, true);
    }
    if (graphics == nullptr) return;
    const int stroke_mode = graphics->stroke_render_mode;
    if (counters.lines > 0 && (stroke_mode == 83 || stroke_mode == 84)) {
        // Only one of the two line programs can be active for a given stroke mode, so only that
        // one is updated.
        const ShaderProgram& l = programs[stroke_mode == 83 ? SHADER_PROGRAM_LINE : SHADER_PROGRAM_LINE_BARYCENTRIC];
        make_current(l);
        update_view_uniforms(l, view, graphics->projection_matrix, true, true);
    }
    if (counters.points > 0 && graphics->point_render_mode == 98) {
        const ShaderProgram& p = programs[SHADER_PROGRAM_POINT];
        make_current(p);
        update_view_uniforms(p, view, graphics->projection_matrix, true, false);
        if (p.uniforms[U::TEXTURE_UNIT].location != -1) set_int(p.uniforms[U::TEXTURE_UNIT], 0);
    }
}

// Copies one lighting snapshot into the bound program. Each uniform is checked separately, so a
// shader may leave out those it does not use.
void UShapeRendererOpenGL_3::set_light_uniforms(const ShaderUniforms& u, const LightingState& s) {
    auto has = [&u](U::Index i) { return u[i].location != -1; };
    if (has(U::AMBIENT)) glUniform4fv(u[U::AMBIENT].location, 1, glm::value_ptr(s.ambient));
    if (has(U::SPECULAR)) glUniform4fv(u[U::SPECULAR].location, 1, glm::value_ptr(s.specular));
    if (has(U::EMISSIVE)) glUniform4fv(u[U::EMISSIVE].location, 1, glm::value_ptr(s.emissive));
    if (has(U::SHININESS)) glUniform1f(u[U::SHININESS].location, s.shininess);
    // Bounds the number of array elements GL reads from the snapshot. A count of -2 becomes 0, and
    // one above MAX_LIGHTS is cut to it.
    const int n = std::clamp(s.light_count, 0, MAX_LIGHTS);
    if (has(U::LIGHT_COUNT)) glUniform1i(u[U::LIGHT_COUNT].location, n);
    // The zero count has already been uploaded, so lights from an earlier shape are not counted
    // again; the arrays themselves can keep old values.
    if (n < 1) return;
    if (has(U::LIGHT_POSITION)) glUniform4fv(u[U::LIGHT_POSITION].location, n, glm::value_ptr(s.light_position[0]));
    // These five arrays hold vec3 values and share one upload loop. Positions are vec4 and spot
    // values vec2, so they need their own calls.
    const std::pair<U::Index, const glm::vec3*> arrays[] = {{U::LIGHT_NORMAL, s.light_normal},
                                                            {U::LIGHT_AMBIENT, s.light_ambient},
                                                            {U::LIGHT_DIFFUSE, s.light_diffuse},
                                                            {U::LIGHT_SPECULAR, s.light_specular},
                                                            {U::LIGHT_FALLOFF, s.light_falloff}};
    for (const auto& [index, values] : arrays) {
        if (has(index)) glUniform3fv(u[index].location, n, glm::value_ptr(values[0]));
    }
    if (has(U::LIGHT_SPOT)) glUniform2fv(u[U::LIGHT_SPOT].location, n, glm::value_ptr(s.light_spot[0]));
}

// Returns false if the program has no model matrix uniform, in which case nothing is uploaded.
bool UShapeRendererOpenGL_3::set_uniform_model_matrix(const UShape& shape, const ShaderProgram& program) const {
    const ShaderUniform& u = program.uniforms[U::MODEL_MATRIX];
    if (!valid(u)) return false;
    set_mat4(u, shape.model_matrix);
    return true;
}

// Sizes are scaled by the pixel density and then clamped to what GL reports. A weight of 2 at
// density 2 asks for 4 pixels, and a range of 1 to 1 turns that into 1.
void UShapeRendererOpenGL_3::OGL_set_point_size_and_line_width(const UShape& shape) const {
    if (graphics == nullptr) return;
    static NativeRange line_range;
    static NativeRange point_range;
    const auto density = static_cast<float>(graphics->pixel_density);
    if (is_line_type(shape) && graphics->stroke_render_mode == STROKE_RENDER_MODE_NATIVE) {
        const NativeRange& r = query_range(line_range, GL_LINE_WIDTH_RANGE, "native line width range");
        glLineWidth(std::clamp(shape.stroke.stroke_weight * density, r.min, r.max));
    }
    if (is_point_type(shape)) {
        const NativeRange& r = query_range(point_range, GL_POINT_SIZE_RANGE, "native point size range");
        if (graphics->point_render_mode == POINT_RENDER_MODE_NATIVE) {
            glPointSize(std::clamp(shape.stroke.point_size * density, r.min, r.max));
        }
    }
}

// Draws one shape on its own: it settles the GL state, picks a custom or built-in program, binds
// the texture and then draws either the shape's own vertex buffer or a range of the default vertex
// array. In the second case first is the index of the shape's first vertex there.
// has_transform_block means the model matrix is supplied elsewhere and is not uploaded here.
void UShapeRendererOpenGL_3::render_shape(const UShape& shape, uint32_t first, bool has_transform_block) {
    if (graphics == nullptr) return;
    const int kind = effective_kind(shape);
    // These range tests depend on the point and line kinds, and likewise the triangle kinds,
    // having consecutive values.
    const bool native = kind >= POINTS && kind <= LINE_LOOP;
    if (native) OGL_set_point_size_and_line_width(shape);
    const bool drawable_kind = (kind >= TRIANGLES && kind <= TRIANGLE_FAN) || native;
    if (!drawable_kind && shape.vertex_buffer == nullptr) {
        // Quads, strips of quads and polygons have no GL primitive: handing the kind to GL is an invalid enum.
        static bool warned = false;
        if (!warned) {
            warned = true;
            warning(
                "'render_shape' :: shape mode not supported at this point ... this should never happen ... "
                "undefined behavior: ",
                kind, ". the shape is not drawn.");
        }
        return;
    }
    // A vertex buffer carries its own transparency flag, which takes precedence over the shape's.
    // Some blend modes need blending even for opaque shapes.
    set_transparency_state((shape.vertex_buffer != nullptr ? shape.vertex_buffer->transparent : shape.transparent) ||
                           blend_mode_blends_opaque_shapes());
    static bool lighting_warned = false;
    const uint32_t texture = texture_of(shape);
    if (shape.shader != nullptr) {
        if (current_program.id != shape.shader->program) {
            // Only the id is known for a custom shader, so the uniform locations are reset rather
            // than left over from the previous program. The changed id also makes the next
            // built-in draw bind and upload again.
            current_program = ShaderProgram{};
            current_program.id = shape.shader->program;
            OGL_use_program(shape.shader->program);
        }
        shape.shader->update_uniforms(shape.model_matrix, view_matrix, projection_matrix, 0);
        if (shape.light_enabled && !lighting_warned) {
            lighting_warned = true;
            warning("'render_shape' :: custom_shader: lighting currently not supported");
        }
    } else {
        const DrawProgram program = builtin_program(shape);
        use_builtin_program(program);
        if (program == DRAW_PROGRAM_POINT) {
            // Set for each shape, since two point shapes in a row may differ in texture while
            // use_builtin_program sees no switch.
            const ShaderUniform& u = program_of(program).uniforms[U::USE_TEXTURE];
            if (u.location != -1) glUniform1i(u.location, texture != 0 ? 1 : 0);
        }
        if (!has_transform_block) set_uniform_model_matrix(shape, program_of(program));
        // A negative light_state_index becomes a huge size_t and fails the bounds test, so a shape
        // without a snapshot uploads no lights.
        if (shape.light_enabled && shape.builtin_shader == 0 &&
            static_cast<size_t>(shape.light_state_index) < graphics->light_snapshots.size()) {
            // This overwrites the light values held by the program, so the index remembered for it
            // no longer applies and is reset to NO_LIGHT_STATE.
            set_light_uniforms(program_of(program).uniforms,
                               graphics->light_snapshots[static_cast<size_t>(shape.light_state_index)]);
            (texture != 0 ? texture_lights_state_index : color_lights_state_index) = NO_LIGHT_STATE;
        }
    }
    if (texture != 0 || shape.builtin_shader == 2) {
        OGL_active_texture(0);
        OGL_bind_texture_2d(texture != 0 ? texture : white_texture);
    }
    if (shape.vertex_buffer != nullptr) {
        // The buffer draws outside the default vertex array, which is restored afterwards because
        // the following shapes rely on it.
        unbind_default_vertex_array();
        shape.vertex_buffer->draw();
        ++draw_calls;
        bind_default_vertex_array();
        return;
    }
    const auto mode = static_cast<GLenum>(OGL_get_draw_mode(kind));
    const auto count = static_cast<GLsizei>(shape.vertices.size());
    // A see-through solid is drawn twice. Culling front faces first draws the far sides, then
    // culling back faces draws the near sides, so the near ones blend over the far ones. In the
    // opposite order, depth testing could hide the far sides or blending would layer them wrongly.
    if (shape.transparent && shape.closed_solid) {
        OGL_set_cull_face(true);
        OGL_cull_face_mode(GL_FRONT);
        glDrawArrays(mode, static_cast<GLint>(first), count);
        OGL_cull_face_mode(GL_BACK);
        glDrawArrays(mode, static_cast<GLint>(first), count);
        // Culling is switched off again so that open or flat shapes drawn next keep both of their
        // sides.
        OGL_set_cull_face(false);
        // The two passes count as two draw calls.
        draw_calls += 2;
        return;
    }
    glDrawArrays(mode, static_cast<GLint>(first), count);
    ++draw_calls;
}

}  // namespace ostrel
