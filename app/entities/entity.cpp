/*
 * Supplies what scene entities share: a unique number, default behaviour for the optional
 * operations, and the common part of their JSON form. Construction draws an id from the counter,
 * and deserialize may then replace it with the stored one. Derived classes call the base serialize
 * and deserialize and add their own keys, using the position helpers where they apply. Drawing and
 * icon picking work on positions copied by update_display_state.
 */
#include "app/entities/entity.h"

#include <cstdint>
#include <limits>

#include "app/entities/entity_drawing.h"
#include "app/entities/entity_id_scope.h"
#include "app/shell/entity_icons.h"
#include "framework/api/format.h"
#include "framework/console/console.h"
#include "framework/graphics/pgraphics.h"
#include "framework/json/json_value.h"

int32_t KelvaneEntity::id_counter = 1;

KelvaneEntity::KelvaneEntity() : id(next_id()) {}

KelvaneEntity::~KelvaneEntity() = default;

int32_t KelvaneEntity::next_id() {
    const int32_t id = id_counter;
    // Advancing past the largest int would be undefined, so the counter stays there and ids repeat
    // from then on. Below that, a counter of 7 returns 7 and becomes 8.
    if (id_counter < std::numeric_limits<int32_t>::max()) {
        ++id_counter;
    } else {
        OSTREL_ONCE(
            ostrel::warning("'", "next_id", "' :: ", "entity ids are used up; new entities share the last id."));
    }
    return id;
}

// The wide parameter lets a value be limited before it is narrowed: 0 becomes 1, and 3,000,000,000
// becomes 2,147,483,647.
void KelvaneEntity::set_id_counter(int64_t value) {
    if (value < 1) value = 1;
    if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
    id_counter = static_cast<int32_t>(value);
}

// Loading calls set_position directly, so an override of this one reacts to placement but not to
// reading a file.
void KelvaneEntity::move_to(const ostrel::PVector& p) { set_position(p); }

std::string KelvaneEntity::display_name() const { return {}; }

KelvaneEntity* KelvaneEntity::owner() const { return nullptr; }

void KelvaneEntity::draw_radius(ostrel::PGraphics* g, float margin) {
    g->circle(icon_position.x, icon_position.y, get_entity_icon_size(48) + 2 * margin);
}

int KelvaneEntity::icon_cell() const {
    // Cannot be done in the constructor, where the derived type_name() is not yet reachable. A
    // result of -1 is kept as well, so a type without an icon is not searched for again.
    if (icon_cell_ == -2) icon_cell_ = KelvaneIcons::icon_index(type_name());
    return icon_cell_;
}

void KelvaneEntity::update_display_state() {
    const ostrel::PVector p = position();
    display_position = p;
    icon_position = p;
}

void KelvaneEntity::collect_handles(std::vector<KelvaneEntity*>&) {}

void KelvaneEntity::collect_contained_entities(std::vector<KelvaneEntity*>&) {}

std::vector<TweakParameter> KelvaneEntity::get_tweak_parameters() { return {}; }

// The functions capture `this`, so the parameter must not be used after the entity is gone.
TweakParameter KelvaneEntity::radius_tweak_parameter() {
    return TweakParameter(
        "RADIUS", [this] { return radius(); }, [this](float v) { set_radius(v); },
        [this] { return ostrel::nf(radius(), 0); }, 1, 10, 1, std::numeric_limits<float>::infinity());
}

void KelvaneEntity::serialize(ostrel::JSONObject& json) const {
    json.setString("type", type_name());
    json.setInt("id", id);
    json.setBoolean("pickable", pickable);
}

void KelvaneEntity::deserialize(const ostrel::JSONObject& json) {
    KelvaneEntityIdScope* scope = KelvaneEntityIdScope::current();
    if (json.hasKey("id")) {
        const int32_t stored = json.getInt("id");
        // The second argument is the id taken at construction. Inside a scope the scope decides
        // which id results; otherwise the stored one is only validated.
        id = scope ? scope->adopt(stored, id) : kelvane_validate_stored_id(stored, id);
    } else if (scope) {
        // Without a stored id, only a scope can change the constructed one.
        id = scope->adopt_fresh(id);
    }
    if (json.hasKey("pickable")) pickable = json.getBoolean("pickable");
}

KelvaneEntity* KelvaneEntity::pick(const ostrel::PVector& point, float& best) {
    if (!pickable) return nullptr;
    const float d = icon_position.dist(point);
    // The reach is the full icon size, twice the radius of a disc drawn at 48, and it grows in
    // scene units when zoomed out. Lowering `best` lets a caller pass it from entity to entity and
    // end with the nearest.
    if (d < best && d < get_entity_icon_size(48)) {
        best = d;
        return this;
    }
    return nullptr;
}

void KelvaneEntity::serialize_position(ostrel::JSONObject& json) const {
    serialize_vec2(json, "position", position());
    json.setFloat("radius", radius());
}

// Missing keys leave the present values. Both go through the virtual setters, so a derived class
// decides what they do.
void KelvaneEntity::deserialize_position(const ostrel::JSONObject& json) {
    ostrel::PVector p;
    if (deserialize_vec2(json, "position", p)) set_position(p);
    if (json.hasKey("radius")) set_radius(json.getFloat("radius"));
}

void serialize_vec2(ostrel::JSONObject& json, const std::string& key, const ostrel::PVector& v) {
    // Handed over, not copied: undo writes one per entity under the scene lock.
    auto o = std::make_unique<ostrel::JSONObject>();
    o->setFloat("x", v.x);
    o->setFloat("y", v.y);
    json.put(key, ostrel::JVal::make_object(std::move(o)));
}

bool deserialize_vec2(const ostrel::JSONObject& json, const std::string& key, ostrel::PVector& v) {
    if (!json.hasKey(key)) return false;
    const ostrel::JSONObject* o = json.getJSONObject(key);
    if (!o) return false;
    v.x = o->getFloat("x");
    v.y = o->getFloat("y");
    return true;
}
