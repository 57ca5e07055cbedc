// Drawing text with a font: the draw cache, alignment, pixel snapping and the textured quads.
#include <algorithm>
#include <cmath>

#include "framework/graphics/pfont.h"
#include "framework/graphics/pfont_data.h"
#include "framework/graphics/pgraphics.h"
#include "framework/graphics/view_region.h"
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

uint64_t PFont::draw_cache_key(const std::string& text, float text_size, int density) {
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    const auto mix = [&h](const void* data, size_t count) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < count; i++) {
            h ^= bytes[i];
            h *= 1099511628211ull;
        }
    };
    const size_t n = text.size();
    mix(&n, sizeof n);
    mix(&text_size, sizeof text_size);
    mix(&density, sizeof density);
    constexpr size_t sample = 32;
    if (n <= 3 * sample) {
        mix(text.data(), n);
    } else {
        mix(text.data(), sample);
        mix(text.data() + n / 2 - sample / 2, sample);
        mix(text.data() + n - sample, sample);
    }
    return h;
}

PFont::DrawCacheEntry* PFont::find_drawn(const std::string& text, int density, uint64_t key) {
    const auto [from, to] = draw_cache_index.equal_range(key);
    for (auto it = from; it != to; ++it) {
        DrawCacheEntry& e = *it->second;
        if (e.density == density && e.text_size == text_size && e.text == text) return &e;
    }
    return nullptr;
}

void PFont::clear_draw_cache() {
    draw_cache.clear();
    draw_cache_index.clear();
    draw_cache_glyphs = 0;
}

namespace {

PFont::LineBounds bounds_of(const std::vector<PFont::PlacedGlyph>& placed) {
    PFont::LineBounds b;
    if (placed.empty()) return b;
    b.x0 = b.y0 = 1e30f;
    b.x1 = b.y1 = -1e30f;
    float left = -1e30f, right = -1e30f;
    for (const PFont::PlacedGlyph& p : placed) {
        const float l = p.x, r = p.x + static_cast<float>(p.glyph->width);
        b.ordered = b.ordered && l >= left && r >= right;
        left = l;
        right = r;
        b.x0 = std::min(b.x0, l);
        b.x1 = std::max(b.x1, r);
        b.y0 = std::min(b.y0, p.y);
        b.y1 = std::max(b.y1, p.y + static_cast<float>(p.glyph->rows));
    }
    return b;
}

}  // namespace

const PFont::DrawCacheEntry* PFont::prepare_draw_cache(const std::string& text, int density) {
    return lay_out(text, density);
}

