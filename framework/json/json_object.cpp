// JSONObject: lookups and setters over the sorted key map.
#include <utility>

#include "framework/console/console.h"
#include "framework/json/json_value.h"

namespace ostrel {

JSONObject::JSONObject() = default;
JSONObject::JSONObject(const JSONObject& other) = default;

JSONObject::JSONObject(JSONObject&& other) noexcept : map_(std::move(other.map_)) { other.map_.clear(); }

JSONObject& JSONObject::operator=(const JSONObject& other) {
    if (this != &other) {
        Map copy(other.map_);
        map_.swap(copy);
    }
    return *this;
}

JSONObject& JSONObject::operator=(JSONObject&& other) noexcept {
    if (this != &other) {
        Map taken(std::move(other.map_));
        other.map_.clear();
        map_.swap(taken);
    }
    return *this;
}

JSONObject::~JSONObject() = default;

// The stored value of a key, or null.
const JVal* JSONObject::find(const std::string& key) const {
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : &it->second;
}

std::string JSONObject::getString(const std::string& key) const {
    const JVal* v = find(key);
    if (!v || v->type != JVal::JSON_STRING) {
        warning("JSONObject::getString: '", key, "' not a string");
        return {};
    }
    return v->string_value;
}

int JSONObject::getInt(const std::string& key) const {
    const JVal* v = find(key);
    if (!v) {
        warning("JSONObject::getInt: '", key, "' not found");
        return 0;
    }
    if (v->type != JVal::JSON_INT && v->type != JVal::JSON_FLOAT) {
        warning("JSONObject::getInt: '", key, "' is not numeric");
        return 0;
    }
    bool clamped = false;
    const int result = json_value_to_int(*v, clamped);
    if (clamped) warning("JSONObject::getInt: '", key, "' is out of int range; using ", result);
    return result;
}

float JSONObject::getFloat(const std::string& key) const {
    const JVal* v = find(key);
    if (!v) {
        warning("JSONObject::getFloat: '", key, "' not found");
        return 0;
    }
    if (v->type == JVal::JSON_INT) return static_cast<float>(v->int_value);
    if (v->type == JVal::JSON_FLOAT) return static_cast<float>(v->float_value);
    warning("JSONObject::getFloat: '", key, "' is not numeric");
    return 0;
}

bool JSONObject::getBoolean(const std::string& key) const {
    const JVal* v = find(key);
    if (!v || v->type != JVal::JSON_BOOLEAN) {
        warning("JSONObject::getBoolean: '", key, "' not a bool");
        return false;
    }
    return v->bool_value;
}

JSONArray* JSONObject::getJSONArray(const std::string& key) const {
    const JVal* v = find(key);
    if (!v || v->type != JVal::JSON_ARRAY || !v->array_value) {
        warning("JSONObject::getJSONArray: '", key, "' not an array");
        return nullptr;
    }
    return v->array_value.get();
}

JSONObject* JSONObject::getJSONObject(const std::string& key) const {
    const JVal* v = find(key);
    if (!v || v->type != JVal::JSON_OBJECT || !v->object_value) {
        warning("JSONObject::getJSONObject: '", key, "' not an object");
        return nullptr;
    }
    return v->object_value.get();
}

bool JSONObject::isNull(const std::string& key) const {
    const JVal* v = find(key);
    return !v || v->type == JVal::JSON_NULL;
}

bool JSONObject::hasKey(const std::string& key) const { return find(key) != nullptr; }

// Hinted at the end: written files list keys in order, so parsing them inserts in constant time.
void JSONObject::put(const std::string& key, JVal value) { map_.insert_or_assign(map_.end(), key, std::move(value)); }

JSONObject& JSONObject::setString(const std::string& key, const std::string& value) {
    put(key, JVal::make_string(value));
    return *this;
}

JSONObject& JSONObject::setInt(const std::string& key, int value) {
    put(key, JVal::make_int(value));
    return *this;
}

JSONObject& JSONObject::setFloat(const std::string& key, float value) {
    put(key, JVal::make_float(value));
    return *this;
}

JSONObject& JSONObject::setBoolean(const std::string& key, bool value) {
    put(key, JVal::make_bool(value));
    return *this;
}

// The copy is made before the old value is dropped, so storing a part of this tree is safe.
JSONObject& JSONObject::setJSONObject(const std::string& key, JSONObject* value) {
    if (!value) {
        warning("JSONObject::setJSONObject: null object for '", key, "'; nothing changes.");
        return *this;
    }
    put(key, JVal::make_object(std::make_unique<JSONObject>(*value)));
    return *this;
}

JSONObject& JSONObject::setJSONArray(const std::string& key, JSONArray* value) {
    if (!value) {
        warning("JSONObject::setJSONArray: null array for '", key, "'; nothing changes.");
        return *this;
    }
    put(key, JVal::make_array(std::make_unique<JSONArray>(*value)));
    return *this;
}

}  // namespace ostrel
