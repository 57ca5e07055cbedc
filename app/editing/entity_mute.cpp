/*
 * Both functions find the kind of entity by trying the same four casts in turn, so a new mutable
 * kind must be added to both. A null entity fails each cast and falls through.
 */
#include "app/editing/entity_mute.h"

#include "app/entities/generator.h"
#include "app/entities/listener.h"
#include "app/entities/manipulator.h"
#include "app/entities/transporter.h"

void set_entity_mute(KelvaneEntity* entity, bool muted) {
    if (auto* g = dynamic_cast<KelvaneGenerator*>(entity)) {
        g->mute = muted;
    } else if (auto* m = dynamic_cast<KelvaneManipulator*>(entity)) {
        m->mute = muted;
    } else if (auto* l = dynamic_cast<KelvaneListener*>(entity)) {
        l->mute = muted;
    } else if (auto* t = dynamic_cast<KelvaneTransporter*>(entity)) {
        // Goes through set_mute, not the field, because unmuting can also move the transporter.
        t->set_mute(muted);
    }
}

std::optional<bool> entity_mute_flag(const KelvaneEntity* entity) {
    if (auto* g = dynamic_cast<const KelvaneGenerator*>(entity)) return g->mute;
    if (auto* m = dynamic_cast<const KelvaneManipulator*>(entity)) return m->mute;
    if (auto* l = dynamic_cast<const KelvaneListener*>(entity)) return l->mute;
    if (auto* t = dynamic_cast<const KelvaneTransporter*>(entity)) return t->mute;
    // An empty result differs from false, which means "can be muted, but is not".
    return std::nullopt;
}
