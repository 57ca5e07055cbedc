// A shape's local transform, its cached bounds and the point-in-outline test.
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>

#include "framework/graphics/pshape.h"

namespace ostrel {

// Builds the local transform by multiplying on the right, so the call made last acts first on the
// shape's points. The vertices are never rewritten; each change marks the cached bounds here and
// up the tree. update_bounds() recomputes them when a size is next asked for, carrying children's
// boxes through their transforms. Outline tests work on the untransformed vertices.
void PShape::translate(float x, float y, float z) {
    transform = glm::translate(transform, glm::vec3(x, y, z));
    mark_transform_changed();
}

void PShape::rotate(float angle) { rotateZ(angle); }

void PShape::rotateX(float angle) { rotate(angle, 1.0f, 0.0f, 0.0f); }

void PShape::rotateY(float angle) { rotate(angle, 0.0f, 1.0f, 0.0f); }

void PShape::rotateZ(float angle) { rotate(angle, 0.0f, 0.0f, 1.0f); }

// The angle is in radians. The axis need not have unit length: (0, 0, 2) is divided by 2 and turns
// about z.
void PShape::rotate(float angle, float x, float y, float z) {
    const glm::vec3 axis(x, y, z);
    const float length = glm::length(axis);
    // A zero axis has no direction: normalising it would fill the matrix with NaN.
    if (!(length > 0.0f) || !std::isfinite(length)) return;
    transform = glm::rotate(transform, angle, axis / length);
    mark_transform_changed();
}

void PShape::scale(float s) { scale(s, s, s); }

void PShape::scale(float x, float y) { scale(x, y, 1.0f); }

void PShape::scale(float x, float y, float z) {
    transform = glm::scale(transform, glm::vec3(x, y, z));
    mark_transform_changed();
}

void PShape::applyMatrix(const glm::mat4& m) {
    transform = transform * m;
    mark_transform_changed();
}

void PShape::resetMatrix() {
    transform = glm::mat4(1.0f);
    mark_transform_changed();
}

// The box is in this shape's own space, before its own transform, which the parent applies.
void PShape::update_bounds() {
    if (!bounds_dirty) return;
    const float big = std::numeric_limits<float>::max();
    // Start values reversed, so that the first point replaces both.
    glm::vec3 lo(big), hi(-big);
    bool found = !vertices.empty();
    for (const Vertex& v : vertices) {
        lo = glm::min(lo, glm::vec3(v.position));
        hi = glm::max(hi, glm::vec3(v.position));
    }
    for (PShape* child : children) {
        if (!child) continue;
        child->update_bounds();
        // An empty child has a zero box at its origin, which would stretch the group. A child with
        // a single vertex also has equal corners but does count.
        if (child->bounds_min == child->bounds_max && child->vertices.empty() && child->children.empty()) continue;
        // Turning a box can make any corner the outermost, so all eight are transformed. Bits pick
        // the side: corner 5 is maximum x, minimum y, maximum z.
        for (int corner = 0; corner < 8; corner++) {
            const glm::vec4 local((corner & 1) ? child->bounds_max.x : child->bounds_min.x,
                                  (corner & 2) ? child->bounds_max.y : child->bounds_min.y,
                                  (corner & 4) ? child->bounds_max.z : child->bounds_min.z, 1.0f);
            const glm::vec3 p(child->transform * local);
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        found = true;
    }
    bounds_min = found ? lo : glm::vec3(0.0f);
    bounds_max = found ? hi : glm::vec3(0.0f);
    bounds_dirty = false;
}

float PShape::getWidth() {
    update_bounds();
    return bounds_max.x - bounds_min.x;
}

float PShape::getHeight() {
    update_bounds();
    return bounds_max.y - bounds_min.y;
}

float PShape::getDepth() {
    update_bounds();
    return bounds_max.z - bounds_min.z;
}

// Ranges can outlive the vertices they index, so those reaching past the end are skipped: with 6
// vertices, start 4 and count 3 is dropped. The sum is taken in 64 bits so it cannot overflow.
std::vector<ContourRange> PShape::valid_outlines() const {
    const auto n = static_cast<int64_t>(vertices.size());
    if (contours.empty())
        return n > 0 ? std::vector<ContourRange>{{0, static_cast<int32_t>(n)}} : std::vector<ContourRange>{};
    std::vector<ContourRange> ranges;
    for (const ContourRange& r : contours) {
        if (r.count > 0 && r.start >= 0 && int64_t{r.start} + r.count <= n) ranges.push_back(r);
    }
    return ranges;
}

// Even-odd test in local coordinates, ignoring z: each edge crossed to the right of the point
// flips the answer, so a contour inside another cuts a hole.
bool PShape::contains(float x, float y) const {
    if (family == GROUP || vertices.empty()) return false;
    bool inside = false;
    for (const ContourRange& r : valid_outlines()) {
        const Vertex* p = vertices.data() + r.start;
        // j trails i and starts at the last vertex, so an open outline is tested as if closed.
        for (int32_t i = 0, j = r.count - 1; i < r.count; j = i++) {
            const glm::vec4& a = p[j].position;
            const glm::vec4& b = p[i].position;
            // Counts a corner lying exactly at y once and skips level edges, which keeps the
            // divisor below from being zero.
            if ((y < a.y) != (y < b.y)) {
                const float at = b.x + (y - b.y) * (a.x - b.x) / (a.y - b.y);
                if (x < at) inside = !inside;
            }
        }
    }
    return inside;
}

}  // namespace ostrel
