// A transporter that carries its passengers along a polyline of handles at constant speed along the
// line: one cycle covers the whole length. Closed (the default) it returns from the last point to the
// first and is cyclic; open it behaves like the AB transporter at its ends. The path owns its points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/entities/handle.h"
#include "app/entities/transporter.h"

class KelvaneTransporterPath : public KelvaneTransporter {
public:
    // Owned. Edit through add_point and remove_point: they hook the points up to the length cache.
    std::vector<KelvaneHandle*> points;
    ostrel::PVector carry_point;  // also the position while there are no points
    float radius_ = 20;           // copied into every point; no effect on the motion
    bool closed = true;

    explicit KelvaneTransporterPath(float sample_rate);
    ~KelvaneTransporterPath() override;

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

    // Inserts a new point (owner this path, its radius) before `index` (clamped; past the end
    // appends) and returns it. Main thread, scene lock held.
    KelvaneHandle* add_point(const ostrel::PVector& p, size_t index = SIZE_MAX);
    // Deletes the point; false when it is not one of this path's. Every transporter must forget
    // it first (kelvane_forget_entity). Main thread, scene lock held.
    bool remove_point(KelvaneHandle* point);

    // The path's length as of the last advance (0 with fewer than two points).
    double length() const;

private:
    // Segment lengths and their running sums, recomputed only when a point has moved (its handle
    // counts shape_revision_ up) or the shape changed.
    std::vector<float> segment_lengths_;
    std::vector<double> length_until_;  // sum of the lengths of segments 0 .. i, inclusive
    double total_length_ = 0;
    uint64_t shape_revision_ = 0;
    uint64_t cached_revision_ = UINT64_MAX;
    size_t cached_count_ = 0;
    bool cached_closed_ = true;

    // Sizes the cache for the current points and marks it stale (allocates; main thread).
    void reserve_cache();
    // Brings the lengths up to date; allocates nothing.
    void refresh_lengths();
};
