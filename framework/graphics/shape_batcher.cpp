/*
 * Decides how recorded drawing reaches the renderer: as an instance of a unit shape, as extra
 * vertices on the shape submitted last, or as a shape of its own. The instance path reports false
 * when the current state rules it out, so that the caller can record vertices and come back
 * through the fill path. The fill path copies the graphics' matrix, texture, shader and lights
 * into each new shape at submission, while a merged fill inherits those of the shape it joins,
 * which is why both sides are tested before merging. Debug text chooses between instances and one
 * textured triangle list.
 */
#include "framework/graphics/shape_batcher.h"

#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "framework/graphics/pgraphics.h"
#include "framework/runtime/settings.h"

namespace ostrel {

namespace {

// Corners of the two triangles (a, b, c) and (c, d, a) of quad (a, b, c, d).
constexpr size_t QUAD_CORNER[6] = {0, 1, 2, 2, 3, 0};

// Vertices per whole primitive of a fill kind that may be batched; 0 for the others.
size_t primitive_size(int kind) { return kind == TRIANGLES ? 3 : kind == QUADS ? 4 : 0; }

// Whether later plain fills under `model` may be added to `shape`: itself a plain fill of whole triangles, drawn
// by the flat colour program as its own vertices.
bool takes_plain_fills(const UShape& s, const glm::mat4& model) {
    // The vertex count must be a multiple of 3: with 4 vertices in the list, the first two
    // appended ones would complete a triangle begun by the older fill. The matrices are compared
    // byte by byte, so 0.0 and -0.0 count as different, which costs a merge but never draws a fill
    // under the wrong matrix.
    return s.mode == TRIANGLES && s.filled && s.draw_mode == DRAW_MODE_SAME_AS_SHAPE &&
           s.instance_kind == INSTANCE_NONE && s.texture_id == 0 && s.shader == nullptr && s.vertex_buffer == nullptr &&
           !s.light_enabled && !s.transparent && !s.closed_solid && s.builtin_shader == 0 && !s.vertices.empty() &&
           s.vertices.size() % 3 == 0 && std::memcmp(&s.model_matrix, &model, sizeof(glm::mat4)) == 0;
}

// Appends `count` vertices to `out`; quads, when asked, as their triangles.
void append_vertices(std::vector<Vertex>& out, bool quads_as_triangles, const Vertex* v, size_t count) {
    if (!quads_as_triangles) {
        out.insert(out.end(), v, v + count);
        return;
    }
    // Each quad yields six vertices, so 8 input vertices become 12, the second quad reading v[4]
    // to v[7]. The bound leaves out an incomplete quad at the end instead of reading past the
    // input.
    for (size_t q = 0; q + 4 <= count; q += 4) {
        for (const size_t corner : QUAD_CORNER) out.push_back(v[q + corner]);
    }
}

}  // namespace

bool ShapeBatcher::submit_instance(uint8_t kind, const glm::vec4& frame, const glm::vec4& uv_rect) {
    PGraphics& g = graphics;
    // The unit disc has 36 segments; lights, shaders and transparency need the recorded shape.
    const bool texture_forces_transparency =
        config.texture_forces_transparency.value_or(settings_default::texture_forces_transparency);
    if (g.shape_renderer == nullptr || !g.shape_renderer->supports_instancing() ||
        g.render_mode != RENDER_MODE_SORTED_BY_Z_ORDER || !g.fill_enabled || g.lights_enabled ||
        g.current_shader != nullptr || g.force_transparent ||
        (texture_forces_transparency && g.current_texture != nullptr) || g.color_fill.a < 1.0f ||
        (kind == INSTANCE_ELLIPSE && g.ellipse_detail != 36)) {
        return false;
    }
    UShape shape;
    shape.mode = POLYGON;
    shape.filled = true;
    shape.model_matrix = g.model_matrix;
    shape.texture_id = g.get_current_texture_id();
    shape.instance_kind = kind;
    // Scaling applies first, then the move, then the model matrix: for frame (10, 20, 30, 40) the
    // unit point (1, 1) becomes (30, 40), then (40, 60) in the sketch's coordinates.
    shape.instance_transform = glm::scale(glm::translate(g.model_matrix, glm::vec3(frame.x, frame.y, 0.0f)),
                                          glm::vec3(frame.z, frame.w, 1.0f));
    shape.instance_color = g.color_fill;
    shape.instance_uv_rect = uv_rect;
    g.submit_shape(shape);
    return true;
}

void ShapeBatcher::submit_fill(int kind, const Vertex* vertices, size_t count, bool closed, bool transparent) {
    PGraphics& g = graphics;
    UShapeRenderer& renderer = *g.shape_renderer;
    const size_t per = primitive_size(kind);
    // Testing `per` first keeps the remainder from dividing by zero for kinds that cannot be
    // batched. A texture object whose id is 0 counts as no texture, matching the `texture_id == 0`
    // test on the shape to be joined.
    const bool plain = per != 0 && count % per == 0 && !transparent && !g.closed_solid && !g.lights_enabled &&
                       g.current_shader == nullptr &&
                       (g.current_texture == nullptr || g.current_texture->texture_id == 0);
    if (plain && g.fill_triangles_hook == nullptr) {
        UShape* last = renderer.last_submitted();
        if (last != nullptr && takes_plain_fills(*last, g.model_matrix)) {
            std::vector<Vertex>& list = last->vertices;
            // Two quads, 8 vertices, add 12 here, while triangles are added one to one. `vertices`
            // must not point into this list, as growing it would move them during the copy.
            const size_t added = kind == QUADS ? count / 4 * 6 : count;
            if (list.capacity() - list.size() < added) renderer.make_room(list, added);
            append_vertices(list, kind == QUADS, vertices, count);
            renderer.count_added_shape();
            return;
        }
    }
    // Quads go as their triangles where fills may be added later.
    const bool as_triangles = plain && kind == QUADS && renderer.takes_additions();
    UShape shape;
    shape.mode = as_triangles ? TRIANGLES : kind;
    shape.filled = true;
    // The expansion below appends, so leftover vertices in this storage would be drawn as part of
    // the new fill.
    shape.vertices = renderer.take_vertex_storage();  // empty
    if (as_triangles) {
        append_vertices(shape.vertices, true, vertices, count);
    } else {
        shape.vertices.assign(vertices, vertices + count);
    }
    shape.model_matrix = g.model_matrix;
    shape.closed = closed;
    shape.closed_solid = g.closed_solid;
    shape.texture_id = g.get_current_texture_id();
    shape.shader = g.current_shader;
    shape.transparent = transparent;
    shape.light_enabled = g.lights_enabled;
    if (g.lights_enabled) shape.light_state_index = g.light_snapshot_index();
    renderer.submit_shape(shape);
}

void ShapeBatcher::submit_glyph_cells(const std::vector<GlyphCell>& cells, glm::vec2 size, int texture) {
    PGraphics& g = graphics;
    UShapeRenderer& renderer = *g.shape_renderer;
    if (renderer.supports_instancing()) {
        for (const GlyphCell& cell : cells) {
            UShape glyph;
            glyph.mode = POLYGON;
            glyph.filled = true;
            glyph.model_matrix = g.model_matrix;
            glyph.instance_kind = INSTANCE_DEBUG_GLYPH;
            glyph.instance_transform =
                glm::scale(glm::translate(g.model_matrix, glm::vec3(cell.pen, 0.0f)), glm::vec3(size, 1.0f));
            glyph.instance_color = g.color_fill;
            glyph.instance_uv_rect = cell.uv;
            glyph.texture_id = texture;
            renderer.submit_shape(glyph);
        }
        return;
    }
    UShape text;
    text.mode = TRIANGLES;
    text.filled = true;
    // Besides marking the glyphs as transparent, this flag makes `takes_plain_fills` refuse the
    // shape, so no untextured fill is appended to the text.
    text.transparent = true;
    text.model_matrix = g.model_matrix;
    text.texture_id = texture;
    text.vertices.reserve(cells.size() * 6);
    for (const GlyphCell& cell : cells) {
        const glm::vec4& uv = cell.uv;
        // Corners run (a, b, c) and (a, c, d) from the top left. With size (8, 16) and pen (100,
        // 50), the second corner lands at (108, 50) and the last at (100, 66), each paired with
        // the matching corner of the atlas rectangle.
        const glm::vec2 corners[6][2] = {
            {{0, 0}, {uv.x, uv.y}}, {{size.x, 0}, {uv.z, uv.y}},      {{size.x, size.y}, {uv.z, uv.w}},
            {{0, 0}, {uv.x, uv.y}}, {{size.x, size.y}, {uv.z, uv.w}}, {{0, size.y}, {uv.x, uv.w}},
        };
        for (const auto& corner : corners) {
            Vertex v;
            v.position = glm::vec4(cell.pen + corner[0], 0.0f, 1.0f);
            v.color = g.color_fill;
            v.tex_coord = glm::vec3(corner[1], 0.0f);
            text.vertices.push_back(v);
        }
    }
    renderer.submit_shape(text);
}

}  // namespace ostrel
