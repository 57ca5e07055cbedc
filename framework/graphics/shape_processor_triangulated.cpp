// Strokes drawn as ordinary triangles: outlined in screen space and mapped back to world space (constant width
// in pixels), or swept into four-sided tubes in the shape's own coordinates.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "framework/console/console.h"
#include "framework/graphics/pgraphics.h"
#include "framework/graphics/shape_processor.h"
#include "framework/graphics/stroke_outliner.h"

namespace ostrel {

namespace {

// Below this |w| an unprojected point lies at infinity.
constexpr double MIN_UNPROJECTED_W = 1e-12;
// Largest deviation of matrix × inverse from the identity that still counts as an inverse.
constexpr double INVERSE_TOLERANCE = 1e-6;

bool all_finite(const glm::dmat4& m) {
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            if (!std::isfinite(m[c][r])) return false;
        }
    }
    return true;
}

// Whether inverse really inverts m: a zero-size projection or a degenerate camera gives a zero or
// non-finite determinant, or an "inverse" that is only noise.
bool inverts(const glm::dmat4& m, const glm::dmat4& inverse) {
    if (!all_finite(m) || !all_finite(inverse)) return false;
    const glm::dmat4 product = m * inverse;
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            if (std::abs(product[c][r] - (c == r ? 1.0 : 0.0)) > INVERSE_TOLERANCE) return false;
        }
    }
    return true;
}

// Kinds whose stroke outlines are groups of their own consecutive vertices: the group size and whether each
// group closes, as the split into line strips makes them.
bool vertex_groups(int mode, size_t& group, bool& closed) {
    switch (mode) {
        case TRIANGLES:
            group = 3;
            closed = true;
            return true;
        case QUADS:
            group = 4;
            closed = true;
            return true;
        case LINES:
            group = 2;
            closed = false;
            return true;
        default:
            return false;
    }
}

// Sign bit of each half of a pixel's bit pattern after `non_finite_flags`: set for an infinite or NaN coordinate.
constexpr uint64_t NON_FINITE_BITS = 0x8000000080000000u;

// Both floats of a pixel at once: each magnitude plus one exponent step carries into the sign bit exactly when
// the exponent is all ones (infinity or NaN), and never into the other half.
uint64_t non_finite_flags(const glm::vec2& pixel) {
    static_assert(sizeof(glm::vec2) == sizeof(uint64_t));
    uint64_t bits;
    std::memcpy(&bits, &pixel, sizeof bits);
    return (bits & 0x7fffffff7fffffffu) + 0x0080000000800000u;
}

// Maps count outline pixels into the positions of corners through world = (x * across + y * down + base) / w,
// w = base.w (an affine camera), summing in the general map's order so that every bit agrees with it. A camera
// looking straight down z (the default one) leaves out terms that are ±0 there, which cannot change a sum
// whose other terms are not zero. False when a pixel is not finite.
bool map_affine(const glm::vec2* pixels, size_t count, const glm::dvec4& across, const glm::dvec4& down,
                const glm::dvec4& base, Vertex* corners) {
    const double scale = 1.0 / base.w;
    uint64_t flags = 0;
    if (across.y == 0.0 && across.z == 0.0 && down.x == 0.0 && down.z == 0.0 && base.x != 0.0 && base.y != 0.0 &&
        base.z != 0.0) {
        const float z = static_cast<float>(base.z * scale);
        for (size_t k = 0; k < count; k++) {
            flags |= non_finite_flags(pixels[k]);
            const double x = pixels[k].x;
            const double y = pixels[k].y;
            corners[k].position = glm::vec4(static_cast<float>((across.x * x + base.x) * scale),
                                            static_cast<float>((down.y * y + base.y) * scale), z, 1.0f);
        }
        return (flags & NON_FINITE_BITS) == 0;
    }
    for (size_t k = 0; k < count; k++) {
        flags |= non_finite_flags(pixels[k]);
        const double x = pixels[k].x;
        const double y = pixels[k].y;
        corners[k].position = glm::vec4(static_cast<float>((across.x * x + down.x * y + base.x) * scale),
                                        static_cast<float>((across.y * x + down.y * y + base.y) * scale),
                                        static_cast<float>((across.z * x + down.z * y + base.z) * scale), 1.0f);
    }
    return (flags & NON_FINITE_BITS) == 0;
}

