// The geometry of the scene overlays in scene units: the dashes of stack rings and of the ATTACH
// preview, and the rectangle of a rectangle selection.
#pragma once

#include <vector>

#include "framework/graphics/pvector.h"

struct KelvaneClusterRing;

// One line segment.
struct KelvaneSegment {
    float x0 = 0;
    float y0 = 0;
    float x1 = 0;
    float y1 = 0;
};

// Most dashes one ring or preview line gets, so a degenerate size cannot stall a frame.
inline constexpr int kelvane_max_dashes = 1 << 16;

// Dashes around a ring of radius r: one per 6 units of circumference, at least 8.
int cluster_ring_dash_count(float r);
// Appends a ring's dashes, each a third of its pitch; nothing for a radius that is not above 0.
void cluster_ring_dashes(const KelvaneClusterRing& ring, std::vector<KelvaneSegment>& out);
// Appends the dotted line from `from` to `to` (x and y): a dash of 2 every 6 units, the last one
// cut at `to`; nothing for a zero length.
void connect_preview_dashes(const ostrel::PVector& from, const ostrel::PVector& to, std::vector<KelvaneSegment>& out);

// The rectangle between two corners, as top-left corner and non-negative size.
struct KelvaneRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};
KelvaneRect selection_rectangle(const ostrel::PVector& corner, const ostrel::PVector& start);
