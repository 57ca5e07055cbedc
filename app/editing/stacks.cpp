#include "app/editing/stacks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <numeric>
#include <string>

#include "app/editing/editing_state.h"
#include "app/entities/entity.h"
#include "app/entities/entity_drawing.h"
#include "app/scene/global_settings.h"
#include "app/shell/frame_state.h"

namespace {

constexpr float two_pi = 2 * std::numbers::pi_v<float>;
// Stacks larger than this show the zoom hint while hovered.
constexpr size_t largest_quiet_stack = cluster_open_limit - 1;

const ostrel::PVector& position_of(const KelvaneEntity* e, ClusterPositions which) {
    return which == ClusterPositions::scene ? e->position() : e->display_position;
}

// Union-find over list indices, halving paths as it walks them.
class LinkedGroups {
public:
    explicit LinkedGroups(size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), size_t{0}); }

    size_t find(size_t k) {
        while (parent_[k] != k) {
            parent_[k] = parent_[parent_[k]];
            k = parent_[k];
        }
        return k;
    }

    void join(size_t i, size_t j) {
        const size_t ri = find(i);
        const size_t rj = find(j);
        parent_[rj] = ri;
    }

private:
    std::vector<size_t> parent_;
};

// The link rule of stacks: x-y distance strictly below the stack distance, in float as drawn.
bool linked(const ostrel::PVector& a, const ostrel::PVector& b, float distance_squared) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy < distance_squared;
}

ostrel::PVector mean_position(const std::vector<KelvaneEntity*>& members, ClusterPositions which) {
    ostrel::PVector sum;
    for (const KelvaneEntity* e : members) sum += position_of(e, which);
    return sum / static_cast<float>(members.size());
}

float farthest_distance(const std::vector<KelvaneEntity*>& members, const ostrel::PVector& from,
                        ClusterPositions which) {
    float m = 0;
    for (const KelvaneEntity* e : members) m = std::max(m, position_of(e, which).dist(from));
    return m;
}

// The linked groups of two or more, in the order of their first member, members in list order.
// Lone entities (most of a spread-out scene) cost no allocation.
std::vector<EntityCluster> clusters_of(const std::vector<KelvaneEntity*>& entities,
                                       const std::vector<ostrel::PVector>& positions, LinkedGroups& groups) {
    constexpr size_t none = std::numeric_limits<size_t>::max();
    const size_t n = entities.size();
    std::vector<size_t> root(n);
    std::vector<size_t> group_size(n, 0);
    for (size_t i = 0; i < n; ++i) {
        root[i] = groups.find(i);
        ++group_size[root[i]];
    }
    std::vector<size_t> cluster_of(n, none);
    std::vector<EntityCluster> clusters;
    for (size_t i = 0; i < n; ++i) {
        if (group_size[root[i]] < 2) continue;
        size_t& c = cluster_of[root[i]];
        if (c == none) {
            c = clusters.size();
            clusters.emplace_back().members.reserve(group_size[root[i]]);
        }
        clusters[c].members.push_back(entities[i]);
        // Summed in member order: the centre is the members' mean.
        clusters[c].center += positions[i];
    }
    for (EntityCluster& cluster : clusters)
        cluster.center = cluster.center / static_cast<float>(cluster.members.size());
    for (size_t i = 0; i < n; ++i) {
        if (group_size[root[i]] < 2) continue;
        EntityCluster& cluster = clusters[cluster_of[root[i]]];
        cluster.radius = std::max(cluster.radius, positions[i].dist(cluster.center));
    }
    return clusters;
}

std::vector<ostrel::PVector> positions_of(const std::vector<KelvaneEntity*>& entities, ClusterPositions which) {
    std::vector<ostrel::PVector> positions;
    positions.reserve(entities.size());
    for (const KelvaneEntity* e : entities) positions.push_back(position_of(e, which));
    return positions;
}

// An entity's grid cell, kept sorted by row, then column. Coordinates are clamped, which keeps
// neighbours neighbours and only costs speed for entities absurdly far out.
struct CellEntry {
    int64_t row;
    int64_t column;
    size_t index;
};

bool cell_before(const CellEntry& a, const CellEntry& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
}

int64_t cell_coordinate(float v, double cell_size) {
    constexpr double limit = 1099511627776.0;  // 2^40
    return static_cast<int64_t>(std::clamp(std::floor(static_cast<double>(v) / cell_size), -limit, limit));
}

