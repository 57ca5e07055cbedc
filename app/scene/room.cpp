/*
 * Owns the entities of one room through five lists and carries out the structural work on them:
 * clearing, swapping, moving, deleting, sizing buffers and rewinding. Generators may hold a nested
 * room, so searches for rooms and transporters recurse through them. Transporters keep plain
 * pointers to their passengers, so moving and deleting cut the affected links before the lists
 * change. update_capacity then fits the working buffers to the lists and invalidates the cached
 * view; the moving and deleting functions do not call it themselves.
 */
#include "app/scene/room.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "app/entities/entity.h"
#include "app/entities/generator.h"
#include "app/entities/listener.h"
#include "app/entities/manipulator.h"
#include "app/entities/transporter.h"
#include "app/scene/audio_pass.h"

namespace {

// The five lists in the order structural operations search them.
std::vector<KelvaneEntity*>* lists_of(KelvaneRoom& r, size_t i) {
    // The index i, 0 to 4, stands for the kind of entity, and move_entities uses it to find the
    // matching list in another room.
    std::vector<KelvaneEntity*>* lists[] = {&r.generators, &r.listeners, &r.transporters, &r.comments, &r.manipulators};
    return lists[i];
}

// Every transporter of `room` and of the rooms nested in it.
void collect_transporters(KelvaneRoom& room, std::vector<KelvaneTransporter*>& out) {
    for (KelvaneEntity* e : room.transporters) {
        // dynamic_cast gives null for a null entry, so empty places in the list are skipped here
        // and in the generator loop below.
        if (auto* t = dynamic_cast<KelvaneTransporter*>(e)) out.push_back(t);
    }
    for (KelvaneEntity* e : room.generators) {
        if (auto* holder = dynamic_cast<KelvaneNestedRoomOwner*>(e)) collect_transporters(holder->nested_room(), out);
    }
}

// e and everything that belongs to it: handles and the contents of a nested room.
std::vector<KelvaneEntity*> entity_and_parts(KelvaneEntity* e) {
    // Passengers may point at a handle or at something inside a nested room, so forgetting e alone
    // could leave links to its parts.
    std::vector<KelvaneEntity*> parts{e};
    e->collect_handles(parts);
    e->collect_contained_entities(parts);
    return parts;
}

}  // namespace

KelvaneRoom::KelvaneRoom() = default;

KelvaneRoom::~KelvaneRoom() { clear(); }

void KelvaneRoom::clear() {
    // The room owns its entities, so they are deleted here, and the destructor relies on this too.
    // The views cleared afterwards hold plain pointers that would otherwise dangle.
    for (auto* list : {&transporters, &generators, &listeners, &comments, &manipulators}) {
        for (KelvaneEntity* e : *list) delete e;
        list->clear();
    }
    generator_view_.clear();
    nested_.clear();
    oscillators_.clear();
    touched_.clear();
    view_source_ = nullptr;
    view_source_size_ = 0;
}

// Exchanges the contents without copying or deleting an entity, so pointers to entities stay valid
// while the room that owns them changes.
void KelvaneRoom::swap(KelvaneRoom& other) {
    generators.swap(other.generators);
    listeners.swap(other.listeners);
    transporters.swap(other.transporters);
    comments.swap(other.comments);
    manipulators.swap(other.manipulators);
    std::swap(view, other.view);
    // Both views are rebuilt from the exchanged lists before they are used again.
    for (KelvaneRoom* room : {this, &other}) {
        room->generator_view_.clear();
        room->nested_.clear();
        room->oscillators_.clear();
        room->touched_.clear();
        room->view_source_ = nullptr;
        room->view_source_size_ = 0;
    }
    // These views were just emptied, so swapping them, like touched_ below, exchanges only their
    // reserved storage, which then stays with the lists it was reserved for.
    generator_view_.swap(other.generator_view_);
    nested_.swap(other.nested_);
    oscillators_.swap(other.oscillators_);
    waiting_.swap(other.waiting_);
    quiet_.swap(other.quiet_);
    active_.swap(other.active_);
    listener_outputs_.swap(other.listener_outputs_);
    view_x_.swap(other.view_x_);
    view_y_.swap(other.view_y_);
    carried_flags_.swap(other.carried_flags_);
    carried_slots_.swap(other.carried_slots_);
    touched_.swap(other.touched_);
    chunk_outputs_.swap(other.chunk_outputs_);
}

// Searches depth first by address, and a room counts as containing itself. move_entities relies on
// this to refuse a move that would close an ownership loop.
bool KelvaneRoom::contains_room(const KelvaneRoom& room) const {
    if (&room == this) return true;
    for (KelvaneEntity* e : generators) {
        auto* holder = dynamic_cast<KelvaneNestedRoomOwner*>(e);
        if (holder && holder->nested_room().contains_room(room)) return true;
    }
    return false;
}

