// The outline edges of the filled kinds and of line pairs, shared by the line-program and the GL-line forms of
// strokes. Internal to the shape processor.
#pragma once

#include <cstddef>

#include "framework/graphics/graphics_constants.h"

namespace ostrel::shape_edges {

// Whether the kind's outline is an edge list (filled kinds and line pairs) rather than a polyline.
inline bool has_edge_list(int kind) { return (kind >= TRIANGLES && kind <= QUAD_STRIP) || kind == LINES; }

// Number of edges `for_each_edge` visits for n vertices of the kind; 0 for kinds without an edge list.
inline size_t edge_count(int kind, size_t n) {
    switch (kind) {
        case TRIANGLES:
            return 3 * (n / 3);
        case TRIANGLE_STRIP:
        case TRIANGLE_FAN:
            return n < 3 ? 0 : 3 * (n - 2);
        case QUADS:
            return 4 * (n / 4);
        case QUAD_STRIP:
            return n < 4 ? 0 : 4 * ((n - 2) / 2);
        case LINES:
            return n / 2;
        default:
            return 0;
    }
}

// Calls edge(a, b) with vertex indices for every edge of the kind, in order. Primitives left incomplete at the
// end of the list are skipped, so no index reaches n.
template <typename Edge>
void for_each_edge(int kind, size_t n, Edge&& edge) {
    switch (kind) {
        case TRIANGLES:
            for (size_t t = 0; 3 * t + 2 < n; t++) {
                edge(3 * t, 3 * t + 1);
                edge(3 * t + 1, 3 * t + 2);
                edge(3 * t + 2, 3 * t);
            }
            return;
        case TRIANGLE_STRIP:
            for (size_t i = 0; i + 2 < n; i++) {
                edge(i, i + 1);
                edge(i + 1, i + 2);
                edge(i + 2, i);
            }
            return;
        case TRIANGLE_FAN:
            for (size_t i = 1; i + 1 < n; i++) {
                edge(size_t{0}, i);
                edge(i, i + 1);
                edge(i + 1, size_t{0});
            }
            return;
        case QUADS:
            for (size_t q = 0; 4 * q + 3 < n; q++) {
                edge(4 * q, 4 * q + 1);
                edge(4 * q + 1, 4 * q + 2);
                edge(4 * q + 2, 4 * q + 3);
                edge(4 * q + 3, 4 * q);
            }
            return;
        case QUAD_STRIP:
            for (size_t j = 3; j < n; j += 2) {
                edge(j - 3, j - 2);
                edge(j - 2, j);
                edge(j, j - 1);
                edge(j - 1, j - 3);
            }
            return;
        case LINES:
            for (size_t i = 1; i < n; i += 2) edge(i - 1, i);
            return;
        default:
            return;
    }
}

}  // namespace ostrel::shape_edges
