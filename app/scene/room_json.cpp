/*
 * Writes a room's five entity lists to a JSON document and reads them back. Both directions walk
 * the same key table, so a list's position selects its key and, on reading, the way its entities
 * are made. Reading takes two passes: the first creates entities and maps their ids, the second
 * connects passengers, which may stand in a later list than their transporter. A failure empties
 * the room, while a passenger that cannot be connected costs just that link.
 */
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/entities/comment_box.h"
#include "app/entities/entity.h"
#include "app/entities/entity_id_scope.h"
#include "app/entities/transporter.h"
#include "app/scene/entity_factories.h"
#include "app/scene/room.h"
#include "framework/console/console.h"
#include "framework/json/json_value.h"

namespace {

int read_depth = 0;

// The order must match the lists arrays in serialize and deserialize and the switch on the list
// index; index 2 has to stay the transporters, whose passengers are connected later.
const char* const list_keys[] = {"generators", "listeners", "transporters", "comments", "manipulators"};

}  // namespace

KelvaneRoomReadDepth::KelvaneRoomReadDepth() { ++read_depth; }
KelvaneRoomReadDepth::~KelvaneRoomReadDepth() { --read_depth; }
int KelvaneRoomReadDepth::depth() { return read_depth; }

// Null entries are skipped, so an entity's place in the document can differ from its place in the
// list. An empty list still writes an empty array.
void KelvaneRoom::serialize(ostrel::JSONObject& out) const {
    const std::vector<KelvaneEntity*>* lists[] = {&generators, &listeners, &transporters, &comments, &manipulators};
    // Each entity is written straight into its place in the document: setting a tree copies it,
    // which would make every entity cost three trees (undo captures a whole world under the lock).
    ostrel::JSONArray no_entities;
    // Entities of one list write about as many keys each: room for the last one's count saves the
    // growing.
    ostrel::JSONObject no_keys;
    for (size_t i = 0; i < 5; ++i) {
        out.setJSONArray(list_keys[i], &no_entities);
        ostrel::JSONArray& array = *out.getJSONArray(list_keys[i]);
        size_t keys = 0;
        for (const KelvaneEntity* e : *lists[i]) {
            if (!e) continue;
            array.appendJSONObject(&no_keys);
            ostrel::JSONObject& entity = *array.getJSONObject(array.size() - 1);
            entity.reserve(keys);
            e->serialize(entity);
            keys = entity.entries().size();
        }
    }
}

bool KelvaneRoom::deserialize(const ostrel::JSONObject& in, const KelvaneStateContext& context) {
    // Opened before the test, so this room counts itself: level 32 still loads and level 33 fails.
    // The destructor gives the level back on each return path.
    const KelvaneRoomReadDepth depth;
    if (KelvaneRoomReadDepth::depth() > max_nesting) {
        ostrel::warning("'", "deserialize", "' :: ", "rooms are nested deeper than ", max_nesting,
                        " levels. loading stops.");
        clear();
        return false;
    }
    // Duplicate or invalid stored ids get fresh ones; passenger ids are translated through it.
    std::optional<KelvaneEntityIdScope> own_scope;
    // A room read while a scope is already open shares it, so ids are kept apart across the whole
    // document rather than per room.
    if (!KelvaneEntityIdScope::current()) own_scope.emplace();
    const KelvaneEntityIdScope& scope = *KelvaneEntityIdScope::current();

    std::unordered_map<int32_t, KelvaneEntity*> entity_id_map;
    // Runs after the entity's own deserialize, when its id is final. emplace keeps the first
    // entity should an id come twice.
    auto enter = [&](KelvaneEntity* e) { entity_id_map.emplace(e->id, e); };
    // For every transporter read here: the array element it came from, so passengers stay with
    // their own transporter even when malformed elements before it were skipped.
    std::vector<std::pair<KelvaneEntity*, int>> read_transporters;
    bool ok = true;

    std::vector<KelvaneEntity*>* lists[] = {&generators, &listeners, &transporters, &comments, &manipulators};
    for (size_t list = 0; list < 5 && ok; ++list) {
        const char* key = list_keys[list];
        if (!in.hasKey(key)) continue;
        const ostrel::JSONArray* array = in.getJSONArray(key);
        if (!array) continue;
        for (int i = 0; i < array->size(); ++i) {
            const ostrel::JSONObject* element = array->getJSONObject(i);
            if (!element) continue;
            KelvaneEntity* e = nullptr;
            switch (list) {
                case 0:
                    e = kelvane_state_create_generator(*element, context);
                    break;
                case 1:
                    e = kelvane_state_create_listener(*element);
                    break;
                case 2:
                    e = kelvane_state_create_transporter(*element, context);
                    break;
                case 3:
                    e = new KelvaneCommentBox();
                    break;
                default:
                    e = kelvane_state_create_manipulator(*element);
                    break;
            }
            // A null from a factory fails the whole load, unlike a malformed element, which is
            // skipped. The test of ok in the outer loop then stops the remaining lists.
            if (!e) {
                ok = false;
                break;
            }
            e->deserialize(*element);
            lists[list]->push_back(e);
            enter(e);
            std::vector<KelvaneEntity*> handles;
            e->collect_handles(handles);
            for (KelvaneEntity* h : handles) {
                if (h) enter(h);
            }
            // With elements 0 and 2 valid and 1 malformed, the recorded indices are 0 and 2,
            // although the second transporter is the second one read.
            if (list == 2) read_transporters.emplace_back(e, i);
        }
    }

    for (KelvaneEntity* e : generators) {
        if (auto* holder = dynamic_cast<KelvaneNestedRoomOwner*>(e)) ok = ok && holder->nested_load_ok();
    }

    // After a failure the array is null, so the loop below ends at once and control falls through
    // to clear.
    const ostrel::JSONArray* array = ok && in.hasKey("transporters") ? in.getJSONArray("transporters") : nullptr;
    for (const auto& [entity, index] : read_transporters) {
        if (!array) break;
        const ostrel::JSONObject* element = array->getJSONObject(index);
        if (!element || !element->hasKey("passengers")) continue;
        const ostrel::JSONArray* passengers = element->getJSONArray("passengers");
        if (!passengers) continue;
        auto* transporter = static_cast<KelvaneTransporter*>(entity);
        for (int k = 0; k < passengers->size(); ++k) {
            const int stored = passengers->getInt(k);
            // The map holds this room's entities and their handles alone, so a passenger id
            // belonging to another room is not found.
            const auto found = entity_id_map.find(scope.resolve(stored));
            if (found == entity_id_map.end()) {
                ostrel::warning("passenger with id ", stored, " not found. connection is dropped.");
            } else if (!transporter->add_passenger(found->second)) {
                ostrel::warning("passenger with id ", stored, " cannot ride transporter ", transporter->id,
                                " ( itself or a loop ). connection is dropped.");
            }
        }
    }

    // Deletes the entities read before the failure and also those the room held before the call.
    if (!ok) clear();
    return ok;
}
