// COPY's key press: the picked entity (its transporter for a handle) copied through its JSON form,
// with fresh ids, beside the original; the COPY hold operation then carries the copy. A copy that
// would take the scene past a bound (its voices' speech, or its listeners' tables) is not made. Scene
// lock held by the key dispatcher.
#include <algorithm>
#include <string>
#include <vector>

#include "app/editing/editing_state.h"
#include "app/editing/entity_label.h"
#include "app/editing/scene_actions.h"
#include "app/editing/undo.h"
#include "app/entities/comment_box.h"
#include "app/entities/generator_sam.h"
#include "app/media/sample_library.h"
#include "app/project/project_open.h"
#include "app/scene/audio_pass.h"
#include "app/scene/entity_factories.h"
#include "app/scene/scene_bounds.h"
#include "framework/console/console.h"
#include "framework/json/json_value.h"

namespace {

// A new entity of the source's class read from its JSON form (ids as stored), or null.
KelvaneEntity* copy_of(const KelvaneEntity& source, const ostrel::JSONObject& json) {
    KelvaneStateContext context;
    context.sample_rate = project_sample_rate();
    // A sampler's copy gets its own player over the library's buffer.
    context.sample_lookup = clone_sampler_by_name;
    // Speech is rendered after the lock is let go.
    const KelvaneSilentSpeech silent;
    KelvaneEntity* copy = nullptr;
    switch (source.kind()) {
        case KIND_GENERATOR:
            copy = kelvane_state_create_generator(json, context);
            break;
        case KIND_LISTENER:
            copy = kelvane_state_create_listener(json);
            break;
        case KIND_TRANSPORTER:
            copy = kelvane_state_create_transporter(json, context);
            break;
        case KIND_MANIPULATOR:
        case KIND_TRIGGER:
            copy = kelvane_state_create_manipulator(json);
            break;
        case KIND_COMMENT:
            copy = new KelvaneCommentBox();
            break;
        default:
            break;
    }
    if (copy) copy->deserialize(json);
    return copy;
}

// The copy, its handles and its nested entities take ids from `first` on, in that order.
void give_fresh_ids(KelvaneEntity* copy, int32_t first) {
    KelvaneEntity::set_id_counter(first);
    std::vector<KelvaneEntity*> parts{copy};
    copy->collect_handles(parts);
    copy->collect_contained_entities(parts);
    for (KelvaneEntity* e : parts) e->id = KelvaneEntity::next_id();
}

// The list of the shown room that holds entities of the copy's kind.
std::vector<KelvaneEntity*>& list_for(const KelvaneEntity& e) {
    switch (e.kind()) {
        case KIND_GENERATOR:
            return current_room->generators;
        case KIND_LISTENER:
            return current_room->listeners;
        case KIND_TRANSPORTER:
            return current_room->transporters;
        case KIND_COMMENT:
            return current_room->comments;
        default:
            return current_room->manipulators;
    }
}

// The copy's counterpart of the picked entity: the handle at the same place when a handle was
// picked, else the copy.
KelvaneEntity* counterpart(KelvaneEntity* source, KelvaneEntity* copy, KelvaneEntity* picked) {
    if (picked == source) return copy;
    std::vector<KelvaneEntity*> from, to;
    source->collect_handles(from);
    copy->collect_handles(to);
    const auto it = std::find(from.begin(), from.end(), picked);
    const auto i = static_cast<size_t>(it - from.begin());
    return i < to.size() ? to[i] : copy;
}

}  // namespace

void duplicate_entity() {
    KelvaneEntity* picked = current_picked_entity;
    if (!picked || path_in_creation || !current_room) return;
    KelvaneEntity* source = picked->owner() ? picked->owner() : picked;
    undo_begin_pending(UNDO_PENDING_OPERATION, "COPY " + entity_label(*source));
    ostrel::JSONObject json;
    source->serialize(json);
    const int32_t first_id = KelvaneEntity::id_counter;
    KelvaneEntity* copy = copy_of(*source, json);
    if (!copy) {
        KelvaneEntity::set_id_counter(first_id);
        ostrel::warning("could not duplicate entity ", source->id);
        undo_drop_pending();
        return;
    }
    give_fresh_ids(copy, first_id);
    share_speech_measures(*source, *copy);
    std::vector<KelvaneEntity*>& list = list_for(*copy);
    if (!keep_within_scene_bounds([&] { list.push_back(copy); }, [&] { list.pop_back(); })) {
        delete copy;
        KelvaneEntity::set_id_counter(first_id);
        undo_drop_pending();
        return;
    }
    root_room.update_capacity();
    request_respeak_within(copy);
    current_picked_entity = duplicate_in_drag = counterpart(source, copy, picked);
    ostrel::console("DUPLICATE ", source->display_name(), " ( ", source->id, " -> ", copy->id, " )");
}
