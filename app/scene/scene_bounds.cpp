/*
 * Measures a room tree by speech bytes, listener table bytes and nesting depth, and uses the
 * figures to accept or undo an edit of the live scene. An edit is judged by measuring root_room,
 * running it, measuring again and comparing both sets of figures with the bounds and with the
 * memory left. The two bounds are globals set at startup from process_memory_limit, and each check
 * reads their current value.
 */
#include "app/scene/scene_bounds.h"

#include <algorithm>
#include <vector>

#include "app/entities/generator_sam.h"
#include "app/entities/listener.h"
#include "app/scene/audio_pass.h"
#include "app/scene/room.h"
#include "app/shell/display_text.h"
#include "app/shell/process_memory.h"
#include "framework/console/console.h"

// A share of what the process may hold for each: the samples take up to half, speech and listeners an eighth each.
constexpr uint64_t speech_share = 8;
constexpr uint64_t listener_share = 8;

// With 2 GiB to hold, an eighth is 256 MiB and undercuts both maxima; with 8 GiB the eighth is 1
// GiB, so speech stays at its 512 MiB.
ProjectMemoryBounds project_memory_bounds(uint64_t process_bytes) {
    return {memory_share_bound(max_project_speech_bytes, speech_share, process_bytes),
            memory_share_bound(max_project_listener_bytes, listener_share, process_bytes)};
}

uint64_t project_speech_bound = project_memory_bounds(process_memory_limit).speech;
uint64_t project_listener_bound = project_memory_bounds(process_memory_limit).listeners;

namespace {

// The speech voices among entities, in their order.
std::vector<KelvaneGeneratorSAM*> voices_among(const std::vector<KelvaneEntity*>& entities) {
    std::vector<KelvaneGeneratorSAM*> voices;
    for (KelvaneEntity* e : entities) {
        // The cast gives null for a null entry as well as for another kind of entity, so both are
        // skipped.
        if (auto* voice = dynamic_cast<KelvaneGeneratorSAM*>(e)) voices.push_back(voice);
    }
    return voices;
}

// Adds to `listeners` through the whole recursion, so the outermost caller must start it at zero.
// Each listener is charged for the generators of its own room only: 3 generators and 2 listeners
// make 6 entries, whatever nested rooms hold.
uint64_t listener_table_bytes(KelvaneRoom& room, size_t& listeners) {
    uint64_t generators = 0, total = 0;
    // Null slots don't count, and the count must be complete before the listeners are multiplied
    // by it.
    for (KelvaneEntity* e : room.generators) generators += e ? 1 : 0;
    for (KelvaneEntity* e : room.listeners) {
        if (!e) continue;
        ++listeners;
        total += generators * static_cast<const KelvaneListener*>(e)->table_bytes_per_generator();
    }
    for (KelvaneEntity* e : room.generators) {
        if (auto* owner = dynamic_cast<KelvaneNestedRoomOwner*>(e))
            total += listener_table_bytes(owner->nested_room(), listeners);
    }
    return total;
}

}  // namespace

uint64_t room_speech_bytes(const KelvaneRoom& room, uint64_t limit, size_t* voices) {
    std::vector<KelvaneEntity*> entities;
    room.collect_contained_entities(entities);
    const std::vector<KelvaneGeneratorSAM*> found = voices_among(entities);
    // Counted before the loop, so the number is complete even when the sum stops early.
    if (voices) *voices = found.size();
    uint64_t total = 0;
    for (const KelvaneGeneratorSAM* voice : found) {
        total += voice->speech_bytes();
        // The result is then only known to exceed the limit: voices of 60, 60 and 60 bytes against
        // a limit of 100 return 120.
        if (total > limit) break;
    }
    return total;
}

std::string speech_bound_problem(size_t voices) {
    return "the speech of " + std::to_string(voices) + " voices would take more than " +
           memory_share_text(project_speech_bound, speech_share, "an eighth");
}

uint64_t listener_table_bytes(KelvaneRoom& room, size_t* listeners) {
    size_t counted = 0;
    // Passing a size_t rather than a pointer picks the recursive overload above.
    const uint64_t total = listener_table_bytes(room, counted);
    if (listeners) *listeners = counted;
    return total;
}

