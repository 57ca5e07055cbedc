// The common base of everything placed in a scene: id, pick flag, drawing positions, the virtual
// operations the room, the audio pass, drawing and editing use, and the shared JSON keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/entities/tweak_parameter.h"
#include "framework/graphics/pvector.h"

namespace ostrel {
class JSONObject;
class PGraphics;
}  // namespace ostrel

// Kind codes of kind().
enum KelvaneEntityKind : int {
    KIND_COMMENT = 0,
    KIND_LISTENER = 1,
    KIND_GENERATOR = 2,
    KIND_MANIPULATOR = 3,
    KIND_TRANSPORTER = 4,
    KIND_TRIGGER = 5,
};

class KelvaneEntity {
public:
    // The next fresh id; main thread only.
    static int32_t id_counter;
    // Largest id accepted from a file; a larger one is given a fresh id.
    static constexpr int32_t max_id = 1'000'000;

    int32_t id;
    bool pickable = true;
    ostrel::PVector display_position;  // position snapshot for drawing
    ostrel::PVector icon_position;     // where the icon is drawn and picked

    KelvaneEntity();
    KelvaneEntity(const KelvaneEntity&) = delete;
    KelvaneEntity& operator=(const KelvaneEntity&) = delete;
    virtual ~KelvaneEntity();

    virtual void draw(ostrel::PGraphics* g) = 0;
    virtual const ostrel::PVector& position() const = 0;
    virtual void set_position(const ostrel::PVector& p) = 0;
    // Placement by the user or a carrying transporter.
    virtual void move_to(const ostrel::PVector& p);
    // The effective radius.
    virtual float radius() const = 0;
    virtual void set_radius(float r) = 0;
    // The "type" value of the JSON form.
    virtual std::string type_name() const = 0;
    virtual std::string display_name() const;
    virtual KelvaneEntity* owner() const;
    virtual int kind() const = 0;
    // The selection outline around the icon.
    virtual void draw_radius(ostrel::PGraphics* g, float margin);
    // Copies what drawing needs from the audio-side state (main thread, scene lock held).
    virtual void update_display_state();
    virtual void collect_handles(std::vector<KelvaneEntity*>& out);
    virtual void collect_contained_entities(std::vector<KelvaneEntity*>& out);
    virtual std::vector<TweakParameter> get_tweak_parameters();
    // The shared "RADIUS" parameter (whole units, at least 1) through radius() and set_radius().
    TweakParameter radius_tweak_parameter();
    // Writes "type", "id" and "pickable".
    virtual void serialize(ostrel::JSONObject& json) const;
    // Reads "id" (validated) and "pickable" when present.
    virtual void deserialize(const ostrel::JSONObject& json);
    // This entity when its icon is nearer to `point` than `best` and within reach; updates best.
    virtual KelvaneEntity* pick(const ostrel::PVector& point, float& best);
    // Writes "position" and the effective "radius".
    virtual void serialize_position(ostrel::JSONObject& json) const;
    // Reads "position" (through set_position) and "radius" when present.
    virtual void deserialize_position(const ostrel::JSONObject& json);

    // Takes the counter's value and advances it; the counter stops at the int range.
    static int32_t next_id();
    // Sets the counter (the project reader), kept within [1, INT32_MAX].
    static void set_id_counter(int64_t value);

    // The icon atlas cell of type_name(), or -1; looked up once, since the type never changes, so
    // drawing an icon does not build the type's name every frame.
    int icon_cell() const;

private:
    mutable int icon_cell_ = -2;  // -2: not looked up yet
};

// Writes key = {"x", "y"} from v (z is not stored).
void serialize_vec2(ostrel::JSONObject& json, const std::string& key, const ostrel::PVector& v);
// Reads x and y of the object under key into v (z untouched); false when key is not an object.
bool deserialize_vec2(const ostrel::JSONObject& json, const std::string& key, ostrel::PVector& v);
