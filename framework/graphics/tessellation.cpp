// Fill triangulation and stroke tessellation: the shared libtess2 tessellator, fill shapes into triangle
// lists, stroke shapes into line strips and line strips into outline triangles with joins and caps.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "framework/console/console.h"
#include "framework/graphics/pgraphics.h"
#include "framework/graphics/stroke_outliner.h"
#include "framework/graphics/tess2_api.h"
#include "framework/graphics/triangulator.h"

namespace ostrel {

namespace {

void* counting_alloc(void* user_data, unsigned int size) {
    *static_cast<int64_t*>(user_data) += size;
    return std::malloc(size);
}

void counting_free(void*, void* ptr) { std::free(ptr); }

// Points behind the eye (clip w at or below this) are cut away before the perspective divide.
constexpr float CLIP_MIN_W = 1e-5f;

}  // namespace

Triangulator::Triangulator() { allocate(); }

void Triangulator::allocate() {
    allocated_bytes = 0;
    TESSalloc alloc{};
    alloc.memalloc = counting_alloc;
    alloc.memrealloc = nullptr;
    alloc.memfree = counting_free;
    alloc.userData = &allocated_bytes;
    alloc.extraVertices = 256;
    // Small buckets: libtess2's defaults (hundreds of records) cost more to set up than most fills need.
    alloc.meshEdgeBucketSize = 32;
    alloc.meshVertexBucketSize = 32;
    alloc.meshFaceBucketSize = 16;
    alloc.dictNodeBucketSize = 32;
    alloc.regionBucketSize = 16;
    tess = std::shared_ptr<TESStesselator>(tessNewTess(&alloc), tessDeleteTess);
}

void PGraphics::emit_shape_fill_triangles(const UShape& shape) {
    if (fill_triangles_hook != nullptr) fill_triangles_hook(shape, this);
}

void PGraphics::emit_shape_stroke_line_strip(const UShape& shape) {
    if (stroke_line_strip_hook != nullptr) stroke_line_strip_hook(shape, this);
}

void PGraphics::emit_shape_stroke_points(const UShape&, float) {
    OSTREL_ONCE(warning("emit_shape_stroke_points() is not implemented yet!"));
}

namespace {

void append_strip_rule(const std::vector<Vertex>& v, std::vector<Vertex>& out) {
    if (v.size() < 3) return;
    out.reserve(out.size() + (v.size() - 2) * 3);
    for (size_t i = 0; i + 2 < v.size(); i++) {
        const bool even = i % 2 == 0;
        out.push_back(even ? v[i] : v[i + 1]);
        out.push_back(even ? v[i + 1] : v[i]);
        out.push_back(v[i + 2]);
    }
}

void append_fan_rule(const std::vector<Vertex>& v, std::vector<Vertex>& out) {
    if (v.size() < 3) return;
    out.reserve(out.size() + (v.size() - 2) * 3);
    for (size_t i = 1; i + 1 < v.size(); i++) {
        out.push_back(v[0]);
        out.push_back(v[i]);
        out.push_back(v[i + 1]);
    }
}

// The quad strip as quads (V2k, V2k+1, V2k+3, V2k+2).
std::vector<Vertex> quad_strip_to_quads(const std::vector<Vertex>& v) {
    std::vector<Vertex> out;
    if (v.size() < 4) return out;
    out.reserve((v.size() / 2 - 1) * 4);
    for (size_t k = 0; 2 * k + 3 < v.size(); k++) {
        out.insert(out.end(), {v[2 * k], v[2 * k + 1], v[2 * k + 3], v[2 * k + 2]});
    }
    return out;
}

}  // namespace

namespace {

// Rewrites v as the triangles out[j] = v[source(j)] for j < count, in place (grown first when it has no room):
// every source(j) <= j, so walking from the end never overwrites a vertex still to be read.
template <typename Source>
void expand_in_place(std::vector<Vertex>& v, size_t count, Source&& source) {
    v.reserve(count);
    v.resize(count);
    for (size_t j = count; j-- > 0;) v[j] = v[source(j)];
}

}  // namespace

void PGraphics::convert_fill_shape_to_triangles(UShape& shape) const {
    std::vector<Vertex>& v = shape.vertices;
    if (v.empty()) return;
    const size_t n = v.size();
    switch (shape.mode) {
        case TRIANGLES:
            return;
        case TRIANGLE_STRIP:
        case QUAD_STRIP:
            // Triangle i is (i, i + 1, i + 2), its first two corners swapped on odd i to keep the winding.
            expand_in_place(v, n < 3 ? 0 : 3 * (n - 2), [](size_t j) {
                const size_t i = j / 3;
                const size_t k = j % 3;
                if (k == 2) return i + 2;
                return (i % 2 == 0) == (k == 0) ? i : i + 1;
            });
            break;
        case TRIANGLE_FAN: {
            // Triangle i is (0, i + 1, i + 2), written from the last: no corner still to be read is overwritten.
            const size_t triangles = n < 3 ? 0 : n - 2;
            v.reserve(3 * triangles);
            v.resize(3 * triangles);
            for (size_t i = triangles; i-- > 0;) {
                v[3 * i + 2] = v[i + 2];
                v[3 * i + 1] = v[i + 1];
                v[3 * i] = v[0];
            }
            break;
        }
        case QUADS: {
            // Quad (a, b, c, d) becomes (a, b, c) and (c, d, a).
            static constexpr size_t corner[6] = {0, 1, 2, 2, 3, 0};
            expand_in_place(v, n / 4 * 6, [](size_t j) { return j / 6 * 4 + corner[j % 6]; });
            break;
        }
        case POINTS:
        case LINES:
        case LINE_STRIP:
            // A point or line set has no area: it draws nothing rather than passing as broken triangles.
            OSTREL_ONCE(warning("'", "convert_fill_shape_to_triangles",
                                "' :: ", "points, lines, line_strip should not be processed here."));
            v.clear();
            break;
        default:
            v = triangulate_good(v);
            break;
    }
    shape.mode = TRIANGLES;
}

namespace {

// Attributes of a vertex the tessellator made where edges cross: each nearby input edge is interpolated at
// the closest point, and the edges passing through it are averaged.
Vertex interpolate_created_vertex(const std::vector<Vertex>& polygon, const glm::vec3& at) {
    struct EdgeHit {
        float distance;
        size_t a;
        float t;
    };
    EdgeHit best[2] = {{std::numeric_limits<float>::max(), 0, 0.0f}, {std::numeric_limits<float>::max(), 0, 0.0f}};
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; i++) {
        const glm::vec3 p0(polygon[i].position);
        const glm::vec3 p1(polygon[(i + 1) % n].position);
        const glm::vec3 d = p1 - p0;
        const float length2 = glm::dot(d, d);
        const float t = length2 > 0.0f ? glm::clamp(glm::dot(at - p0, d) / length2, 0.0f, 1.0f) : 0.0f;
        const float distance = glm::length(p0 + d * t - at);
        if (distance < best[0].distance) {
            best[1] = best[0];
            best[0] = {distance, i, t};
        } else if (distance < best[1].distance) {
            best[1] = {distance, i, t};
        }
    }
    auto blend = [&](const EdgeHit& hit) {
        const Vertex& a = polygon[hit.a];
        const Vertex& b = polygon[(hit.a + 1) % n];
        Vertex v = a;
        v.normal = glm::mix(a.normal, b.normal, hit.t);
        v.color = glm::mix(a.color, b.color, hit.t);
        v.tex_coord = glm::mix(a.tex_coord, b.tex_coord, hit.t);
        return v;
    };
    Vertex v = blend(best[0]);
    const float tolerance = 1e-3f * (1.0f + best[0].distance);
    if (n > 2 && best[1].distance <= best[0].distance + tolerance) {
        const Vertex other = blend(best[1]);
        v.normal = (v.normal + other.normal) * 0.5f;
        v.color = (v.color + other.color) * 0.5f;
        v.tex_coord = (v.tex_coord + other.tex_coord) * 0.5f;
    }
    v.position = glm::vec4(at, 1.0f);
    return v;
}

}  // namespace

