// JVal: copying is deep, moving leaves the source a plain null.
#include "framework/json/json_value.h"

#include <cmath>
#include <limits>
#include <utility>

namespace ostrel {

// Represents one JSON value as a type tag beside a separate field for each kind of content. The
// make functions start from a null value and set the tag with its matching field, so readers must
// check the tag before they trust a field. Containers are held by unique pointer, so each value
// owns its whole subtree, and copying recurses through JSONObject and JSONArray.
JVal::JVal() = default;

JVal::JVal(const JVal& other)
    : type(other.type),
      bool_value(other.bool_value),
      int_value(other.int_value),
      float_value(other.float_value),
      string_value(other.string_value),
      object_value(other.object_value ? std::make_unique<JSONObject>(*other.object_value) : nullptr),
      array_value(other.array_value ? std::make_unique<JSONArray>(*other.array_value) : nullptr) {}

// Copy first, then move in: safe when `other` lives inside this value's own tree.
JVal& JVal::operator=(const JVal& other) {
    if (this != &other) {
        JVal copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Take the other's content before our old containers die, in case it lives inside one of them.
JVal& JVal::operator=(JVal&& other) noexcept {
    if (this != &other) {
        JVal taken(std::move(other));
        // Every field is exchanged, whatever the tag; the old content leaves in `taken` and is
        // freed at the end of this block.
        std::swap(type, taken.type);
        std::swap(bool_value, taken.bool_value);
        std::swap(int_value, taken.int_value);
        std::swap(float_value, taken.float_value);
        string_value.swap(taken.string_value);
        object_value.swap(taken.object_value);
        array_value.swap(taken.array_value);
    }
    return *this;
}

JVal JVal::make_bool(bool v) {
    JVal value;
    value.type = JSON_BOOLEAN;
    value.bool_value = v;
    return value;
}

JVal JVal::make_int(int64_t v) {
    JVal value;
    value.type = JSON_INT;
    value.int_value = v;
    return value;
}

JVal JVal::make_float(double v) {
    JVal value;
    value.type = JSON_FLOAT;
    value.float_value = v;
    return value;
}

JVal JVal::make_string(std::string v) {
    JVal value;
    value.type = JSON_STRING;
    value.string_value = std::move(v);
    return value;
}

JVal JVal::make_object(std::unique_ptr<JSONObject> v) {
    JVal value;
    value.type = JSON_OBJECT;
    // A null pointer becomes an empty object, so a value made here has a container behind its tag.
    value.object_value = v ? std::move(v) : std::make_unique<JSONObject>();
    return value;
}

JVal JVal::make_array(std::unique_ptr<JSONArray> v) {
    JVal value;
    value.type = JSON_ARRAY;
    value.array_value = v ? std::move(v) : std::make_unique<JSONArray>();
    return value;
}

int json_value_to_int(const JVal& value, bool& clamped) {
    constexpr int64_t lo = std::numeric_limits<int>::min();
    constexpr int64_t hi = std::numeric_limits<int>::max();
    clamped = false;
    if (value.type == JVal::JSON_INT) {
        if (value.int_value < lo || value.int_value > hi) {
            clamped = true;
            // An integer of 3000000000 gives 2147483647 where int has 32 bits.
            return value.int_value < lo ? static_cast<int>(lo) : static_cast<int>(hi);
        }
        return static_cast<int>(value.int_value);
    }
    if (value.type == JVal::JSON_FLOAT) {
        const double d = value.float_value;
        // NaN compares false with both bounds, so it would slip past the range check below into
        // the cast.
        if (std::isnan(d)) {
            clamped = true;
            return 0;
        }
        // Compare before converting: casting an out-of-range double to int is undefined.
        if (d <= static_cast<double>(lo) - 1.0 || d >= static_cast<double>(hi) + 1.0) {
            clamped = true;
            return d < 0 ? static_cast<int>(lo) : static_cast<int>(hi);
        }
        // The cast cuts toward zero, which is why the bounds lie one further out: 2147483647.5
        // passes and still gives 2147483647.
        return static_cast<int>(d);
    }
    // Other types give 0 with clamped false, so a caller that must tell them from a real 0 checks
    // the type first, as getInt does.
    return 0;
}

}  // namespace ostrel