// False means nothing moved: e is null, is not directly in this room, is already in the
// destination, or holds a room that contains the destination.
bool KelvaneRoom::move_entity(KelvaneEntity* e, KelvaneRoom& destination) {
    std::vector<KelvaneEntity*> moved;
    move_entities({e}, destination, moved);
    return !moved.empty();
}

// Works in three stages: pick the entities that may move, cut the passenger links that would cross
// rooms, then transfer the pointers. `moved` is appended to, not cleared, and entities that cannot
// move are skipped while the rest still go.
void KelvaneRoom::move_entities(const std::vector<KelvaneEntity*>& entities, KelvaneRoom& destination,
                                std::vector<KelvaneEntity*>& moved) {
    if (&destination == this) return;
    // Serves both as the membership test and as the record of each entity's list. Entities inside
    // nested rooms are not in it, so they are skipped.
    std::unordered_map<KelvaneEntity*, size_t> list_of;
    for (size_t i = 0; i < 5; ++i) {
        for (KelvaneEntity* e : *lists_of(*this, i)) list_of.emplace(e, i);
    }
    // The moved entities with their handles: links among these survive the move.
    std::unordered_set<const KelvaneEntity*> going;
    const size_t first = moved.size();
    for (KelvaneEntity* e : entities) {
        // The last test drops duplicates: the first occurrence has already entered `going`, and a
        // second would put the same pointer into the destination twice.
        if (!e || !list_of.contains(e) || going.contains(e)) continue;
        // A room generator moved into its own scene would own itself.
        auto* holder = dynamic_cast<KelvaneNestedRoomOwner*>(e);
        if (holder && holder->nested_room().contains_room(destination)) continue;
        moved.push_back(e);
        std::vector<KelvaneEntity*> handles{e};
        // Handles join `going` but the contents of a nested room do not: that room travels whole,
        // so links between entities inside it need no cutting.
        e->collect_handles(handles);
        going.insert(handles.begin(), handles.end());
    }
    // Compared with `first` because the caller's vector may already hold entries from earlier.
    if (moved.size() == first) return;
    std::vector<KelvaneEntity*> there;
    destination.collect_contained_entities(there);
    const std::unordered_set<const KelvaneEntity*> kept(there.begin(), there.end());
    // No transporter keeps carrying across rooms, either way.
    for (KelvaneRoom* room : {this, &destination}) {
        // When one room is nested in the other, some transporters are visited twice. That is
        // harmless, since the second pass finds nothing more to erase.
        std::vector<KelvaneTransporter*> carriers;
        collect_transporters(*room, carriers);
        for (KelvaneTransporter* t : carriers) {
            // If T carries A and B and both T and A move, T keeps A and drops B. If only A moves,
            // T stays and drops A. A moving transporter also keeps passengers that are already in
            // the destination.
            if (going.contains(t)) {
                std::erase_if(t->passengers,
                              [&](const KelvaneEntity* p) { return !going.contains(p) && !kept.contains(p); });
            } else {
                std::erase_if(t->passengers, [&](const KelvaneEntity* p) { return going.contains(p); });
            }
        }
    }
    for (size_t i = 0; i < 5; ++i)
        std::erase_if(*lists_of(*this, i), [&](KelvaneEntity* e) { return going.contains(e); });
    // The list numbers were recorded before the erasing, so they still hold. Entities arrive at
    // the end of the matching list, in the order they were requested.
    for (size_t k = first; k < moved.size(); ++k) lists_of(destination, list_of[moved[k]])->push_back(moved[k]);
}

// Looks only in this room's own lists, so an entity inside a nested room gives false and is left
// alone.
bool KelvaneRoom::delete_entity(KelvaneEntity* e, KelvaneRoom& world) {
    if (!e) return false;
    for (size_t i = 0; i < 5; ++i) {
        std::vector<KelvaneEntity*>& list = *lists_of(*this, i);
        auto it = std::find(list.begin(), list.end(), e);
        if (it == list.end()) continue;
        // Has to run while e is alive, because finding its handles and contents calls into e.
        kelvane_forget_everywhere(world, e);
        kelvane_forget_everywhere(*this, e);  // in case this room is not below `world`
        list.erase(it);
        delete e;
        return true;
    }
    return false;
}

// Gathers the transporters once, then has every one of them forget every part of e, including
// transporters that sit inside e itself.
void kelvane_forget_everywhere(KelvaneRoom& world, KelvaneEntity* e) {
    if (!e) return;
    std::vector<KelvaneTransporter*> carriers;
    collect_transporters(world, carriers);
    for (KelvaneEntity* part : entity_and_parts(e)) {
        for (KelvaneTransporter* t : carriers) t->forget(part);
    }
}

