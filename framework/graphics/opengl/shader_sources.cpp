/*
 * Holds the GLSL of the built-in programs and turns it into loaded PShader objects. The texts are
 * joined from macros at compile time, and each ShaderSource points to the vertex, fragment and
 * optional geometry text of one program. On loading, a common header goes in front of each stage
 * that exists, and the resulting strings are handed to PShader::load. One loader overload extends
 * that header with a define that picks how the vertex stage finds its model matrix. Stages are
 * linked by variable name, so an out variable and the in variable that receives it must be changed
 * together.
 */
#include "framework/graphics/opengl/shader_sources.h"

#include "framework/console/console.h"
#include "framework/graphics/opengl/pshader.h"

namespace ostrel {

namespace {

// ---- shared pieces (string literals, joined at compile time) ----
// Positions go through their matrices one product at a time (M * p first): a matrix-times-matrix product per
// vertex would cost four times the multiplications.

// The model matrix of a vertex: the current one, or one of the batched matrices of the draw. Both are read and
// one is selected column by column: a branch on the vertex's id costs a software rasteriser's vertex stage more
// than the two reads (id 0 reads the last batched matrix, which stays in bounds). A draw whose vertices all share
// one matrix is built with OSTREL_MODEL_UNIFORM (that matrix in u_model_matrix) or OSTREL_MODEL_IDENTITY and
// skips the per-vertex choice; the arithmetic on the position stays the same, so the pictures do too.
#define OSTREL_GLSL_MODEL_MATRIX                                   \
    "#if defined(OSTREL_MODEL_IDENTITY)\n"                         \
    "mat4 model_matrix() { return mat4(1.0); }\n"                  \
    "#elif defined(OSTREL_MODEL_UNIFORM)\n"                        \
    "uniform mat4 u_model_matrix;\n"                               \
    "mat4 model_matrix() { return u_model_matrix; }\n"             \
    "#else\n"                                                      \
    "layout(std140) uniform Transforms {\n"                        \
    "    mat4 uModel[256];\n"                                      \
    "};\n"                                                         \
    "uniform mat4 u_model_matrix;\n"                               \
    "mat4 model_matrix() {\n"                                      \
    "    mat4 batched = uModel[min(a_transform_id - 1u, 255u)];\n" \
    "    bvec4 own = bvec4(a_transform_id == 0u);\n"               \
    "    return mat4(mix(batched[0], u_model_matrix[0], own),\n"   \
    "                mix(batched[1], u_model_matrix[1], own),\n"   \
    "                mix(batched[2], u_model_matrix[2], own),\n"   \
    "                mix(batched[3], u_model_matrix[3], own));\n"  \
    "}\n"                                                          \
    "#endif\n"

// The locations are fixed here, so the vertex arrays have to supply these attributes under the
// same numbers. a_normal is a vec4 because its meaning depends on the program: a surface normal
// for lit shapes, the corner offset in xy for points, the vector to the other end plus an offset
// in w for strokes, and the width in w for the geometry programs.
#define OSTREL_GLSL_VERTEX_IN                    \
    "layout(location = 0) in vec4 a_position;\n" \
    "layout(location = 1) in vec4 a_normal;\n"   \
    "layout(location = 2) in vec4 a_color;\n"

// The programs read only xy. The barycentric line program uses the slot for its edge coordinate
// instead of a texture position.
#define OSTREL_GLSL_TEX_COORD_IN "layout(location = 3) in vec3 a_tex_coord;\n"
// Id 0 means the draw's own u_model_matrix, and id n means uModel[n - 1], so id 1 reads entry 0
// and id 256 reads entry 255. For id 0 the unsigned subtraction wraps to 4294967295, which min()
// brings down to 255. The type must stay an unsigned integer for this to hold, and the attribute
// has to be fed as an integer, not converted to float.
#define OSTREL_GLSL_TRANSFORM_ID_IN "layout(location = 4) in uint a_transform_id;\n"
#define OSTREL_GLSL_USER_DATA_IN "layout(location = 5) in uint a_user_data;\n"

// Colour and texture coordinate of the flat and lit programs.
#define OSTREL_GLSL_FULL_VERTEX_IN \
    OSTREL_GLSL_VERTEX_IN OSTREL_GLSL_TEX_COORD_IN OSTREL_GLSL_TRANSFORM_ID_IN OSTREL_GLSL_USER_DATA_IN

// Screen-space scale of the point and line programs: pixels without perspective, the projection's own scale with.
#define OSTREL_GLSL_SCREEN_SCALE                                                                \
    "uniform mat4 u_view_matrix;\n"                                                             \
    "uniform mat4 u_projection_matrix;\n"                                                       \
    "uniform vec4 u_viewport;\n"                                                                \
    "uniform int u_perspective;\n"                                                              \
    "vec2 screen_scale(vec4 clip) {\n"                                                          \
    "    if (u_perspective > 0) return (u_projection_matrix * vec4(1.0, -1.0, 0.0, 0.0)).xy;\n" \
    "    return clip.w / (0.5 * u_viewport.zw);\n"                                              \
    "}\n"

// Unit screen-space direction from clip position p to q; (0, 0) when they coincide on screen.
#define OSTREL_GLSL_SCREEN_TANGENT                              \
    "vec2 screen_tangent(vec4 p, vec4 q) {\n"                   \
    "    vec2 t = (q.xy * p.w - p.xy * q.w) * u_viewport.zw;\n" \
    "    float len = length(t);\n"                              \
    "    return len > 0.0 ? t / len : vec2(0.0);\n"             \
    "}\n"

// Shared by the flat colour, line and instanced colour programs, so each of their vertex stages
// has to write v_color.
const char* const fragment_color =
    "in vec4 v_color;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "    fragColor = v_color;\n"
    "}\n";

// Shared by the flat and the instanced texture programs. The vertex colour acts as a tint: opaque
// white leaves the texture as it is, and a vertex alpha of 0.5 halves the texture's alpha.
const char* const fragment_texture =
    "in vec4 v_color;\n"
    "in vec2 v_tex_coord;\n"
    "uniform sampler2D u_texture_unit;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "    fragColor = texture(u_texture_unit, v_tex_coord) * v_color;\n"
    "}\n";

// ---- flat programs ----

const char* const vertex_color = OSTREL_GLSL_FULL_VERTEX_IN OSTREL_GLSL_MODEL_MATRIX
    "uniform mat4 u_view_projection_matrix;\n"
    "out vec4 v_color;\n"
    "void main() {\n"
    "    gl_Position = u_view_projection_matrix * (model_matrix() * a_position);\n"
    "    v_color = a_color;\n"
    "}\n";

// Texture coordinates pass through unscaled, so they must already be in the 0 to 1 range of the
// texture, not in texels.
const char* const vertex_texture = OSTREL_GLSL_FULL_VERTEX_IN OSTREL_GLSL_MODEL_MATRIX
    "uniform mat4 u_view_projection_matrix;\n"
    "out vec4 v_color;\n"
    "out vec2 v_tex_coord;\n"
    "void main() {\n"
    "    gl_Position = u_view_projection_matrix * (model_matrix() * a_position);\n"
    "    v_color = a_color;\n"
    "    v_tex_coord = a_tex_coord.xy;\n"
    "}\n";

// ---- lit programs ----

const char* const vertex_lights = OSTREL_GLSL_FULL_VERTEX_IN OSTREL_GLSL_MODEL_MATRIX
    "uniform mat4 u_view_matrix;\n"
    "uniform mat4 u_view_projection_matrix;\n"
    "out vec4 v_color;\n"
    "out vec2 v_tex_coord;\n"
    "out vec3 v_normal;\n"
    "out vec3 v_position;\n"
    "void main() {\n"
    "    mat4 model = model_matrix();\n"
    "    mat4 model_view = u_view_matrix * model;\n"
    "    gl_Position = u_view_projection_matrix * (model * a_position);\n"
    "    v_normal = transpose(inverse(mat3(model_view))) * a_normal.xyz;\n"
    "    v_position = (model_view * a_position).xyz;\n"
    "    v_color = a_color;\n"
    "    v_tex_coord = a_tex_coord.xy;\n"
    "}\n";

// Up to eight lights in eye space; the sums are weighted by the material.
#define OSTREL_GLSL_LIGHTING                                                                          \
    "in vec4 v_color;\n"                                                                              \
    "in vec2 v_tex_coord;\n"                                                                          \
    "in vec3 v_normal;\n"                                                                             \
    "in vec3 v_position;\n"                                                                           \
    "uniform vec4 ambient;\n"                                                                         \
    "uniform vec4 specular;\n"                                                                        \
    "uniform vec4 emissive;\n"                                                                        \
    "uniform float shininess;\n"                                                                      \
    "uniform int lightCount;\n"                                                                       \
    "uniform vec4 lightPosition[8];\n"                                                                \
    "uniform vec3 lightNormal[8];\n"                                                                  \
    "uniform vec3 lightAmbient[8];\n"                                                                 \
    "uniform vec3 lightDiffuse[8];\n"                                                                 \
    "uniform vec3 lightSpecular[8];\n"                                                                \
    "uniform vec3 lightFalloff[8];\n"                                                                 \
    "uniform vec2 lightSpot[8];\n"                                                                    \
    "out vec4 fragColor;\n"                                                                           \
    "vec4 lit_color() {\n"                                                                            \
    "    vec3 N = normalize(v_normal);\n"                                                             \
    "    if (!gl_FrontFacing) N = -N;\n"                                                              \
    "    vec3 ambient_sum = vec3(0.0);\n"                                                             \
    "    vec3 diffuse_sum = vec3(0.0);\n"                                                             \
    "    vec3 specular_sum = vec3(0.0);\n"                                                            \
    "    for (int i = 0; i < 8 && i < lightCount; ++i) {\n"                                           \
    "        vec3 to_light = normalize(lightPosition[i].xyz - v_position);\n"                         \
    "        vec3 L;\n"                                                                               \
    "        float f;\n"                                                                              \
    "        if (lightPosition[i].w < 1.0) {\n"                                                       \
    "            L = -lightNormal[i];\n"                                                              \
    "            f = 1.0;\n"                                                                          \
    "        } else {\n"                                                                              \
    "            float d = distance(v_position, lightPosition[i].xyz);\n"                             \
    "            f = 1.0 / max(dot(vec3(1.0, d, d * d), lightFalloff[i]), 1e-6);\n"                   \
    "            L = to_light;\n"                                                                     \
    "        }\n"                                                                                     \
    "        float s = 1.0;\n"                                                                        \
    "        if (lightSpot[i].y > 0.0) {\n"                                                           \
    "            float c = dot(-lightNormal[i], to_light);\n"                                         \
    "            s = c <= lightSpot[i].x ? 0.0 : pow(c, lightSpot[i].y);\n"                           \
    "        }\n"                                                                                     \
    "        if (any(greaterThan(lightAmbient[i], vec3(0.0)))) ambient_sum += lightAmbient[i] * f;\n" \
    "        if (any(greaterThan(lightDiffuse[i], vec3(0.0)))) {\n"                                   \
    "            diffuse_sum += lightDiffuse[i] * f * s * max(0.0, dot(L, N));\n"                     \
    "        }\n"                                                                                     \
    "        if (any(greaterThan(lightSpecular[i], vec3(0.0)))) {\n"                                  \
    "            vec3 H = normalize(L - normalize(v_position));\n"                                    \
    "            specular_sum += lightSpecular[i] * f * s * pow(max(0.0, dot(H, N)), shininess);\n"   \
    "        }\n"                                                                                     \
    "    }\n"                                                                                         \
    "    return vec4(ambient_sum, 0.0) * ambient + vec4(diffuse_sum, 1.0) * v_color +\n"              \
    "           vec4(specular_sum, 0.0) * specular + vec4(emissive.rgb, 0.0);\n"                      \
    "}\n"

// A light with position w below 1 is directional: it shines along lightNormal and does not fade.
// Other lights fade by 1 / (x + y * d + z * d * d) of lightFalloff, so (1, 0, 0.25) at distance 2
// gives 1 / 2 = 0.5. A positive lightSpot.y makes a cone whose cosine limit is lightSpot.x: with
// (0.5, 2) a cosine of 0.8 gives 0.64, and 0.5 or less gives 0. The cone weakens diffuse and
// specular light, not ambient. Alpha comes from v_color alone, since the other terms add 0 to it.
const char* const fragment_color_lights = OSTREL_GLSL_LIGHTING
    "void main() {\n"
    "    fragColor = lit_color();\n"
    "}\n";

// The texture multiplies the finished sum, so highlights and emissive light are tinted by it too,
// and the alpha is the vertex alpha times the texture's.
const char* const fragment_texture_lights = OSTREL_GLSL_LIGHTING
    "uniform sampler2D u_texture_unit;\n"
    "void main() {\n"
    "    fragColor = lit_color() * texture(u_texture_unit, v_tex_coord);\n"
    "}\n";

// ---- points and strokes ----

const char* const vertex_point = OSTREL_GLSL_VERTEX_IN OSTREL_GLSL_TEX_COORD_IN OSTREL_GLSL_TRANSFORM_ID_IN
    OSTREL_GLSL_MODEL_MATRIX OSTREL_GLSL_SCREEN_SCALE
    "out vec4 v_color;\n"
    "out vec2 v_tex_coord;\n"
    "void main() {\n"
    "    vec4 clip = u_projection_matrix * (u_view_matrix * (model_matrix() * a_position));\n"
    "    gl_Position = vec4(clip.xy + a_normal.xy * screen_scale(clip), clip.zw);\n"
    "    v_color = a_color;\n"
    "    v_tex_coord = a_tex_coord.xy;\n"
    "}\n";

// One program serves plain and textured points; u_use_texture chooses per draw, so it has to be
// set for each kind before drawing.
const char* const fragment_point =
    "in vec4 v_color;\n"
    "in vec2 v_tex_coord;\n"
    "uniform bool u_use_texture;\n"
    "uniform sampler2D u_texture_unit;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "    fragColor = u_use_texture ? v_color * texture(u_texture_unit, v_tex_coord) : v_color;\n"
    "}\n";

// A stroke vertex pushed a_normal.w off the centre line along the screen-space normal of its segment, whose
// other end lies a_normal.xyz away. u_scale pulls strokes slightly towards the camera.
#define OSTREL_GLSL_LINE_MAIN                                                \
    "uniform vec3 u_scale;\n"                                                \
    "out vec4 v_color;\n"                                                    \
    "void place_stroke_vertex() {\n"                                         \
    "    mat4 model_view = u_view_matrix * model_matrix();\n"                \
    "    vec4 posp = model_view * a_position;\n"                             \
    "    vec4 posq = model_view * (a_position + vec4(a_normal.xyz, 0.0));\n" \
    "    posp.xyz *= u_scale;\n"                                             \
    "    posq.xyz *= u_scale;\n"                                             \
    "    vec4 p = u_projection_matrix * posp;\n"                             \
    "    vec4 q = u_projection_matrix * posq;\n"                             \
    "    vec2 t = screen_tangent(p, q);\n"                                   \
    "    vec2 offset = vec2(-t.y, t.x) * a_normal.w;\n"                      \
    "    gl_Position = vec4(p.xy + offset * screen_scale(p), p.zw);\n"       \
    "    v_color = a_color;\n"                                               \
    "}\n"

// Example without perspective: a segment running right on screen has the tangent (1, 0), so
// a_normal.w = 5 moves the vertex by (0, 5) pixels and -5 moves it to the other side. The side is
// relative to the direction of a_normal.xyz; at the far end that vector points back, so the sign
// has to be reversed to stay on the same side. A segment of zero length has the tangent (0, 0),
// and its vertices remain on the centre line.
const char* const vertex_line = OSTREL_GLSL_VERTEX_IN OSTREL_GLSL_TRANSFORM_ID_IN OSTREL_GLSL_MODEL_MATRIX
    OSTREL_GLSL_SCREEN_SCALE OSTREL_GLSL_SCREEN_TANGENT OSTREL_GLSL_LINE_MAIN
    "void main() {\n"
    "    place_stroke_vertex();\n"
    "}\n";

// Places vertices just as vertex_line does and adds the edge coordinate, which the fragment stage
// needs interpolated across the stroke to work out how much of a pixel is covered.
const char* const vertex_line_barycentric = OSTREL_GLSL_VERTEX_IN OSTREL_GLSL_TEX_COORD_IN OSTREL_GLSL_TRANSFORM_ID_IN
    OSTREL_GLSL_MODEL_MATRIX OSTREL_GLSL_SCREEN_SCALE OSTREL_GLSL_SCREEN_TANGENT OSTREL_GLSL_LINE_MAIN
    "out vec2 v_edge;\n"
    "void main() {\n"
    "    place_stroke_vertex();\n"
    "    v_edge = a_tex_coord.xy;\n"
    "}\n";

// x of the edge coordinate runs from 0 on the centre line to 1 at either edge. A pixel's alpha is its share
// inside the edge: half where its centre lies on the edge, whole from half a pixel in. Fading the whole last
// pixel instead would draw every stroke a pixel thinner than its weight.
const char* const fragment_line_barycentric =
    "in vec4 v_color;\n"
    "in vec2 v_edge;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "    float e = abs(v_edge.x);\n"
    "    float w = max(fwidth(e), 1e-6);\n"
    "    fragColor = vec4(v_color.rgb, v_color.a * clamp((1.0 - e) / w + 0.5, 0.0, 1.0));\n"
    "}\n";

// Both geometry programs: clip position, colour and the width (a_normal.w) handed to the geometry stage.
const char* const vertex_geometry = OSTREL_GLSL_VERTEX_IN OSTREL_GLSL_TRANSFORM_ID_IN OSTREL_GLSL_MODEL_MATRIX
    "uniform mat4 u_view_matrix;\n"
    "uniform mat4 u_projection_matrix;\n"
    "out vec4 v_color;\n"
    "out float v_width;\n"
    "void main() {\n"
    "    gl_Position = u_projection_matrix * (u_view_matrix * (model_matrix() * a_position));\n"
    "    v_color = a_color;\n"
    "    v_width = a_normal.w;\n"
    "}\n";

// A segment widened to a quad whose sides lie v_width pixels off the centre line at each end.
const char* const geometry_line =
    "layout(lines) in;\n"
    "layout(triangle_strip, max_vertices = 4) out;\n"
    "in vec4 v_color[];\n"
    "in float v_width[];\n"
    "uniform vec4 u_viewport;\n"
    "out vec4 g_color;\n" OSTREL_GLSL_SCREEN_TANGENT
    "void emit(vec4 p, vec2 offset, vec4 color) {\n"
    "    gl_Position = vec4(p.xy + offset, p.zw);\n"
    "    g_color = color;\n"
    "    EmitVertex();\n"
    "}\n"
    "void main() {\n"
    "    vec4 p0 = gl_in[0].gl_Position;\n"
    "    vec4 p1 = gl_in[1].gl_Position;\n"
    "    vec2 t = screen_tangent(p0, p1);\n"
    "    vec2 n = vec2(-t.y, t.x);\n"
    "    vec2 offset0 = n * v_width[0] * p0.w / (0.5 * u_viewport.zw);\n"
    "    vec2 offset1 = n * v_width[1] * p1.w / (0.5 * u_viewport.zw);\n"
    "    emit(p0, offset0, v_color[0]);\n"
    "    emit(p0, -offset0, v_color[0]);\n"
    "    emit(p1, offset1, v_color[1]);\n"
    "    emit(p1, -offset1, v_color[1]);\n"
    "    EndPrimitive();\n"
    "}\n";

// A point widened to a square of v_width pixels.
const char* const geometry_point =
    "layout(points) in;\n"
    "layout(triangle_strip, max_vertices = 4) out;\n"
    "in vec4 v_color[];\n"
    "in float v_width[];\n"
    "uniform vec4 u_viewport;\n"
    "out vec4 g_color;\n"
    "void main() {\n"
    "    vec4 p = gl_in[0].gl_Position;\n"
    "    vec2 h = (v_width[0] * 0.5) * p.w / (0.5 * u_viewport.zw);\n"
    "    vec2 corners[4] = vec2[4](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));\n"
    "    for (int i = 0; i < 4; ++i) {\n"
    "        gl_Position = vec4(p.xy + corners[i] * h, p.zw);\n"
    "        g_color = v_color[0];\n"
    "        EmitVertex();\n"
    "    }\n"
    "    EndPrimitive();\n"
    "}\n";

// Reads g_color, not v_color: the geometry stage takes v_color in as an array and hands on its own
// output. For that reason fragment_color cannot stand in for this text.
const char* const fragment_geometry =
    "in vec4 g_color;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "    fragColor = g_color;\n"
    "}\n";

// ---- instanced quads ----

#define OSTREL_GLSL_INSTANCE_IN                                                                \
    "layout(location = 0) in vec2 a_pos;\n"                                                    \
    "layout(location = 1) in vec2 a_uv;\n"                                                     \
    "layout(location = 2) in vec4 a_transform_c0;\n"                                           \
    "layout(location = 3) in vec4 a_transform_c1;\n"                                           \
    "layout(location = 4) in vec4 a_transform_c2;\n"                                           \
    "layout(location = 5) in vec4 a_transform_c3;\n"                                           \
    "layout(location = 6) in vec4 a_color;\n"                                                  \
    "layout(location = 7) in vec4 a_uv_rect;\n"                                                \
    "uniform mat4 u_view_projection_matrix;\n"                                                 \
    "out vec4 v_color;\n"                                                                      \
    "void place_instance() {\n"                                                                \
    "    mat4 model = mat4(a_transform_c0, a_transform_c1, a_transform_c2, a_transform_c3);\n" \
    "    gl_Position = u_view_projection_matrix * (model * vec4(a_pos, 0.0, 1.0));\n"          \
    "    v_color = a_color;\n"                                                                 \
    "}\n"

// A mat4 attribute would take four locations, so the model matrix arrives as four columns at
// locations 2 to 5. Locations 0 to 7 therefore mean something else here than in the shape
// programs, and a vertex array laid out for one kind cannot feed the other. The Transforms block
// is not used; the matrix comes with the instance.
const char* const vertex_instanced_color = OSTREL_GLSL_INSTANCE_IN
    "void main() {\n"
    "    place_instance();\n"
    "}\n";

// a_uv_rect holds two opposite corners, not a corner and a size. With the rectangle (0.25, 0, 0.5,
// 0.5), a_uv (0, 0) gives (0.25, 0), (1, 1) gives (0.5, 0.5), and the middle (0.5, 0.5) gives
// (0.375, 0.25).
const char* const vertex_instanced_texture = OSTREL_GLSL_INSTANCE_IN
    "out vec2 v_tex_coord;\n"
    "void main() {\n"
    "    place_instance();\n"
    "    v_tex_coord = a_uv_rect.xy + a_uv * (a_uv_rect.zw - a_uv_rect.xy);\n"
    "}\n";

// ---- presentation and blur ----

// One triangle over the whole viewport, made from the vertex index alone.
const char* const vertex_fullscreen =
    "uniform float u_flip_y;\n"
    "out vec2 v_tex_coord;\n"
    "void main() {\n"
    "    vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));\n"
    "    vec2 p = corners[gl_VertexID];\n"
    "    v_tex_coord = p * 0.5 + 0.5;\n"
    "    if (u_flip_y > 0.5) v_tex_coord.y = 1.0 - v_tex_coord.y;\n"
    "    gl_Position = vec4(p, 0.0, 1.0);\n"
    "}\n";

// Copies the texture unchanged, alpha included. The triangle's corners reach 3 in clip space,
// where the texture coordinate is 2; clipping at 1 leaves exactly the range 0 to 1 on screen. The
// draw has to supply three vertices with ids 0 to 2, because the id indexes the corner array, and
// u_flip_y above 0.5 turns the picture upside down.
const char* const fragment_fullscreen =
    "in vec2 v_tex_coord;\n"
    "uniform sampler2D u_texture_unit;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "    fragColor = texture(u_texture_unit, v_tex_coord);\n"
    "}\n";

// Takes the same vertex layout and model matrix choice as the flat programs, so ordinary shape
// geometry can be drawn through the blur.
const char* const vertex_blur = OSTREL_GLSL_FULL_VERTEX_IN OSTREL_GLSL_MODEL_MATRIX
    "uniform mat4 u_view_matrix;\n"
    "uniform mat4 u_projection_matrix;\n"
    "out vec4 v_color;\n"
    "out vec2 v_tex_coord;\n"
    "void main() {\n"
    "    gl_Position = u_projection_matrix * (u_view_matrix * (model_matrix() * a_position));\n"
    "    v_color = a_color;\n"
    "    v_tex_coord = a_tex_coord.xy;\n"
    "}\n";

// A 5 x 5 Gaussian-like blur, `blur_radius` texels per step.
const char* const fragment_blur =
    "in vec4 v_color;\n"
    "in vec2 v_tex_coord;\n"
    "uniform sampler2D u_texture_unit;\n"
    "uniform vec2 resolution;\n"
    "uniform float blur_radius;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "    float w[3] = float[3](0.227, 0.194, 0.121);\n"
    "    vec2 texel_step = (1.0 / resolution) * blur_radius;\n"
    "    vec4 sum = vec4(0.0);\n"
    "    float total = 0.0;\n"
    "    for (int i = -2; i <= 2; ++i) {\n"
    "        for (int j = -2; j <= 2; ++j) {\n"
    "            float weight = w[abs(i)] * w[abs(j)];\n"
    "            sum += texture(u_texture_unit, v_tex_coord + vec2(i, j) * texel_step) * weight;\n"
    "            total += weight;\n"
    "        }\n"
    "    }\n"
    "    fragColor = sum / total;\n"
    "}\n";

// Gives a stage its final text, and an empty string for a stage the program does not have.
std::string stage(const char* text) {
    // prepend_shader_header() takes a string_view, and building one from a null pointer is
    // undefined, so null has to be caught first.
    if (text == nullptr) return {};
    return prepend_shader_header(text, ShaderSource::header);
}

}  // namespace

// Each entry lists vertex, fragment and geometry text in that order, with null for no geometry
// stage. The entries hold pointers to literals only; no string is built until a source is asked
// for.
const ShaderSource shader_source_color{vertex_color, fragment_color, nullptr};
const ShaderSource shader_source_texture{vertex_texture, fragment_texture, nullptr};
// The lit vertex stage turns normals by the inverse transpose of the model-view matrix, so they
// stay perpendicular to surfaces under uneven scaling. Normal and position are both handed on in
// eye space, so the light uniforms have to be given in eye space as well.
const ShaderSource shader_source_color_lights{vertex_lights, fragment_color_lights, nullptr};
const ShaderSource shader_source_texture_lights{vertex_lights, fragment_texture_lights, nullptr};
// Without perspective, a_normal.xy is an offset in pixels. In an 800 x 600 viewport, (4, 3)
// becomes 4 / 400 and 3 / 300, both 0.01 in normalised coordinates; the factor clip.w cancels the
// later division by w. With u_perspective set, the offset is scaled by the projection instead, so
// points shrink with distance, and its y is negated.
const ShaderSource shader_source_point{vertex_point, fragment_point, nullptr};
const ShaderSource shader_source_line{vertex_line, fragment_color, nullptr};
// Worked example of the edge fade: on a horizontal stroke reaching 5 pixels to either side, the
// edge coordinate grows by 0.2 per pixel, so fwidth is 0.2. Half a pixel inside the edge it is
// 0.9, and 0.1 / 0.2 + 0.5 gives full alpha; on the edge it is 1.0, which gives 0.5. The lower
// bound of 1e-6 prevents a division by zero where the coordinate does not change.
const ShaderSource shader_source_line_barycentric{vertex_line_barycentric, fragment_line_barycentric, nullptr};
// v_width is the distance to each side, so a value of 3 makes a quad 6 pixels across. Each end is
// scaled by its own w, which cancels the division by w and keeps the pixel width equal at both
// ends, however far away they are. The corners are emitted in pairs, end by end, as a triangle
// strip needs them.
const ShaderSource shader_source_line_geometry{vertex_geometry, fragment_geometry, geometry_line};
// Here v_width is the full side of the square, unlike in the line program: a value of 6 reaches 3
// pixels from the centre in each direction.
const ShaderSource shader_source_point_geometry{vertex_geometry, fragment_geometry, geometry_point};
const ShaderSource shader_source_instanced_color{vertex_instanced_color, fragment_color, nullptr};
const ShaderSource shader_source_instanced_texture{vertex_instanced_texture, fragment_texture, nullptr};
// Needs neither vertex attributes nor matrices, only the flip uniform and the texture.
const ShaderSource shader_source_fullscreen{vertex_fullscreen, fragment_fullscreen, nullptr};
// Takes 25 samples, each weighted by the product of its column and row weight: 0.227 * 0.227 in
// the centre, 0.121 * 0.121 in a corner. One row adds up to 0.857 and the whole grid to about
// 0.734, so the division by the total is what keeps the brightness. On a texture 512 texels wide,
// a radius of 2 steps by 2 / 512 and reaches 4 texels out; a radius of 0 leaves the picture as it
// was. The resolution uniform is a divisor and must not be 0.
const ShaderSource shader_source_blur{vertex_blur, fragment_blur, nullptr};

// The three getters build a new string on each call, so a caller that needs the text repeatedly
// should keep it.
std::string ShaderSource::get_vertex_source() const { return stage(vertex); }
std::string ShaderSource::get_fragment_source() const { return stage(fragment); }
std::string ShaderSource::get_geometry_source() const { return stage(geometry); }

std::string prepend_shader_header(std::string_view source, std::string_view header) {
    // An empty source stays empty even when there is a header; otherwise a stage that does not
    // exist would become a text with a header and no main().
    if (source.empty()) return {};
    std::string text(header);
    // A directive runs to the end of its line, so a header such as "#define A" without a line
    // break would swallow the first line of the source. The test for an empty header comes first
    // because back() on an empty view is undefined; in that case the text just begins with a blank
    // line.
    if (header.empty() || header.back() != '\n') text += '\n';
    text += source;
    return text;
}

// Lists the programs that draw shapes; the fullscreen and blur programs are not among them. The
// entries carry no label, so a caller can tell them apart only by position or address, and
// reordering them changes what an index means.
const ShaderSource* const* builtin_shape_program_sources() {
    // Too many entries for builtin_shape_program_count do not compile, but too few do and leave
    // null pointers at the end, so the constant and the list must be changed together. The table
    // is static, so the returned pointer stays valid and must not be freed.
    static const ShaderSource* const sources[builtin_shape_program_count] = {&shader_source_color,
                                                                             &shader_source_texture,
                                                                             &shader_source_color_lights,
                                                                             &shader_source_texture_lights,
                                                                             &shader_source_point,
                                                                             &shader_source_line,
                                                                             &shader_source_line_barycentric,
                                                                             &shader_source_line_geometry,
                                                                             &shader_source_point_geometry,
                                                                             &shader_source_instanced_color,
                                                                             &shader_source_instanced_texture};
    return sources;
}

// Returns a new shader that the caller has to delete, or null when loading fails. An empty
// geometry string stands for a program without that stage.
PShader* OGL3_load_shader(const std::string& vertex, const std::string& fragment, const std::string& geometry) {
    auto* shader = new PShader("<shader name>");
    if (shader->load(vertex, fragment, geometry)) return shader;
    error("'", "loadShader", "' :: ", "failed to load shader:");
    // On failure the full text of each stage is logged, header included, so that line numbers in a
    // driver's message can be matched to it. The loop runs over pointers to avoid copying the
    // strings.
    for (const std::string* source : {&vertex, &fragment, &geometry}) {
        error("");
        log_lines(LogLevel::error, *source);
    }
    // The half-loaded object is freed here, so a caller that gets null has nothing to clean up.
    delete shader;
    return nullptr;
}

// Adds no define, so the vertex stages that use model_matrix() get the version that chooses a
// matrix for each vertex.
PShader* OGL3_load_shader(const ShaderSource& source) {
    return OGL3_load_shader(source.get_vertex_source(), source.get_fragment_source(), source.get_geometry_source());
}

// Loads a variant of the program for draws whose vertices share one model matrix. The IDENTITY
// variant applies no model matrix at all, so its positions must already be in world coordinates.
PShader* OGL3_load_shader(const ShaderSource& source, ModelTransform transform) {
    // Choosing per vertex is what the text does when neither macro is defined, so the plain loader
    // serves this case.
    if (transform == ModelTransform::PER_VERTEX) return OGL3_load_shader(source);
    std::string header(ShaderSource::header);
    // IDENTITY makes model_matrix() return mat4(1.0), and the other case makes it return
    // u_model_matrix. Neither variant declares the Transforms block, and the identity one has no
    // u_model_matrix either, so code that sets these has to cope with their absence. The line
    // break in front of the define keeps it off the header's last line.
    header += transform == ModelTransform::IDENTITY ? "\n#define OSTREL_MODEL_IDENTITY\n"
                                                    : "\n#define OSTREL_MODEL_UNIFORM\n";
    // Does the work of stage() with the extended header; null again becomes an empty string, so a
    // missing geometry stage stays missing.
    auto with_header = [&header](const char* text) {
        return text == nullptr ? std::string() : prepend_shader_header(text, header);
    };
    // All stages get the define, though only vertex texts test it. Vertex stages that never call
    // model_matrix(), such as the instanced ones, behave the same in either variant.
    return OGL3_load_shader(with_header(source.vertex), with_header(source.fragment), with_header(source.geometry));
}

}  // namespace ostrel
