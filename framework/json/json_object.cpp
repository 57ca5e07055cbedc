// JSONObject: lookups and setters over the entries and their sorted index.
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "framework/console/console.h"
#include "framework/json/json_value.h"

namespace ostrel {

// Keeps a JSON object as two parallel lists: items_ holds the key and value pairs, and order_
// holds their positions sorted by key bytes. A lookup binary-searches order_ and follows the
// position it finds into items_, so both lists must have the same length and change together. The
// typed getters build on find and answer a missing or mismatched key with a warning and a
// fallback, while the setters wrap their value in a JVal and go through put. The parser instead
// hands over all its entries at once through take_parsed.
JSONObject::JSONObject() = default;
JSONObject::JSONObject(const JSONObject& other) = default;

// Both lists of the source are emptied together, so it stays a usable empty object; positions left
// in order_ without their entries would send a lookup out of bounds.
JSONObject::JSONObject(JSONObject&& other) noexcept : items_(std::move(other.items_)), order_(std::move(other.order_)) {
    other.items_.clear();
    other.order_.clear();
}

JSONObject& JSONObject::operator=(const JSONObject& other) {
    if (this != &other) {
        // Copying into a local first leaves this object unchanged if the copy throws, and keeps
        // other readable when it lives inside this tree.
        JSONObject copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Take the other's entries before ours die, in case it lives inside one of them.
JSONObject& JSONObject::operator=(JSONObject&& other) noexcept {
    if (this != &other) {
        JSONObject taken(std::move(other));
        items_.swap(taken.items_);
        order_.swap(taken.order_);
    }
    return *this;
}

JSONObject::~JSONObject() = default;

namespace {

// Byte-wise order, as unsigned bytes. Keys are a few bytes long: a loop beats a call to memcmp.
bool key_less(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Plain char may be signed, and then the byte 0xC3 would compare as -61 and sort before
        // 'a'.
        if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    // A key that is a prefix of another sorts first, and equal keys give false, as the binary
    // search and the sort require.
    return a.size() < b.size();
}

}  // namespace

// Returns the slot in order_ of the first key not less than the one sought, or the end of order_
// when there is none. The slot may hold a different key, so callers check for the end and then
// compare. The pointer dies once order_ reallocates.
const uint32_t* JSONObject::lower_bound(std::string_view key) const {
    return std::lower_bound(order_.data(), order_.data() + order_.size(), key,
                            [this](uint32_t i, std::string_view k) { return key_less(items_[i].first, k); });
}

// The stored value of a key, or null.
const JVal* JSONObject::find(std::string_view key) const {
    const uint32_t* at = lower_bound(key);
    if (at == order_.data() + order_.size() || items_[*at].first != key) return nullptr;
    return &items_[*at].second;
}

JSONObject::Entries::iterator JSONObject::Entries::find(std::string_view key) const {
    const JSONObject& o = *object_;
    const uint32_t* at = o.lower_bound(key);
    if (at != o.order_.data() + o.order_.size() && o.items_[*at].first == key) return {o.items_.data(), at};
    return end();
}

// Unlike the getters, a missing key throws here instead of falling back to a default.
const JVal& JSONObject::Entries::at(std::string_view key) const {
    const JVal* v = object_->find(key);
    if (!v) throw std::out_of_range("JSONObject: no key '" + std::string(key) + "'");
    return *v;
}

std::string JSONObject::getString(const std::string& key) const {
    const JVal* v = find(key);
    if (!v || v->type != JVal::JSON_STRING) {
        warning("JSONObject::getString: '", key, "' not a string");
        return {};
    }
    return v->string_value;
}

// Fractions are cut toward zero, so 2.9 gives 2, and values beyond int are clamped with a warning.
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
    // A float holds 24 significant bits, so larger integers may round: 16777217 comes back as
    // 16777216.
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

// The array stays owned by this object: the caller must not delete it, edits through it change
// this tree, and it dies when the key is overwritten.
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

// A missing key counts as null too; hasKey tells the two apart, being true for a stored null.
bool JSONObject::isNull(const std::string& key) const {
    const JVal* v = find(key);
    return !v || v->type == JVal::JSON_NULL;
}

bool JSONObject::hasKey(const std::string& key) const { return find(key) != nullptr; }

void JSONObject::reserve(size_t n) {
    items_.reserve(n);
    order_.reserve(n);
}

// Written files list keys in order, so parsing them appends to the index in constant time.
void JSONObject::put(std::string_view key, JVal value) {
    const uint32_t* at = lower_bound(key);
    const auto pos = static_cast<size_t>(at - order_.data());
    if (pos < order_.size() && items_[*at].first == key) {
        items_[*at].second = std::move(value);
        return;
    }
    // The key is copied before the lists grow, since it may view a key stored in items_, which
    // reallocation would move.
    std::string owned(key);
    if (items_.capacity() == items_.size()) {
        items_.reserve(std::max<size_t>(4, items_.size() * 2));
        // Room for the position is taken before the entry is added, so running out of memory here
        // strikes while both lists still match.
        order_.reserve(items_.capacity());
    }
    items_.emplace_back(std::move(owned), std::move(value));
    // The offset pos is used because growing order_ may have left `at` dangling. With b and d
    // stored as {0, 1}, adding c gives {0, 2, 1}.
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(pos), static_cast<uint32_t>(items_.size() - 1));
}

// Expects this object to be empty, and moves the entries out of the caller's range, which the
// parser then erases.
void JSONObject::take_parsed(Entry* first, Entry* last) {
    const auto n = static_cast<size_t>(last - first);
    bool ordered = true;
    // The test is strict, so two equal neighbours also count as unordered and reach the duplicate
    // handling below.
    for (size_t i = 1; i < n && ordered; ++i) ordered = key_less(first[i - 1].first, first[i].first);
    order_.resize(n);
    for (size_t i = 0; i < n; ++i) order_[i] = static_cast<uint32_t>(i);
    if (!ordered) {
        // Stability keeps equal keys in text order, which is what puts the last one set at the end
        // of its run.
        std::stable_sort(order_.begin(), order_.end(),
                         [first](uint32_t a, uint32_t b) { return key_less(first[a].first, first[b].first); });
    }
    // The entries go in in key order; of a run of one key, the last one set wins.
    items_.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // For b:1, a:2, b:3 the sorted positions are 1, 0, 2; position 0 is skipped because a b
        // follows it, leaving a:2, b:3.
        if (!ordered && i + 1 < n && first[order_[i]].first == first[order_[i + 1]].first) continue;
        items_.push_back(std::move(first[order_[i]]));
    }
    // Entries now sit in key order with duplicates gone, so each position is simply its own index.
    order_.resize(items_.size());
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<uint32_t>(i);
}

JSONObject& JSONObject::setString(const std::string& key, const std::string& value) {
    put(key, JVal::make_string(value));
    return *this;
}

JSONObject& JSONObject::setInt(const std::string& key, int value) {
    put(key, JVal::make_int(value));
    return *this;
}

// The float is widened to double exactly, so 0.1f is stored as about 0.100000001, not as 0.1.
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
    // The tree gets a deep copy: the caller keeps its object, and later edits to it do not show
    // here.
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