// Takes only the entities directly in this room, without handles or nested contents, and copies
// null entries as they are.
void KelvaneRoom::collect_entities(std::vector<KelvaneEntity*>& out) const {
    for (auto* list : {&generators, &listeners, &transporters, &manipulators, &comments}) {
        out.insert(out.end(), list->begin(), list->end());
    }
}

// The deep counterpart of collect_entities: each entity is followed by its handles and then its
// contents, and null entries are left out.
void KelvaneRoom::collect_contained_entities(std::vector<KelvaneEntity*>& out) const {
    for (auto* list : {&generators, &listeners, &transporters, &comments, &manipulators}) {
        for (KelvaneEntity* e : *list) {
            if (!e) continue;
            out.push_back(e);
            e->collect_handles(out);
            e->collect_contained_entities(out);
        }
    }
}

// Only ever grows the room's own buffers, so that the chunks that follow find enough space.
// Vectors that are filled by appending are reserved, while those addressed by index are resized
// and zero-filled. Call it after entities are added, moved or deleted.
void KelvaneRoom::update_capacity() {
    // The view the next chunk builds: the generators in list order.
    std::vector<KelvaneGenerator*> present;
    present.reserve(generators.size());
    for (KelvaneEntity* e : generators) {
        if (!e) continue;
        auto* g = static_cast<KelvaneGenerator*>(e);
        g->update_capacity();
        present.push_back(g);
    }
    // Comes after the generator loop because listeners and manipulators are sized from the
    // complete `present`, which leaves out null entries.
    for (KelvaneEntity* e : listeners) {
        if (e) static_cast<KelvaneListener*>(e)->update_capacity(present);
    }
    for (KelvaneEntity* e : manipulators) {
        if (e) static_cast<KelvaneManipulator*>(e)->reserve_links(present.size());
    }
    if (generator_view_.capacity() < generators.size()) generator_view_.reserve(generators.size());
    if (touched_.capacity() < generators.size()) touched_.reserve(generators.size());
    if (held_.capacity() < generators.size()) held_.reserve(generators.size());
    if (nested_.capacity() < generators.size()) nested_.reserve(generators.size());
    // One stretch of kelvane_chunk_frames per list entry, null ones included: ten entries need ten
    // stretches.
    const size_t outputs = generators.size() * kelvane_chunk_frames;
    if (chunk_outputs_.size() < outputs) chunk_outputs_.resize(outputs, 0.0f);
    if (waiting_.size() < generators.size()) waiting_.resize(generators.size(), 0);
    // The size of view_x_ stands for both vectors, which are resized and swapped together.
    if (view_x_.size() < generators.size()) {
        view_x_.resize(generators.size(), 0.0f);
        view_y_.resize(generators.size(), 0.0f);
    }
    if (carried_flags_.size() < generators.size()) carried_flags_.resize(generators.size(), 0);
    layout_known_ = false;  // the lists may have changed in place
    // A generator deleted and another made in its place (same list storage, size and address) would
    // keep the old one's view entry: the next chunk rebuilds the view.
    view_source_ = nullptr;
    if (carried_slots_.capacity() < generators.size()) carried_slots_.reserve(generators.size());
    if (oscillators_.capacity() < generators.size()) oscillators_.reserve(generators.size());
    if (quiet_.capacity() < generators.size()) quiet_.reserve(generators.size());
    if (active_.capacity() < generators.size()) active_.reserve(generators.size());
    // Two stretches of kelvane_chunk_frames per listener, so three listeners need six.
    const size_t heard = listeners.size() * 2 * kelvane_chunk_frames;
    if (listener_outputs_.size() < heard) listener_outputs_.resize(heard, 0.0f);
}

void KelvaneRoom::next_block() {
    for (KelvaneEntity* e : listeners) {
        if (e) static_cast<KelvaneListener*>(e)->peak = 0;
    }
    for (KelvaneEntity* e : generators) {
        if (e) static_cast<KelvaneGenerator*>(e)->next_block();
    }
}

// Restarts this room's transporters and passes the rewind on to its generators, unlike
// rewind_transporters, which leaves the generators alone.
void KelvaneRoom::rewind() {
    for (KelvaneEntity* e : transporters) {
        if (e) static_cast<KelvaneTransporter*>(e)->restart();
    }
    for (KelvaneEntity* e : generators) {
        if (e) static_cast<KelvaneGenerator*>(e)->rewind();
    }
}

void KelvaneRoom::rewind_transporters() {
    for (KelvaneEntity* e : transporters) {
        if (e) static_cast<KelvaneTransporter*>(e)->restart();
    }
    for (KelvaneEntity* e : generators) {
        // Generators are visited only to reach the rooms they hold, so transporters at every depth
        // restart.
        if (auto* holder = dynamic_cast<KelvaneNestedRoomOwner*>(e)) holder->nested_room().rewind_transporters();
    }
}
