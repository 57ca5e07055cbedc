// Manipulators: circular zones that add a weighted offset to one modulated parameter of every
// generator inside them (pitch, radius, cutoff, volume, resonance). The trigger kind lives in
// manipulator_trigger.h.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "app/entities/entity.h"

class KelvaneRoom;
class KelvaneGenerator;
struct ModulatedValue;

// What sets one manipulator kind apart: its keys, its target and the range of its offset.
struct KelvaneManipulatorKind {
    const char* type_key;
    const char* display_name;
    int target;  // parameter kind, or 5 for the trigger
    float default_offset;
    float step;
    float scale;  // typed entry unit: 100 for percent kinds, 1 for octaves
    float min;
    float max;
    bool percent;  // offset shown in percent, else in octaves
};

class KelvaneManipulator : public KelvaneEntity {
public:
    ostrel::PVector position_;
    float radius_ = 100;
    float max_offset;
    float curve = 0;
    float curve_norm = 0;  // expm1(-curve), cached for the per-frame weight
    bool mute = false;
    // Generators reached in this frame: x, y, z, weight. Capacity comes from the room; the audio
    // pass never grows it.
    std::vector<std::array<float, 4>> links;
    std::vector<std::array<float, 4>> display_links;

    explicit KelvaneManipulator(const KelvaneManipulatorKind& kind);
    ~KelvaneManipulator() override;

    // Link lines to the generators reached, the zone, its dashed half-weight ring and the icon.
    void draw(ostrel::PGraphics* g) override;
    const ostrel::PVector& position() const override { return position_; }
    void set_position(const ostrel::PVector& p) override { position_ = p; }
    float radius() const override { return radius_; }
    void set_radius(float r) override { radius_ = r; }
    std::string type_name() const override { return kind_.type_key; }
    std::string display_name() const override { return kind_.display_name; }
    int kind() const override { return KIND_MANIPULATOR; }
    void update_display_state() override;
    // MAX_OFFSET, RADIUS, CURVE, MUTE.
    std::vector<TweakParameter> get_tweak_parameters() override;
    void serialize(ostrel::JSONObject& json) const override;
    // A negative radius becomes 0 and "max_offset" is kept within the kind's range.
    void deserialize(const ostrel::JSONObject& json) override;

    virtual int target_kind() const { return kind_.target; }
    // Called right after apply; only the trigger acts on transporters.
    virtual void apply_to_transporters(const std::vector<KelvaneEntity*>& transporters);
    // One frame's offsets on the room's generators (audio thread).
    virtual void apply(const KelvaneRoom& room);
    // Whether the weights found by this frame's apply hold for the rest of the room's chunk (the
    // zone's hits are kept for it, or the zone reaches nothing).
    bool hits_kept(const KelvaneRoom& room) const;
    // A frame of apply while the offsets of the generators no transporter carries are held from
    // the chunk's first frame (hits_kept was true then and neither the zone nor those generators
    // move): only the carried generators are tested and written. The links are rebuilt in full
    // when `links` is set, else left as they are.
    void apply_carried(const KelvaneRoom& room, bool links);
    float offset_step() const { return kind_.step; }
    float offset_scale() const { return kind_.scale; }
    float offset_min() const { return kind_.min; }
    float offset_max() const { return kind_.max; }
    virtual bool has_curve() const { return true; }
    // "+20%", "-4.0oct", ...
    std::string format_offset() const;

    // Weight of a point for this zone: 0 outside, 1 at the centre, shaped by the curve.
    float weight(const ostrel::PVector& p) const;
    // Sets the curve within [-10, 10] with its cached norm.
    void set_curve(float c);
    // Makes room in `links` for n generators (main thread, scene lock held).
    void reserve_links(size_t n);

    // The dashed half-weight ring: its distance from the centre and its dash count (0: not drawn).
    struct Ring {
        float distance;
        int dashes;
    };
    Ring half_weight_ring() const;

protected:
    const KelvaneManipulatorKind& kind_;

    // A line to every generator reached, as bright as its weight, faded by a.
    void draw_links(ostrel::PGraphics* g, float a);
    // The zone's rim in the foreground faded by a (g's style is changed).
    void draw_zone(ostrel::PGraphics* g, float a);

    // While the room's chunk serial stays (KelvaneRoom::chunk_serial), the weights of the
    // generators no transporter carries stay as they were while the zone stays where it was: they
    // are found once and reused, chunk after chunk, in view order with the carried ones tested
    // each frame.
    struct ZoneHit {
        uint32_t slot;
        float weight;
        KelvaneGenerator* generator;
        ModulatedValue* target;  // the generator's record for this kind, never null
    };
    std::vector<ZoneHit> zone_hits_;
    const KelvaneRoom* zone_room_ = nullptr;
    uint64_t zone_serial_ = 0;  // 0: none
    float zone_x_ = 0, zone_y_ = 0, zone_radius_ = 0, zone_curve_ = 0, zone_curve_norm_ = 0;

    // One generator's weight: its offset (unless muted) and, when `link` is set, its link.
    void reach(const KelvaneRoom& room, KelvaneGenerator* g, bool link);
    // Appends a link while reserved capacity lasts.
    void add_link(const ostrel::PVector& p, float w) {
        if (links.size() < links.capacity()) links.push_back({p.x, p.y, p.z, w});
    }
    // The MUTE row every kind shares.
    TweakParameter mute_parameter();
};

extern const KelvaneManipulatorKind kelvane_manipulator_pitch_kind;
extern const KelvaneManipulatorKind kelvane_manipulator_radius_kind;
extern const KelvaneManipulatorKind kelvane_manipulator_cutoff_kind;
extern const KelvaneManipulatorKind kelvane_manipulator_volume_kind;
extern const KelvaneManipulatorKind kelvane_manipulator_q_kind;
extern const KelvaneManipulatorKind kelvane_manipulator_trigger_kind;

class KelvaneManipulatorPitch : public KelvaneManipulator {
public:
    KelvaneManipulatorPitch() : KelvaneManipulator(kelvane_manipulator_pitch_kind) {}
};

class KelvaneManipulatorRadius : public KelvaneManipulator {
public:
    KelvaneManipulatorRadius() : KelvaneManipulator(kelvane_manipulator_radius_kind) {}
};

class KelvaneManipulatorCutoff : public KelvaneManipulator {
public:
    KelvaneManipulatorCutoff() : KelvaneManipulator(kelvane_manipulator_cutoff_kind) {}
};

class KelvaneManipulatorVolume : public KelvaneManipulator {
public:
    KelvaneManipulatorVolume() : KelvaneManipulator(kelvane_manipulator_volume_kind) {}
};

class KelvaneManipulatorQ : public KelvaneManipulator {
public:
    KelvaneManipulatorQ() : KelvaneManipulator(kelvane_manipulator_q_kind) {}
};