std::string listener_bound_problem(size_t listeners) {
    return "the tables of " + std::to_string(listeners) + " listeners would take more than " +
           memory_share_text(project_listener_bound, listener_share, "an eighth");
}

// A room with no nested room is 1 level; one holding a room that holds another is 3, as only the
// deepest branch counts.
int room_levels(KelvaneRoom& room) {
    int below = 0;
    for (KelvaneEntity* e : room.generators) {
        if (auto* owner = dynamic_cast<KelvaneNestedRoomOwner*>(e))
            below = std::max(below, room_levels(owner->nested_room()));
    }
    return 1 + below;
}

bool keep_within_scene_bounds(const std::function<void()>& change, const std::function<void()>& put_back) {
    // These must be taken before the change runs, as both the growth and the allowance for a scene
    // already past a bound are judged against them.
    const uint64_t speech_before = room_speech_bytes(root_room);
    const uint64_t tables_before = listener_table_bytes(root_room);
    const int levels_before = room_levels(root_room);
    change();
    size_t voices = 0, listeners = 0;
    const uint64_t speech = room_speech_bytes(root_room, std::numeric_limits<uint64_t>::max(), &voices);
    const uint64_t tables = listener_table_bytes(root_room, &listeners);
    const int levels = room_levels(root_room);
    // A scene past a bound (none the window makes) may still shrink.
    const bool speech_fits = speech <= project_speech_bound || speech <= speech_before;
    const bool tables_fit = tables <= project_listener_bound || tables <= tables_before;
    const bool levels_fit = levels <= KelvaneRoom::max_nesting || levels <= levels_before;
    // What the change adds must also fit beside what the process holds: the bounds are shares of what it may hold,
    // and the samples take theirs.
    const uint64_t speech_growth = speech > speech_before ? speech - speech_before : 0;
    // The comparison keeps the unsigned subtraction from wrapping when the tables shrink.
    // Shrinkage counts as 0 and doesn't offset the other growth: speech down 10 MiB and tables up
    // 4 MiB is a growth of 4 MiB.
    const uint64_t tables_growth = tables > tables_before ? tables - tables_before : 0;
    const uint64_t growth = speech_growth + tables_growth;
    // An edit that adds nothing passes even when no memory is left.
    const bool memory_fits = growth == 0 || growth <= memory_left();
    if (speech_fits && tables_fit && levels_fit && memory_fits) return true;
    put_back();
    // Only the first failure is reported, in the order speech, tables, memory, depth; the figures
    // are those measured before put_back ran.
    if (!speech_fits) {
        ostrel::warning(speech_bound_problem(voices), ". nothing changes.");
        add_osd_console_line("TOO MUCH SPEECH. NOTHING CHANGES");
    } else if (!tables_fit) {
        ostrel::warning(listener_bound_problem(listeners), ". nothing changes.");
        add_osd_console_line("TOO MANY LISTENERS AND GENERATORS. NOTHING CHANGES");
    } else if (!memory_fits) {
        ostrel::warning(speech_growth != 0 ? "the speech" : "the listeners' tables",
                        " would not fit beside what this process holds: ", memory_left_problem(growth),
                        ". nothing changes.");
        add_osd_console_line(speech_growth != 0 ? "TOO MUCH SPEECH. NOTHING CHANGES"
                                                : "TOO MANY LISTENERS AND GENERATORS. NOTHING CHANGES");
    } else {
        ostrel::warning("rooms would be nested deeper than ", KelvaneRoom::max_nesting, " levels. nothing changes.");
        add_osd_console_line("ROOMS NESTED TOO DEEP. NOTHING CHANGES");
    }
    return false;
}

void share_speech_measures(KelvaneEntity& source, KelvaneEntity& copy) {
    // Each list starts with the entity itself, so a voice copied on its own is paired too.
    std::vector<KelvaneEntity*> from{&source}, to{&copy};
    source.collect_contained_entities(from);
    copy.collect_contained_entities(to);
    const std::vector<KelvaneGeneratorSAM*> sources = voices_among(from);
    const std::vector<KelvaneGeneratorSAM*> copies = voices_among(to);
    // Voices are paired by position, which relies on both walks meeting them in the same order;
    // extra voices on either side are left alone.
    for (size_t i = 0; i < sources.size() && i < copies.size(); ++i) copies[i]->take_measure(*sources[i]);
}
