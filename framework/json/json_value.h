// The in-memory JSON tree: one tagged value (JVal), objects with byte-wise sorted keys and arrays.
//
// Getters never throw: a missing key, a wrong kind or a bad index gives a neutral result and a
// warning line. Nested containers are owned through pointers, so a JSONObject* or JSONArray* handed
// out by a getter stays put while its holder lives, however the surrounding container changes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class JSONObject;
class JSONArray;

// One JSON value: the kind code and the field it names; every other field keeps its default.
class JVal {
public:
    enum Type : int32_t {
        JSON_NULL = 0,
        JSON_BOOLEAN = 1,
        JSON_INT = 2,
        JSON_FLOAT = 3,
        JSON_STRING = 4,
        JSON_OBJECT = 5,
        JSON_ARRAY = 6,
    };

    Type type = JSON_NULL;
    bool bool_value = false;
    int64_t int_value = 0;
    double float_value = 0.0;
    std::string string_value;
    std::unique_ptr<JSONObject> object_value;
    std::unique_ptr<JSONArray> array_value;

    JVal();
    JVal(const JVal& other);
    // A moved-from value is JSON_NULL with empty fields.
    JVal(JVal&& other) noexcept;
    JVal& operator=(const JVal& other);
    JVal& operator=(JVal&& other) noexcept;
    ~JVal();

    static JVal make_bool(bool v);
    static JVal make_int(int64_t v);
    static JVal make_float(double v);
    static JVal make_string(std::string v);
    static JVal make_object(std::unique_ptr<JSONObject> v);
    static JVal make_array(std::unique_ptr<JSONArray> v);
};

// A map from key to value, iterated in byte-wise key order. A moved-from object is empty and usable.
class JSONObject {
public:
    using Map = std::map<std::string, JVal>;

    JSONObject();
    JSONObject(const JSONObject& other);
    JSONObject(JSONObject&& other) noexcept;
    JSONObject& operator=(const JSONObject& other);
    JSONObject& operator=(JSONObject&& other) noexcept;
    ~JSONObject();

    std::string getString(const std::string& key) const;
    int getInt(const std::string& key) const;
    float getFloat(const std::string& key) const;
    bool getBoolean(const std::string& key) const;
    JSONArray* getJSONArray(const std::string& key) const;
    JSONObject* getJSONObject(const std::string& key) const;
    bool isNull(const std::string& key) const;
    bool hasKey(const std::string& key) const;

    JSONObject& setString(const std::string& key, const std::string& value);
    JSONObject& setInt(const std::string& key, int value);
    JSONObject& setFloat(const std::string& key, float value);
    JSONObject& setBoolean(const std::string& key, bool value);
    JSONObject& setJSONObject(const std::string& key, JSONObject* value);
    JSONObject& setJSONArray(const std::string& key, JSONArray* value);

    std::string serialize(int indent) const;

    // The entries in key order.
    const Map& entries() const { return map_; }
    // Stores a value under a key, replacing an earlier one (used by the parser).
    void put(const std::string& key, JVal value);

private:
    const JVal* find(const std::string& key) const;

    Map map_;
};

// An ordered list of values. A moved-from array is empty and usable.
class JSONArray {
public:
    JSONArray();
    JSONArray(const JSONArray& other);
    JSONArray(JSONArray&& other) noexcept;
    JSONArray& operator=(const JSONArray& other);
    JSONArray& operator=(JSONArray&& other) noexcept;
    ~JSONArray();

    int size() const;

    std::string getString(int index) const;
    int getInt(int index) const;
    float getFloat(int index) const;
    bool getBoolean(int index) const;
    JSONArray* getJSONArray(int index) const;
    JSONObject* getJSONObject(int index) const;
    bool isNull(int index) const;

    std::vector<std::string> toStringArray() const;
    std::vector<int> toIntArray() const;

    JSONArray& append(const std::string& value);
    JSONArray& append(const char* value);
    JSONArray& append(int value);
    JSONArray& append(float value);
    JSONArray& append(bool value);
    JSONArray& appendJSONObject(JSONObject* value);
    JSONArray& appendJSONArray(JSONArray* value);

    JSONArray& setString(int index, const std::string& value);
    JSONArray& setInt(int index, int value);
    JSONArray& setFloat(int index, float value);
    JSONArray& setBoolean(int index, bool value);
    JSONArray& setJSONObject(int index, JSONObject* value);
    JSONArray& setJSONArray(int index, JSONArray* value);

    void remove(int index);

    std::string serialize(int indent) const;

    // The elements in order.
    const std::vector<JVal>& elements() const { return items_; }
    // Appends a value as it is (used by the parser).
    void push(JVal value);

    // How far past the end a setter may grow the array; a larger jump is refused as a bad index.
    static constexpr int max_growth = 65536;

private:
    const JVal* at(int index) const;
    JSONArray& set_value(int index, JVal value);

    std::vector<JVal> items_;
};

// The int a numeric value reads as: floats truncate toward zero, NaN gives 0, and anything outside
// 32 bits saturates to the nearest limit. `clamped` tells whether the value had to be changed.
int json_value_to_int(const JVal& value, bool& clamped);

}  // namespace ostrel