PFont::DrawCacheEntry* PFont::lay_out(const std::string& text, int density) {
    Atlas* atlas = atlas_for(density);
    if (atlas == nullptr) return nullptr;
    const uint64_t key = draw_cache_key(text, text_size, density);
    if (!draw_cache.empty()) {
        DrawCacheEntry& last = draw_cache.front();
        if (last.key == key && last.density == density && last.text_size == text_size && last.text == text) {
            return &last;
        }
    }
    const auto [from, to] = draw_cache_index.equal_range(key);
    for (auto it = from; it != to; ++it) {
        if (it->second->density == density && it->second->text_size == text_size && it->second->text == text) {
            draw_cache.splice(draw_cache.begin(), draw_cache, it->second);
            return &draw_cache.front();
        }
    }
    DrawCacheEntry next;
    next.text = text;
    next.text_size = text_size;
    next.density = density;
    next.key = key;
    next.lines = split_lines(text);
    const size_t n = next.lines.size();
    next.placed.resize(n);
    next.line_widths.resize(n);
    next.bounds.resize(n);
    bool any = false;
    for (size_t i = 0; i < n; i++) {
        next.line_widths[i] = place_glyphs(*font_data, *atlas, next.lines[i], next.placed[i]);
        next.glyphs += next.placed[i].size();
        next.widest = std::max(next.widest, next.line_widths[i]);
        const LineBounds b = next.bounds[i] = bounds_of(next.placed[i]);
        if (next.placed[i].empty()) continue;
        if (!any) next.all = b;
        next.all.x0 = std::min(next.all.x0, b.x0);
        next.all.y0 = std::min(next.all.y0, b.y0);
        next.all.x1 = std::max(next.all.x1, b.x1);
        next.all.y1 = std::max(next.all.y1, b.y1);
        any = true;
    }
    // A text of one line is measured as it is drawn.
    if (n == 1 && text.find('\n') == std::string::npos) next.text_width = next.line_widths[0];
    draw_cache_glyphs += next.glyphs;
    draw_cache.push_front(std::move(next));
    draw_cache_index.emplace(key, draw_cache.begin());
    // The least recently drawn go first; the text just drawn always stays.
    while (draw_cache.size() > 1 && (draw_cache.size() > DRAW_CACHE_SIZE ||
                                     draw_cache_glyphs - draw_cache.front().glyphs > draw_cache_glyph_budget)) {
        const auto oldest = std::prev(draw_cache.end());
        const auto [first, last] = draw_cache_index.equal_range(oldest->key);
        for (auto it = first; it != last; ++it) {
            if (it->second == oldest) {
                draw_cache_index.erase(it);
                break;
            }
        }
        draw_cache_glyphs -= oldest->glyphs;
        draw_cache.pop_back();
    }
    return &draw_cache.front();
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

// The lines [first, last) of the entry whose quads can reach pg's view, with the model matrix at the text's
// origin (its first line's top left, in atlas pixels).
void lines_in_view(const PGraphics& pg, const PFont::DrawCacheEntry& e, float line_step, size_t& first, size_t& last) {
    first = 0;
    last = e.lines.size();
    if (last < 2 || !(line_step > 0.0f) || !std::isfinite(line_step)) return;
    // Every line's offset lies between minus the widest line (right aligned, rounded) and 0.
    const PFont::LineBounds& a = e.all;
    const ModelRect block{a.x0 - e.widest - 1.0f, a.y0, a.x1 + 1.0f, a.y1 + line_step * static_cast<float>(last - 1)};
    ModelRect view;
    if (!visible_part(pg, block, view)) {
        last = 0;
        return;
    }
    // One line more on each side: the band's ends are rounded.
    const double from = std::floor((static_cast<double>(view.y0) - a.y1) / line_step) - 1.0;
    const double to = std::ceil((static_cast<double>(view.y1) - a.y0) / line_step) + 2.0;
    const auto count = static_cast<double>(last);
    first = static_cast<size_t>(std::clamp(from, 0.0, count));
    last = static_cast<size_t>(std::clamp(to, 0.0, count));
}

void emit(PGraphics& pg, const PFont::TexturedQuad& quad) {
    for (int corner : {0, 1, 2, 3, 0, 2}) {
        const PFont::TexturedCorner& c = quad.corners[corner];
        pg.vertex(c.x, c.y, 0.0f, c.u, c.v);
    }
}

// The glyphs of one line that reach the view, with the model matrix at the line's origin.
void draw_line(PGraphics& pg, const PFont::Atlas& atlas, const std::vector<PFont::PlacedGlyph>& placed,
               const PFont::LineBounds& b) {
    ModelRect view;
    if (placed.empty() || !visible_part(pg, {b.x0, b.y0, b.x1, b.y1}, view)) return;
    const auto right = [](const PFont::PlacedGlyph& p) { return p.x + static_cast<float>(p.glyph->width); };
    pg.beginShape(TRIANGLES);
    if (b.ordered) {
        const auto from = std::partition_point(placed.begin(), placed.end(),
                                               [&](const PFont::PlacedGlyph& p) { return right(p) < view.x0; });
        const auto to =
            std::partition_point(from, placed.end(), [&](const PFont::PlacedGlyph& p) { return p.x <= view.x1; });
        for (auto p = from; p != to; ++p) emit(pg, PFont::quad_of(atlas, *p));
    } else {
        for (const PFont::PlacedGlyph& p : placed) {
            if (right(p) >= view.x0 && p.x <= view.x1) emit(pg, PFont::quad_of(atlas, p));
        }
    }
    pg.endShape(true);
}

}  // namespace

void PFont::draw(PGraphics* pg, const std::string& text, float x, float y, float z) {
    if (pg == nullptr || size == 0.0f) return;
    const int d = draw_density(*this, pg);
    const DrawCacheEntry* entry = prepare_draw_cache(text, d);
    if (entry == nullptr) return;
    const Atlas& atlas = *font_data->atlases.at(d);
    const float a = static_cast<float>(atlas.ascent);
    const float descent = static_cast<float>(atlas.descent);
    const float line_step = leading * static_cast<float>(d);
    const float n = line_step * static_cast<float>(entry->lines.size());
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
    // Only what can show is submitted: lines above and below the view and glyphs beside it are left out.
    size_t first = 0, last = 0;
    lines_in_view(*pg, *entry, line_step, first, last);
    for (size_t i = first; i < last; i++) {
        const float w = entry->line_widths[i];
        float offset = 0.0f;
        if (horizontal_align == RIGHT) offset = -w;
        if (horizontal_align == CENTER) offset = -w / 2.0f;
        if (snap) offset = std::round(offset);
        pg->pushMatrix();
        pg->translate(offset, line_step * static_cast<float>(i), 0.0f);
        draw_line(*pg, atlas, entry->placed[i], entry->bounds[i]);
        pg->popMatrix();
    }
    pg->pop_texture_id();
    pg->force_transparent = pg->saved_force_transparent;
    pg->pop_stroke();
    pg->popMatrix();
}

}  // namespace ostrel
