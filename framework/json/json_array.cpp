// JSONArray: index-checked getters and setters over the element vector.
#include <iterator>
#include <utility>

#include "framework/console/console.h"
#include "framework/json/json_value.h"

namespace ostrel {

// Holds JSON elements in one vector and gives typed access to them without throwing on a bad index
// or type. The single-element getters go through at, then check the element's type tag and fall
// back to an empty string, 0, false or null with a warning. The typed setters wrap their value in
// a JVal and hand it to set_value, while the append family hands it to push. Objects and arrays
// passed in are copied, so the caller keeps its own, but those read out are pointers to what the
// element holds.
JSONArray::JSONArray() = default;
JSONArray::JSONArray(const JSONArray& other) = default;

JSONArray::JSONArray(JSONArray&& other) noexcept : items_(std::move(other.items_)) { other.items_.clear(); }

// Copies before giving up the old elements, so a copy that throws leaves this array unchanged, and
// `other` may be an array nested inside this one.
JSONArray& JSONArray::operator=(const JSONArray& other) {
    if (this != &other) {
        std::vector<JVal> copy(other.items_);
        items_.swap(copy);
    }
    return *this;
}

// The old elements end up in `taken` and die with it, after the last use of `other`, which may
// itself live inside one of them.
JSONArray& JSONArray::operator=(JSONArray&& other) noexcept {
    if (this != &other) {
        std::vector<JVal> taken(std::move(other.items_));
        other.items_.clear();
        items_.swap(taken);
    }
    return *this;
}

JSONArray::~JSONArray() = default;

int JSONArray::size() const { return static_cast<int>(items_.size()); }

// The element at an index, or null with the out-of-bounds warning.
const JVal* JSONArray::at(int index) const {
    if (index < 0 || index >= size()) {
        warning("JSONArray: index out of bounds: ", index);
        return nullptr;
    }
    return &items_[static_cast<size_t>(index)];
}

std::string JSONArray::getString(int index) const {
    const JVal* v = at(index);
    if (!v || v->type != JVal::JSON_STRING) {
        warning("JSONArray::getString: not a string at ", index);
        return {};
    }
    return v->string_value;
}

// An integer or a float is accepted; one outside the range of int gives the nearest limit and a
// warning that names the index.
int JSONArray::getInt(int index) const {
    const JVal* v = at(index);
    // The warning has already come from at.
    if (!v) return 0;
    if (v->type != JVal::JSON_INT && v->type != JVal::JSON_FLOAT) {
        warning("JSONArray::getInt: not numeric at ", index);
        return 0;
    }
    bool clamped = false;
    const int result = json_value_to_int(*v, clamped);
    if (clamped) warning("JSONArray::getInt: out of int range at ", index, "; using ", result);
    return result;
}

float JSONArray::getFloat(int index) const {
    const JVal* v = at(index);
    if (!v) return 0;
    // Large integers lose precision here: 16777217 comes back as 16777216.
    if (v->type == JVal::JSON_INT) return static_cast<float>(v->int_value);
    if (v->type == JVal::JSON_FLOAT) return static_cast<float>(v->float_value);
    warning("JSONArray::getFloat: not numeric at ", index);
    return 0;
}

bool JSONArray::getBoolean(int index) const {
    const JVal* v = at(index);
    if (!v || v->type != JVal::JSON_BOOLEAN) {
        warning("JSONArray::getBoolean: not a bool at ", index);
        return false;
    }
    return v->bool_value;
}

// The element still owns the returned array: the caller must not delete it, and changes made
// through it show up in this one.
JSONArray* JSONArray::getJSONArray(int index) const {
    const JVal* v = at(index);
    if (!v || v->type != JVal::JSON_ARRAY || !v->array_value) {
        warning("JSONArray::getJSONArray: not an array at ", index);
        return nullptr;
    }
    return v->array_value.get();
}

JSONObject* JSONArray::getJSONObject(int index) const {
    const JVal* v = at(index);
    if (!v || v->type != JVal::JSON_OBJECT || !v->object_value) {
        warning("JSONArray::getJSONObject: not an object at ", index);
        return nullptr;
    }
    return v->object_value.get();
}

// An index out of range also counts as null, after the warning from at.
bool JSONArray::isNull(int index) const {
    const JVal* v = at(index);
    return !v || v->type == JVal::JSON_NULL;
}

// Elements that are not strings become empty strings, so positions still match: ["a", 5, "b"]
// gives "a", "", "b".
std::vector<std::string> JSONArray::toStringArray() const {
    std::vector<std::string> out;
    out.reserve(items_.size());
    for (const JVal& v : items_) out.push_back(v.type == JVal::JSON_STRING ? v.string_value : std::string());
    return out;
}

// Saturates like getInt, but quietly: a whole-array conversion has no single key to blame.
std::vector<int> JSONArray::toIntArray() const {
    std::vector<int> out;
    out.reserve(items_.size());
    bool clamped = false;
    for (const JVal& v : items_) out.push_back(json_value_to_int(v, clamped));
    return out;
}

void JSONArray::push(JVal value) { items_.push_back(std::move(value)); }

// Replaces whatever the array held by moving the elements out of [first, last), which must not lie
// inside this array. The caller is left with moved-from values.
void JSONArray::take_parsed(JVal* first, JVal* last) {
    items_.assign(std::make_move_iterator(first), std::make_move_iterator(last));
}

JSONArray& JSONArray::append(const std::string& value) {
    push(JVal::make_string(value));
    return *this;
}

// Without this overload a string literal would pick append(bool), since a pointer converts to bool
// before it converts to std::string. Null is stored as an empty string.
JSONArray& JSONArray::append(const char* value) {
    push(JVal::make_string(value ? std::string(value) : std::string()));
    return *this;
}

JSONArray& JSONArray::append(int value) {
    push(JVal::make_int(value));
    return *this;
}

JSONArray& JSONArray::append(float value) {
    push(JVal::make_float(value));
    return *this;
}

JSONArray& JSONArray::append(bool value) {
    push(JVal::make_bool(value));
    return *this;
}

JSONArray& JSONArray::appendJSONObject(JSONObject* value) {
    if (!value) {
        warning("JSONArray::appendJSONObject: null object; nothing changes.");
        return *this;
    }
    push(JVal::make_object(std::make_unique<JSONObject>(*value)));
    return *this;
}

// The copy is complete before push runs, so an array can be appended to itself: two elements
// become three, the last holding the former two.
JSONArray& JSONArray::appendJSONArray(JSONArray* value) {
    if (!value) {
        warning("JSONArray::appendJSONArray: null array; nothing changes.");
        return *this;
    }
    push(JVal::make_array(std::make_unique<JSONArray>(*value)));
    return *this;
}

// Stores at an index, padding with nulls; a negative index or a jump far past the end is refused
// rather than allocating an absurd array.
JSONArray& JSONArray::set_value(int index, JVal value) {
    // The negative test comes first, which also keeps the subtraction from overflowing.
    if (index < 0 || index - size() >= max_growth) {
        warning("JSONArray: index out of bounds: ", index);
        return *this;
    }
    // With 3 elements and index 5, the size becomes 6: slots 3 and 4 stay null and slot 5 takes
    // the value.
    if (index >= size()) items_.resize(static_cast<size_t>(index) + 1);
    items_[static_cast<size_t>(index)] = std::move(value);
    return *this;
}

JSONArray& JSONArray::setString(int index, const std::string& value) {
    return set_value(index, JVal::make_string(value));
}

JSONArray& JSONArray::setInt(int index, int value) { return set_value(index, JVal::make_int(value)); }

JSONArray& JSONArray::setFloat(int index, float value) { return set_value(index, JVal::make_float(value)); }

JSONArray& JSONArray::setBoolean(int index, bool value) { return set_value(index, JVal::make_bool(value)); }

JSONArray& JSONArray::setJSONObject(int index, JSONObject* value) {
    if (!value) {
        warning("JSONArray::setJSONObject: null object at ", index, "; nothing changes.");
        return *this;
    }
    return set_value(index, JVal::make_object(std::make_unique<JSONObject>(*value)));
}

JSONArray& JSONArray::setJSONArray(int index, JSONArray* value) {
    if (!value) {
        warning("JSONArray::setJSONArray: null array at ", index, "; nothing changes.");
        return *this;
    }
    return set_value(index, JVal::make_array(std::make_unique<JSONArray>(*value)));
}

// Later elements move down by one, so a loop that removes several should run from the highest
// index to the lowest.
void JSONArray::remove(int index) {
    if (index < 0 || index >= size()) {
        warning("JSONArray::remove: index out of bounds: ", index);
        return;
    }
    items_.erase(items_.begin() + index);
}

}  // namespace ostrel
