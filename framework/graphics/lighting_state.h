// Lights and material of a graphics object, as the lit shader programs read them.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <type_traits>

namespace ostrel {

inline constexpr int MAX_LIGHTS = 8;

// Plain data without padding: snapshots of it are compared byte for byte, so equal lights share one.
// Positions and directions are in eye space.
struct LightingState {
    int32_t light_type[MAX_LIGHTS];        // 0 ambient, 1 directional, 2 point, 3 spot
    glm::vec4 light_position[MAX_LIGHTS];  // w = 0 for directional lights
    glm::vec3 light_normal[MAX_LIGHTS];
    glm::vec3 light_ambient[MAX_LIGHTS];
    glm::vec3 light_diffuse[MAX_LIGHTS];
    glm::vec3 light_specular[MAX_LIGHTS];
    glm::vec3 light_falloff[MAX_LIGHTS];  // constant, linear, quadratic
    glm::vec2 light_spot[MAX_LIGHTS];     // cosine of the cone angle, concentration
    glm::vec3 current_light_specular;     // given to the next light added
    glm::vec3 current_light_falloff;      // given to the next positional light added
    int32_t light_count;
    glm::mat3 normal_matrix;
    glm::mat4 light_matrix;
    glm::vec4 ambient;  // material
    glm::vec4 specular;
    glm::vec4 emissive;
    float shininess;

    // Every byte zero, then the defaults: no lights, falloff (1, 0, 0), identity matrices, grey material.
    static LightingState defaults();
};

static_assert(std::is_trivially_copyable_v<LightingState>, "snapshots are copied as bytes");
static_assert(alignof(LightingState) == 4);
static_assert(sizeof(LightingState) == sizeof(int32_t) * MAX_LIGHTS + sizeof(glm::vec4) * MAX_LIGHTS +
                                           sizeof(glm::vec3) * MAX_LIGHTS * 5 + sizeof(glm::vec2) * MAX_LIGHTS +
                                           sizeof(glm::vec3) * 2 + sizeof(int32_t) + sizeof(glm::mat3) +
                                           sizeof(glm::mat4) + sizeof(glm::vec4) * 3 + sizeof(float),
              "no padding: snapshots are compared byte for byte");

}  // namespace ostrel
