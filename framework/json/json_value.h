// The in-memory JSON tree: one tagged value (JVal), objects with byte-wise sorted keys and arrays.
//
// Getters never throw: a missing key, a wrong kind or a bad index gives a neutral result and a
// warning line. Nested containers are owned through pointers, so a JSONObject* or JSONArray* handed
// out by a getter stays put while its holder lives, however the surrounding container changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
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
    // A moved-from value is JSON_NULL with empty fields. Inline, as is the destructor: documents move
    // their values whenever their storage grows.
    JVal(JVal&& other) noexcept
        : type(other.type),
          bool_value(other.bool_value),
          int_value(other.int_value),
          float_value(other.float_value),
          string_value(std::move(other.string_value)),
          object_value(std::move(other.object_value)),
          array_value(std::move(other.array_value)) {
        other.type = JSON_NULL;
        other.bool_value = false;
        other.int_value = 0;
        other.float_value = 0.0;
        other.string_value.clear();
    }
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
// The entries sit in one vector in the order they were set, with a sorted index beside it: building a
// document costs no allocation per key (undo captures a whole scene into one under the scene lock).
class JSONObject {
public:
    using Entry = std::pair<std::string, JVal>;

    // The entries in key order: a view that stays valid while the object is not changed.
    class Entries {
    public:
        class iterator {
        public:
            using value_type = Entry;
            using difference_type = std::ptrdiff_t;
            using reference = const Entry&;
            using pointer = const Entry*;
            using iterator_category = std::forward_iterator_tag;

            iterator() = default;
            iterator(const Entry* items, const uint32_t* at) : items_(items), at_(at) {}
            reference operator*() const { return items_[*at_]; }
            pointer operator->() const { return &items_[*at_]; }
            iterator& operator++() {
                ++at_;
                return *this;
            }
            iterator operator++(int) {
                iterator before = *this;
                ++at_;
                return before;
            }
            bool operator==(const iterator& other) const { return at_ == other.at_; }

        private:
            const Entry* items_ = nullptr;
            const uint32_t* at_ = nullptr;
        };

        explicit Entries(const JSONObject& object) : object_(&object) {}
        iterator begin() const { return {object_->items_.data(), object_->order_.data()}; }
        iterator end() const { return {object_->items_.data(), object_->order_.data() + object_->order_.size()}; }
        size_t size() const { return object_->order_.size(); }
        bool empty() const { return object_->order_.empty(); }
        // The entry of a key, or end().
        iterator find(std::string_view key) const;
        // The value of a key; throws std::out_of_range when it is missing.
        const JVal& at(std::string_view key) const;

    private:
        const JSONObject* object_;
    };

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
    Entries entries() const { return Entries(*this); }
    // Room for n keys, so that writing them moves nothing.
    void reserve(size_t n);
    // Stores a value under a key, replacing an earlier one.
    void put(std::string_view key, JVal value);
    // The parser's way in, into an empty object: the entries of [first, last) as the text lists them, moved in
    // at once and put in order once, the last of a repeated key winning. The object takes exactly what they
    // need, and a hostile file listing many keys out of order costs n log n, not a shift of the index per key.
    void take_parsed(Entry* first, Entry* last);

private:
    // Where a key is or would go in order_.
    const uint32_t* lower_bound(std::string_view key) const;
    const JVal* find(std::string_view key) const;

    std::vector<Entry> items_;     // in the order the keys were first set
    std::vector<uint32_t> order_;  // indices into items_, by key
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
    // Appends a value as it is.
    void push(JVal value);
    // The parser's way in, into an empty array: the values of [first, last) moved in at once, taking exactly
    // the room they need.
    void take_parsed(JVal* first, JVal* last);

    // How far past the end a setter may grow the array; a larger jump is refused as a bad index.
    static constexpr int max_growth = 65536;

private:
    const JVal* at(int index) const;
    JSONArray& set_value(int index, JVal value);

    std::vector<JVal> items_;
};

inline JVal::~JVal() = default;

// The int a numeric value reads as: floats truncate toward zero, NaN gives 0, and anything outside
// 32 bits saturates to the nearest limit. `clamped` tells whether the value had to be changed.
int json_value_to_int(const JVal& value, bool& clamped);

}  // namespace ostrel
