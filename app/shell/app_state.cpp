#include "app/shell/app_state.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

#include "framework/api/files.h"
#include "framework/console/console.h"
#include "framework/json/json_files.h"
#include "framework/json/json_value.h"
#include "framework/osc/osc_receiver.h"

AppState app_state;

namespace {

// The state files that were there at start but could not be read: what the user wrote in them (one stray
// comma from a setting kept) is not replaced by the defaults this run used instead.
std::set<std::string> unreadable_files;

// The value the file holds for a key when it is of the wanted kind; null, with one warning naming the key and
// the value kept, when the file holds something else. Null without a warning when the key is missing.
template <typename Value>
const ostrel::JVal* field(const ostrel::JSONObject& o, const char* key, bool (*wanted)(const ostrel::JVal&),
                          const char* expected, const Value& kept) {
    const auto found = o.entries().find(key);
    if (found == o.entries().end()) return nullptr;
    if (wanted(found->second)) return &found->second;
    ostrel::warning("app state: '", key, "' expects ", expected, ". keeping ", kept, ".");
    return nullptr;
}

bool is_boolean(const ostrel::JVal& v) { return v.type == ostrel::JVal::JSON_BOOLEAN; }
bool is_number(const ostrel::JVal& v) { return v.type == ostrel::JVal::JSON_INT || v.type == ostrel::JVal::JSON_FLOAT; }
bool is_string(const ostrel::JVal& v) { return v.type == ostrel::JVal::JSON_STRING; }
// An empty host would listen on every interface: only an address or a host name is taken.
bool is_host(const ostrel::JVal& v) { return is_string(v) && ostrel::is_osc_host(v.string_value); }

double number(const ostrel::JVal& v) {
    return v.type == ostrel::JVal::JSON_INT ? static_cast<double>(v.int_value) : v.float_value;
}

void read_boolean(const ostrel::JSONObject& o, const char* key, bool& target) {
    if (const ostrel::JVal* v = field(o, key, is_boolean, "true or false", target ? "true" : "false")) {
        target = v->bool_value;
    }
}

// A NaN would pass a clamp unchanged; the lower bound stands in for it.
void read_number(const ostrel::JSONObject& o, const char* key, float low, float high, float& target) {
    if (const ostrel::JVal* v = field(o, key, is_number, "a number", target)) {
        const auto read = static_cast<float>(number(*v));
        target = read >= low ? std::min(read, high) : low;
    }
}

}  // namespace

// Reads the remembered state; a missing key leaves its field alone, a ranged value is clamped, a value of the
// wrong kind is refused.
bool read_app_state(AppState& state, const std::string& path) {
    unreadable_files.erase(path);
    if (!ostrel::file_exists(path)) return false;
    std::unique_ptr<ostrel::JSONObject> json(ostrel::loadJSONObject(path));
    if (!json) {
        ostrel::warning("could not read app state from '", path, "'. using defaults.");
        // An empty file holds nothing to keep.
        std::error_code ec;
        if (std::filesystem::file_size(path, ec) > 0 || ec) unreadable_files.insert(path);
        return false;
    }
    const ostrel::JSONObject& o = *json;
    read_boolean(o, "snap", state.snap);
    read_number(o, "grid", 1, 1000, state.grid);
    read_boolean(o, "show_info", state.show_info);
    read_boolean(o, "show_ops", state.show_ops);
    read_boolean(o, "fullscreen", state.fullscreen);
    read_boolean(o, "midi_clock_out", state.midi_clock_out);
    if (const ostrel::JVal* v = field(o, "midi_port", is_string, "a port name", "'" + state.midi_port + "'")) {
        state.midi_port = v->string_value;
    }
    read_number(o, "midi_offset", -100, 100, state.midi_offset);
    read_boolean(o, "osc", state.osc);
    if (const ostrel::JVal* v = field(o, "osc_port", is_number, "a port number", state.osc_port)) {
        state.osc_port = static_cast<int>(std::clamp(number(*v), 1.0, 65535.0));
    }
    if (const ostrel::JVal* v = field(o, "osc_host", is_host, "an address", "'" + state.osc_host + "'")) {
        state.osc_host = v->string_value;
    }
    ostrel::console("loaded app state from '", path, "'");
    return true;
}

// Saves every field (the JSON writer sorts the keys); the save replaces the file atomically.
bool write_app_state(const AppState& state, const std::string& path) {
    if (unreadable_files.count(path) != 0) {
        ostrel::warning("did not save app state to '", path,
                        "': it could not be read at start and is left as it was. repair or remove it.");
        return false;
    }
    ostrel::JSONObject json;
    json.setBoolean("snap", state.snap)
        .setFloat("grid", state.grid)
        .setBoolean("show_info", state.show_info)
        .setBoolean("show_ops", state.show_ops)
        .setBoolean("fullscreen", state.fullscreen)
        .setBoolean("midi_clock_out", state.midi_clock_out)
        .setString("midi_port", state.midi_port)
        .setFloat("midi_offset", state.midi_offset)
        .setBoolean("osc", state.osc)
        .setInt("osc_port", state.osc_port)
        .setString("osc_host", state.osc_host);
    const bool saved = ostrel::saveJSONObject(&json, path, 2);
    if (!saved) ostrel::warning("could not save app state to '", path, "'");
    return saved;
}
