/*
 * Turns a circular zone into offsets on one parameter of the generators inside it, and draws that
 * zone. Each frame, apply weighs generators by distance and curve, adds the weighted max_offset to
 * their modulation records and notes a link per hit. Weights of generators that are not carried
 * are cached under the room's chunk serial and the zone's geometry, so only carried ones are
 * tested anew, and apply_carried can skip writing the rest. Links reach draw through the copy made
 * by update_display_state. Capacity comes from reserve_links beforehand, because the per-frame
 * code drops entries rather than allocate.
 */
#include "app/entities/manipulator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/entities/entity_drawing.h"
#include "app/entities/generator.h"
#include "app/scene/room.h"
#include "framework/api/format.h"
#include "framework/graphics/pgraphics.h"
#include "framework/json/json_value.h"

// After the target come default offset, step, entry scale, minimum, maximum and the percent flag.
// Pitch thus starts at +20% and ranges from -100% to +300%.
const KelvaneManipulatorKind kelvane_manipulator_pitch_kind{
    "manipulator_pitch", "Manipulator Pitch", PARAMETER_PITCH, 0.2f, 0.01f, 100, -1, 3, true};
const KelvaneManipulatorKind kelvane_manipulator_radius_kind{
    "manipulator_radius", "Manipulator Radius", PARAMETER_RADIUS, 0.2f, 0.01f, 100, -1, 3, true};
// An octave kind: it starts at -4 octaves, moves in steps of 0.1 and spans 10 octaves either way.
const KelvaneManipulatorKind kelvane_manipulator_cutoff_kind{
    "manipulator_cutoff", "Manipulator Cutoff", PARAMETER_CUTOFF, -4, 0.1f, 1, -10, 10, false};
const KelvaneManipulatorKind kelvane_manipulator_volume_kind{
    "manipulator_volume", "Manipulator Volume", PARAMETER_VOLUME, -0.5f, 0.01f, 100, -1, 15, true};
const KelvaneManipulatorKind kelvane_manipulator_q_kind{
    "manipulator_q", "Manipulator Q", PARAMETER_FILTER_Q, 2, 0.1f, 1, -6, 6, false};
const KelvaneManipulatorKind kelvane_manipulator_trigger_kind{
    "manipulator_trigger", "Manipulator Trigger", 5, 0.2f, 0.01f, 100, -1, 3, true};

// The kind is held by reference and must outlive the manipulator, as the constants above do.
// max_offset reads the argument because it is initialised before kind_.
KelvaneManipulator::KelvaneManipulator(const KelvaneManipulatorKind& kind)
    : max_offset(kind.default_offset), kind_(kind) {}

KelvaneManipulator::~KelvaneManipulator() = default;

void KelvaneManipulator::draw(ostrel::PGraphics* g) {
    const float a = mute ? kelvane_muted_alpha : 1.0f;
    g->pushStyle();
    g->strokeWeight(1);
    draw_links(g, a);
    draw_zone(g, a);
    const Ring ring = half_weight_ring();
    draw_dashed_ring(g, display_position.x, display_position.y, ring.distance, ring.dashes);
    g->popStyle();
    // The icon is drawn after popStyle, so the stroke settings of the zone do not carry into it.
    draw_entity_icon(g, this, icon_position, a, 48);
}

void KelvaneManipulator::draw_links(ostrel::PGraphics* g, float a) {
    for (const std::array<float, 4>& link : display_links) {
        g->stroke_color(get_foreground_color(a * link[3]));
        g->line(display_position.x, display_position.y, link[0], link[1]);
    }
}

void KelvaneManipulator::draw_zone(ostrel::PGraphics* g, float a) {
    g->noFill();
    g->stroke_color(get_foreground_color(a));
    g->strokeWeight(1);
    g->circle(display_position.x, display_position.y, 2 * radius_);
}

void KelvaneManipulator::update_display_state() {
    KelvaneEntity::update_display_state();
    display_links = links;  // same capacity once grown, so this stops allocating after the first frame
}

