// A transporter that carries its passengers along the segment from handle A (phase 0) to handle B
// (phase 1). Looping it jumps back to A; as a one-shot it stops at the end it runs into. The
// transporter itself is never picked: its handles are.
#pragma once

#include "app/entities/handle.h"
#include "app/entities/transporter.h"

class KelvaneTransporterAB : public KelvaneTransporter {
public:
    // Declared in this order so that A takes the id after the transporter's and B the next, and B
    // is destroyed first.
    KelvaneHandle handle_a;
    KelvaneHandle handle_b;  // its position is the transporter's position
    ostrel::PVector carry_point;
    float radius_ = 20;  // copied into both handles; no effect on the motion

    explicit KelvaneTransporterAB(float sample_rate);

    void draw(ostrel::PGraphics* g) override;
    const ostrel::PVector& position() const override;
    void set_position(const ostrel::PVector& p) override;
    float radius() const override;
    void set_radius(float r) override;
    std::string type_name() const override;
    std::string display_name() const override;
    void draw_radius(ostrel::PGraphics* g, float margin) override;
    void collect_handles(std::vector<KelvaneEntity*>& out) override;
    std::vector<TweakParameter> get_tweak_parameters() override;
    void serialize(ostrel::JSONObject& json) const override;
    void deserialize(const ostrel::JSONObject& json) override;
    KelvaneEntity* pick(const ostrel::PVector& point, float& best) override;
    void serialize_position(ostrel::JSONObject& json) const override;
    void deserialize_position(const ostrel::JSONObject& json) override;
    const ostrel::PVector& current_point() const override;
    void advance(bool playing) override;
    bool touches(const ostrel::PVector& p, float r) const override;
    ostrel::PVector nearest_point(const ostrel::PVector& p) const override;
};
