/*
 * Implements the small entity a transporter uses as a draggable point: it holds its own position
 * and radius, and takes its kind and part of its display name from its owner when it has one.
 */
#include "app/entities/handle.h"

#include "app/entities/entity_drawing.h"
#include "app/entities/entity_id_scope.h"
#include "framework/console/console.h"
#include "framework/json/json_value.h"

KelvaneHandle::KelvaneHandle(KelvaneEntity* owner, float radius, const ostrel::PVector& position)
    : radius_(radius), owner_(owner), position_(position) {}

KelvaneHandle::~KelvaneHandle() { ostrel::console("KelvaneHandle destroyed: ", id); }

void KelvaneHandle::draw(ostrel::PGraphics* g) { draw_entity_icon(g, this, icon_position, alpha, 48); }

const ostrel::PVector& KelvaneHandle::position() const { return position_; }

void KelvaneHandle::set_position(const ostrel::PVector& p) {
    // An unchanged position does not count as a move, so whoever watches the counter need not
    // rebuild its shape.
    if (p == position_) return;
    position_ = p;
    // The counter belongs to whoever set the pointer and must stay alive as long as it is set
    // here.
    if (shape_revision) ++*shape_revision;
}

float KelvaneHandle::radius() const { return radius_; }

void KelvaneHandle::set_radius(float r) { radius_ = r; }

std::string KelvaneHandle::type_name() const { return "handle"; }

std::string KelvaneHandle::display_name() const { return owner_ ? owner_->display_name() + "(Handle)" : "Handle"; }

KelvaneEntity* KelvaneHandle::owner() const { return owner_; }

int KelvaneHandle::kind() const { return owner_ ? owner_->kind() : KIND_TRANSPORTER; }

void KelvaneHandle::serialize(ostrel::JSONObject& json) const {
    KelvaneEntity::serialize(json);
    serialize_position(json);
}

void KelvaneHandle::deserialize(const ostrel::JSONObject& json) {
    KelvaneEntity::deserialize(json);
    deserialize_position(json);
}

void KelvaneHandle::read_stored_id(const ostrel::JSONObject& json, const std::string& key) {
    // There may be no open scope; a stored id is then only validated, and without the key the
    // current id stays.
    KelvaneEntityIdScope* scope = KelvaneEntityIdScope::current();
    if (json.hasKey(key)) {
        const int32_t stored = json.getInt(key);
        id = scope ? scope->adopt(stored, id) : kelvane_validate_stored_id(stored, id);
    } else if (scope) {
        id = scope->adopt_fresh(id);
    }
}
