// The bounds on what a scene may take once it plays, and their measures: the speech of its voices, the
// tables of its listeners and how deep its rooms nest. An open refuses a document that would pass one, and
// the window refuses whatever would take the live scene past one; both measure alike, so what the window
// lets a user make and save opens again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

class KelvaneEntity;
class KelvaneRoom;

// The most memory (512 MiB) the rendered speech of one scene's voices may take: 46 minutes of speech at
// 48 kHz, where a sentence takes a megabyte or two and the longest voice found (38 minutes) 435 MB.
inline constexpr uint64_t max_project_speech_bytes = uint64_t(512) << 20;

// The bound in force: max_project_speech_bytes, or an eighth of what the process may hold where that is less (a
// container's limit, a small machine), so that speech, listeners and samples together leave the window room; a
// test lowers it to keep its voices short.
extern uint64_t project_speech_bound;

// What the rendered speech of the voices in room and in the rooms within it takes, in bytes. Measuring
// stops once the sum passes `limit` (a hostile document costs no more than the bound's worth); `voices`,
// when given, receives how many voices there are.
uint64_t room_speech_bytes(const KelvaneRoom& room, uint64_t limit = std::numeric_limits<uint64_t>::max(),
                           size_t* voices = nullptr);

// "the speech of <voices> voices would take more than the 512 MiB a project may hold", where an eighth of what the
// process may hold sets the bound followed by what that is an eighth of (memory_share_text).
std::string speech_bound_problem(size_t voices);

// The most memory (1 GiB) the listeners of one scene may take for their tables, which hold an entry for every
// generator of their room: a room at the limit would mix some 14 million pairs of listener and generator every
// sample frame, while a megabyte declaring twenty thousand of each would ask for tens of gigabytes.
inline constexpr uint64_t max_project_listener_bytes = uint64_t(1) << 30;

// The bound in force: max_project_listener_bytes, or an eighth of what the process may hold where that is less;
// a test lowers it to keep its rooms small.
extern uint64_t project_listener_bound;

// What the listeners of room and of the rooms in it take for their tables once it plays: each keeps an entry
// for every generator of its room, whatever the generators' ids. One look at each room and entity, however
// many pairs they make; `listeners`, when given, receives how many listeners there are.
uint64_t listener_table_bytes(KelvaneRoom& room, size_t* listeners = nullptr);

// "the tables of <listeners> listeners would take more than the 1024 MiB a project may hold", as for speech.
std::string listener_bound_problem(size_t listeners);

// The speech and listener bounds of a process that may hold `process_bytes`, as project_speech_bound and
// project_listener_bound are set from what this process may hold.
struct ProjectMemoryBounds {
    uint64_t speech;
    uint64_t listeners;
};
ProjectMemoryBounds project_memory_bounds(uint64_t process_bytes);

// How many levels of rooms room is, counting itself, as an open counts the room documents it reads against
// KelvaneRoom::max_nesting.
int room_levels(KelvaneRoom& room);

// Runs `change` on the live scene and keeps it when the scene stays within every bound, or what it passes
// does not grow, and what its speech and tables grow by fits beside what the process holds (memory_left); otherwise
// `put_back` undoes it, the console says why and the screen "TOO MUCH SPEECH. NOTHING CHANGES", "TOO MANY LISTENERS AND
// GENERATORS. NOTHING CHANGES" or "ROOMS NESTED TOO DEEP. NOTHING CHANGES". Returns whether the change was kept. The
// change only adds or moves entities and sets their fields: the tables grow (update_capacity) once it is kept. Main
// thread, scene lock held.
bool keep_within_scene_bounds(const std::function<void()>& change, const std::function<void()>& put_back);

// The voices of `copy`, made from `source` through its JSON form, take the measures of the voices
// they copy, so a copied room is not measured again while the scene lock is held.
void share_speech_measures(KelvaneEntity& source, KelvaneEntity& copy);