std::vector<Vertex> PGraphics::triangulate_good(const std::vector<Vertex>& polygon) {
    std::vector<Vertex> out;
    if (polygon.empty()) return out;
    TESStesselator* tess = triangulator.tess.get();
    // Three coordinates, so that tilted polygons keep their depth; the tessellator finds their plane.
    tessAddContour(tess, 3, &polygon[0].position, sizeof(Vertex), static_cast<int>(polygon.size()));
    if (tessTesselate(tess, TESS_WINDING_ODD, TESS_POLYGONS, 3, 3, nullptr) == 0) return out;
    const TESSreal* positions = tessGetVertices(tess);
    const TESSindex* sources = tessGetVertexIndices(tess);
    const int vertex_count = tessGetVertexCount(tess);
    std::vector<Vertex> mapped(static_cast<size_t>(vertex_count));
    for (int i = 0; i < vertex_count; i++) {
        const glm::vec3 at(positions[i * 3], positions[i * 3 + 1], positions[i * 3 + 2]);
        const TESSindex source = sources[i];
        if (source != TESS_UNDEF && source >= 0 && static_cast<size_t>(source) < polygon.size()) {
            mapped[i] = polygon[source];
        } else {
            mapped[i] = interpolate_created_vertex(polygon, at);
        }
    }
    const TESSindex* elements = tessGetElements(tess);
    const int element_count = tessGetElementCount(tess);
    out.reserve(static_cast<size_t>(element_count) * 3);
    for (int e = 0; e < element_count; e++) {
        const TESSindex* corner = elements + e * 3;
        if (corner[0] == TESS_UNDEF || corner[1] == TESS_UNDEF || corner[2] == TESS_UNDEF) continue;
        for (int k = 0; k < 3; k++) out.push_back(mapped[corner[k]]);
    }
    return out;
}

