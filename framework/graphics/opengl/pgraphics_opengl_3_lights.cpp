// Lights and material of the OpenGL 3.3 graphics: each light is put into eye space with the view matrix of the
// moment it is added, so the model matrix never moves it.
#include <cmath>

#include "framework/graphics/opengl/pgraphics_opengl_3.h"

namespace ostrel {

namespace {

// Fills the parallel arrays of light_state, one slot per light, for up to MAX_LIGHTS lights. The
// calls for each kind of light go through add_light, which takes the next slot, writes defaults
// into it and copies the specular colour and falloff set beforehand; directional and spot lights
// then add their direction, and spots their cone. Material calls write single values that belong
// to no slot. The setLight and setNoLight methods rewrite one slot by index and leave light_count
// and lights_enabled alone.
constexpr glm::vec2 no_cone{-1.0f, 0.0f};
constexpr glm::vec3 no_falloff{1.0f, 0.0f, 0.0f};

// Turns a cone angle in radians into the stored cosine, kept within 0 to 1. An angle of pi/3 gives
// 0.5, while 2.0 has a cosine of about -0.42 and is stored as 0, like a right angle.
float cone_cosine(float angle) {
    const float c = std::cos(angle);
    return c > 0.0f ? c : 0.0f;  // also NaN
}

}  // namespace

glm::vec3 PGraphicsOpenGL_3::light_color(float r, float g, float b) const {
    glm::vec4 c{0.0f};
    interpret_color_mode(c, r, g, b, color_range.w);
    return glm::vec3(c);
}

// The 3x3 part of the view matrix turns the direction without the camera's translation. A zero
// vector has no length to divide by and comes back as it is; the negated test sends NaN the same
// way.
glm::vec3 PGraphicsOpenGL_3::eye_direction(float x, float y, float z) const {
    const glm::vec3 n{x, y, z};
    if (!(glm::dot(n, n) > 0.0f)) return n;
    return glm::normalize(glm::mat3(view_matrix) * n);
}

// Returns the slot used, or -1 when all MAX_LIGHTS are taken; the light is then dropped, though
// lighting stays switched on. Callers pass type 0 for ambient, 1 for directional, 2 for point and
// 3 for spot. An ambient light puts its colour in the ambient array alone, the others in diffuse
// along with the current specular.
int PGraphicsOpenGL_3::add_light(int32_t type, const glm::vec3& color, const glm::vec4& position) {
    lights_enabled = true;
    LightingState& l = light_state;
    if (l.light_count >= MAX_LIGHTS) return -1;
    const int i = l.light_count++;
    l.light_type[i] = type;
    l.light_position[i] = view_matrix * position;
    l.light_normal[i] = glm::vec3(0.0f);
    l.light_ambient[i] = type == 0 ? color : glm::vec3(0.0f);
    l.light_diffuse[i] = type == 0 ? glm::vec3(0.0f) : color;
    l.light_specular[i] = type == 0 ? glm::vec3(0.0f) : l.current_light_specular;
    l.light_falloff[i] = type == 1 ? no_falloff : l.current_light_falloff;
    l.light_spot[i] = no_cone;
    return i;
}

void PGraphicsOpenGL_3::lights() {
    lights_enabled = true;
    // Falloff and specular come first because add_light copies them into the new slots. A second
    // call to lights() adds two more lights instead of replacing these.
    lightFalloff(1.0f, 0.0f, 0.0f);
    lightSpecular(0.0f, 0.0f, 0.0f);
    ambientLight(128.0f, 128.0f, 128.0f, 0.0f, 0.0f, 0.0f);
    directionalLight(128.0f, 128.0f, 128.0f, 0.0f, 0.0f, -1.0f);
}

void PGraphicsOpenGL_3::noLights() {
    lights_enabled = false;
    // Resetting the count is enough: old slots stay in the arrays until add_light hands them out
    // and rewrites them. Material colours are kept.
    light_state.light_count = 0;
    light_state.current_light_specular = glm::vec3(0.0f);
    light_state.current_light_falloff = no_falloff;
}

void PGraphicsOpenGL_3::ambientLight(float r, float g, float b, float x, float y, float z) {
    add_light(0, light_color(r, g, b), {x, y, z, 1.0f});
}

void PGraphicsOpenGL_3::directionalLight(float r, float g, float b, float nx, float ny, float nz) {
    const int i = add_light(1, light_color(r, g, b), glm::vec4(0.0f));
    if (i >= 0) light_state.light_normal[i] = eye_direction(nx, ny, nz);
}

void PGraphicsOpenGL_3::pointLight(float r, float g, float b, float x, float y, float z) {
    add_light(2, light_color(r, g, b), {x, y, z, 1.0f});
}

void PGraphicsOpenGL_3::spotLight(float r, float g, float b, float x, float y, float z, float nx, float ny, float nz,
                                  float angle, float concentration) {
    const int i = add_light(3, light_color(r, g, b), {x, y, z, 1.0f});
    if (i < 0) return;
    light_state.light_normal[i] = eye_direction(nx, ny, nz);
    light_state.light_spot[i] = {cone_cosine(angle), concentration};
}

// Affects lights added afterwards; those already in a slot keep their copy.
void PGraphicsOpenGL_3::lightFalloff(float constant, float linear, float quadratic) {
    light_state.current_light_falloff = {constant, linear, quadratic};
}

void PGraphicsOpenGL_3::lightSpecular(float r, float g, float b) {
    light_state.current_light_specular = light_color(r, g, b);
}

void PGraphicsOpenGL_3::ambient(float r, float g, float b) {
    light_state.ambient = glm::vec4(light_color(r, g, b), 1.0f);
}

void PGraphicsOpenGL_3::specular(float r, float g, float b) {
    light_state.specular = glm::vec4(light_color(r, g, b), 1.0f);
}

void PGraphicsOpenGL_3::emissive(float r, float g, float b) {
    light_state.emissive = glm::vec4(light_color(r, g, b), 1.0f);
}

void PGraphicsOpenGL_3::shininess(float s) { light_state.shininess = s; }

void PGraphicsOpenGL_3::setLightPosition(int i, float x, float y, float z, bool directional) {
    // The index is not checked and must be from 0 to MAX_LIGHTS - 1. With w = 0 the view matrix's
    // translation has no effect on a directional light.
    light_state.light_position[i] = view_matrix * glm::vec4(x, y, z, directional ? 0.0f : 1.0f);
}

void PGraphicsOpenGL_3::setLightNormal(int i, float x, float y, float z) {
    light_state.light_normal[i] = eye_direction(x, y, z);
}

// Unlike ambientLight, this and the two setters below store the components as given, without the
// conversion in light_color.
void PGraphicsOpenGL_3::setLightAmbient(int i, float r, float g, float b) { light_state.light_ambient[i] = {r, g, b}; }
void PGraphicsOpenGL_3::setLightDiffuse(int i, float r, float g, float b) { light_state.light_diffuse[i] = {r, g, b}; }
void PGraphicsOpenGL_3::setLightSpecular(int i, float r, float g, float b) {
    light_state.light_specular[i] = {r, g, b};
}
void PGraphicsOpenGL_3::setLightFalloff(int i, float constant, float linear, float quadratic) {
    light_state.light_falloff[i] = {constant, linear, quadratic};
}
void PGraphicsOpenGL_3::setLightSpot(int i, float angle, float exponent) {
    light_state.light_spot[i] = {cone_cosine(angle), exponent};
}
void PGraphicsOpenGL_3::setNoLightAmbient(int i) { light_state.light_ambient[i] = glm::vec3(0.0f); }
void PGraphicsOpenGL_3::setNoLightDiffuse(int i) { light_state.light_diffuse[i] = glm::vec3(0.0f); }
void PGraphicsOpenGL_3::setNoLightSpecular(int i) { light_state.light_specular[i] = glm::vec3(0.0f); }
void PGraphicsOpenGL_3::setNoLightSpot(int i) { light_state.light_spot[i] = no_cone; }
void PGraphicsOpenGL_3::setNoLightFalloff(int i) { light_state.light_falloff[i] = no_falloff; }

}  // namespace ostrel
