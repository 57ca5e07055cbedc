// Drawing a shape: walking the tree, filling through a retained buffer or the tessellator, and one stroke
// record per outline.
#include <algorithm>
#include <limits>

#include "framework/graphics/pgraphics.h"
#include "framework/graphics/pshape.h"
#include "framework/graphics/tess2_api.h"
#include "framework/graphics/triangulator.h"

namespace ostrel {

namespace {

// Shared by every shape; created on first use. Not reentrant: shapes are drawn on one thread.
Triangulator& buffer_triangulator() {
    static Triangulator triangulator;
    return triangulator;
}

// Serves the fills that `submit_geometry` tessellates at draw time, while `compute_fill_triangles`
// takes the other instance, so the retained and immediate paths never share tessellator state.
Triangulator& immediate_triangulator() {
    static Triangulator triangulator;
    return triangulator;
}

// Points and separate or chained line segments enclose no area, so shapes of these kinds are only
// stroked, even with `fill_enabled` set.
bool fillable(int kind) { return kind != POINTS && kind != LINES && kind != LINE_STRIP; }

// A record drawn without blending covers what lies below at full strength, whatever its vertices' alpha: one
// translucent vertex (a gradient fading out) is enough to need blending.
bool any_translucent(const std::vector<Vertex>& list) {
    return std::any_of(list.begin(), list.end(), [](const Vertex& v) { return v.color.a < 1.0f; });
}

// Normal, colour and texture coordinate of a vertex the tessellator made at P: those of the nearest point of
// the outlines, interpolated along its edge. Ties keep the earlier edge.
Vertex created_vertex(const std::vector<Vertex>& list, const std::vector<ContourRange>& outlines, const glm::vec3& p) {
    Vertex made;
    float best = std::numeric_limits<float>::max();
    for (const ContourRange& r : outlines) {
        // Runs to `r.count` inclusive so that the modulo adds the closing edge: with 4 vertices, i
        // = 4 joins vertex 3 back to vertex 0. An empty range is skipped before the modulo could
        // divide by zero.
        for (int32_t i = 1; i <= r.count; i++) {
            const Vertex& a = list[static_cast<size_t>(r.start + i - 1)];
            const Vertex& b = list[static_cast<size_t>(r.start + i % r.count)];
            const glm::vec3 pa(a.position), ab = glm::vec3(b.position) - pa;
            const float length2 = glm::dot(ab, ab);
            // Position of the nearest point along the edge, clamped to its ends. For an edge from
            // (0,0) to (10,0) and p = (4,3), t is 40 / 100 = 0.4, q is (4,0) and the squared
            // distance is 9. Coincident end points give length 0 and use t = 0 instead of dividing
            // by zero.
            const float t = length2 > 0.0f ? glm::clamp(glm::dot(p - pa, ab) / length2, 0.0f, 1.0f) : 0.0f;
            const glm::vec3 q = pa + t * ab;
            const float distance2 = glm::dot(p - q, p - q);
            if (distance2 < best) {
                best = distance2;
                made.normal = glm::mix(a.normal, b.normal, t);
                made.color = glm::mix(a.color, b.color, t);
                made.tex_coord = glm::mix(a.tex_coord, b.tex_coord, t);
            }
        }
    }
    // The position is left for the caller to fill in; only the interpolated attributes are set
    // here.
    return made;
}

}  // namespace

std::vector<Vertex> PShape::triangulate_outlines(const std::vector<Vertex>& list, Triangulator& triangulator) const {
    std::vector<Vertex> out;
    const std::vector<ContourRange> outlines = valid_outlines();
    if (outlines.empty()) return out;
    TESStesselator* tess = triangulator.tess.get();
    // Three coordinates: a fill keeps the depth its outline has, as its strokes do.
    for (const ContourRange& r : outlines) {
        // The stride of a whole `Vertex` lets the tessellator step through the list and read just
        // x, y and z of each position.
        tessAddContour(tess, 3, &list[static_cast<size_t>(r.start)].position, sizeof(Vertex), r.count);
    }
    // Counted before the run, so a run that fails is included too.
    tessellator_calls++;
    // Asks for polygons of at most 3 corners with 3 coordinates each; the null normal leaves the
    // library to work out the plane from the contours. A result of 0 means failure and yields an
    // empty list.
    if (tessTesselate(tess, fill_rule, TESS_POLYGONS, 3, 3, nullptr) == 0) return out;
    const TESSreal* positions = tessGetVertices(tess);
    const TESSindex* sources = tessGetVertexIndices(tess);
    const int vertex_count = tessGetVertexCount(tess);
    // Contours were added in outline order, so the tessellator's input index counts through them in turn.
    std::vector<size_t> input_to_list;
    for (const ContourRange& r : outlines) {
        for (int32_t i = 0; i < r.count; i++) input_to_list.push_back(static_cast<size_t>(r.start + i));
    }
    std::vector<Vertex> mapped(static_cast<size_t>(vertex_count));
    for (int i = 0; i < vertex_count; i++) {
        const glm::vec3 at(positions[i * 3], positions[i * 3 + 1], positions[i * 3 + 2]);
        const TESSindex source = sources[i];
        Vertex& v = mapped[static_cast<size_t>(i)];
        // An undefined source marks a vertex the tessellator added itself, for example where two
        // edges cross. It has no entry to copy, so its attributes come from the nearest outline
        // point.
        if (source != TESS_UNDEF && source >= 0 && static_cast<size_t>(source) < input_to_list.size()) {
            v = list[input_to_list[static_cast<size_t>(source)]];
        } else {
            v = created_vertex(list, outlines, at);
        }
        // Set after either branch, because a copied vertex brings its own position and
        // `transform_id` along and a created one has no position yet.
        v.position = glm::vec4(at, 1.0f);
        v.transform_id = 0;
    }
    const TESSindex* elements = tessGetElements(tess);
    const int element_count = tessGetElementCount(tess);
    out.reserve(static_cast<size_t>(element_count) * 3);
    for (int e = 0; e < element_count; e++) {
        const TESSindex* corner = elements + e * 3;
        bool valid = true;
        for (int k = 0; k < 3; k++)
            valid = valid && corner[k] != TESS_UNDEF && corner[k] >= 0 && corner[k] < vertex_count;
        // Unused corners are padded with `TESS_UNDEF`; dropping the whole triangle keeps the
        // output a multiple of three vertices.
        if (!valid) continue;
        for (int k = 0; k < 3; k++) out.push_back(mapped[static_cast<size_t>(corner[k])]);
    }
    return out;
}

std::vector<Vertex> PShape::compute_fill_triangles(bool& ok) const {
    // Contours send a shape of any kind through the tessellator, since only that can cut holes.
    // `ok` tells that the kind is supported, not that triangles came out: a degenerate outline
    // gives true with an empty list.
    if (kind == POLYGON || !contours.empty()) {
        ok = true;
        return triangulate_outlines(vertices, buffer_triangulator());
    }
    ok = kind == TRIANGLES;
    return ok ? vertices : std::vector<Vertex>{};
}

void PShape::release_buffer() {
    if (vertex_buffer && shape_buffer_ops.destroy) shape_buffer_ops.destroy(vertex_buffer);
    vertex_buffer = nullptr;
}

void PShape::set_buffered(bool on) {
    buffered = on;
    if (on) {
        // Forces a refill at the next draw, even when the shape was buffered already.
        buffer_dirty = true;
    } else {
        release_buffer();
    }
}

bool PShape::ensure_buffer() {
    // Both tests matter: after an empty or failed fill the flag is clear but there is no buffer,
    // so the next call goes through the steps below again.
    if (!buffer_dirty && vertex_buffer) return true;
    // Without a renderer that makes buffers, keep the work for the day one is installed.
    if (!shape_buffer_ops.fill) return false;
    bool ok = false;
    const std::vector<Vertex> triangles = compute_fill_triangles(ok);
    buffer_dirty = false;
    if (!ok || triangles.empty()) {
        release_buffer();
        return false;
    }
    // Kept in the shape because later draws reuse the buffer without computing the triangles
    // again, yet still need the flag for their record.
    buffer_transparent = any_translucent(triangles);
    VertexBuffer* filled = shape_buffer_ops.fill(vertex_buffer, triangles, buffer_transparent);
    // On failure the old buffer still belongs to this shape and holds outdated triangles, so it is
    // released and the caller fills immediately.
    if (!filled) {
        release_buffer();
        return false;
    }
    vertex_buffer = filled;
    return true;
}

void PShape::draw(PGraphics* g) {
    if (g) draw(g, g->model_matrix);
}

void PShape::draw(PGraphics* g, const glm::mat4& m) {
    if (!g) return;
    // The shape's own transform applies first, then the parent's: a child moved by 5 in a group
    // moved by 10 lands at 15.
    const glm::mat4 world = m * transform;
    if (family != GROUP) {
        submit_geometry(g, world);
        return;
    }
    for (PShape* child : children) {
        if (child) child->draw(g, world);
    }
}

std::vector<Vertex> PShape::styled_vertices() const {
    // Works on a copy, so the tint multiplies the recorded colours afresh at each draw and does
    // not accumulate.
    std::vector<Vertex> list = vertices;
    if (!tint_enabled || !texture_image) return list;
    // Per-vertex tints count only when there is exactly one for each vertex; otherwise the single
    // `tint_color` applies to the whole list.
    const bool per_vertex = vertex_tints.size() == list.size();
    for (size_t i = 0; i < list.size(); i++) list[i].color *= per_vertex ? vertex_tints[i] : tint_color;
    return list;
}

void PShape::submit_geometry(PGraphics* g, const glm::mat4& world) {
    if (vertices.empty()) return;
    const bool fill = fill_enabled && fillable(kind);
    // The buffer holds neither texture nor tint: a textured shape fills immediately.
    if (fill && buffered && !texture_image && g->is_opengl() && ensure_buffer()) {
        UShape record;
        record.mode = POLYGON;
        record.filled = true;
        record.model_matrix = world;
        record.transparent = buffer_transparent;
        record.vertex_buffer = vertex_buffer;
        g->submit_shape(record);
    } else if (fill) {
        UShape record;
        record.filled = true;
        record.model_matrix = world;
        const bool tinted = tint_enabled && texture_image;
        std::vector<Vertex> styled = styled_vertices();
        // Must be worked out before `styled` is moved into the record further down.
        record.transparent = fill_color.a < 1.0f || (tinted && tint_color.a < 1.0f) || any_translucent(styled);
        record.texture_id = texture_image ? g->texture_update_and_bind(texture_image) : 0;
        if (kind == POLYGON || !contours.empty()) {
            record.mode = TRIANGLES;
            record.vertices = triangulate_outlines(styled, immediate_triangulator());
            if (!record.vertices.empty()) g->submit_shape(record);
        } else {
            record.mode = kind;
            record.closed = closed;
            record.vertices = std::move(styled);
            g->submit_shape(record);
        }
    }
    // Strokes are submitted after the fill, and also when the fill was skipped or came out empty.
    if (stroke_enabled) submit_strokes(g, world);
}

void PShape::submit_strokes(PGraphics* g, const glm::mat4& world) const {
    const bool per_vertex = vertex_stroke_colors.size() == vertices.size();
    auto submit = [&](int32_t start, int32_t count, bool outline_closed) {
        UShape record;
        record.mode = kind;
        record.filled = false;
        record.stroke.point_size = 1.0f;
        record.stroke.stroke_weight = stroke_weight;
        record.stroke.stroke_join = stroke_join;
        record.stroke.stroke_cap = stroke_cap;
        record.model_matrix = world;
        record.closed = outline_closed;
        // Copies the range because the vertices carry fill colours, which the loop below replaces
        // with stroke colours. The index `start + i` keeps per-vertex colours aligned with the
        // full list.
        record.vertices.assign(vertices.begin() + start, vertices.begin() + start + count);
        for (int32_t i = 0; i < count; i++) {
            record.vertices[static_cast<size_t>(i)].color =
                per_vertex ? vertex_stroke_colors[static_cast<size_t>(start + i)] : stroke_color;
        }
        record.transparent = stroke_color.a < 1.0f || any_translucent(record.vertices);
        g->submit_shape(record);
    };
    if (contours.empty()) {
        submit(0, static_cast<int32_t>(vertices.size()), closed);
        return;
    }
    // Widened to 64 bits so that the sum of start and count cannot overflow and slip past the
    // range check, as 2147483647 + 1 would in 32 bits.
    const auto n = static_cast<int64_t>(vertices.size());
    for (size_t i = 0; i < contours.size(); i++) {
        const ContourRange& r = contours[i];
        if (r.start < 0 || r.count < 0 || int64_t{r.start} + r.count > n) continue;
        // An outline without a recorded close flag is drawn open.
        submit(r.start, r.count, i < contours_closed.size() && contours_closed[i]);
    }
}

}  // namespace ostrel
