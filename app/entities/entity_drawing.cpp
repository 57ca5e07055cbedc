/*
 * Holds the scene's colours and zoom and turns them into the small shapes that entities draw. Icon
 * size is worked out in one place, get_entity_icon_size, so drawing, selection outlines and
 * picking follow the zoom together. The drawing functions that change the style save and restore
 * it, so a caller's colours survive. Dashed rings reuse directions kept per thread.
 */
#include "app/entities/entity_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/glm.hpp>
#include <numbers>
#include <vector>

#include "app/entities/entity.h"
#include "app/shell/entity_icons.h"
#include "app/shell/theme.h"
#include "framework/api/color.h"
#include "framework/console/console.h"
#include "framework/graphics/pgraphics.h"

uint32_t background_color_scene = kelvane_default_background_color;
uint32_t foreground_color_scene = kelvane_default_foreground_color;
float view_scale = 1.0f;

uint32_t get_background_color() { return background_color_scene; }

uint32_t kelvane_fade_color(uint32_t color, float alpha) {
    // Full alpha returns the colour bit for bit, without a trip through floats.
    if (alpha >= 1.0f) return color;
    float r, g, b, a;
    ostrel::color_unpack_f(color, r, g, b, a);
    return ostrel::color_pack_f(r, g, b, a * std::max(alpha, 0.0f));
}

uint32_t get_foreground_color(float alpha) { return kelvane_fade_color(foreground_color_scene, alpha); }

float get_entity_icon_size(float size) {
    float scale = view_scale;
    // Only the project reader keeps the zoom positive; a zero or broken one must not divide here.
    if (!(scale > 0.0f) || !std::isfinite(scale)) {
        OSTREL_ONCE(ostrel::warning("'", "get_entity_icon_size", "' :: ", "view scale '", view_scale,
                                    "' is invalid. using 1."));
        scale = 1.0f;
    }
    // The limits apply in pixels and the result goes back to scene units. Size 48 gives 48 at zoom
    // 1, 24 at zoom 4 (192 cut to 96 pixels) and 64 at zoom 0.25 (12 raised to 16 pixels).
    const float s = std::clamp(size * scale, 16.0f, 96.0f);
    return s / scale;
}

void draw_entity_icon(ostrel::PGraphics* g, KelvaneEntity const* e, ostrel::PVector const& position, float alpha,
                      float size) {
    const float s = get_entity_icon_size(size);
    const int i = e->icon_cell();
    // The cell is checked against the loaded icons before indexing, which also covers -1.
    if (i < 0 || i >= static_cast<int>(icons.size()) || icons[static_cast<size_t>(i)] == nullptr) return;
    const int k = e->kind();
    // A kind outside the theme's table takes the transporter's colour, so the table must reach at
    // least that entry.
    const uint32_t disc = k >= 0 && k < static_cast<int>(theme.disc.size()) ? theme.disc[static_cast<size_t>(k)]
                                                                            : theme.disc[KIND_TRANSPORTER];
    g->pushStyle();
    g->noStroke();
    g->fill_color(kelvane_fade_color(disc, alpha));
    g->circle(position.x, position.y, s);
    g->tint(kelvane_fade_color(theme.glyph, alpha));
    g->image(icons[static_cast<size_t>(i)], position.x - s / 2, position.y - s / 2, s, s);
    g->noTint();
    g->popStyle();
}

namespace {

// The unit directions of a ring's dash ends (cosine and sine of the start, then of the end), kept for the last
// few dash counts: rings come back every frame with the same few counts, and their sines and cosines were a
// large part of drawing a scene.
const std::vector<glm::vec4>& dash_directions(int dashes) {
    struct Ring {
        int dashes = 0;
        std::vector<glm::vec4> ends;
    };
    thread_local std::array<Ring, 8> rings;
    thread_local size_t next = 0;
    for (const Ring& ring : rings) {
        if (ring.dashes == dashes) return ring.ends;
    }
    Ring& ring = rings[next];
    next = (next + 1) % rings.size();
    ring.dashes = dashes;
    ring.ends.resize(static_cast<size_t>(dashes));
    // For 12 dashes a step is 30 degrees and a dash 10, so the second runs from 30 to 40 degrees.
    const float step = 2.0f * std::numbers::pi_v<float> / static_cast<float>(dashes);
    const float dash = step / 3.0f;
    for (int i = 0; i < dashes; ++i) {
        const float a = step * static_cast<float>(i);
        ring.ends[static_cast<size_t>(i)] = {std::cos(a), std::sin(a), std::cos(a + dash), std::sin(a + dash)};
    }
    return ring.ends;
}

}  // namespace

void draw_dashed_ring(ostrel::PGraphics* g, float x, float y, float radius, int dashes) {
    if (dashes < 1) return;
    g->beginShape(ostrel::LINES);
    for (const glm::vec4& end : dash_directions(dashes)) {
        // The kept directions have length 1, so one set serves every radius and centre. Each pair
        // of vertices is one straight segment.
        g->vertex(x + end.x * radius, y + end.y * radius, 0);
        g->vertex(x + end.z * radius, y + end.w * radius, 0);
    }
    g->endShape(false);
}

void draw_text_cursor(ostrel::PGraphics* g, float x, float y) {
    // The height comes from g's current font, so the caller must set it first. The bar spans one
    // unit either side of x, and the end circles reach one unit past it.
    const float top = y - g->text_cap_height();
    const float bottom = y;
    g->pushStyle();
    g->noStroke();
    g->fill_color(ostrel::PGraphics::lerpColor(background_color_scene, foreground_color_scene, 0.5f));
    g->rect(x - 1, top, 2, bottom - top);
    g->circle(x, top, 2);
    g->circle(x, bottom, 2);
    g->popStyle();
}
