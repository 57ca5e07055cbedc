// The state a project file holds, and the conversion between a project document and a scene. The
// same document form serves project files and undo snapshots.
#pragma once

#include <cstdint>
#include <string>

#include "app/scene/global_settings.h"
#include "app/scene/room.h"
#include "app/scene/scene_bounds.h"

namespace ostrel {
class JSONObject;
}

// Everything one project document holds, read into a scene apart from the live one.
struct KelvaneState {
    KelvaneGlobalSettings global;
    RoomView view;
    KelvaneRoom room;  // owns the entities read
    int32_t id_counter = 1;
};

// The version written into project files.
inline constexpr int kelvane_state_version = 4;

// State files above this (64 MiB) are refused before they are read: the parsed tree costs many times
// the file's size in memory.
inline constexpr uint64_t max_state_file_bytes = uint64_t(64) << 20;

// The state file of a project folder.
std::string project_state_path(const std::string& folder);

// What the scene read from `document` takes at most beside the document, weighed before an entity is made: each
// entity by its kind, with the text it keeps and the values of its lists, and what the audio pass reserves for it,
// down through the rooms of its room generators as deep as a read goes. The speech and the listeners' tables are
// weighed once read. The entities counted go to `entities` when given.
uint64_t scene_read_bytes(const ostrel::JSONObject& document, uint64_t* entities = nullptr);

// Fills a freshly constructed state from a document; false when the scene it makes would not fit beside what the
// process holds (memory_left: weighed before an entity is made), the entities cannot be read, their speech would
// pass project_speech_bound or their listeners' tables project_listener_bound, or the two together not fit beside
// what the process holds (the state is then partly filled and meant to be discarded). The speech voices
// are read silent and rendered only once their speech is known to fit; while speech is held back (KelvaneSilentSpeech)
// they stay silent. Leaves the live scene and id counter alone.
bool kelvane_state_from_json(const ostrel::JSONObject& document, const KelvaneStateContext& context,
                             KelvaneState& state);

// Adds the keys of a project file to document. Reads the live id counter and sample library, so
// the caller holds kelvane_mutex when room is the live one.
void kelvane_state_to_json(ostrel::JSONObject& document, const KelvaneGlobalSettings& settings, const RoomView& view,
                           const KelvaneRoom& room);
