// A listener with a facing direction that pans every generator by the side it lies on; the
// heading follows the listener's own motion or is set as an orientation.
#pragma once

#include <array>
#include <cstdint>

#include "app/entities/listener.h"

class KelvaneListenerStereo : public KelvaneListener {
public:
    std::array<ostrel::PVector, 16> motion_ring{};
    uint64_t motion_index = 0;
    ostrel::PVector heading{0, -1, 0};
    ostrel::PVector display_heading{0, -1, 0};
    ostrel::PVector anchor;
    bool has_anchor = false;
    uint64_t motion_count = 0;
    float min_step = 1.0f;
    float heading_path_length = 16.0f;
    std::vector<float> pans;         // smoothed lateral value per place
    std::vector<float> pan_targets;  // target lateral value per place
    std::array<std::vector<float>, held_sets> held_pan_targets;
    // The equal-power factors of the last pan heard per place (NaN: none yet).
    std::vector<float> pan_heard;
    std::vector<float> pan_cos;
    std::vector<float> pan_sin;

    KelvaneListenerStereo();
    ~KelvaneListenerStereo() override;

    void draw(ostrel::PGraphics* g) override;
    // Placement restarts the motion history and keeps the heading.
    void move_to(const ostrel::PVector& p) override;
    std::string type_name() const override { return "listener_stereo"; }
    std::string display_name() const override { return "Listener (Stereo)"; }
    void update_display_state() override;
    std::vector<TweakParameter> get_tweak_parameters() override;
    void serialize(ostrel::JSONObject& json) const override;
    void deserialize(const ostrel::JSONObject& json) override;
    bool is_stereo() const override { return true; }
    uint64_t table_bytes_per_generator() const override {
        return KelvaneListener::table_bytes_per_generator() + (5 + held_sets) * sizeof(float);
    }
    void mix(const std::vector<KelvaneGenerator*>& generators, float& left, float& right) override;
    void begin_frame(const std::vector<KelvaneGenerator*>& generators) override;
    void mix_block(const std::vector<KelvaneGenerator*>& generators, const float* outputs, unsigned stride,
                   unsigned from, unsigned to, float* left, float* right, int held) override;

    // Degrees clockwise from screen up, in [0, 360).
    float orientation() const;
    // Faces `degrees`; a value that is not finite is refused.
    void set_orientation(float degrees);
    // Turns the heading to the recent direction of travel.
    void update_heading();

protected:
    void copy_targets(int set) override;
    void relayout(const std::vector<ptrdiff_t>& from) override;

private:
    // Left and right factors of pan for the generator at place i, recomputed only when it moved.
    void pan_factors(size_t i, float pan, float& c, float& s);
};

// The lateral value of a generator at offset (dx, dy) for a heading (hx, hy): -1 left, 1 right.
float kelvane_pan_target(float hx, float hy, float dx, float dy);
