// The bound on a scene's speech and its one measure. An open refuses a document whose voices would pass
// it, and the window refuses whatever would take the live scene past it; both count with
// room_speech_bytes, so what the window lets a user make and save opens again.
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

// The bound in force: max_project_speech_bytes, unless a test lowers it to keep its voices short.
extern uint64_t project_speech_bound;

// What the rendered speech of the voices in room and in the rooms within it takes, in bytes. Measuring
// stops once the sum passes `limit` (a hostile document costs no more than the bound's worth); `voices`,
// when given, receives how many voices there are.
uint64_t room_speech_bytes(const KelvaneRoom& room, uint64_t limit = std::numeric_limits<uint64_t>::max(),
                           size_t* voices = nullptr);

// "the speech of <voices> voices would take more than the 512 MiB a project may hold"
std::string speech_bound_problem(size_t voices);

// Runs `change` on the live scene and keeps it when the scene's speech stays within the bound, or does
// not grow; otherwise `put_back` undoes it, the console says why and the screen "TOO MUCH SPEECH.
// NOTHING CHANGES". Returns whether the change was kept. Main thread, scene lock held.
bool keep_within_speech_bound(const std::function<void()>& change, const std::function<void()>& put_back);

// The voices of `copy`, made from `source` through its JSON form, take the measures of the voices
// they copy, so a copied room is not measured again while the scene lock is held.
void share_speech_measures(KelvaneEntity& source, KelvaneEntity& copy);
