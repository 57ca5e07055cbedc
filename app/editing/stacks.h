// Stacks: entities drawn so close together that they cover each other. Every frame finds them and
// may explode one (`open_cluster`): its members are drawn and picked on a ring around their centre
// while their scene positions stay where they are. Main thread, scene lock held.
#pragma once

#include <cstddef>
#include <vector>

#include "framework/graphics/pvector.h"

class KelvaneEntity;

// One stack, built per frame and never kept.
struct EntityCluster {
    ostrel::PVector center;               // mean of the members' positions
    float radius = 0;                     // largest 3-D distance of a member from the centre
    std::vector<KelvaneEntity*> members;  // in the order of the list they were found in
};

// Which of an entity's positions clustering reads.
enum class ClusterPositions {
    scene,    // KelvaneEntity::position()
    display,  // display_position, the copy drawing reads
};

// Stacks of 13 or more members never open; the hint counts them instead.
inline constexpr size_t cluster_open_limit = 13;
// Added to every hover and ring radius, in scene units.
inline constexpr float cluster_margin = 12;

// The stack distance in scene units: 48 at zoom 1, kept within 16 to 96 pixels on screen.
float cluster_distance();
// The radius of the explode ring for n members: max(D, 1.25 n D / 2π).
float explode_radius(size_t n);

// Stacks among `entities`: two are linked when their x-y distance is below cluster_distance();
// stacks are the linked groups of two or more, ordered by their first member. Uses a grid of cells
// of that size, so it stays near linear in the number of entities.
std::vector<EntityCluster> find_clusters(const std::vector<KelvaneEntity*>& entities, ClusterPositions which);
// The same by comparing every pair: the reference the grid is checked against.
std::vector<EntityCluster> find_clusters_by_pairs(const std::vector<KelvaneEntity*>& entities, ClusterPositions which);

// Appends every non-null pickable entity of the range, or instead its pickable handles when it has
// any (an AB transporter by its two ends, a path by its points).
void collect_pickable_entities(const std::vector<KelvaneEntity*>& entities, std::vector<KelvaneEntity*>& out);

// Makes the stack the open cluster, its members in ring order (slot 0 on top, then clockwise), each
// near its own bearing from the centre; null or a stack of 13 or more leaves it empty.
void open_cluster_from(const EntityCluster* cluster);

// The frame's stack step over the frame entity list: drops vanished members from open_cluster first,
// finds the hovered stack, decides which stack is open and lays it out on its ring (icon_position).
// `unstack_held`: the UNSTACK key is held while no text is being typed.
void update_stacks(const std::vector<KelvaneEntity*>& frame_entities, bool unstack_held);

// The rings and spokes drawing shows, after the entities' display state was copied: lays the open
// cluster out again around its display positions and fills render_cluster_rings,
// render_cluster_lines and render_cluster_info.
void update_cluster_rings(const std::vector<KelvaneEntity*>& frame_entities);
