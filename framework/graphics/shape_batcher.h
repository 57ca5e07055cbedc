// The batching layer of a graphics object: the one place that decides how what the drawing calls record is
// grouped before it reaches the renderer. Filled rectangles and ellipses go as single instances of a unit shape
// where the renderer draws instances, and so do the cells of debug text. A plain fill (filled triangles or quads,
// opaque, without texture, shader, lights or a solid's faces) is added to the shape submitted just before it when
// that one is a plain fill under the same matrix, so that runs of them reach the renderer as one shape and one
// draw; quads go as their two triangles (a, b, c) and (c, d, a), as the fill conversion makes them, so that they
// join triangles too. Never while a fill hook watches: it sees each shape's triangles on its own. Drawing calls
// only record and submit; renderers only offer the shape they took last (`UShapeRenderer::last_submitted`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "framework/graphics/vertex.h"

namespace ostrel {

class PGraphics;

// One character cell of a debug text: its top left corner and its rectangle in the font atlas.
struct GlyphCell {
    glm::vec2 pen;
    glm::vec4 uv;
};

class ShapeBatcher {
public:
    explicit ShapeBatcher(PGraphics& owner) : graphics(owner) {}
    ShapeBatcher(const ShapeBatcher&) = delete;
    ShapeBatcher& operator=(const ShapeBatcher&) = delete;

    // Submits a filled rectangle (`INSTANCE_RECTANGLE`) or ellipse (`INSTANCE_ELLIPSE`) on frame (x, y, w, h) as
    // one instance of its unit shape, when the renderer and the graphics' state allow it; false (nothing
    // submitted) when it has to be recorded.
    bool submit_instance(uint8_t kind, const glm::vec4& frame, const glm::vec4& uv_rect);
    // Submits a fill of `count` vertices of `kind` drawn in the graphics' current state (matrix, texture, shader,
    // lights, solid): added to the shape submitted last when both are plain fills under one matrix, otherwise as a
    // shape of its own, in the form later fills join (quads as their triangles).
    void submit_fill(int kind, const Vertex* vertices, size_t count, bool closed, bool transparent);

    // Submits the cells of a debug text, each `size` large, in the fill colour with the atlas `texture`: one
    // instance each where the renderer draws instances, else one shape of two triangles per cell (also for none).
    void submit_glyph_cells(const std::vector<GlyphCell>& cells, glm::vec2 size, int texture);

private:
    PGraphics& graphics;
};

}  // namespace ostrel
