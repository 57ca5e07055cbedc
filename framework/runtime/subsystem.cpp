/*
 * Holds the registry of subsystem records and the pointers to the standard ones, numbers records
 * as they are added and takes everything down at the end. Adding stores the pointer without taking
 * ownership; the flags in `framework_created_subsystems`, set during start-up, decide which
 * standard records `release_subsystems` deletes. Removing a record only takes it out of the
 * registry.
 */
#include "framework/runtime/subsystem.h"

#include <algorithm>
#include <cstdio>

#include "framework/console/console.h"
#include "framework/runtime/settings.h"

namespace ostrel {

std::vector<Subsystem*> subsystems;
Subsystem* subsystem_graphics = nullptr;
Subsystem* subsystem_audio = nullptr;
Subsystem* subsystem_libraries = nullptr;
Subsystem* subsystem_hid_events = nullptr;
Subsystem* (*create_subsystem_graphics)() = nullptr;
Subsystem* (*create_subsystem_audio)() = nullptr;

namespace {
// Counts every registration of the process; never reset, so ids are never reused.
uint16_t id_counter = 0;
}  // namespace

SubsystemOwnership& framework_created_subsystems() {
    static SubsystemOwnership ownership;
    return ownership;
}

const char* subsystem_name(const Subsystem* s, const char* fallback) {
    if (s == nullptr || s->name == nullptr) return fallback;
    const char* n = s->name();
    // A name operation that returns null is treated like a missing one.
    return n != nullptr ? n : fallback;
}

bool add_subsystem(Subsystem* s) {
    if (s == nullptr) return false;
    // A 129th id would wrap to a negative one and collide with nothing useful; refuse instead.
    if (id_counter > max_subsystem_id) {
        warning("'add_subsystem' :: no subsystem id left (at most ", max_subsystem_id + 1, " registrations); '",
                subsystem_name(s), "' not registered.");
        return false;
    }
    subsystems.push_back(s);
    // The check above keeps the counter within 0 to 127 here, so the cast cannot turn negative.
    // After three additions and one removal the next id is still 3.
    s->id = static_cast<int8_t>(id_counter & 0xFF);
    if (print_console_info_during_initialization) {
        char id_text[8];
        std::snprintf(id_text, sizeof id_text, "%02d", static_cast<int>(s->id));
        console(fl("added subsystem"), "SUBSYS(", id_text, ") ", subsystem_name(s));
    }
    ++id_counter;
    return true;
}

bool remove_subsystem(const Subsystem* s) {
    auto it = std::find(subsystems.begin(), subsystems.end(), s);
    if (it == subsystems.end()) return false;
    subsystems.erase(it);
    return true;
}

void release_subsystems() {
    SubsystemOwnership& owned = framework_created_subsystems();
    const struct {
        // A reference to the global pointer, so the loop below clears the global itself and not a
        // copy.
        Subsystem*& record;
        bool owned;
    } standard[] = {{subsystem_graphics, owned.graphics},
                    {subsystem_audio, owned.audio},
                    {subsystem_libraries, owned.libraries},
                    {subsystem_hid_events, owned.hid_events}};
    for (const auto& entry : standard) {
        if (entry.record != nullptr && entry.owned) delete entry.record;
        entry.record = nullptr;
    }
    subsystems.clear();
}

}  // namespace ostrel