bool contains(const std::vector<KelvaneEntity*>& list, const KelvaneEntity* e) {
    return std::find(list.begin(), list.end(), e) != list.end();
}

// Calls visit for every non-null pickable entity, or instead for each of its pickable handles.
template <typename Visit>
void for_each_pickable(const std::vector<KelvaneEntity*>& entities, Visit visit) {
    std::vector<KelvaneEntity*> handles;
    for (KelvaneEntity* e : entities) {
        if (!e || !e->pickable) continue;
        handles.clear();
        e->collect_handles(handles);
        if (handles.empty()) {
            visit(e);
            continue;
        }
        for (KelvaneEntity* h : handles) {
            if (h && h->pickable) visit(h);
        }
    }
}

// The frame's pickable entities without comment boxes and the chosen position of each, read in one
// pass over the entities (which lie all over memory). With `place_icons` every icon goes back to its
// scene position on the way.
struct StackCandidates {
    std::vector<KelvaneEntity*> entities;
    std::vector<ostrel::PVector> positions;
};

StackCandidates stack_candidates(const std::vector<KelvaneEntity*>& frame_entities, ClusterPositions which,
                                 bool place_icons) {
    StackCandidates c;
    c.entities.reserve(frame_entities.size());
    c.positions.reserve(frame_entities.size());
    for_each_pickable(frame_entities, [&](KelvaneEntity* e) {
        if (e->kind() == KIND_COMMENT) return;
        const ostrel::PVector& p = position_of(e, which);
        if (place_icons) e->icon_position = p;
        c.entities.push_back(e);
        c.positions.push_back(p);
    });
    return c;
}

// Open-cluster members that are not in the frame's list may be gone already: they are dropped by
// comparing pointers only, before anything looks at them.
void drop_vanished_members(const std::vector<KelvaneEntity*>& pickable) {
    std::erase_if(open_cluster, [&](const KelvaneEntity* e) { return !contains(pickable, e); });
    if (open_cluster.size() < 2) open_cluster.clear();
}

// Members that drifted apart: keep the largest group that still stacks (the first of equals).
void shrink_to_largest_group() {
    if (open_cluster.empty()) return;
    const auto groups = find_clusters(open_cluster, ClusterPositions::scene);
    if (groups.empty()) {
        open_cluster.clear();
        return;
    }
    const EntityCluster* largest = &groups.front();
    for (const EntityCluster& g : groups) {
        if (g.members.size() > largest->members.size()) largest = &g;
    }
    std::erase_if(open_cluster, [&](const KelvaneEntity* e) { return !contains(largest->members, e); });
}

const EntityCluster* hovered_stack(const std::vector<EntityCluster>& stacks) {
    const float reach = cluster_distance() / 2 + cluster_margin;
    const EntityCluster* hovered = nullptr;
    float best = std::numeric_limits<float>::infinity();
    for (const EntityCluster& s : stacks) {
        const float d = s.center.dist(mouse_position_pan);
        if (d < s.radius + reach && d < best) {
            best = d;
            hovered = &s;
        }
    }
    return hovered;
}

const EntityCluster* first_stack_holding(const std::vector<EntityCluster>& stacks, const KelvaneEntity* e) {
    for (const EntityCluster& s : stacks) {
        if (contains(s.members, e)) return &s;
    }
    return nullptr;
}

// The parameter target followed by its handles; empty without a target.
std::vector<KelvaneEntity*> tweak_target_parts() {
    std::vector<KelvaneEntity*> parts;
    if (!parameter_tweak_entity) return parts;
    parts.push_back(parameter_tweak_entity);
    parameter_tweak_entity->collect_handles(parts);
    return parts;
}

bool hold_operation_running() {
    return op_drag_in_progress || op_rect_in_progress || op_view_in_progress || path_in_creation != nullptr ||
           duplicate_in_drag != nullptr;
}

// Closes the open stack once the cursor is outside its ring.
void close_when_cursor_left() {
    if (open_cluster.empty()) return;
    const ostrel::PVector c = mean_position(open_cluster, ClusterPositions::scene);
    const float ring =
        std::max(explode_radius(open_cluster.size()), farthest_distance(open_cluster, c, ClusterPositions::scene));
    if (c.dist(mouse_position_pan) >= ring + cluster_distance() / 2 + cluster_margin) open_cluster.clear();
}

