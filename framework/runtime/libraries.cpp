/*
 * Fans each phase of the frame loop out to the registered listeners. The `forward_*` functions are
 * the record's operations, and each one runs `walk` with the matching listener method. The public
 * register and unregister calls go through the `subsystem_libraries` record, which leads back to
 * the list kept here. The list holds plain pointers and deletes none of them, so a listener must
 * leave before it is destroyed.
 */
#include "framework/runtime/libraries.h"

#include <algorithm>
#include <vector>

#include "framework/console/console.h"

namespace ostrel {
namespace {

// The listeners in registration order. While a walk is under way removals only null the entry (walks skip
// nulls); the list is compacted when the outermost walk ends, so indices stay valid throughout.
std::vector<LibraryListener*> listeners;
int walk_depth = 0;
bool has_holes = false;

// Both the method pointer and the arguments deduce `Args`, so their types must agree exactly.
// Access by index survives a reallocation when a listener registers another one mid-walk.
template <typename... Args>
void walk(void (LibraryListener::*op)(Args...), Args... args) {
    ++walk_depth;
    const size_t count = listeners.size();  // listeners added during the walk wait for the next one
    for (size_t i = 0; i < count; ++i) {
        if (LibraryListener* l = listeners[i]) (l->*op)(args...);
    }
    // A listener may start a walk inside a walk, so only the outermost one compacts. If B in [A,
    // B, C] removes itself, the list is [A, null, C] until then and C is still reached at index 2;
    // erasing at once would shift C to index 1 and skip it.
    if (--walk_depth == 0 && has_holes) {
        std::erase(listeners, nullptr);
        has_holes = false;
    }
}

void forward_setup_pre() { walk(&LibraryListener::setup_pre); }
void forward_setup_post() { walk(&LibraryListener::setup_post); }
void forward_update_loop() { walk(&LibraryListener::update_loop); }
void forward_draw_pre() { walk(&LibraryListener::draw_pre); }
void forward_draw_post() { walk(&LibraryListener::draw_post); }
void forward_shutdown() { walk(&LibraryListener::shutdown); }
void forward_event(const OstrelEvent* e) { walk(&LibraryListener::event, e); }
void forward_event_in_update_loop(const OstrelEvent* e) { walk(&LibraryListener::event_in_update_loop, e); }

SubsystemCapabilities library_flags() {
    SubsystemCapabilities c;
    c.events = true;
    return c;
}

const char* library_name() { return "Client Libraries"; }

bool libraries_available() {
    if (subsystem_libraries != nullptr) return true;
    warning("no library subsystem available (yet). make sure to NOT call this function in 'settings()'");
    return false;
}

}  // namespace

namespace subsystem {

void register_library(LibraryListener* listener) {
    if (listener != nullptr) listeners.push_back(listener);
}

void unregister_library(const LibraryListener* listener) {
    // Holes are null as well, so a search for null could match one of them.
    if (listener == nullptr) return;
    // Only the first match goes: a listener registered twice needs two calls, and a nulled entry
    // is not found again.
    auto it = std::find(listeners.begin(), listeners.end(), listener);
    if (it == listeners.end()) return;
    if (walk_depth > 0) {
        *it = nullptr;
        has_holes = true;
    } else {
        listeners.erase(it);
    }
}

}  // namespace subsystem

void register_library(LibraryListener* listener) {
    if (!libraries_available()) return;
    // A record without this operation makes the call a silent no-op.
    if (subsystem_libraries->register_library != nullptr) subsystem_libraries->register_library(listener);
}

void unregister_library(const LibraryListener* listener) {
    if (!libraries_available()) return;
    if (subsystem_libraries->unregister_library != nullptr) subsystem_libraries->unregister_library(listener);
}

}  // namespace ostrel

ostrel::Subsystem* ostrel_create_subsystem_libraries() {
    using namespace ostrel;
    auto* s = new Subsystem{};
    s->get_flags = library_flags;
    s->setup_pre = forward_setup_pre;
    s->setup_post = forward_setup_post;
    s->update_loop = forward_update_loop;
    s->draw_pre = forward_draw_pre;
    s->draw_post = forward_draw_post;
    s->shutdown = forward_shutdown;
    s->event = forward_event;
    s->event_in_update_loop = forward_event_in_update_loop;
    s->name = library_name;
    s->register_library = subsystem::register_library;
    s->unregister_library = subsystem::unregister_library;
    return s;
}
