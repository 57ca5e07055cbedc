// Polyline outlining: segment records, the three fast joins and the outline path with its joins and caps.
#include "framework/graphics/stroke_outliner.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "framework/graphics/tess2_api.h"

namespace ostrel {

namespace {

constexpr float DEGREES_PER_RADIAN = 57.29578f;
constexpr float PARALLEL_CROSS = 1e-6f;
// Points closer than 1/256 pixel are one point: a segment that short has no direction to join by.
constexpr float MIN_SEGMENT_LENGTH_SQUARED = 1.0f / (256.0f * 256.0f);
// A segment must outreach the inner wedge of its joint by this many pixels for the wedge to count as covered.
constexpr float WEDGE_MARGIN = 1.0f / 64.0f;

struct Segment {
    glm::vec2 start;
    glm::vec2 normal;
    glm::vec2 direction;
    glm::vec2 end;
};

// The corners where one segment ends (in) and the next begins (out); they differ where the segments end square.
struct JointCorners {
    glm::vec2 in_plus, in_minus, out_plus, out_minus;
};

float cross(glm::vec2 a, glm::vec2 b) { return a.x * b.y - a.y * b.x; }

// Working lists kept per thread between calls: strokes are outlined thousands of times a frame, and fresh
// lists (and a fresh tessellator) for each made most of the cost.
struct OutlineScratch {
    std::vector<Segment> segments;
    std::vector<JointCorners> joints;
    std::vector<std::vector<glm::vec2>> pieces;  // only the first piece_count are in use
    size_t piece_count = 0;
    std::vector<glm::vec2> plus;
    std::vector<glm::vec2> distinct;
    std::unique_ptr<TESStesselator, void (*)(TESStesselator*)> tess{nullptr, tessDeleteTess};
};

OutlineScratch& scratch() {
    thread_local OutlineScratch lists;
    return lists;
}

Segment segment_between(glm::vec2 start, glm::vec2 end) {
    Segment s;
    s.start = start;
    s.end = end;
    s.direction = end - start;
    if (glm::dot(s.direction, s.direction) > 9.999999e-9f) {
        s.direction = glm::normalize(s.direction);
        s.normal = glm::vec2(-s.direction.y, s.direction.x);
    } else {
        s.normal = glm::vec2(1.0f, 0.0f);
    }
    return s;
}

// One record per point; the last runs back to the first point (closed) or straight on (open).
void make_segments(const std::vector<glm::vec2>& p, bool closed, std::vector<Segment>& segments) {
    const size_t n = p.size();
    segments.resize(n);
    for (size_t i = 0; i + 1 < n; i++) segments[i] = segment_between(p[i], p[i + 1]);
    segments[n - 1] = segment_between(p[n - 1], closed ? p[0] : p[n - 1] + (p[n - 1] - p[n - 2]));
}

void emit_triangle(std::vector<glm::vec2>& out, glm::vec2 a, glm::vec2 b, glm::vec2 c) {
    out.push_back(a);
    out.push_back(b);
    out.push_back(c);
}

void emit_quad(std::vector<glm::vec2>& out, glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec2 d) {
    emit_triangle(out, a, b, d);
    emit_triangle(out, d, b, c);
}

// Where the line through a along da meets the line through b along db; false when they are parallel.
bool intersect(glm::vec2 a, glm::vec2 da, glm::vec2 b, glm::vec2 db, glm::vec2& at) {
    const float denominator = cross(da, db);
    if (std::fabs(denominator) < PARALLEL_CROSS) return false;
    at = a + da * (cross(b - a, db) / denominator);
    return true;
}

// Whether atan2(y, x) > 0, without the arc tangent: y above zero, or a positive zero with x on the negative
// side (atan2 gives +pi there); never for a NaN.
bool turns_left(float y, float x) {
    if (std::isnan(x) || std::isnan(y)) return false;
    return y > 0.0f || (y == 0.0f && !std::signbit(y) && std::signbit(x));
}

size_t real_segment_count(size_t n, bool closed) { return closed ? n : n - 1; }

void separate_quads(const std::vector<Segment>& segments, bool closed, float h, std::vector<glm::vec2>& out) {
    for (size_t i = 0; i < real_segment_count(segments.size(), closed); i++) {
        const Segment& s = segments[i];
        const glm::vec2 o = s.normal * h;
        emit_quad(out, s.start + o, s.end + o, s.end - o, s.start - o);
    }
}

void fast_bevel(const std::vector<Segment>& segments, bool closed, float h, std::vector<glm::vec2>& out) {
    separate_quads(segments, closed, h, out);
    const size_t count = real_segment_count(segments.size(), closed);
    const size_t joints = closed ? count : count - 1;
    for (size_t i = 0; i < joints; i++) {
        const Segment& in = segments[i];
        const Segment& next = segments[(i + 1) % count];
        const float side =
            turns_left(-cross(in.direction, next.direction), glm::dot(in.direction, next.direction)) ? 1.0f : -1.0f;
        emit_triangle(out, in.end, in.end + side * in.normal * h, next.start + side * next.normal * h);
    }
}

// The segment's length; its direction is a unit vector here (segments of no length join as parallel ones).
float length_of(const Segment& s) { return glm::dot(s.end - s.start, s.direction); }

// A joint where both segments end square, its outer side closed by a bevel triangle or, given the miter point,
// by the miter's quad (appended to out).
JointCorners square_ends(const Segment& in, const Segment& next, float h, bool plus_outer, const glm::vec2* tip,
                         std::vector<glm::vec2>& out) {
    const JointCorners c{in.end + in.normal * h, in.end - in.normal * h, next.start + next.normal * h,
                         next.start - next.normal * h};
    const glm::vec2 outer_in = plus_outer ? c.in_plus : c.in_minus;
    const glm::vec2 outer_out = plus_outer ? c.out_plus : c.out_minus;
    if (tip == nullptr) {
        emit_triangle(out, in.end, outer_in, outer_out);
    } else {
        emit_quad(out, in.end, outer_in, *tip, outer_out);
    }
    return c;
}

// The corners of a joint. Where the crossing of the inner edges lies within the nearer half of both segments, the
// quads meet at it and at the miter point. Otherwise (a sharp turn beside a short segment, whose quads would twist
// and poke out) the segments end square, overlapping on the inner side, with the miter's wedge on its own; past
// the miter limit that wedge is a bevel. Inlined: it runs at every joint of the scene's strokes.
[[gnu::always_inline]] inline JointCorners miter_joint(const Segment& in, const Segment& next, float h,
                                                       float miter_limit, std::vector<glm::vec2>& out) {
    const glm::vec2 o1 = in.normal * h;
    const glm::vec2 o2 = next.normal * h;
    const float across = cross(in.direction, next.direction);
    const float along = glm::dot(in.direction, next.direction);
    const bool parallel = std::fabs(across) < PARALLEL_CROSS;
    if (parallel && along > 0.0f) return {in.end + o1, in.end - o1, in.end + o1, in.end - o1};
    const bool plus_outer = across < 0.0f;  // the turn goes towards the minus side
    if (parallel || std::fabs(std::atan2(-across, along) * DEGREES_PER_RADIAN) > miter_limit) {
        return square_ends(in, next, h, plus_outer, nullptr, out);
    }
    glm::vec2 plus, minus;
    if (!intersect(in.start + o1, in.direction, next.start + o2, next.direction, plus) ||
        !intersect(in.start - o1, in.direction, next.start - o2, next.direction, minus)) {
        return square_ends(in, next, h, plus_outer, nullptr, out);
    }
    // The inner crossing lies this far back from the joint along either segment.
    const float reach = glm::dot(in.end - (plus_outer ? minus : plus), in.direction);
    if (reach <= 0.5f * length_of(in) && reach <= 0.5f * length_of(next)) return {plus, minus, plus, minus};
    return square_ends(in, next, h, plus_outer, plus_outer ? &plus : &minus, out);
}

void fast_miter(const std::vector<Segment>& segments, bool closed, const StrokeState& stroke, float h,
                std::vector<glm::vec2>& out) {
    const size_t n = segments.size();
    const size_t count = real_segment_count(n, closed);
    // joints[i] lies at the end of segment i.
    std::vector<JointCorners>& joints = scratch().joints;
    joints.resize(count);
    for (size_t i = 0; i < count; i++) {
        joints[i] = miter_joint(segments[i], segments[(i + 1) % n], h, stroke.miter_limit, out);
    }
    for (size_t i = 0; i < count; i++) {
        glm::vec2 start_plus, start_minus;
        if (i == 0 && !closed) {
            start_plus = segments[0].start + segments[0].normal * h;
            start_minus = segments[0].start - segments[0].normal * h;
        } else {
            const JointCorners& before = joints[(i + count - 1) % count];
            start_plus = before.out_plus;
            start_minus = before.out_minus;
        }
        emit_quad(out, start_plus, joints[i].in_plus, joints[i].in_minus, start_minus);
    }
}

void append_cap(const Segment& s, float sign, const StrokeState& stroke, float h, std::vector<glm::vec2>& list) {
    const float pi = 3.14159265358979f;
    if (stroke.stroke_cap == ROUND) {
        const float beta = std::atan2(s.normal.y, s.normal.x) - sign * 3.0f * pi / 2.0f;
        const float step = stroke.cap_resolution > 0.0f ? stroke.cap_resolution : 0.349066f;
        if (sign > 0.0f) {
            for (float t = beta - pi / 2.0f; t <= beta + pi / 2.0f; t += step) {
                list.push_back(s.start + h * glm::vec2(std::cos(t), std::sin(t)));
            }
        } else {
            for (float t = beta + pi / 2.0f; t >= beta - pi / 2.0f; t -= step) {
                list.push_back(s.start + h * glm::vec2(std::cos(t), std::sin(t)));
            }
        }
    } else if (stroke.stroke_cap == SQUARE) {
        const glm::vec2 f = s.start - sign * h * s.direction;
        list.push_back(f + h * s.normal);
        list.push_back(f - h * s.normal);
    } else if (stroke.stroke_cap == POINTED) {
        list.push_back(s.start - sign * h * s.direction);
    }
}

// The round join's arc on the outer side, from the incoming segment's corner to the outgoing one's; the inner side
// runs through the joint when `through_joint`.
void append_round_join(const Segment& current, const Segment& next, const StrokeState& stroke, float h,
                       bool through_joint, std::vector<glm::vec2>& minus, std::vector<glm::vec2>& plus) {
    const float pi = 3.14159265358979f;
    const float a1 = std::atan2(current.normal.y, current.normal.x);
    const float a2 = std::atan2(next.normal.y, next.normal.x);
    float u = a2 - a1;
    while (u <= -pi) u += 2.0f * pi;
    while (u > pi) u -= 2.0f * pi;
    if (u == 0.0f) return;
    const bool minus_outer = u > 0.0f;  // the normal turns on towards the minus side
    if (through_joint) (minus_outer ? plus : minus).push_back(next.start);
    std::vector<glm::vec2>& outer = minus_outer ? minus : plus;
    const float from = minus_outer ? a1 + pi : a1;
    const float step = stroke.join_resolution > 0.0f ? stroke.join_resolution : 0.349066f;
    for (float t = 0.0f; t <= std::fabs(u); t += step) {
        const float phi = minus_outer ? from + t : from - t;
        outer.push_back(next.start + h * glm::vec2(std::cos(phi), std::sin(phi)));
    }
}

// The bevel and miter joins: the inner side runs through the joint when `through_joint`, the outer side straight
// across to the next segment's corner or, within the miter limit, through the miter point.
void append_corner_join(const Segment& current, const Segment& next, const StrokeState& stroke, float h,
                        bool through_joint, std::vector<glm::vec2>& minus, std::vector<glm::vec2>& plus) {
    const float c = cross(current.direction, next.direction);
    if (c == 0.0f) return;  // straight on or straight back: both sides cross the joint already
    if (through_joint) (c > 0.0f ? plus : minus).push_back(next.start);
    if (stroke.stroke_join != MITER || std::fabs(c) < PARALLEL_CROSS) return;
    const float turn = std::atan2(c, glm::dot(current.direction, next.direction)) * DEGREES_PER_RADIAN;
    if (std::fabs(turn) >= stroke.miter_limit) return;
    const float side = turn > 0.0f ? -1.0f : 1.0f;
    glm::vec2 at;
    if (intersect(current.start + side * current.normal * h, current.direction, next.start + side * next.normal * h,
                  next.direction, at)) {
        (turn > 0.0f ? minus : plus).push_back(at);
    }
}

// The points of a joint. Straight across from one segment's corner to the next, the inner side of a turn encloses
// a wedge wound against the segments, reaching h·|sin turn| along each of them. Where both segments are that long
// their quads cover it and, along a strip, outnumber the wedges wherever these meet, so the fill is still their
// union. Beside a shorter segment the wedge would cancel their cover and leave a notch; in a ring the wedges of all
// its joints may meet where only its quads lie. There the inner side passes through the joint itself: the outline
// then winds once round each quad and each outer join, and its non-zero fill is their union, as cairo strokes.
void append_join(const Segment& current, const Segment& next, const StrokeState& stroke, float h, bool ring,
                 std::vector<glm::vec2>& minus, std::vector<glm::vec2>& plus) {
    const float reach = h * std::fabs(cross(current.direction, next.direction)) + WEDGE_MARGIN;
    const bool through_joint = ring || std::min(length_of(current), length_of(next)) < reach;
    if (stroke.stroke_join == ROUND) {
        append_round_join(current, next, stroke, h, through_joint, minus, plus);
    } else {
        append_corner_join(current, next, stroke, h, through_joint, minus, plus);
    }
}

// Fills closed contours with the non-zero rule into triangles: overlapping contours become their union.
// The tessellator is kept: each tessellation starts from an empty mesh, so reuse gives the same triangles.
void fill_nonzero(const std::vector<std::vector<glm::vec2>>& contours, size_t contour_count,
                  std::vector<glm::vec2>& out) {
    std::unique_ptr<TESStesselator, void (*)(TESStesselator*)>& tess = scratch().tess;
    if (!tess) tess.reset(tessNewTess(nullptr));
    if (!tess) return;
    for (size_t c = 0; c < contour_count; c++) {
        const std::vector<glm::vec2>& contour = contours[c];
        if (contour.size() < 3) continue;
        tessAddContour(tess.get(), 2, contour.data(), sizeof(glm::vec2), static_cast<int>(contour.size()));
    }
    if (tessTesselate(tess.get(), TESS_WINDING_NONZERO, TESS_POLYGONS, 3, 2, nullptr) == 0) return;
    const TESSreal* vertices = tessGetVertices(tess.get());
    const TESSindex* elements = tessGetElements(tess.get());
    const int element_count = tessGetElementCount(tess.get());
    for (int e = 0; e < element_count; e++) {
        const TESSindex* corner = elements + e * 3;
        if (corner[0] == TESS_UNDEF || corner[1] == TESS_UNDEF || corner[2] == TESS_UNDEF) continue;
        for (int k = 0; k < 3; k++) out.emplace_back(vertices[corner[k] * 2], vertices[corner[k] * 2 + 1]);
    }
}

// libtess2 slows down sharply on one long outline, so long strokes are outlined in pieces of this many passes
// that overlap by one segment; filling the pieces together gives their union.
constexpr size_t PASSES_PER_PIECE = 32;

// The sides of passes [first, end), both forward: the minus side into minus, the plus side into plus, with the
// joins between the passes and, for a ring, after the last one.
void trace_sides(const std::vector<Segment>& segments, bool closed, size_t first, size_t end, size_t passes,
                 const StrokeState& stroke, float h, bool ring, std::vector<glm::vec2>& minus,
                 std::vector<glm::vec2>& plus) {
    const size_t n = segments.size();
    for (size_t i = first; i < end; i++) {
        const Segment& current = segments[i % n];
        const Segment& next = segments[(i + 1) % n];
        const glm::vec2 o = current.normal * h;
        minus.push_back(current.start - o);
        plus.push_back(current.start + o);
        if (closed || i + 1 < passes) {
            minus.push_back(next.start - o);
            plus.push_back(next.start + o);
        }
        if (i + 1 == end && !ring) continue;
        append_join(current, next, stroke, h, ring, minus, plus);
    }
}

// The outline polygon of passes [first, end) into minus: the minus side forward, then the plus side backwards.
// Caps close the ends of an open strip; the ends of a piece inside the strip are flat.
void outline_piece(const std::vector<Segment>& segments, bool closed, size_t first, size_t end, size_t passes,
                   const StrokeState& stroke, float h, std::vector<glm::vec2>& minus) {
    const size_t n = segments.size();
    std::vector<glm::vec2>& plus = scratch().plus;
    minus.clear();
    plus.clear();
    minus.reserve((end - first) * 4 + 8);
    plus.reserve((end - first) * 4 + 8);
    if (!closed && first == 0) append_cap(segments[0], 1.0f, stroke, h, minus);
    trace_sides(segments, closed, first, end, passes, stroke, h, false, minus, plus);
    if (!closed && end == passes) append_cap(segments[n - 1], -1.0f, stroke, h, plus);
    minus.insert(minus.end(), plus.rbegin(), plus.rend());
}

// A closed strip of one piece as two rings: the minus side forward, the plus side backwards. As one polygon it
// would cross the stroke and retrace its first segment to get from one side to the other, and on a strip smaller
// than its weight the tessellator's rounding in that overlap leaves holes.
void outline_rings(const std::vector<Segment>& segments, const StrokeState& stroke, float h,
                   std::vector<glm::vec2>& minus, std::vector<glm::vec2>& plus) {
    minus.clear();
    plus.clear();
    trace_sides(segments, true, 0, segments.size(), segments.size(), stroke, h, true, minus, plus);
    std::reverse(plus.begin(), plus.end());
}

void outline_pieces(const std::vector<Segment>& segments, bool closed, const StrokeState& stroke, float h,
                    OutlineScratch& lists) {
    const size_t passes = closed ? segments.size() + 1 : segments.size();
    for (size_t first = 0;;) {
        const size_t end = std::min(first + PASSES_PER_PIECE + 1, passes);
        if (lists.piece_count == lists.pieces.size()) lists.pieces.emplace_back();
        outline_piece(segments, closed, first, end, passes, stroke, h, lists.pieces[lists.piece_count++]);
        if (end == passes) return;
        first = end - 1;
    }
}

void outline_path(const std::vector<Segment>& segments, bool closed, const StrokeState& stroke, float h,
                  std::vector<glm::vec2>& out) {
    OutlineScratch& lists = scratch();
    lists.piece_count = 0;
    if (closed && segments.size() <= PASSES_PER_PIECE) {
        lists.pieces.resize(std::max<size_t>(lists.pieces.size(), 2));
        outline_rings(segments, stroke, h, lists.pieces[0], lists.pieces[1]);
        lists.piece_count = 2;
    } else {
        outline_pieces(segments, closed, stroke, h, lists);
    }
    fill_nonzero(lists.pieces, lists.piece_count, out);
}

bool too_close(glm::vec2 a, glm::vec2 b) {
    const glm::vec2 d = b - a;
    return glm::dot(d, d) < MIN_SEGMENT_LENGTH_SQUARED;
}

bool has_repeats(const std::vector<glm::vec2>& p, bool closed) {
    for (size_t i = 1; i < p.size(); i++) {
        if (too_close(p[i - 1], p[i])) return true;
    }
    return closed && too_close(p.back(), p.front());
}

// The polyline without its zero-length segments: a point that repeats the one before it (or, closed, a last point
// that repeats the first) is dropped, as cairo drops it. Kept, the segment would get an arbitrary normal and the
// join at the real corner would be lost or bent. A polyline of one point repeated stays as it is.
const std::vector<glm::vec2>& without_repeats(const std::vector<glm::vec2>& p, bool closed) {
    if (!has_repeats(p, closed)) return p;
    std::vector<glm::vec2>& kept = scratch().distinct;
    kept.clear();
    kept.push_back(p[0]);
    for (size_t i = 1; i < p.size(); i++) {
        if (!too_close(kept.back(), p[i])) kept.push_back(p[i]);
    }
    while (closed && kept.size() > 1 && too_close(kept.back(), kept.front())) kept.pop_back();
    return kept.size() < 2 ? p : kept;
}

}  // namespace

bool lone_segment_is_quad(const StrokeState& stroke) {
    return stroke.stroke_cap == FLAT && (stroke.stroke_join == BEVEL_FAST || stroke.stroke_join == NONE);
}

void outline_lone_segment(glm::vec2 start, glm::vec2 end, float half_width, std::vector<glm::vec2>& triangles) {
    const Segment s = segment_between(start, end);
    const glm::vec2 o = s.normal * half_width;
    emit_quad(triangles, s.start + o, s.end + o, s.end - o, s.start - o);
}

void outline_polyline(const std::vector<glm::vec2>& given, bool closed, const StrokeState& stroke,
                      std::vector<glm::vec2>& triangles) {
    if (stroke.stroke_weight <= 0.0f || given.size() < 2) return;
    const std::vector<glm::vec2>& points = without_repeats(given, closed);
    if (points.size() == 2) closed = false;
    const float h = stroke.stroke_weight / 2.0f;
    if (points.size() == 2 && lone_segment_is_quad(stroke)) {
        outline_lone_segment(points[0], points[1], h, triangles);
        return;
    }
    std::vector<Segment>& segments = scratch().segments;
    make_segments(points, closed, segments);
    StrokeState path_stroke = stroke;
    if (stroke.stroke_cap == FLAT || closed) {
        switch (stroke.stroke_join) {
            case MITER_FAST:
                fast_miter(segments, closed, stroke, h, triangles);
                return;
            case BEVEL_FAST:
                fast_bevel(segments, closed, h, triangles);
                return;
            case NONE:
                separate_quads(segments, closed, h, triangles);
                return;
            default:
                break;
        }
    } else if (stroke.stroke_join == NONE || stroke.stroke_join == BEVEL_FAST) {
        path_stroke.stroke_join = BEVEL;
    } else if (stroke.stroke_join == MITER_FAST) {
        path_stroke.stroke_join = MITER;
    }
    outline_path(segments, closed, path_stroke, h, triangles);
}

}  // namespace ostrel
