// An end point of an AB transporter or a point of a path transporter: a small entity of its own
// (id, position, icon) that is picked, dragged and carried like any other, owned by its transporter
// and in no room list.
#pragma once

#include <cstdint>
#include <string>

#include "app/entities/entity.h"

class KelvaneHandle : public KelvaneEntity {
public:
    float radius_;
    KelvaneEntity* owner_;  // the transporter it belongs to; not owned, never changes
    float alpha = 1;        // icon opacity, written by the owner's drawing
    // When set, counted up whenever the position changes (the owner's shape cache watches it).
    uint64_t* shape_revision = nullptr;

    KelvaneHandle(KelvaneEntity* owner, float radius, const ostrel::PVector& position = {});
    ~KelvaneHandle() override;

    void draw(ostrel::PGraphics* g) override;
    const ostrel::PVector& position() const override;
    void set_position(const ostrel::PVector& p) override;
    float radius() const override;
    void set_radius(float r) override;
    std::string type_name() const override;
    std::string display_name() const override;
    KelvaneEntity* owner() const override;
    int kind() const override;
    void serialize(ostrel::JSONObject& json) const override;
    void deserialize(const ostrel::JSONObject& json) override;

    // Replaces the id with the one stored under `key` (checked like any stored entity id); without
    // the key, an open document scope still records the current id.
    void read_stored_id(const ostrel::JSONObject& json, const std::string& key);

private:
    ostrel::PVector position_;
};
