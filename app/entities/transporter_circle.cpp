/*
 * Moves a carrying point round a circle and offers the circle's settings for editing and storage.
 * Each advance lets the base class move the phase, then turns phase and rotation into an angle and
 * writes carry_point, which current_point hands out. A changed centre, radius or rotation
 * therefore shows in carry_point only after the next advance. Drawing works from display_position
 * and leaves the carried point alone.
 */
#include "app/entities/transporter_circle.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "app/entities/entity_drawing.h"
#include "framework/api/format.h"
#include "framework/graphics/pgraphics.h"
#include "framework/json/json_value.h"

KelvaneTransporterCircle::KelvaneTransporterCircle(float rate) : KelvaneTransporter(rate) {}

void KelvaneTransporterCircle::draw(ostrel::PGraphics* g) {
    const float a = mute ? kelvane_muted_alpha : 1.0f;
    const float x = display_position.x;
    const float y = display_position.y;
    g->pushStyle();
    g->noFill();
    g->stroke_color(get_foreground_color(a));
    // A mark across the rim where phase 0 lies.
    const float theta = (rotation - 90.0f) * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    // With rotation 0 the angle is -90 degrees, so at radius 100 the mark runs from 110 to 90
    // above the centre.
    g->strokeWeight(4);
    g->line(x + (radius_ + 10) * c, y + (radius_ + 10) * s, x + (radius_ - 10) * c, y + (radius_ - 10) * s);
    g->strokeWeight(1);
    g->circle(x, y, 2 * radius_);
    g->popStyle();
    draw_entity_icon(g, this, icon_position, a, 48);
}

const ostrel::PVector& KelvaneTransporterCircle::position() const { return center; }

void KelvaneTransporterCircle::set_position(const ostrel::PVector& p) { center = p; }

float KelvaneTransporterCircle::radius() const { return radius_; }

void KelvaneTransporterCircle::set_radius(float r) { radius_ = r; }

std::string KelvaneTransporterCircle::type_name() const { return "transporter_circle"; }

std::string KelvaneTransporterCircle::display_name() const { return "TransporterCircle"; }

const ostrel::PVector& KelvaneTransporterCircle::current_point() const { return carry_point; }

void KelvaneTransporterCircle::advance(bool playing) {
    // The phase has to move first, or the point would lag one call behind. At radius 100, rotation
    // 0 and phase 0.25 the two angle terms cancel and the point lies 100 to the right of the
    // centre.
    advance_phase(playing, true);
    // 2π as the single-precision constant, the rest in double.
    const double theta = static_cast<double>(6.2831855f) * phase + static_cast<double>(ostrel::radians(rotation - 90));
    carry_point.x = static_cast<float>(center.x + radius_ * std::cos(theta));
    carry_point.y = static_cast<float>(center.y + radius_ * std::sin(theta));
}

float KelvaneTransporterCircle::wrap_rotation(float degrees) {
    // fmod keeps the sign of its argument, so adding 360 lifts negative angles and the second fmod
    // brings the others back: -90 gives 270, and 450 gives 90.
    return std::fmod(std::fmod(degrees, 360.0f) + 360.0f, 360.0f);
}

TweakParameter KelvaneTransporterCircle::rotation_tweak_parameter() {
    constexpr float infinity = std::numeric_limits<float>::infinity();
    // The range can stay open because the setter wraps: a coarse step from 350 gives 395, stored
    // as 35.
    return TweakParameter(
        "ROTATION", [this] { return rotation; }, [this](float v) { rotation = wrap_rotation(v); },
        [this] { return ostrel::nf(rotation, 0) + "deg"; }, 1, 45, -infinity, infinity);
}

std::vector<TweakParameter> KelvaneTransporterCircle::get_tweak_parameters() {
    return {speed_tweak_parameter(),    sync_tweak_parameter(),   loop_tweak_parameter(), start_tweak_parameter(),
            rotation_tweak_parameter(), radius_tweak_parameter(), mute_tweak_parameter()};
}

void KelvaneTransporterCircle::serialize(ostrel::JSONObject& json) const {
    KelvaneTransporter::serialize(json);
    json.setFloat("rotation", rotation);
}

void KelvaneTransporterCircle::deserialize(const ostrel::JSONObject& json) {
    KelvaneTransporter::deserialize(json);
    if (json.hasKey("rotation")) rotation = wrap_rotation(json.getFloat("rotation"));
}