void KelvaneManipulator::set_curve(float c) {
    // clamp would let NaN through, and it would then spoil every weight, so the old curve is kept.
    // Infinities clamp to the ends of the range.
    if (std::isnan(c)) return;
    curve = std::clamp(c, -10.0f, 10.0f);
    // weight divides by this value, so the curve should change only through here or the two fall
    // out of step.
    curve_norm = std::expm1(-curve);
}

// Both lists are filled only up to their capacity during a frame, so this must run before the
// generator count outgrows it.
void KelvaneManipulator::reserve_links(size_t n) {
    if (links.capacity() < n) links.reserve(n);
    if (zone_hits_.capacity() < n) zone_hits_.reserve(n);
}

float KelvaneManipulator::weight(const ostrel::PVector& p) const {
    const float r = radius_;
    if (!(r > 0.0f)) return 0.0f;
    const float dx = position_.x - p.x;
    const float dy = position_.y - p.y;
    const float d2 = dx * dx + dy * dy;
    // Comparing squares spares the square root for points outside. The rim itself counts as
    // outside, and the negated form rejects NaN positions too.
    if (!(d2 < r * r)) return 0.0f;
    const float t = std::clamp(1.0f - std::sqrt(d2) / r, 0.0f, 1.0f);
    float w = t;
    // Near zero the curved formula tends to 0 / 0, so the linear falloff stands in. Otherwise,
    // halfway to the rim (t = 0.5), curve 2 gives about 0.73 and curve -2 about 0.27.
    if (std::fabs(curve) >= 0.0001f) {
        w = std::expm1(-curve * t) / curve_norm;
        if (w < 0.0f) return 0.0f;
        w = std::min(w, 1.0f);
    }
    return w > 0.0f ? w : 0.0f;
}

void KelvaneManipulator::reach(const KelvaneRoom& room, KelvaneGenerator* g, bool link) {
    const float w = weight(g->position());
    if (w <= 0.0f) return;
    // A generator without this parameter gets neither an offset nor a link.
    ModulatedValue* m = g->parameter_modulation(target_kind());
    if (!m) return;
    // A muted zone still shows its links but changes nothing. Offsets add up, so overlapping zones
    // combine: weight 0.5 with max_offset 0.2 adds 0.1.
    if (!mute) {
        m->offset += w * max_offset;
        room.note_touched(g);
    }
    if (link) add_link(g->position(), w);
}

bool KelvaneManipulator::hits_kept(const KelvaneRoom& room) const {
    if (!(radius_ > 0.0f)) return true;
    // Serials are compared only within the same room, and 0 means that no complete set of hits is
    // stored.
    return zone_room_ == &room && zone_serial_ != 0 && zone_serial_ == room.chunk_serial();
}

void KelvaneManipulator::apply_carried(const KelvaneRoom& room, bool rebuild_links) {
    // Cleared before the radius test, so a zone shrunk to nothing does not keep showing old links.
    if (rebuild_links) links.clear();
    const float r = radius_;
    if (!(r > 0.0f)) return;
    const auto& view = room.generator_view();
    const std::vector<uint32_t>& carried = room.carried_slots();
    const float* xs = room.view_x();
    const float* ys = room.view_y();
    const float r2 = r * r;
    // Reads the room's coordinate arrays, which spares a call into each carried generator that is
    // out of range.
    auto near = [&](uint32_t k) {
        const float dx = position_.x - xs[k];
        const float dy = position_.y - ys[k];
        return dx * dx + dy * dy < r2;
    };
    if (!rebuild_links) {
        for (uint32_t k : carried) {
            if (near(k)) reach(room, view[k], false);
        }
        return;
    }
    // The links in view order, as apply makes them.
    size_t i = 0, j = 0;
    // Merges two lists that must both ascend by slot: hits 1 and 4 with carried 2 give links in
    // the order 1, 2, 4. Links beyond the reserved capacity are dropped, so the order decides
    // which ones survive.
    while (i < zone_hits_.size() || j < carried.size()) {
        if (j == carried.size() || (i < zone_hits_.size() && zone_hits_[i].slot < carried[j])) {
            const ZoneHit& hit = zone_hits_[i++];
            // Only the link is rebuilt here. The offset is still held from the chunk's first
            // frame, and adding it again would double it.
            add_link(hit.generator->position(), hit.weight);
        } else {
            const uint32_t k = carried[j++];
            if (near(k)) reach(room, view[k], true);
        }
    }
}