namespace {

UShape line_strip_from(const UShape& source, std::vector<Vertex> vertices, bool closed) {
    UShape strip;
    strip.mode = LINE_STRIP;
    strip.draw_mode = DRAW_MODE_SAME_AS_SHAPE;
    strip.stroke = source.stroke;
    strip.filled = source.filled;
    strip.model_matrix = source.model_matrix;
    strip.transparent = source.transparent;
    strip.texture_id = source.texture_id;
    strip.closed = closed;
    strip.vertices = std::move(vertices);
    return strip;
}

void append_groups(const UShape& source, const std::vector<Vertex>& v, size_t group, bool closed,
                   std::vector<UShape>& out) {
    out.reserve(out.size() + v.size() / group);
    for (size_t k = 0; k + group <= v.size(); k += group) {
        out.push_back(line_strip_from(source, std::vector<Vertex>(v.begin() + k, v.begin() + k + group), closed));
    }
}

}  // namespace

void PGraphics::convert_stroke_shape_to_line_strip(UShape& shape, std::vector<UShape>& out) {
    if (shape.vertices.empty()) return;
    std::vector<Vertex> triangles;
    switch (shape.mode) {
        case TRIANGLES:
            append_groups(shape, shape.vertices, 3, true, out);
            return;
        case TRIANGLE_STRIP:
            append_strip_rule(shape.vertices, triangles);
            append_groups(shape, triangles, 3, true, out);
            return;
        case TRIANGLE_FAN:
            append_fan_rule(shape.vertices, triangles);
            append_groups(shape, triangles, 3, true, out);
            return;
        case QUADS:
            append_groups(shape, shape.vertices, 4, true, out);
            return;
        case QUAD_STRIP:
            append_groups(shape, quad_strip_to_quads(shape.vertices), 4, true, out);
            return;
        case LINES:
            append_groups(shape, shape.vertices, 2, false, out);
            return;
        default:
            shape.mode = LINE_STRIP;
            out.push_back(std::move(shape));
            return;
    }
}