// Whether two strips map their corners alike: the same depth and attributes to the bit.
bool same_mapping(const ShapeProcessor::OutlineStrip& a, const ShapeProcessor::OutlineStrip& b) {
    return std::memcmp(&a.depth, &b.depth, sizeof a.depth) == 0 &&
           std::memcmp(&a.normal, &b.normal, sizeof a.normal) == 0 &&
           std::memcmp(&a.color, &b.color, sizeof a.color) == 0;
}

}  // namespace

glm::dmat4 ShapeProcessor::inverse_view_projection() const {
    if (inverse_view_projection_valid && graphics->projection_matrix == cached_projection &&
        graphics->view_matrix == cached_view) {
        return cached_inverse_view_projection;
    }
    cached_projection = graphics->projection_matrix;
    cached_view = graphics->view_matrix;
    const glm::dmat4 view_projection = glm::dmat4(cached_projection) * glm::dmat4(cached_view);
    cached_inverse_view_projection = glm::inverse(view_projection);
    inverse_view_projection_singular = !inverts(view_projection, cached_inverse_view_projection);
    inverse_view_projection_valid = true;
    return cached_inverse_view_projection;
}

bool ShapeProcessor::outline_stroke_2D(UShape& shape) const {
    std::vector<glm::vec2>& pixels = outline_scratch;
    std::vector<OutlineStrip>& strips = outline_strips;
    pixels.clear();
    strips.clear();
    // One camera for every strip of the shape.
    const glm::mat4 mvp = graphics->projection_matrix * graphics->view_matrix * shape.model_matrix;
    // A strip that ends where one of the same depth and attributes ends joins it: it maps the same way.
    const auto end_strip = [&](size_t end, float depth, const Vertex& first) {
        const OutlineStrip strip{end, depth, first.normal, first.color};
        if (!strips.empty() && same_mapping(strips.back(), strip)) {
            strips.back().end = strip.end;
        } else {
            strips.push_back(strip);
        }
    };
    const auto outline = [&](const Vertex* points, size_t count, const StrokeState& stroke, bool closed) {
        if (count == 0) return;
        const float depth =
            outline_strip_in_pixels(mvp, points, count, graphics->width, graphics->height, stroke, closed, pixels);
        end_strip(pixels.size(), depth, points[0]);
    };
    size_t group = 0;
    bool closed_groups = false;
    if (vertex_groups(shape.mode, group, closed_groups)) {
        // Each group of the shape's own vertices is a strip of its own, outlined where it lies.
        if (shape.vertices.size() < group) return false;
        std::vector<float>& depths = segment_depths;
        if (group == 2 && outline_segments_in_pixels(mvp, shape.vertices.data(), shape.vertices.size(), graphics->width,
                                                     graphics->height, shape.stroke, pixels, depths)) {
            // Six corners a segment, appended in order: the strips end at every sixth.
            for (size_t k = 0; k < depths.size(); k++) end_strip(6 * (k + 1), depths[k], shape.vertices[2 * k]);
            return true;
        }
        for (size_t k = 0; k + group <= shape.vertices.size(); k += group) {
            outline(shape.vertices.data() + k, group, shape.stroke, closed_groups);
        }
        return true;
    }
    if (shape.vertices.empty()) return false;
    if (shape.mode != TRIANGLE_STRIP && shape.mode != TRIANGLE_FAN && shape.mode != QUAD_STRIP) {
        // Polylines are their own strip.
        outline(shape.vertices.data(), shape.vertices.size(), shape.stroke, shape.closed);
        return true;
    }
    line_strip_scratch.clear();
    PGraphics::convert_stroke_shape_to_line_strip(shape, line_strip_scratch);
    if (line_strip_scratch.empty()) return false;
    for (const UShape& strip : line_strip_scratch) {
        outline(strip.vertices.data(), strip.vertices.size(), strip.stroke, strip.closed);
    }
    return true;
}

