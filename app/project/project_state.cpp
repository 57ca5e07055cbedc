#include "app/project/project_state.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "app/entities/entity.h"
#include "app/entities/generator_oscillator.h"
#include "app/entities/generator_room.h"
#include "app/entities/generator_sam.h"
#include "app/shell/process_memory.h"
#include "app/shell/resource_paths.h"
#include "framework/audio/wavetable.h"
#include "framework/console/console.h"
#include "framework/json/json_value.h"

std::string project_state_path(const std::string& folder) { return join_path(folder, "project.json"); }

namespace {

// What one entity of a kind takes at most once read, beside the text it keeps and the values of its lists: the
// object with what it owns, what the audio pass reserves for it (a generator's 64 frames of output among it) and what
// the read holds for it meanwhile. Measured over thousands of each (the figure after each row) and rounded up by about
// a quarter, so that what the window saves opens again.
struct EntityWeight {
    const char* list;
    const char* type;  // null: whatever type it names
    uint64_t bytes;
    // How many times it keeps its text: a sampler's player keeps the sample's name again, a speech voice its text
    // again with the measure of its speech.
    uint64_t text_copies;
};
constexpr EntityWeight entity_weights[] = {
    {"generators", "generator_oscillator", 1280, 1},  // 980 B, a table of its own aside
    {"generators", "generator_sampler", 1344, 2},     // 1,060 B with its player
    {"generators", "generator_sam", 1664, 2},         // 1,330 B, its speech aside
    {"generators", "generator_room", 1792, 1},        // 1,410 B with its room, empty
    {"listeners", "listener", 1152, 1},               // 910 B, its tables aside
    {"listeners", "listener_stereo", 1664, 1},        // 1,340 B
    {"transporters", "transporter_circle", 448, 1},   // 360 B
    {"transporters", "transporter_ab", 896, 1},       // 700 B with its two handles
    {"transporters", "transporter_path", 576, 1},     // 460 B, its points aside
    {"manipulators", "manipulator_pitch", 384, 1},    // 310 B
    {"manipulators", "manipulator_radius", 384, 1},   // 310 B
    {"manipulators", "manipulator_cutoff", 384, 1},   // 310 B
    {"manipulators", "manipulator_volume", 384, 1},   // 310 B
    {"manipulators", "manipulator_q", 384, 1},        // 310 B
    {"manipulators", "manipulator_trigger", 384, 1},  // 330 B
    {"comments", nullptr, 576, 1},                    // 450 B: the read makes a comment of whatever is there
};
// A type its list does not know stops the read where it stands, making nothing; charged above any kind all the same.
constexpr EntityWeight unknown_entity{nullptr, nullptr, 2048, 2};
// The table an oscillator fills for itself when its waveform has none to share (noise), with the allocator's header.
constexpr uint64_t own_table_bytes = ostrel::Wavetable::DEFAULT_SIZE * sizeof(float) + 64;
// What each value in an entity's lists takes at most: a point of a path, which becomes a handle with its stored id
// and its place in the path's lengths (250 to 280 B), or a passenger.
constexpr uint64_t scene_item_bytes = 320;
// What a manipulator keeps for each generator of its room: the audio pass reserves a link and a zone hit for every
// one (40 B), and the window copies the links it draws (16 B). A few manipulators beside many generators take more
// than both lists.
constexpr uint64_t manipulator_reach_bytes = 56;

const char* const scene_lists[] = {"generators", "listeners", "transporters", "comments", "manipulators"};

// The value of `key` in `object` when it is of `type` (and a container holds one), else null; as the reader's getters
// take it, without their warnings.
const ostrel::JVal* value_of(const ostrel::JSONObject& object, const char* key, ostrel::JVal::Type type) {
    const auto entries = object.entries();
    const auto found = entries.find(key);
    if (found == entries.end() || found->second.type != type) return nullptr;
    const ostrel::JVal& value = found->second;
    if ((type == ostrel::JVal::JSON_ARRAY && !value.array_value) ||
        (type == ostrel::JVal::JSON_OBJECT && !value.object_value))
        return nullptr;
    return &value;
}

// The weight of an entity of `type` (null when it names none) in the list `list`.
const EntityWeight& weight_of(std::string_view list, const ostrel::JVal* type) {
    for (const EntityWeight& w : entity_weights) {
        if (list != w.list) continue;
        if (!w.type || (type && type->string_value == w.type)) return w;
    }
    return unknown_entity;
}

// Whether the weight is the one of `type` (never the comments', which stand for any type).
bool of_type(const EntityWeight& weight, std::string_view type) { return weight.type && type == weight.type; }

// Whether an oscillator read from `entity` fills a table of its own: its waveform is one the reader knows (any other
// falls back to one that shares) and has no shared table.
bool owns_wavetable(const ostrel::JSONObject& entity) {
    const ostrel::JVal* waveform = value_of(entity, "waveform", ostrel::JVal::JSON_STRING);
    if (!waveform) return false;
    const auto& names = KelvaneGeneratorOscillator::waveform_names();
    const auto found = std::find(names.begin(), names.end(), waveform->string_value);
    return found != names.end() && !ostrel::Wavetable::shares_table(static_cast<int32_t>(found - names.begin()));
}

// Adds to `bytes` what the scene read from the room document `room` (at nesting level `level`) takes at most, and
// its entities to `entities`: each entity by its kind, the text it keeps and the values of its lists, and the rooms
// of its room generators as deep as a read goes. A document makes no more than that however its values are laid out.
void weigh_scene(const ostrel::JSONObject& room, int level, uint64_t& bytes, uint64_t& entities) {
    if (level > KelvaneRoom::max_nesting) return;
    uint64_t generators = 0, manipulators = 0;
    for (const char* key : scene_lists) {
        const ostrel::JVal* list = value_of(room, key, ostrel::JVal::JSON_ARRAY);
        if (!list) continue;
        for (const ostrel::JVal& element : list->array_value->elements()) {
            if (element.type != ostrel::JVal::JSON_OBJECT || !element.object_value) continue;
            const ostrel::JSONObject& entity = *element.object_value;
            const ostrel::JVal* type = value_of(entity, "type", ostrel::JVal::JSON_STRING);
            const EntityWeight& weight = weight_of(key, type);
            ++entities;
            generators += std::string_view(key) == "generators" ? 1 : 0;
            manipulators += std::string_view(key) == "manipulators" ? 1 : 0;
            bytes += weight.bytes;
            for (const auto& entry : entity.entries()) {
                const ostrel::JVal& value = entry.second;
                if (value.type == ostrel::JVal::JSON_STRING) bytes += weight.text_copies * value.string_value.size();
                if (value.type == ostrel::JVal::JSON_ARRAY && value.array_value)
                    bytes += value.array_value->elements().size() * scene_item_bytes;
            }
            if (of_type(weight, "generator_oscillator") && owns_wavetable(entity)) bytes += own_table_bytes;
            const ostrel::JVal* nested = value_of(entity, "room", ostrel::JVal::JSON_OBJECT);
            if (nested && of_type(weight, "generator_room"))
                weigh_scene(*nested->object_value, level + 1, bytes, entities);
        }
    }
    // Neither count passes the tens of millions a 64 MiB file holds: the product stays far within 64 bits.
    bytes += manipulators * generators * manipulator_reach_bytes;
}

// Refuses a document whose listeners' tables would pass the bound, or not fit beside what the process holds (the
// scene before it among it, until it is freed), before any of them grows. Their bytes go to `tables`.
bool listeners_within_bound(KelvaneRoom& room, uint64_t& tables) {
    size_t listeners = 0;
    tables = listener_table_bytes(room, &listeners);
    if (tables > project_listener_bound) {
        ostrel::warning(listener_bound_problem(listeners));
        return false;
    }
    if (tables <= memory_left()) return true;
    ostrel::warning("the tables of ", listeners,
                    " listeners do not fit beside what this process holds: ", memory_left_problem(tables));
    return false;
}

// Renders the speech voices of a room read silently, once their speech is known to fit the bound and, beside the
// listeners' tables still to grow, what the process has left: the voices are measured first, as the window
// measures the live scene, and not one is rendered when the sum would pass either.
bool speak_within_bound(KelvaneRoom& room, uint64_t tables) {
    size_t count = 0;
    const uint64_t left = memory_left();
    const uint64_t room_left = left > tables ? left - tables : 0;
    const uint64_t speech = room_speech_bytes(room, std::min(project_speech_bound, room_left), &count);
    if (speech > project_speech_bound) {
        ostrel::warning(speech_bound_problem(count));
        return false;
    }
    if (speech > room_left) {
        ostrel::warning("the speech of ", count,
                        " voices does not fit beside what this process holds: ", memory_left_problem(speech + tables));
        return false;
    }
    std::vector<KelvaneEntity*> entities;
    room.collect_contained_entities(entities);
    for (KelvaneEntity* e : entities) {
        if (auto* voice = dynamic_cast<KelvaneGeneratorSAM*>(e)) voice->speak_unplayed();
    }
    return true;
}

}  // namespace