void KelvaneManipulator::apply(const KelvaneRoom& room) {
    links.clear();
    const int target = target_kind();
    auto reach = [&](KelvaneGenerator* g) { this->reach(room, g, true); };
    if (room.positions_current()) {
        // Only generators that pass the zone's distance test can have a weight.
        const float r = radius_;
        if (!(r > 0.0f)) return;
        const auto& view = room.generator_view();
        // The key holds all that shapes a weight. max_offset and mute are absent because they are
        // applied when a hit is used, so changing them needs no new search.
        const bool zone_same = position_.x == zone_x_ && position_.y == zone_y_ && r == zone_radius_ &&
                               curve == zone_curve_ && curve_norm == zone_curve_norm_;
        if (zone_room_ != &room || zone_serial_ != room.chunk_serial() || !zone_same) {
            // Keep the weights of the generators that cannot move before the chunk ends.
            zone_serial_ = 0;
            zone_hits_.clear();
            bool complete = true;
            room.for_each_near(position_.x, position_.y, r * r, [&](size_t k) {
                // Carried generators may move on any frame, so their weights are not stored; the
                // merge below tests them each time.
                if (room.carried(k)) return;
                const float w = weight(view[k]->position());
                if (w <= 0.0f) return;
                ModulatedValue* m = view[k]->parameter_modulation(target);
                if (!m) return;
                // Growing the list would allocate in the audio pass, so overflow is only recorded
                // here.
                if (zone_hits_.size() < zone_hits_.capacity()) {
                    zone_hits_.push_back({static_cast<uint32_t>(k), w, view[k], m});
                } else {
                    complete = false;
                }
            });
            // Falls back to reaching every nearby generator directly, carried ones included. The
            // search above wrote no offsets, so nothing is counted twice.
            if (!complete) {
                room.for_each_near(position_.x, position_.y, r * r, [&](size_t k) { reach(view[k]); });
                return;
            }
            // The key is stored only once the hits are complete, making them reusable on later
            // frames.
            zone_room_ = &room;
            zone_serial_ = room.chunk_serial();
            zone_x_ = position_.x;
            zone_y_ = position_.y;
            zone_radius_ = r;
            zone_curve_ = curve;
            zone_curve_norm_ = curve_norm;
        }
        // The kept weights and the carried generators' tests, merged in view order.
        const std::vector<uint32_t>& carried = room.carried_slots();
        const float* xs = room.view_x();
        const float* ys = room.view_y();
        const float r2 = r * r;
        size_t i = 0, j = 0;
        // Same merge as in apply_carried, but here kept hits also write their offsets, straight
        // through the stored record without weighing the generator again.
        while (i < zone_hits_.size() || j < carried.size()) {
            if (j == carried.size() || (i < zone_hits_.size() && zone_hits_[i].slot < carried[j])) {
                const ZoneHit& hit = zone_hits_[i++];
                if (!mute) {
                    hit.target->offset += hit.weight * max_offset;
                    room.note_touched(hit.generator);
                }
                add_link(hit.generator->position(), hit.weight);
            } else {
                const uint32_t k = carried[j++];
                const float dx = position_.x - xs[k];
                const float dy = position_.y - ys[k];
                // This test only screens out distant generators; reach then computes the actual
                // weight from the generator's own position.
                if (dx * dx + dy * dy < r2) reach(view[k]);
            }
        }
        return;
    }
    // Without current positions the room's view cannot be used, so the whole list is walked, empty
    // slots are skipped and no hits are stored.
    for (KelvaneEntity* e : room.generators) {
        // The distance test first: it rejects most generators without a virtual call.
        if (e) reach(static_cast<KelvaneGenerator*>(e));
    }
}

