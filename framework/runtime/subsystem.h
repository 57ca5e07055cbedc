// Subsystem records and their registry.
//
// Everything the framework drives besides the sketch (graphics, audio, input events, client libraries) is a
// plain record of function pointers. Phases of the program walk `ostrel::subsystems` and call the matching
// operation of every record that has it; null records and null operations are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel {

struct OstrelEvent;
class PGraphics;
class PAudio;
struct AudioUnitInfo;
class LibraryListener;

// Which SDL subsystems a record needs; the platform layer maps each field to one SDL initialisation flag.
struct SubsystemCapabilities {
    bool video = false;
    bool audio = false;
    bool events = false;
    bool gamepad = false;
    bool camera = false;
};

// One record. The common operations come first; graphics, audio and client-libraries records use the trailing
// operations of their kind and leave the others null. Keeping one type for every kind means any record can be
// deleted through a `Subsystem*` without slicing.
struct Subsystem {
    int8_t id = 0;
    SubsystemCapabilities (*get_flags)() = nullptr;
    bool (*init)() = nullptr;
    void (*setup_pre)() = nullptr;
    void (*setup_post)() = nullptr;
    void (*update_loop)() = nullptr;
    void (*draw_pre)() = nullptr;
    void (*draw_post)() = nullptr;
    void (*shutdown)() = nullptr;
    void (*event)(const OstrelEvent*) = nullptr;
    void (*event_in_update_loop)(const OstrelEvent*) = nullptr;
    const char* (*name)() = nullptr;
    void (*hint)(uint16_t) = nullptr;

    // graphics
    PGraphics* (*create_native_graphics)(bool render_to_offscreen) = nullptr;
    void* (*get_context)() = nullptr;
    int (*get_renderer)() = nullptr;
    bool (*frame_pacing)(float target_frame_rate) = nullptr;

    // audio
    void (*start)(PAudio*) = nullptr;
    void (*stop)(PAudio*) = nullptr;
    PAudio* (*create_audio)(AudioUnitInfo*) = nullptr;

    // client libraries
    void (*register_library)(LibraryListener*) = nullptr;
    void (*unregister_library)(const LibraryListener*) = nullptr;
};

using SubsystemGraphics = Subsystem;
using SubsystemAudio = Subsystem;
using SubsystemLibraries = Subsystem;

// The registry, in registration order; it may hold null entries.
extern std::vector<Subsystem*> subsystems;

// The standard records; a sketch may place its own here before start-up.
extern Subsystem* subsystem_graphics;
extern Subsystem* subsystem_audio;
extern Subsystem* subsystem_libraries;
extern Subsystem* subsystem_hid_events;

// Factories start-up calls, when set, to make the graphics or audio record.
extern Subsystem* (*create_subsystem_graphics)();
extern Subsystem* (*create_subsystem_audio)();

// Whether the framework made (and so must delete) each standard record. Start-up sets a flag whenever it
// allocates the record itself: through a hook, a default factory, or because `size()` picked a renderer id.
struct SubsystemOwnership {
    bool graphics = false;
    bool audio = false;
    bool libraries = false;
    bool hid_events = false;
};
SubsystemOwnership& framework_created_subsystems();

// Largest id a record can get: ids are 8-bit signed and never reused.
inline constexpr int max_subsystem_id = 127;

// Appends `s` to the registry and gives it the next id. Null is ignored; once the ids are used up the record is
// refused with a warning and false is returned.
bool add_subsystem(Subsystem* s);

// The record's name, or `fallback` when it has none.
const char* subsystem_name(const Subsystem* s, const char* fallback = "(unknown)");

// Removes the first occurrence of `s` from the registry; false when it was not there.
bool remove_subsystem(const Subsystem* s);

// Deletes each standard record the framework created, clears the four standard pointers and empties the
// registry. Records the sketch provided are left alone.
void release_subsystems();

// Calls one operation of every record, front to back (`for_each_subsystem`) or back to front.
template <typename Op, typename... Args>
void for_each_subsystem(Op Subsystem::*op, Args... args) {
    for (size_t i = 0; i < subsystems.size(); ++i) {
        Subsystem* s = subsystems[i];
        if (s != nullptr && s->*op != nullptr) (s->*op)(args...);
    }
}

template <typename Op, typename... Args>
void for_each_subsystem_reverse(Op Subsystem::*op, Args... args) {
    for (size_t i = subsystems.size(); i-- > 0;) {
        Subsystem* s = subsystems[i];
        if (s != nullptr && s->*op != nullptr) (s->*op)(args...);
    }
}

}  // namespace ostrel
