// The records that cross from the graphics object to its shape renderer: stroke parameters and one
// submitted shape.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "framework/graphics/graphics_constants.h"
#include "framework/graphics/vertex.h"

namespace ostrel {

class PShader;       // the OpenGL renderer's shader program
class VertexBuffer;  // the OpenGL renderer's retained mesh

// Stroke and point values; the graphics object holds the current one and every shape a copy.
struct StrokeState {
    float point_size = 1.0f;
    float stroke_weight = 1.0f;  // full width of stroke outlines
    int32_t stroke_join = BEVEL_FAST;
    int32_t stroke_cap = FLAT;
    float join_resolution = 0.349066f;  // radians between the points of a round join (20 degrees)
    float cap_resolution = 0.349066f;   // the same for round caps
    float miter_limit = 163.0f;         // degrees: largest turn that still gets a miter point
};

// One submitted shape. It is moved, never shared: whoever holds it owns its vertex list.
struct UShape {
    int32_t mode = 0;                             // shape kind
    int32_t draw_mode = DRAW_MODE_SAME_AS_SHAPE;  // kind the vertices are finally drawn as
    StrokeState stroke;
    bool filled = false;  // a fill (true) or a stroke outline or point set
    std::vector<Vertex> vertices;
    glm::mat4 model_matrix{1.0f};
    bool transparent = false;
    bool closed = false;
    bool closed_solid = false;  // box or sphere: drawn twice with face culling when also transparent
    int32_t texture_id = 0;     // 0 = no texture, -1 = an image without a GPU texture yet
    bool light_enabled = false;
    int32_t light_state_index = 0;          // into the graphics object's light snapshots, valid until its next flush
    PShader* shader = nullptr;              // not owned
    VertexBuffer* vertex_buffer = nullptr;  // drawn instead of `vertices`; not owned
    glm::vec3 center{0.0f};                 // filled in by the renderer for depth sorting
    float depth = 0.0f;
    uint8_t instance_kind = 0;           // 0 none, 1 rectangle, 2 ellipse, 3 debug-text glyph
    glm::mat4 instance_transform{1.0f};  // maps the unit quad or disc onto the drawn shape
    glm::vec4 instance_color{1.0f};
    glm::vec4 instance_uv_rect{0.0f, 0.0f, 1.0f, 1.0f};  // u, v at the unit shape's (0, 0), then the far corner
    uint8_t builtin_shader = 0;  // 0 renderer's choice; 1 line, 2 point, 3 line barycentric, 4 line geometry,
                                 // 5 point geometry
};

// Values of `UShape::instance_kind`.
enum InstanceKind : uint8_t {
    INSTANCE_NONE = 0,
    INSTANCE_RECTANGLE = 1,
    INSTANCE_ELLIPSE = 2,
    INSTANCE_DEBUG_GLYPH = 3,
};

}  // namespace ostrel