void decide_open_cluster(const std::vector<EntityCluster>& stacks, const EntityCluster* hovered, bool unstack_held) {
    if (hold_operation_running()) {
        open_cluster.clear();
        return;
    }
    const std::vector<KelvaneEntity*> target = tweak_target_parts();
    for (const KelvaneEntity* e : target) {
        if (contains(open_cluster, e)) return;
    }
    for (const KelvaneEntity* e : target) {
        if (const EntityCluster* s = first_stack_holding(stacks, e)) {
            open_cluster_from(s);
            return;
        }
    }
    if (keyboard_select_mode) {
        if (current_picked_entity && contains(open_cluster, current_picked_entity)) return;
        open_cluster_from(current_picked_entity ? first_stack_holding(stacks, current_picked_entity) : nullptr);
        return;
    }
    if (keep_selection_until_mouse_moves) return;
    close_when_cursor_left();
    if (open_cluster.empty() && hovered && !cluster_dismissed && (global_settings.explode_on_hover || unstack_held)) {
        open_cluster_from(hovered);
    }
}

// Puts the open members on their ring slots around the mean of their positions.
void lay_out_open_cluster(ClusterPositions which) {
    const size_t n = open_cluster.size();
    const ostrel::PVector c = mean_position(open_cluster, which);
    const float r = explode_radius(n);
    for (size_t k = 0; k < n; ++k) {
        const float a = two_pi * static_cast<float>(k) / static_cast<float>(n) - std::numbers::pi_v<float> / 2;
        open_cluster[k]->icon_position = ostrel::PVector(c.x + r * std::cos(a), c.y + r * std::sin(a), 0);
    }
}

// Bearing around the centre, clockwise on screen from straight up, in [0, 2π).
float bearing(const ostrel::PVector& p, const ostrel::PVector& center) {
    if (p.x == center.x && p.y == center.y) return 0;
    float a = std::atan2(p.y - center.y, p.x - center.x) + std::numbers::pi_v<float> / 2;
    if (a < 0) a += two_pi;
    return a;
}

void link_every_pair(const std::vector<ostrel::PVector>& p, float d2, LinkedGroups& groups) {
    for (size_t i = 0; i < p.size(); ++i) {
        for (size_t j = i + 1; j < p.size(); ++j) {
            if (linked(p[i], p[j], d2)) groups.join(i, j);
        }
    }
}

// The grid finder over positions already read (p[i] belongs to entities[i]).
std::vector<EntityCluster> clusters_on_grid(const std::vector<KelvaneEntity*>& entities,
                                            const std::vector<ostrel::PVector>& p) {
    const float d = cluster_distance();
    const float d2 = d * d;
    LinkedGroups groups(entities.size());
    if (!std::isfinite(d2)) {
        link_every_pair(p, d2, groups);
        return clusters_of(entities, p, groups);
    }
    if (!(d2 > 0)) return clusters_of(entities, p, groups);
    // Cells a little wider than the stack distance: float rounding in the link test then never links
    // two entities more than one cell apart.
    const double cell_size = static_cast<double>(std::fabs(d)) * 1.001;
    std::vector<CellEntry> cells;
    cells.reserve(p.size());
    for (size_t i = 0; i < p.size(); ++i) {
        // A non-finite coordinate never passes the link test.
        if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y)) continue;
        cells.push_back({cell_coordinate(p[i].y, cell_size), cell_coordinate(p[i].x, cell_size), i});
    }
    std::sort(cells.begin(), cells.end(), cell_before);
    const auto try_link = [&](const CellEntry& a, const CellEntry& b) {
        if (linked(p[a.index], p[b.index], d2)) groups.join(a.index, b.index);
    };
    // Each pair once: from every entry the rest of its cell and the next cell of its row, then the
    // three cells below it in the next row, walked with a window that only moves forward.
    for (auto row_begin = cells.begin(); row_begin != cells.end();) {
        const int64_t row = row_begin->row;
        const auto row_end = std::find_if(row_begin, cells.end(), [&](const CellEntry& e) { return e.row != row; });
        const auto below_end = std::find_if(row_end, cells.end(), [&](const CellEntry& e) { return e.row != row + 1; });
        auto window = row_end;
        for (auto at = row_begin; at != row_end; ++at) {
            for (auto other = at + 1; other != row_end && other->column <= at->column + 1; ++other)
                try_link(*at, *other);
            while (window != below_end && window->column < at->column - 1) ++window;
            for (auto other = window; other != below_end && other->column <= at->column + 1; ++other) {
                try_link(*at, *other);
            }
        }
        row_begin = row_end;
    }
    return clusters_of(entities, p, groups);
}

}  // namespace

