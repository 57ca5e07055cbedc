// Drawing text with a font: the draw cache, alignment, pixel snapping and the textured quads.
#include <algorithm>
#include <cmath>

#include "framework/graphics/pfont.h"
#include "framework/graphics/pfont_data.h"
#include "framework/graphics/pgraphics.h"
#include "framework/runtime/settings.h"

namespace ostrel {

std::vector<std::string> PFont::split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool PFont::prepare_draw_cache(const std::string& text, int density) {
    Atlas* atlas = atlas_for(density);
    if (atlas == nullptr) return false;
    if (text == cached_text && text_size == cached_text_size && density == cached_density) return true;
    auto matches = [&](const DrawCacheEntry& e) {
        return e.density == density && e.text_size == text_size && e.text == text;
    };
    const auto found = std::find_if(draw_cache.begin(), draw_cache.end(), matches);
    // The current entry goes to the front of the older ones, in exchange for the one found.
    DrawCacheEntry current{
        std::move(cached_text),        cached_text_size,       cached_density, std::move(cached_lines),
        std::move(cached_line_widths), std::move(cached_quads)};
    DrawCacheEntry next;
    if (found != draw_cache.end()) {
        next = std::move(*found);
        draw_cache.erase(found);
    } else {
        next.text = text;
        next.text_size = text_size;
        next.density = density;
        next.lines = split_lines(text);
        next.quads.resize(next.lines.size());
        for (size_t i = 0; i < next.lines.size(); i++) {
            generate_text_quads(*font_data, *atlas, next.lines[i], next.quads[i]);
            next.line_widths.push_back(get_text_width(*font_data, *atlas, next.lines[i]));
        }
    }
    if (current.text_size >= 0.0f) draw_cache.push_front(std::move(current));
    while (draw_cache.size() + 1 > DRAW_CACHE_SIZE) draw_cache.pop_back();
    cached_text = std::move(next.text);
    cached_text_size = next.text_size;
    cached_density = next.density;
    cached_lines = std::move(next.lines);
    cached_line_widths = std::move(next.line_widths);
    cached_quads = std::move(next.quads);
    return true;
}

namespace {

int draw_density(const PFont& font, PGraphics* pg) {
    if (font.raster_density > 0) return font.raster_density;
    if (pg->displayDensity() >= 1) return pg->displayDensity();
    if (g != nullptr) return std::max(1, g->displayDensity());
    return 1;
}

bool snappable(const PGraphics& pg, float z) {
    if (z != 0.0f) return false;
    const glm::mat4& m = pg.model_matrix;
    for (int c = 0; c < 3; c++) {
        for (int r = 0; r < 3; r++) {
            if (m[c][r] != (c == r ? 1.0f : 0.0f)) return false;
        }
    }
    return m[3][2] == 0.0f;
}

}  // namespace

void PFont::draw(PGraphics* pg, const std::string& text, float x, float y, float z) {
    if (pg == nullptr || size == 0.0f) return;
    const int d = draw_density(*this, pg);
    if (!prepare_draw_cache(text, d)) return;
    const Atlas& atlas = *font_data->atlases.at(d);
    const float a = static_cast<float>(atlas.ascent);
    const float descent = static_cast<float>(atlas.descent);
    const float line_step = leading * static_cast<float>(d);
    const float n = line_step * static_cast<float>(cached_lines.size());
    float q = -a;
    if (vertical_align == TOP) q = 0.0f;
    if (vertical_align == BOTTOM) q = -a - (n - descent);
    if (vertical_align == CENTER) q = -n / 2.0f;

    const bool snap = snap_to_pixels && snappable(*pg, z);
    if (snap) {
        const float tx = pg->model_matrix[3][0];
        const float ty = pg->model_matrix[3][1];
        const float p = static_cast<float>(std::max(1, pg->displayDensity()));
        x = std::round((x + tx) * p) / p - tx;
        y = std::round((y + ty) * p) / p - ty;
        q = std::round(q);
    }
    const float s = (text_size / size) / static_cast<float>(d);
    pg->pushMatrix();
    pg->translate(x, y, z);
    pg->scale(s, s, 1.0f);
    pg->translate(0.0f, q, 0.0f);
    pg->push_texture_id();
    pg->saved_force_transparent = pg->force_transparent;
    pg->force_transparent = true;
    pg->push_stroke();
    pg->noStroke();
    pg->texture(atlas.image.get());
    for (size_t i = 0; i < cached_lines.size(); i++) {
        const float w = cached_line_widths[i];
        float offset = 0.0f;
        if (horizontal_align == RIGHT) offset = -w;
        if (horizontal_align == CENTER) offset = -w / 2.0f;
        if (snap) offset = std::round(offset);
        pg->pushMatrix();
        pg->translate(offset, line_step * static_cast<float>(i), 0.0f);
        pg->beginShape(TRIANGLES);
        for (const TexturedQuad& quad : cached_quads[i]) {
            for (int corner : {0, 1, 2, 3, 0, 2}) {
                const TexturedCorner& c = quad.corners[corner];
                pg->vertex(c.x, c.y, 0.0f, c.u, c.v);
            }
        }
        pg->endShape(true);
        pg->popMatrix();
    }
    pg->pop_texture_id();
    pg->force_transparent = pg->saved_force_transparent;
    pg->pop_stroke();
    pg->popMatrix();
}

}  // namespace ostrel