void ShapeProcessor::convert_stroke_shape_to_triangles_2D(std::vector<UShape>& out, UShape& shape) const {
    if (graphics == nullptr) return;
    const glm::dmat4 inverse = inverse_view_projection();
    if (inverse_view_projection_singular) {
        OSTREL_ONCE(
            warning("'convert_stroke_shape_to_triangles_2D' :: projection x view cannot be inverted "
                    "(zero-size or degenerate camera). strokes are skipped."));
        return;
    }
    const bool transparent = shape.transparent;
    if (!outline_stroke_2D(shape)) return;
    // Pixels go to normalised device coordinates (x right, y up) and on through the inverse camera: one affine
    // map, world = x * across + y * down + base, with the strip's depth folded into base.
    const glm::dvec4 across = inverse[0] * (2.0 / static_cast<double>(graphics->width));
    const glm::dvec4 down = inverse[1] * (-2.0 / static_cast<double>(graphics->height));
    const glm::dvec4 origin = inverse[3] - inverse[0] + inverse[1];
    UShape triangles;
    triangles.mode = TRIANGLES;
    triangles.filled = true;
    triangles.transparent = transparent;
    // The points are outlined: their list holds the outline when it is large enough (a recycled one often is).
    triangles.vertices = std::move(shape.vertices);
    triangles.vertices.clear();
    triangles.vertices.reserve(outline_scratch.size());
    const auto maps_to_infinity = [](double w) {
        if (std::abs(w) > MIN_UNPROJECTED_W && std::isfinite(w)) return false;
        OSTREL_ONCE(
            warning("'convert_stroke_shape_to_triangles_2D' :: stroke outline maps to infinity. "
                    "the stroke is skipped."));
        return true;
    };
    size_t i = 0;
    for (const OutlineStrip& strip : outline_strips) {
        const glm::dvec4 base = origin + inverse[2] * static_cast<double>(strip.depth);
        Vertex v;
        v.normal = strip.normal;
        v.color = strip.color;
        v.tex_coord = glm::vec3(0.0f);
        v.transform_id = 0;
        // Every corner of the strip starts as this vertex; only the positions are mapped below.
        const size_t first = triangles.vertices.size();
        triangles.vertices.insert(triangles.vertices.end(), strip.end - i, v);
        Vertex* corner = triangles.vertices.data() + first;
        if (across.w == 0.0 && down.w == 0.0) {
            // An affine camera (every usual one): w is the strip's own, the same for all its corners.
            if (maps_to_infinity(base.w)) return;
            const size_t count = strip.end - i;
            if (!map_affine(outline_scratch.data() + i, count, across, down, base, corner)) {
                maps_to_infinity(std::numeric_limits<double>::quiet_NaN());
                return;
            }
            i = strip.end;
            continue;
        }
        for (; i < strip.end; i++, corner++) {
            const glm::dvec2 p(outline_scratch[i]);
            const glm::dvec4 world = across * p.x + down * p.y + base;
            if (maps_to_infinity(world.w)) return;
            corner->position = glm::vec4(glm::dvec3(world) * (1.0 / world.w), 1.0);
        }
    }
    out.push_back(std::move(triangles));
}

void ShapeProcessor::convert_stroke_shape_to_triangles_3D_tube(std::vector<UShape>& out, UShape& shape) {
    const bool transparent = shape.transparent;
    // The strips land in out directly and are turned into tubes where they lie.
    const size_t first = out.size();
    PGraphics::convert_stroke_shape_to_line_strip(shape, out);
    for (size_t i = first; i < out.size(); i++) {
        UShape& strip = out[i];
        strip.vertices = generate_tube_mesh(strip.vertices, strip.closed, strip.stroke.stroke_weight * 0.5f);
        strip.filled = true;
        strip.mode = TRIANGLES;
        strip.transparent = transparent;
    }
    OSTREL_ONCE(
        warning("'convert_stroke_shape_to_triangles_3D_tube' :: stroke render mode "
                "'STROKE_RENDER_MODE_TUBE_3D' is not tested ..."));
}