namespace {

// A polyline piece in clip coordinates that lies in front of the eye: points [first, first + count) of the
// run list.
struct ClipRun {
    size_t first = 0;
    size_t count = 0;
    bool closed = false;
};

// Working lists kept per thread between calls, so that outlining a stroke allocates nothing once warm.
struct StripScratch {
    std::vector<glm::vec4> clip;
    std::vector<glm::vec4> run_points;
    std::vector<ClipRun> runs;
    std::vector<glm::vec2> screen;
    std::vector<glm::vec2> triangles;
};

StripScratch& strip_scratch() {
    thread_local StripScratch lists;
    return lists;
}

glm::vec4 cut_at_min_w(const glm::vec4& a, const glm::vec4& b) {
    const float t = (CLIP_MIN_W - a.w) / (b.w - a.w);
    return a + (b - a) * t;
}

// Splits the strip where it passes behind the eye into runs; a strip entirely in front keeps its closed flag.
void clip_in_front(const std::vector<glm::vec4>& clip, bool closed, std::vector<glm::vec4>& points,
                   std::vector<ClipRun>& runs) {
    points.clear();
    runs.clear();
    const size_t n = clip.size();
    size_t first_behind = n;
    for (size_t i = 0; i < n; i++) {
        if (clip[i].w <= CLIP_MIN_W) {
            first_behind = i;
            break;
        }
    }
    if (first_behind == n) {
        points.assign(clip.begin(), clip.end());
        runs.push_back(ClipRun{0, n, closed});
        return;
    }
    ClipRun run;
    // Start just after a hidden point so that no run is split at the seam of a closed strip.
    const size_t start = closed ? first_behind : 0;
    const size_t segments = closed ? n : n - 1;
    for (size_t s = 0; s < segments; s++) {
        const glm::vec4& a = clip[(start + s) % n];
        const glm::vec4& b = clip[(start + s + 1) % n];
        const bool a_in = a.w > CLIP_MIN_W;
        const bool b_in = b.w > CLIP_MIN_W;
        if (!a_in && !b_in) continue;
        if (run.count == 0) {
            run.first = points.size();
            points.push_back(a_in ? a : cut_at_min_w(a, b));
            run.count++;
        }
        points.push_back(b_in ? b : cut_at_min_w(a, b));
        run.count++;
        if (!b_in) {
            runs.push_back(run);
            run = ClipRun{};
        }
    }
    if (run.count != 0) runs.push_back(run);
}

}  // namespace

namespace {

// mvp × (position, 1) summed as glm sums a matrix times a vector, so that every bit agrees with it; written out
// because the compiler would not always inline glm's.
glm::vec4 to_clip(const glm::mat4& mvp, const glm::vec4& position) {
    return (mvp[0] * position.x + mvp[1] * position.y) + (mvp[2] * position.z + mvp[3]);
}

// A clip-space point in pixels of a width × height screen, y down.
glm::vec2 clip_to_pixels(const glm::vec4& c, int screen_w, int screen_h) {
    return glm::vec2((c.x / c.w * 0.5f + 0.5f) * screen_w, (1.0f - (c.y / c.w * 0.5f + 0.5f)) * screen_h);
}

}  // namespace