float cluster_distance() { return get_entity_icon_size(48); }

float explode_radius(size_t n) {
    const float d = cluster_distance();
    return std::max(d, 1.25f * static_cast<float>(n) * d / two_pi);
}

std::vector<EntityCluster> find_clusters_by_pairs(const std::vector<KelvaneEntity*>& entities, ClusterPositions which) {
    const float d = cluster_distance();
    const std::vector<ostrel::PVector> p = positions_of(entities, which);
    LinkedGroups groups(entities.size());
    link_every_pair(p, d * d, groups);
    return clusters_of(entities, p, groups);
}

std::vector<EntityCluster> find_clusters(const std::vector<KelvaneEntity*>& entities, ClusterPositions which) {
    return clusters_on_grid(entities, positions_of(entities, which));
}

void collect_pickable_entities(const std::vector<KelvaneEntity*>& entities, std::vector<KelvaneEntity*>& out) {
    for_each_pickable(entities, [&](KelvaneEntity* e) { out.push_back(e); });
}

void open_cluster_from(const EntityCluster* cluster) {
    open_cluster.clear();
    if (!cluster || cluster->members.size() >= cluster_open_limit) return;
    const size_t n = cluster->members.size();
    std::vector<std::pair<float, KelvaneEntity*>> by_angle;
    for (KelvaneEntity* e : cluster->members) by_angle.emplace_back(bearing(e->position(), cluster->center), e);
    std::stable_sort(by_angle.begin(), by_angle.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t best_offset = 0;
    float best_cost = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < n; ++i) {
        float cost = 0;
        for (size_t j = 0; j < n; ++j) {
            const float t =
                std::fabs(by_angle[(j + i) % n].first - two_pi * static_cast<float>(j) / static_cast<float>(n));
            cost += std::min(t, two_pi - t);
        }
        if (cost < best_cost) {
            best_cost = cost;
            best_offset = i;
        }
    }
    std::rotate(by_angle.begin(), by_angle.begin() + static_cast<std::ptrdiff_t>(best_offset), by_angle.end());
    for (const auto& [angle, e] : by_angle) open_cluster.push_back(e);
}

void update_stacks(const std::vector<KelvaneEntity*>& frame_entities, bool unstack_held) {
    const StackCandidates candidates = stack_candidates(frame_entities, ClusterPositions::scene, true);
    drop_vanished_members(candidates.entities);
    const std::vector<EntityCluster> stacks = clusters_on_grid(candidates.entities, candidates.positions);
    shrink_to_largest_group();
    const EntityCluster* hovered = hovered_stack(stacks);
    if (hovered) {
        hovered_cluster_size =
            hovered->members.size() > largest_quiet_stack ? static_cast<int>(hovered->members.size()) : 0;
    } else {
        cluster_dismissed = false;
        hovered_cluster_size = 0;
    }
    decide_open_cluster(stacks, hovered, unstack_held);
    if (!open_cluster.empty()) lay_out_open_cluster(ClusterPositions::scene);
}

void update_cluster_rings(const std::vector<KelvaneEntity*>& frame_entities) {
    const StackCandidates candidates = stack_candidates(frame_entities, ClusterPositions::display, false);
    drop_vanished_members(candidates.entities);
    if (!open_cluster.empty()) lay_out_open_cluster(ClusterPositions::display);
    render_cluster_rings.clear();
    render_cluster_lines.clear();
    const float reach = cluster_distance() / 2 + cluster_margin;
    for (const EntityCluster& s : clusters_on_grid(candidates.entities, candidates.positions)) {
        const bool open = std::any_of(s.members.begin(), s.members.end(),
                                      [](const KelvaneEntity* e) { return contains(open_cluster, e); });
        if (!open) render_cluster_rings.push_back({s.center.x, s.center.y, s.radius + reach});
    }
    if (!open_cluster.empty()) {
        const ostrel::PVector c = mean_position(open_cluster, ClusterPositions::display);
        const float m = farthest_distance(open_cluster, c, ClusterPositions::display);
        render_cluster_rings.push_back({c.x, c.y, std::max(explode_radius(open_cluster.size()), m) + reach});
        for (const KelvaneEntity* e : open_cluster) {
            render_cluster_lines.push_back(e->icon_position);
            render_cluster_lines.push_back(e->display_position);
        }
    }
    render_cluster_info = hovered_cluster_size >= 1 ? std::to_string(hovered_cluster_size) + " ( ZOOM IN )" : "";
}
