// One vertex as recorded by the graphics object and uploaded unchanged to the GPU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <glm/glm.hpp>
#include <type_traits>

namespace ostrel {

// Sixteen tightly packed 32-bit values. The last four bytes have two views: the recording side writes
// `transform_id` (0 = the shape's model matrix); the OpenGL shape renderer reads them as a 16-bit
// `transform_slot` at byte 60, which it overwrites, and 16-bit `user_data` at byte 62, passed through to
// shaders. On the little-endian targets this system runs on, transform_id = slot | user_data << 16.
struct Vertex {
    static inline const glm::vec4 DEFAULT_POSITION{0.0f, 0.0f, 0.0f, 1.0f};
    static inline const glm::vec4 DEFAULT_NORMAL{0.0f, 0.0f, 0.0f, 0.0f};
    static inline const glm::vec4 DEFAULT_COLOR{1.0f, 1.0f, 1.0f, 1.0f};
    static inline const glm::vec3 DEFAULT_TEX_COORD{0.0f, 0.0f, 0.0f};

    glm::vec4 position = DEFAULT_POSITION;    // shader input a_position, location 0
    glm::vec4 normal = DEFAULT_NORMAL;        // a_normal, location 1
    glm::vec4 color = DEFAULT_COLOR;          // a_color, location 2; RGBA in [0, 1]
    glm::vec3 tex_coord = DEFAULT_TEX_COORD;  // a_tex_coord, location 3
    union {
        uint32_t transform_id = 0;  // a_transform_id, location 4
        struct {
            uint16_t transform_slot;
            uint16_t user_data;  // a_user_data, location 5
        };
    };
};

static_assert(sizeof(Vertex) == 64, "the GPU vertex layout is 64 bytes");
static_assert(std::is_trivially_copyable_v<Vertex>, "vertex lists are uploaded as raw bytes");
static_assert(std::is_standard_layout_v<Vertex>);
static_assert(offsetof(Vertex, position) == 0 && offsetof(Vertex, normal) == 16 && offsetof(Vertex, color) == 32 &&
              offsetof(Vertex, tex_coord) == 48 && offsetof(Vertex, transform_id) == 60);

}  // namespace ostrel
