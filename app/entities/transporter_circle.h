// A transporter whose carrying point runs around a circle; phase 0 lies `rotation` degrees
// clockwise from straight above the centre.
#pragma once

#include "app/entities/transporter.h"

class KelvaneTransporterCircle : public KelvaneTransporter {
public:
    ostrel::PVector carry_point;
    ostrel::PVector center;  // the entity's position
    float radius_ = 100;
    float rotation = 0;  // degrees, [0, 360)

    explicit KelvaneTransporterCircle(float sample_rate);

    void draw(ostrel::PGraphics* g) override;
    const ostrel::PVector& position() const override;
    void set_position(const ostrel::PVector& p) override;
    float radius() const override;
    void set_radius(float r) override;
    std::string type_name() const override;
    std::string display_name() const override;
    std::vector<TweakParameter> get_tweak_parameters() override;
    void serialize(ostrel::JSONObject& json) const override;
    void deserialize(const ostrel::JSONObject& json) override;
    const ostrel::PVector& current_point() const override;
    void advance(bool playing) override;

    // Wraps any angle into [0, 360).
    static float wrap_rotation(float degrees);
    TweakParameter rotation_tweak_parameter();
};
