// Drawing text with a font: alignment, pixel snapping, and the textured quads of the glyphs that can show.
#include <algorithm>
#include <cmath>

#include "framework/graphics/pfont.h"
#include "framework/graphics/pfont_data.h"
#include "framework/graphics/pgraphics.h"
#include "framework/graphics/view_region.h"
#include "framework/runtime/settings.h"

namespace ostrel {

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
    last = e.lines;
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

// The quad moved `dx` along its line.
void emit(PGraphics& pg, const PFont::TexturedQuad& quad, float dx) {
    for (int corner : {0, 1, 2, 3, 0, 2}) {
        const PFont::TexturedCorner& c = quad.corners[corner];
        pg.vertex(c.x + dx, c.y, 0.0f, c.u, c.v);
    }
}

using Placed = std::vector<PFont::PlacedGlyph>;

// The glyphs of a line's run that reach across [x0, x1] of the view, in their order, moved `dx` along the line
// (the view given where the run is not moved).
void emit_run(PGraphics& pg, const PFont::Atlas& atlas, const Placed& placed, bool ordered, float x0, float x1,
              float dx = 0.0f) {
    const auto right = [](const PFont::PlacedGlyph& p) { return p.x + static_cast<float>(p.glyph->width); };
    if (ordered) {
        const auto from = std::partition_point(placed.begin(), placed.end(),
                                               [&](const PFont::PlacedGlyph& p) { return right(p) < x0; });
        const auto to =
            std::partition_point(from, placed.end(), [&](const PFont::PlacedGlyph& p) { return p.x <= x1; });
        for (auto p = from; p != to; ++p) emit(pg, PFont::quad_of(atlas, *p), dx);
    } else {
        for (const PFont::PlacedGlyph& p : placed) {
            if (right(p) >= x0 && p.x <= x1) emit(pg, PFont::quad_of(atlas, p), dx);
        }
    }
}

// The glyphs of one line that reach the view, with the model matrix at the line's origin.
void draw_line(PGraphics& pg, const PFont::Atlas& atlas, const Placed& placed, const PFont::LineBounds& b) {
    ModelRect view;
    if (placed.empty() || !visible_part(pg, {b.x0, b.y0, b.x1, b.y1}, view)) return;
    pg.beginShape(TRIANGLES);
    emit_run(pg, atlas, placed, b.ordered, view.x0, view.x1);
    pg.endShape(true);
}

}  // namespace

// The glyphs of a long line that reach the view: its pieces [from, to) beside the view are not placed at all. The
// line begins `offset` from the model's origin; offsets of millions of pixels are added in double, and each piece
// is moved from its own origin, so that what shows lands on its pixels however far along the line it lies.
void PFont::draw_pieces(PGraphics& pg, const Atlas& atlas, DrawCacheEntry& e, size_t from, size_t to, double offset) {
    LineBounds bounds;
    bool any = false;
    for (size_t k = from; k < to; ++k) {
        const TextBlock& b = e.blocks[k];
        if (b.glyphs == 0) continue;
        if (!any) bounds = b.bounds;
        bounds.x0 = std::min(bounds.x0, b.bounds.x0);
        bounds.y0 = std::min(bounds.y0, b.bounds.y0);
        bounds.x1 = std::max(bounds.x1, b.bounds.x1);
        bounds.y1 = std::max(bounds.y1, b.bounds.y1);
        any = true;
    }
    ModelRect view;
    const auto moved = [offset](float x) { return static_cast<float>(static_cast<double>(x) + offset); };
    if (!any || !visible_part(pg, {moved(bounds.x0) - 1.0f, bounds.y0, moved(bounds.x1) + 1.0f, bounds.y1}, view))
        return;
    pg.beginShape(TRIANGLES);
    for (size_t k = from; k < to; ++k) {
        const TextBlock& b = e.blocks[k];
        if (b.glyphs == 0) continue;
        // A block's bounds along the line are floats, so far along it they are a few pixels off.
        const double slack = 2.0 + std::abs(static_cast<double>(b.bounds.x0)) * 1e-6;
        if (static_cast<double>(b.bounds.x1) + offset + slack < view.x0 ||
            static_cast<double>(b.bounds.x0) + offset - slack > view.x1)
            continue;
        const LaidLine& piece = laid_block(e, k).lines[0];
        const double origin = offset + static_cast<double>(piece.origin);
        emit_run(pg, atlas, piece.placed, piece.bounds.ordered, static_cast<float>(view.x0 - origin),
                 static_cast<float>(view.x1 - origin), static_cast<float>(origin));
    }
    pg.endShape(true);
}

void PFont::draw(PGraphics* pg, const std::string& text, float x, float y, float z) {
    if (pg == nullptr || size == 0.0f) return;
    const int d = draw_density(*this, pg);
    DrawCacheEntry* entry = lay_out(text, d);
    if (entry == nullptr) return;
    ++entry->draws;
    const Atlas& atlas = *font_data->atlases.at(d);
    const float a = static_cast<float>(atlas.ascent);
    const float descent = static_cast<float>(atlas.descent);
    const float line_step = leading * static_cast<float>(d);
    const float n = line_step * static_cast<float>(entry->lines);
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
    const std::vector<TextBlock>& blocks = entry->blocks;
    for (size_t i = first; i < last; i++) {
        // The block line i begins in: the first beginning in it, or the block of whole lines before.
        size_t b = static_cast<size_t>(
            std::lower_bound(blocks.begin(), blocks.end(), i, [](const TextBlock& t, size_t l) { return t.line < l; }) -
            blocks.begin());
        if (b == blocks.size() || blocks[b].line != i) --b;
        const LaidLine* whole = nullptr;
        size_t pieces_end = b;
        double w = 0.0;
        if (blocks[b].piece) {
            pieces_end =
                static_cast<size_t>(std::partition_point(blocks.begin() + static_cast<ptrdiff_t>(b), blocks.end(),
                                                         [i](const TextBlock& t) { return t.line == i; }) -
                                    blocks.begin());
            const TextBlock& end_piece = blocks[pieces_end - 1];
            w = static_cast<double>(end_piece.pen + end_piece.advance) / 64.0;
        } else {
            whole = &laid_block(*entry, b).lines[i - blocks[b].line];
            w = whole->width;
        }
        double offset = 0.0;
        if (horizontal_align == RIGHT) offset = -w;
        if (horizontal_align == CENTER) offset = -w / 2.0;
        if (snap) offset = std::round(offset);
        pg->pushMatrix();
        if (whole != nullptr) {
            pg->translate(static_cast<float>(offset), line_step * static_cast<float>(i), 0.0f);
            draw_line(*pg, atlas, whole->placed, whole->bounds);
        } else {
            pg->translate(0.0f, line_step * static_cast<float>(i), 0.0f);
            draw_pieces(*pg, atlas, *entry, b, pieces_end, offset);
        }
        pg->popMatrix();
    }
    trim_laid(*entry);
    pg->pop_texture_id();
    pg->force_transparent = pg->saved_force_transparent;
    pg->pop_stroke();
    pg->popMatrix();
}

}  // namespace ostrel
