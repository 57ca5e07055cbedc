/*
 * Carries passengers along the straight line between two handles, from A at phase 0 to B at phase
 * 1. Each advance steps the inherited phase, then blends the current handle positions into
 * carry_point, which current_point hands to the base class for placing passengers. The handles are
 * members and hold the only copy of the end points, so drawing, picking, saving and motion all go
 * through them.
 */
#include "app/entities/transporter_ab.h"

#include "app/entities/entity_drawing.h"
#include "framework/graphics/pgraphics.h"
#include "framework/json/json_value.h"

KelvaneTransporterAB::KelvaneTransporterAB(float rate)
    : KelvaneTransporter(rate), handle_a(this, 20), handle_b(this, 20) {}

void KelvaneTransporterAB::draw(ostrel::PGraphics* g) {
    const float a = mute ? kelvane_muted_alpha : 1.0f;
    const ostrel::PVector& pa = handle_a.display_position;
    const ostrel::PVector& pb = handle_b.display_position;
    g->pushStyle();
    g->noFill();
    g->stroke_color(get_foreground_color(a));
    g->strokeWeight(1);
    g->line(pa.x, pa.y, pb.x, pb.y);
    handle_a.alpha = a;
    handle_b.alpha = a;
    draw_entity_icon(g, &handle_a, handle_a.icon_position, a, 48);
    draw_entity_icon(g, &handle_b, handle_b.icon_position, a, 48);
    g->circle(pa.x, pa.y, 20);  // marks the A end
    g->popStyle();
}

void KelvaneTransporterAB::draw_radius(ostrel::PGraphics* g, float margin) {
    handle_a.draw_radius(g, margin);
    handle_b.draw_radius(g, margin);
}

const ostrel::PVector& KelvaneTransporterAB::position() const { return handle_b.position(); }

// Moves the B end alone, so the line stretches or turns about A instead of shifting as a whole.
void KelvaneTransporterAB::set_position(const ostrel::PVector& p) { handle_b.set_position(p); }

float KelvaneTransporterAB::radius() const { return radius_; }

// Keeps both handles at the transporter's own radius, which is why a single value is enough in the
// saved data.
void KelvaneTransporterAB::set_radius(float r) {
    radius_ = r;
    handle_a.set_radius(r);
    handle_b.set_radius(r);
}

std::string KelvaneTransporterAB::type_name() const { return "transporter_ab"; }

std::string KelvaneTransporterAB::display_name() const { return "TransporterAB"; }

// Hands out pointers to members: they stay valid only as long as this transporter and must not be
// deleted by the receiver.
void KelvaneTransporterAB::collect_handles(std::vector<KelvaneEntity*>& out) {
    out.push_back(&handle_a);
    out.push_back(&handle_b);
}

std::vector<TweakParameter> KelvaneTransporterAB::get_tweak_parameters() {
    return {speed_tweak_parameter(), sync_tweak_parameter(), loop_tweak_parameter(), start_tweak_parameter(),
            mute_tweak_parameter()};
}

// The handles need stored ids because a handle can itself ride on another transporter, whose
// passengers are saved by id.
void KelvaneTransporterAB::serialize(ostrel::JSONObject& json) const {
    KelvaneTransporter::serialize(json);
    json.setInt("handle_a_id", handle_a.id);
    json.setInt("handle_b_id", handle_b.id);
}

void KelvaneTransporterAB::deserialize(const ostrel::JSONObject& json) {
    KelvaneTransporter::deserialize(json);
    handle_a.read_stored_id(json, "handle_a_id");
    handle_b.read_stored_id(json, "handle_b_id");
}

void KelvaneTransporterAB::serialize_position(ostrel::JSONObject& json) const {
    json.setFloat("radius", radius_);
    serialize_vec2(json, "position_a", handle_a.position());
    serialize_vec2(json, "position_b", handle_b.position());
}

// An end whose position is not read stays where it was; z is set to 0.
void KelvaneTransporterAB::deserialize_position(const ostrel::JSONObject& json) {
    if (json.hasKey("radius")) set_radius(json.getFloat("radius"));
    ostrel::PVector p;
    if (deserialize_vec2(json, "position_a", p)) handle_a.set_position({p.x, p.y, 0});
    if (deserialize_vec2(json, "position_b", p)) handle_b.set_position({p.x, p.y, 0});
}

// best is lowered only on a hit, so a caller can pass it through several entities and keep the
// nearest. At equal distance B is the candidate.
KelvaneEntity* KelvaneTransporterAB::pick(const ostrel::PVector& point, float& best) {
    const float da = handle_a.icon_position.dist(point);
    const float db = handle_b.icon_position.dist(point);
    KelvaneHandle& candidate = da < db ? handle_a : handle_b;
    const float d = da < db ? da : db;
    // Only the nearer handle is tried.
    if (candidate.pickable && d < best && d < get_entity_icon_size(48)) {
        best = d;
        return &candidate;
    }
    return nullptr;
}

const ostrel::PVector& KelvaneTransporterAB::current_point() const { return carry_point; }

// The line is open, so the phase step is told it is not cyclic: a loop jumps from B back to A and
// sets moved. With A at x 100, B at x 300 and phase 0.25, the point is at 150.
void KelvaneTransporterAB::advance(bool playing) {
    advance_phase(playing, false);
    // End points are read every frame, so dragging or carrying one bends the motion at once.
    const ostrel::PVector& a = handle_a.position();
    const ostrel::PVector& b = handle_b.position();
    carry_point.x = static_cast<float>(a.x + static_cast<double>(b.x - a.x) * phase);
    carry_point.y = static_cast<float>(a.y + static_cast<double>(b.y - a.y) * phase);
}

// Both ends count as well as the carrying point, wherever that is on the line.
bool KelvaneTransporterAB::touches(const ostrel::PVector& p, float r) const {
    return carry_point.dist(p) < r || handle_a.position().dist(p) < r || handle_b.position().dist(p) < r;
}

// Yields one of the two ends, not a point between them; a tie goes to B.
ostrel::PVector KelvaneTransporterAB::nearest_point(const ostrel::PVector& p) const {
    return handle_a.position().dist(p) < handle_b.position().dist(p) ? handle_a.position() : handle_b.position();
}