void KelvaneManipulator::apply_to_transporters(const std::vector<KelvaneEntity*>&) {}

// Only positive values need a sign added, since negative numbers bring their own: 0.2 gives
// "+20%", -4 gives "-4.0oct", and zero gets no sign.
std::string KelvaneManipulator::format_offset() const {
    if (kind_.percent) {
        const int k = tweak_nearest_int(max_offset * 100.0f);
        return (k > 0 ? "+" : "") + int_to_string(k) + "%";
    }
    return (max_offset > 0 ? "+" : "") + ostrel::nf(max_offset, 1, 1) + "oct";
}

KelvaneManipulator::Ring KelvaneManipulator::half_weight_ring() const {
    // Solves weight = 0.5 for t, the inverse of the curve used in weight. With radius 100, curve 0
    // puts the ring at 50, while curve 2 gives t of about 0.28 and a ring near 72.
    const float m = std::fabs(curve) < 0.0001f ? 0.5f : std::log((std::exp(-curve) + 1.0f) * 0.5f) / -curve;
    const float h = radius_ * (1.0f - m);
    if (!(h > 0.0f)) return {h, 0};
    constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
    // Bounded so a huge radius from a file cannot ask for millions of dashes.
    const float dashes = std::min(h * two_pi / 6.0f, 4096.0f);
    // Dashes are spaced about 6 units apart, with at least 8 so that small rings stay closed: a
    // ring at distance 50 gets 314 / 6, cut to 52.
    return {h, std::max(static_cast<int>(dashes), 8)};
}

TweakParameter KelvaneManipulator::mute_parameter() {
    return TweakParameter::make_bool(
        "MUTE", [this] { return mute; }, [this](bool v) { mute = v; });
}

std::vector<TweakParameter> KelvaneManipulator::get_tweak_parameters() {
    TweakParameter offset(
        "MAX_OFFSET", [this] { return max_offset; }, [this](float v) { max_offset = v; },
        [this] { return format_offset(); }, offset_step(), 10 * offset_step(), offset_min(), offset_max());
    // Typed numbers follow the displayed unit, so a percent kind relates an entry of 20 to an
    // offset of 0.2.
    offset.entry_scale = offset_scale();
    return {offset, radius_tweak_parameter(),
            kelvane_curve_tweak_parameter([this] { return curve; }, [this](float v) { set_curve(v); }),
            mute_parameter()};
}

void KelvaneManipulator::serialize(ostrel::JSONObject& json) const {
    KelvaneEntity::serialize(json);
    serialize_position(json);
    json.setFloat("max_offset", max_offset);
    json.setBoolean("mute", mute);
    if (has_curve()) json.setFloat("curve", curve);
}

void KelvaneManipulator::deserialize(const ostrel::JSONObject& json) {
    KelvaneEntity::deserialize(json);
    deserialize_position(json);
    // The negated test catches NaN as well as negative radii.
    if (!(radius_ >= 0.0f)) radius_ = 0.0f;
    if (json.hasKey("max_offset")) {
        const float v = json.getFloat("max_offset");
        // NaN would pass through clamp, so it is refused and the present offset stays.
        if (!std::isnan(v)) max_offset = std::clamp(v, offset_min(), offset_max());
    }
    if (json.hasKey("mute")) mute = json.getBoolean("mute");
    // A missing curve resets to 0, the linear falloff, whereas a missing offset or mute keeps its
    // current value.
    if (has_curve()) set_curve(json.hasKey("curve") ? json.getFloat("curve") : 0.0f);
}