bool outline_segments_in_pixels(const glm::mat4& mvp, const Vertex* points, size_t count, float width, float height,
                                const StrokeState& stroke, std::vector<glm::vec2>& triangles,
                                std::vector<float>& depths) {
    if (count < 2 || !(stroke.stroke_weight > 0.0f) || !lone_segment_is_quad(stroke)) return false;
    std::vector<glm::vec4>& clip = strip_scratch().clip;
    clip.resize(count);
    for (size_t i = 0; i < count; i++) {
        clip[i] = to_clip(mvp, points[i].position);
        if (!(clip[i].w > CLIP_MIN_W)) return false;
    }
    const int screen_w = static_cast<int>(width);
    const int screen_h = static_cast<int>(height);
    const float h = stroke.stroke_weight / 2.0f;
    depths.clear();
    for (size_t k = 0; k + 2 <= count; k += 2) {
        const glm::vec4& a = clip[k];
        const glm::vec4& b = clip[k + 1];
        outline_lone_segment(clip_to_pixels(a, screen_w, screen_h), clip_to_pixels(b, screen_w, screen_h), h,
                             triangles);
        // The sum and mean of a strip of two, as the strip's own outline takes them.
        float depth_sum = 0.0f;
        depth_sum += a.z / a.w;
        depth_sum += b.z / b.w;
        depths.push_back(depth_sum / 2.0f - 0.0001f);
    }
    return true;
}

float outline_strip_in_pixels(const glm::mat4& mvp, const Vertex* points, size_t count, float width, float height,
                              const StrokeState& stroke, bool closed, std::vector<glm::vec2>& triangles) {
    if (count == 0) return -0.0001f;
    StripScratch& lists = strip_scratch();
    std::vector<glm::vec4>& clip = lists.clip;
    clip.resize(count);
    for (size_t i = 0; i < count; i++) clip[i] = mvp * glm::vec4(glm::vec3(points[i].position), 1.0f);

    const int screen_w = static_cast<int>(width);
    const int screen_h = static_cast<int>(height);
    float depth_sum = 0.0f;
    size_t depth_count = 0;
    bool in_front = true;
    for (const glm::vec4& c : clip) in_front = in_front && c.w > CLIP_MIN_W;
    if (in_front) {
        // The usual case: nothing to cut, the strip goes to the screen as it is.
        std::vector<glm::vec2>& screen = lists.screen;
        screen.resize(count);
        for (size_t i = 0; i < count; i++) {
            const glm::vec4& c = clip[i];
            screen[i] = clip_to_pixels(c, screen_w, screen_h);
            depth_sum += c.z / c.w;
        }
        outline_polyline(screen, closed, stroke, triangles);
        return depth_sum / static_cast<float>(count) - 0.0001f;
    }
    clip_in_front(clip, closed, lists.run_points, lists.runs);
    for (const ClipRun& run : lists.runs) {
        std::vector<glm::vec2>& screen = lists.screen;
        screen.clear();
        for (size_t i = run.first; i < run.first + run.count; i++) {
            const glm::vec4& c = lists.run_points[i];
            screen.push_back(clip_to_pixels(c, screen_w, screen_h));
            depth_sum += c.z / c.w;
            depth_count++;
        }
        outline_polyline(screen, run.closed, stroke, triangles);
    }
    return (depth_count > 0 ? depth_sum / static_cast<float>(depth_count) : 0.0f) - 0.0001f;
}

void PGraphics::triangulate_line_strip_vertex(const glm::mat4& model, const std::vector<Vertex>& strip,
                                              const StrokeState& stroke, bool closed, std::vector<Vertex>& out) const {
    if (strip.empty()) return;
    const glm::mat4 mvp = projection_matrix * view_matrix * model;
    std::vector<glm::vec2>& triangles = strip_scratch().triangles;
    triangles.clear();
    const float depth =
        outline_strip_in_pixels(mvp, strip.data(), strip.size(), width, height, stroke, closed, triangles);
    out.reserve(out.size() + triangles.size());
    for (const glm::vec2& p : triangles) {
        Vertex v;
        v.position = glm::vec4(2.0f * p.x / width - 1.0f, 1.0f - 2.0f * p.y / height, depth, 1.0f);
        v.normal = strip[0].normal;
        v.color = strip[0].color;
        v.tex_coord = glm::vec3(0.0f);
        v.transform_id = 0;
        out.push_back(v);
    }
}

}  // namespace ostrel
