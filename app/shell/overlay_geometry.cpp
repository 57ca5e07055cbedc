/*
 * Turns radii and end points into segments and rectangles in plain numbers. Both dash functions
 * append to the caller's list without clearing it, so several overlays can share one, and both
 * stop at kelvane_max_dashes.
 */
#include "app/shell/overlay_geometry.h"

#include <algorithm>
#include <cmath>

#include "app/shell/frame_state.h"

namespace {
constexpr float two_pi = 6.2831855f;
constexpr float dash_pitch = 6;
constexpr float dash_length = 2;
constexpr int least_ring_dashes = 8;
}  // namespace

int cluster_ring_dash_count(float r) {
    const float n = r * two_pi / dash_pitch;
    // The negated test also catches NaN; converting NaN or a float too large for int would be
    // undefined.
    if (!(n < static_cast<float>(kelvane_max_dashes))) return std::isnan(n) ? least_ring_dashes : kelvane_max_dashes;
    // Radius 30 gives 188.5 / 6 = 31.4, so 31 dashes; radius 3 gives 3.1, raised to 8.
    return std::max(least_ring_dashes, static_cast<int>(n));
}

void cluster_ring_dashes(const KelvaneClusterRing& ring, std::vector<KelvaneSegment>& out) {
    if (!(ring.r > 0)) return;
    const int n = cluster_ring_dash_count(ring.r);
    // The step comes from the whole count, so the dashes close the circle evenly.
    const float step = two_pi / static_cast<float>(n);
    const float dash = step * (1.0f / 3.0f);
    for (int k = 0; k < n; ++k) {
        const float a = step * static_cast<float>(k);
        out.push_back({ring.x + ring.r * std::cos(a), ring.y + ring.r * std::sin(a),
                       ring.x + ring.r * std::cos(a + dash), ring.y + ring.r * std::sin(a + dash)});
    }
}

void connect_preview_dashes(const ostrel::PVector& from, const ostrel::PVector& to, std::vector<KelvaneSegment>& out) {
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float length = std::hypot(dx, dy);
    if (!(length > 0) || !std::isfinite(length)) return;
    const float ux = dx / length;
    const float uy = dy / length;
    for (int k = 0; k < kelvane_max_dashes; ++k) {
        // Multiplying by k avoids summing up rounding errors. Length 13 has dashes at 0, 6 and 12,
        // the last cut to one unit.
        const float t = dash_pitch * static_cast<float>(k);
        if (!(t < length)) break;
        const float end = std::min(t + dash_length, length);
        out.push_back({from.x + ux * t, from.y + uy * t, from.x + ux * end, from.y + uy * end});
    }
}

KelvaneRect selection_rectangle(const ostrel::PVector& corner, const ostrel::PVector& start) {
    return {std::min(corner.x, start.x), std::min(corner.y, start.y), std::abs(corner.x - start.x),
            std::abs(corner.y - start.y)};
}