uint64_t scene_read_bytes(const ostrel::JSONObject& document, uint64_t* entities) {
    uint64_t bytes = 0, count = 0;
    weigh_scene(document, 1, bytes, count);
    if (entities) *entities = count;
    return bytes;
}

bool kelvane_state_from_json(const ostrel::JSONObject& document, const KelvaneStateContext& context,
                             KelvaneState& state) {
    const int version = document.hasKey("version") ? document.getInt("version") : 0;
    if (version != kelvane_state_version) {
        ostrel::warning("state file version is ", version, ", expected ", kelvane_state_version,
                        ". attempting to load anyway.");
    }

    // The scene is weighed before a single entity is made, beside the document and all else the process holds.
    uint64_t count = 0;
    const uint64_t scene = scene_read_bytes(document, &count);
    if (scene > memory_left()) {
        ostrel::warning("the scene of ", count,
                        " entities does not fit beside what this process holds: ", memory_left_problem(scene));
        return false;
    }

    // Entity constructors draw ids from the live counter; the reader must leave it as it was.
    const int32_t live_counter = KelvaneEntity::id_counter;
    const bool speak = KelvaneGeneratorSAM::render_on_creation;
    bool ok = false;
    {
        const KelvaneSilentSpeech silent;
        ok = state.room.deserialize(document, context);
    }
    KelvaneEntity::id_counter = live_counter;
    uint64_t tables = 0;
    if (!ok || !listeners_within_bound(state.room, tables) || (speak && !speak_within_bound(state.room, tables)))
        return false;

    if (document.hasKey("global")) {
        if (const ostrel::JSONObject* global = document.getJSONObject("global")) state.global.deserialize(*global);
    }
    if (document.hasKey("view")) {
        if (const ostrel::JSONObject* view = document.getJSONObject("view")) read_room_view(state.view, *view);
    }
    state.room.view = state.view;

    int64_t counter = document.hasKey("id_counter") ? document.getInt("id_counter") : 1;
    std::vector<KelvaneEntity*> entities;
    state.room.collect_contained_entities(entities);
    for (const KelvaneEntity* e : entities) {
        if (e->id >= counter) counter = static_cast<int64_t>(e->id) + 1;
    }
    if (counter < 1) counter = 1;
    if (counter > INT32_MAX) counter = INT32_MAX;
    state.id_counter = static_cast<int32_t>(counter);
    return true;
}

void kelvane_state_to_json(ostrel::JSONObject& document, const KelvaneGlobalSettings& settings, const RoomView& view,
                           const KelvaneRoom& room) {
    document.setInt("version", kelvane_state_version);
    document.setInt("id_counter", KelvaneEntity::id_counter);
    ostrel::JSONObject global;
    settings.serialize(global);
    document.setJSONObject("global", &global);
    ostrel::JSONObject view_json;
    write_room_view(view, view_json, true);
    document.setJSONObject("view", &view_json);
    room.serialize(document);
}