namespace {

glm::vec3 normalized(const glm::vec3& v) {
    const float length = glm::length(v);
    return length > 1e-7f ? v / length : glm::vec3(0.0f);
}

// Direction of the polyline at point j: the central difference, one-sided at the ends of an open strip.
glm::vec3 tube_tangent(const std::vector<Vertex>& points, size_t j, bool closed) {
    const size_t n = points.size();
    auto p = [&](size_t i) { return glm::vec3(points[i].position); };
    if (j > 0 && j + 1 < n) return normalized(p(j + 1) - p(j - 1));
    if (j == 0) return normalized(closed ? p(1) - p(n - 1) : p(1) - p(0));
    return normalized(closed ? p(0) - p(n - 2) : p(n - 1) - p(n - 2));
}

// Right-handed rotation of v by angle about the unit axis.
glm::vec3 rotated(const glm::vec3& v, const glm::vec3& axis, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    const glm::mat3 r(c + x * x * t, y * x * t + z * s, z * x * t - y * s,  //
                      x * y * t - z * s, c + y * y * t, z * y * t + x * s,  //
                      x * z * t + y * s, y * z * t - x * s, c + z * z * t);
    return r * v;
}

using Ring = std::array<Vertex, 4>;

// Ring j of the tube: four vertices around the point along the frame's normal and binormal.
Ring tube_ring(const Vertex& point, size_t j, size_t n, const glm::vec3& normal, const glm::vec3& binormal,
               float radius) {
    Ring ring;
    for (size_t k = 0; k < 4; k++) {
        const float alpha = static_cast<float>(k) * (2.0f * 3.14159265358979f / 4.0f);
        const glm::vec3 direction = normal * std::cos(alpha) + binormal * std::sin(alpha);
        Vertex& v = ring[k];
        v.position = glm::vec4(glm::vec3(point.position) + radius * direction, 1.0f);
        v.normal = glm::vec4(direction, 0.0f);
        v.color = point.color;
        v.tex_coord = glm::vec3(static_cast<float>(k) * 0.25f, static_cast<float>(j) / static_cast<float>(n), 0.0f);
        v.transform_id = 0;
    }
    return ring;
}

// The four sides between two consecutive rings, two triangles each.
void append_tube_sides(const Ring& from, const Ring& to, std::vector<Vertex>& mesh) {
    for (size_t k = 1; k <= 4; k++) {
        const Vertex& a = from[k - 1];
        const Vertex& b = to[k - 1];
        const Vertex& c = from[k % 4];
        const Vertex& d = to[k % 4];
        mesh.insert(mesh.end(), {a, b, c, c, b, d});
    }
}

}  // namespace

std::vector<Vertex> generate_tube_mesh(const std::vector<Vertex>& points, bool closed, float radius) {
    const size_t n = points.size();
    std::vector<Vertex> mesh;
    if (n < 2) return mesh;
    // The first tangent that has a direction starts the frame; coincident points have none.
    glm::vec3 reference(0.0f);
    for (size_t j = 0; j < n && glm::length(reference) < 0.5f; j++) reference = tube_tangent(points, j, closed);
    if (glm::length(reference) < 0.5f) return mesh;

    glm::vec3 up(0.0f, 1.0f, 0.0f);
    if (std::abs(glm::dot(reference, up)) > 0.9f) up = glm::vec3(1.0f, 0.0f, 0.0f);
    if (std::abs(glm::dot(reference, up)) > 0.9f) up = glm::vec3(0.0f, 0.0f, 1.0f);
    glm::vec3 normal = normalized(glm::cross(reference, up));
    glm::vec3 binormal = normalized(glm::cross(reference, normal));

    mesh.reserve(24 * (closed ? n : n - 1));
    Ring first;
    Ring last;
    glm::vec3 previous = reference;
    for (size_t j = 0; j < n; j++) {
        glm::vec3 tangent = tube_tangent(points, j, closed);
        if (glm::length(tangent) < 0.5f) tangent = previous;
        if (j >= 1) {
            // Parallel transport: turn the frame by the turn that carries the previous tangent onto this one.
            const glm::vec3 axis = glm::cross(previous, tangent);
            const float axis_length = glm::length(axis);
            if (axis_length > 1e-6f) {
                const float angle = std::acos(glm::clamp(glm::dot(previous, tangent), -1.0f, 1.0f));
                normal = normalized(rotated(normal, axis / axis_length, angle));
            }
            binormal = normalized(glm::cross(tangent, normal));
        }
        const Ring ring = tube_ring(points[j], j, n, normal, binormal, radius);
        if (j == 0) {
            first = ring;
        } else {
            append_tube_sides(last, ring, mesh);
        }
        last = ring;
        previous = tangent;
    }
    // A closed tube joins back onto the first ring itself (v = 0 there).
    if (closed) append_tube_sides(last, first, mesh);
    return mesh;
}

}  // namespace ostrel
