// The JSON tree: getters, setters, ownership and the moved-from and bad-index cases.
#include <algorithm>
#include <climits>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/framework/json/json_test_support.h"

using ostrel::JSONArray;
using ostrel::JSONObject;
using ostrel::JVal;

namespace {

using JsonValue = json_test::WarningCapture;

// One object holding one value of every kind.
JSONObject sample_object() {
    JSONObject o;
    JSONObject inner;
    JSONArray list;
    // The pair 2.9f and -2.9f pins down the direction of rounding: getInt must give 2 and -2,
    // which is truncation toward zero, where rounding down would give -3.
    o.setString("s", "x").setInt("i", 3).setFloat("f", 2.9f).setFloat("nf", -2.9f).setBoolean("b", true);
    // Both containers are locals, so this relies on the setters storing copies that outlive the
    // return.
    o.setJSONObject("o", &inner).setJSONArray("a", &list);
    // A default JVal is a null, so "n" is a key that exists but reads as null. The table sets it
    // against "zz", which is absent: isNull is true for both, hasKey only for "n".
    o.put("n", JVal());
    return o;
}

// One getter call and what it must produce. Results are turned into text so that getters with
// different return types fit in one table, and warnings must match exactly, in number as well as
// wording.
struct GetterCase {
    const char* name;
    std::function<std::string(const JSONObject&)> call;
    std::string expected;
    std::vector<std::string> warnings;
};

std::string str(bool b) { return b ? "true" : "false"; }
// Reduces a pointer to null or not null, because the address itself differs from run to run.
std::string ptr(const void* p) { return p ? "ptr" : "null"; }

TEST_F(JsonValue, ObjectGettersGiveValuesOrNeutralResultsWithTheirWarning) {
    // The std::function signature passes a const JSONObject&, so auto& deduces a const type and
    // the const getters are the ones called.
    const std::vector<GetterCase> cases = {
        {"string", [](auto& o) { return o.getString("s"); }, "x", {}},
        {"string of int", [](auto& o) { return o.getString("i"); }, "", {"JSONObject::getString: 'i' not a string"}},
        {"string missing", [](auto& o) { return o.getString("zz"); }, "", {"JSONObject::getString: 'zz' not a string"}},
        {"int", [](auto& o) { return std::to_string(o.getInt("i")); }, "3", {}},
        {"int of 2.9", [](auto& o) { return std::to_string(o.getInt("f")); }, "2", {}},
        {"int of -2.9", [](auto& o) { return std::to_string(o.getInt("nf")); }, "-2", {}},
        {"int missing",
         [](auto& o) { return std::to_string(o.getInt("zz")); },
         "0",
         {"JSONObject::getInt: 'zz' not found"}},
        {"int of string",
         [](auto& o) { return std::to_string(o.getInt("s")); },
         "0",
         {"JSONObject::getInt: 's' is not numeric"}},
        {"float of int", [](auto& o) { return std::to_string(o.getFloat("i")); }, "3.000000", {}},
        {"float missing",
         [](auto& o) { return std::to_string(o.getFloat("zz")); },
         "0.000000",
         {"JSONObject::getFloat: 'zz' not found"}},
        {"float of bool",
         [](auto& o) { return std::to_string(o.getFloat("b")); },
         "0.000000",
         {"JSONObject::getFloat: 'b' is not numeric"}},
        {"bool", [](auto& o) { return str(o.getBoolean("b")); }, "true", {}},
        {"bool of int 3",
         [](auto& o) { return str(o.getBoolean("i")); },
         "false",
         {"JSONObject::getBoolean: 'i' not a bool"}},
        {"array", [](auto& o) { return ptr(o.getJSONArray("a")); }, "ptr", {}},
        {"array of object",
         [](auto& o) { return ptr(o.getJSONArray("o")); },
         "null",
         {"JSONObject::getJSONArray: 'o' not an array"}},
        {"object", [](auto& o) { return ptr(o.getJSONObject("o")); }, "ptr", {}},
        {"object of null",
         [](auto& o) { return ptr(o.getJSONObject("n")); },
         "null",
         {"JSONObject::getJSONObject: 'n' not an object"}},
        {"isNull missing", [](auto& o) { return str(o.isNull("zz")); }, "true", {}},
        {"isNull null", [](auto& o) { return str(o.isNull("n")); }, "true", {}},
        {"isNull int", [](auto& o) { return str(o.isNull("i")); }, "false", {}},
        {"hasKey null", [](auto& o) { return str(o.hasKey("n")); }, "true", {}},
        {"hasKey missing", [](auto& o) { return str(o.hasKey("zz")); }, "false", {}},
    };
    const JSONObject o = sample_object();
    for (const auto& c : cases) {
        // The captured list keeps growing until it is cleared, so without this a case would also
        // be compared against the warnings of earlier ones.
        warnings.clear();
        EXPECT_EQ(c.call(o), c.expected) << c.name;
        EXPECT_EQ(warnings, c.warnings) << c.name;
    }
}

TEST_F(JsonValue, GetIntSaturatesValuesOutsideIntWithAWarning) {
    // 4294967297 is 2^32 + 1, which would become 1 if it were just cut down to 32 bits, so the
    // test tells clamping from wrapping. The fraction goes before the range check: 2147483647.9
    // becomes INT_MAX with no warning, since the whole part still fits.
    const auto o = json_test::parse_object(
        R"({"big": 4294967297, "neg": -4294967297, "huge": 1e10, "tiny": -1e300, "max": 2147483647,
            "min": -2147483648, "below_max": 2147483647.9, "above_min": -2147483648.9})");
    const struct {
        const char* key;
        int expected;
        bool warns;
    } cases[] = {
        {"big", INT_MAX, true},  {"neg", INT_MIN, true},  {"huge", INT_MAX, true},       {"tiny", INT_MIN, true},
        {"max", INT_MAX, false}, {"min", INT_MIN, false}, {"below_max", INT_MAX, false}, {"above_min", INT_MIN, false},
    };
    for (const auto& c : cases) {
        warnings.clear();
        EXPECT_EQ(o->getInt(c.key), c.expected) << c.key;
        EXPECT_EQ(warnings.size(), c.warns ? 1u : 0u) << c.key;
    }
    // The last case in the table is in range and logs nothing, so the list is empty here and
    // back() below can only be the warning from the "big" call.
    EXPECT_EQ(warnings.size(), 0u);
    o->getInt("big");
    EXPECT_EQ(warnings.back(), "JSONObject::getInt: 'big' is out of int range; using 2147483647");

    const auto a = json_test::parse_array("[4294967297, -1e20, 7]");
    warnings.clear();
    EXPECT_EQ(a->getInt(0), INT_MAX);
    EXPECT_EQ(a->getInt(1), INT_MIN);
    // The array form names the index where the object form names the key, and each bad element
    // gets its own warning.
    EXPECT_EQ(warnings, (std::vector<std::string>{"JSONArray::getInt: out of int range at 0; using 2147483647",
                                                  "JSONArray::getInt: out of int range at 1; using -2147483648"}));
    // The bulk conversion clamps to the same limits as getInt, and 7 passes through unchanged.
    EXPECT_EQ(a->toIntArray(), (std::vector<int>{INT_MAX, INT_MIN, 7}));
}

TEST_F(JsonValue, KeysIterateInByteOrderAndASetterReplacesTheKind) {
    JSONObject o;
    // Order is by unsigned byte: the empty key first, then B (0x42) before a (0x61), a before its
    // extension ab, and the two-byte key last because 0xC3 is above all ASCII. Comparing as signed
    // char would put that key ahead of the letters.
    for (const char* key : {"b", "a", "B", "\xc3\xa9", "ab", ""}) o.setInt(key, 1);
    EXPECT_EQ(o.serialize(0), "{\"\":1,\"B\":1,\"a\":1,\"ab\":1,\"b\":1,\"\xc3\xa9\":1}");

    // The second setter replaces the value under the same key, so the count stays at six and the
    // old number can no longer be read: getInt now gives 0 with a warning.
    o.setInt("a", 1).setString("a", "x");
    EXPECT_EQ(o.entries().size(), 6u);
    EXPECT_EQ(o.getString("a"), "x");
    EXPECT_EQ(o.getInt("a"), 0);
    EXPECT_EQ(warnings, std::vector<std::string>{"JSONObject::getInt: 'a' is not numeric"});
}

// Many keys set in a scrambled order, some twice, while the storage grows: each key keeps its own
// value, iteration stays in byte order, and a lookup by entries() finds exactly the stored keys.
TEST_F(JsonValue, ManyKeysInAnyOrderKeepTheirValuesAndOrder) {
    JSONObject o;
    std::vector<std::string> keys;
    // 97 and 300 share no factor, so i * 97 % 300 hits each number from 0 to 299 exactly once, in
    // the order 0, 97, 194, 291, 88 and so on.
    for (int i = 0; i < 300; ++i) keys.push_back("k" + std::to_string((i * 97) % 300));
    for (size_t i = 0; i < keys.size(); ++i) o.setInt(keys[i], static_cast<int>(i));
    // Overwrites every third key with the negated value. The size check that follows proves that
    // this replaced entries and did not add duplicates.
    for (size_t i = 0; i < keys.size(); i += 3) o.setInt(keys[i], -static_cast<int>(i));
    ASSERT_EQ(o.entries().size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(o.getInt(keys[i]), i % 3 == 0 ? -static_cast<int>(i) : static_cast<int>(i)) << keys[i];
    }
    std::vector<std::string> iterated;
    for (const auto& [key, value] : o.entries()) iterated.push_back(key);
    // std::string compares by bytes as well, so the sorted list is the expected iteration order,
    // with k10 ahead of k2.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(iterated, keys);

    EXPECT_EQ(o.entries().find("k12")->second.int_value, o.getInt("k12"));
    // "k" is a prefix of every stored key and "k3000" extends the stored "k30", so a lookup that
    // compared only part of a key would wrongly succeed here.
    EXPECT_EQ(o.entries().find("k"), o.entries().end());
    EXPECT_EQ(o.entries().find("k3000"), o.entries().end());
    // Unlike the getters, at() reports a missing key by throwing and logs nothing.
    EXPECT_THROW(o.entries().at("missing"), std::out_of_range);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(JsonValue, StoredContainersAreDeepCopies) {
    JSONObject root;
    {
        JSONObject local;
        local.setInt("v", 1);
        root.setJSONObject("child", &local);
        // Changed after it was stored and destroyed right after, so the child can still read 1
        // only if root holds its own copy.
        local.setInt("v", 2);
    }
    EXPECT_EQ(root.getJSONObject("child")->getInt("v"), 1);

    JSONObject copy(root);
    // Copying an object copies its children too, so writing through the copy leaves root
    // untouched.
    copy.getJSONObject("child")->setInt("v", 3);
    EXPECT_EQ(root.getJSONObject("child")->getInt("v"), 1);

    // Storing a container into itself or over its own source copies before anything is freed.
    root.setJSONObject("child", root.getJSONObject("child"));
    // The copy is taken before the new key exists, so the nested object has "child" but no "self"
    // and the tree stays finite.
    root.setJSONObject("self", &root);
    EXPECT_EQ(root.serialize(0), R"({"child":{"v":1},"self":{"child":{"v":1}}})");
    JSONArray list;
    list.append(1);
    // From [1], the append stores a copy of [1] and gives [1,[1]]. The setter then copies that
    // whole list into slot 0, giving [[1,[1]],[1]].
    list.appendJSONArray(&list).setJSONArray(0, &list);
    EXPECT_EQ(list.serialize(0), "[[1,[1]],[1]]");

    const JSONObject& same = root;
    root = same;
    EXPECT_EQ(root.getJSONObject("self")->getJSONObject("child")->getInt("v"), 1);
}

TEST_F(JsonValue, MovedFromContainersAreEmptyAndUsable) {
    JSONObject o = sample_object();
    JSONObject taken(std::move(o));
    EXPECT_TRUE(taken.hasKey("s"));
    EXPECT_EQ(o.serialize(2), "{}");  // NOLINT(bugprone-use-after-move): moved-from must stay usable
    EXPECT_FALSE(o.hasKey("s"));
    EXPECT_EQ(o.getJSONObject("o"), nullptr);
    o.setInt("k", 1);
    EXPECT_EQ(o.getInt("k"), 1);
    JSONObject other;
    other = std::move(o);
    EXPECT_EQ(o.serialize(0), "{}");
    // Moves back into an object that has itself been moved from, which must work as an ordinary
    // target.
    o = std::move(other);
    EXPECT_EQ(o.serialize(0), R"({"k":1})");

    JSONArray a;
    a.append(1).append("two");
    JSONArray b(std::move(a));
    EXPECT_EQ(a.size(), 0);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(a.getInt(0), 0);
    EXPECT_EQ(a.serialize(0), "[]");
    a.append(3);
    EXPECT_EQ(a.serialize(0), "[3]");
    // b still held 1 and "two", and move assignment must drop them, not add to them.
    b = std::move(a);
    EXPECT_EQ(b.serialize(0), "[3]");
    EXPECT_EQ(a.toIntArray(), std::vector<int>{});

    JVal v = JVal::make_string("text");
    JVal w = std::move(v);
    // A plain memberwise move would leave the type as it was and the string unspecified, so the
    // source has to be reset to null explicitly.
    EXPECT_EQ(v.type, JVal::JSON_NULL);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(v.string_value, "");
    EXPECT_EQ(w.string_value, "text");
}

TEST_F(JsonValue, ArraySettersGrowWithNullsButRefuseBadIndexes) {
    JSONArray a;
    // Writing at index 5 of an empty array fills 0 to 4 with nulls and makes the size 6. An index
    // equal to the size, as with 6 below, just appends.
    a.setInt(5, 7);
    ASSERT_EQ(a.size(), 6);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(a.isNull(i));
    EXPECT_EQ(a.getInt(5), 7);
    a.setString(6, "appended");
    EXPECT_EQ(a.size(), 7);
    EXPECT_TRUE(warnings.empty());

    // With seven elements, 7 + max_growth is the first index refused for being too far out. The
    // write after the loop uses 6 + max_growth, the last one accepted.
    for (int index : {-1, INT_MIN, INT_MAX, 7 + JSONArray::max_growth}) {
        warnings.clear();
        JSONObject o;
        // A refused setter still returns the array, so the chain runs on and logs three identical
        // warnings.
        a.setInt(index, 1).setBoolean(index, true).setJSONObject(index, &o);
        EXPECT_EQ(a.size(), 7) << index;
        EXPECT_EQ(warnings, std::vector<std::string>(3, "JSONArray: index out of bounds: " + std::to_string(index)));
    }
    a.setInt(6 + JSONArray::max_growth, 1);
    EXPECT_EQ(a.size(), 7 + JSONArray::max_growth);
}

TEST_F(JsonValue, ArrayGettersOutOfBoundsWarn) {
    JSONArray a;
    a.append(1).append("s");
    // getString logs twice for a bad index, once for the bounds and once for the kind, while
    // getInt and isNull below log only the bounds warning.
    EXPECT_EQ(a.getString(-1), "");
    EXPECT_EQ(warnings, (std::vector<std::string>{"JSONArray: index out of bounds: -1",
                                                  "JSONArray::getString: not a string at -1"}));
    warnings.clear();
    EXPECT_EQ(a.getInt(2), 0);
    EXPECT_TRUE(a.isNull(2));
    EXPECT_EQ(warnings, std::vector<std::string>(2, "JSONArray: index out of bounds: 2"));
    warnings.clear();
    EXPECT_FALSE(a.getBoolean(1));
    EXPECT_EQ(a.getFloat(1), 0.0f);
    EXPECT_EQ(a.getJSONObject(0), nullptr);
    EXPECT_EQ(warnings, (std::vector<std::string>{"JSONArray::getBoolean: not a bool at 1",
                                                  "JSONArray::getFloat: not numeric at 1",
                                                  "JSONArray::getJSONObject: not an object at 0"}));
}

TEST_F(JsonValue, RemoveShiftsElementsAndKeepsHandedOutPointers) {
    JSONArray a;
    JSONObject first, second;
    second.setInt("id", 2);
    a.appendJSONObject(&first).appendJSONObject(&second).append(3);
    // Points at the copy the array owns, not at the local second.
    JSONObject* held = a.getJSONObject(1);
    for (int i = 0; i < 100; ++i) a.append(i);  // reallocation moves the slots, not the object
    a.remove(0);
    EXPECT_EQ(a.getJSONObject(0), held);
    EXPECT_EQ(held->getInt("id"), 2);
    EXPECT_EQ(a.getInt(1), 3);
    warnings.clear();
    // 3 + 100 - 1 leaves 102 elements, so 102 is the first index past the end. Both bad removals
    // must leave the size alone.
    a.remove(a.size());
    a.remove(-1);
    EXPECT_EQ(a.size(), 102);
    EXPECT_EQ(warnings, (std::vector<std::string>{"JSONArray::remove: index out of bounds: 102",
                                                  "JSONArray::remove: index out of bounds: -1"}));
}

TEST_F(JsonValue, ConversionsOfWholeArraysNeverLog) {
    JSONArray a;
    // One element of each simple kind. The boolean converts to 0, not 1, because it is not
    // numeric, and the null pointer still takes up a slot that reads as empty text.
    a.append("a").append(2.7f).append(3).append(true).append(static_cast<const char*>(nullptr));
    EXPECT_EQ(a.toIntArray(), (std::vector<int>{0, 2, 3, 0, 0}));
    EXPECT_EQ(a.toStringArray(), (std::vector<std::string>{"a", "", "", "", ""}));
    EXPECT_EQ(a.getString(4), "");
    EXPECT_TRUE(warnings.empty());
}

TEST_F(JsonValue, NullContainerArgumentsChangeNothing) {
    JSONObject o;
    JSONArray a;
    // A null container neither erases the key nor turns it into a null: the 1 stays. Each refused
    // call logs one warning, two here and two on the array.
    o.setInt("k", 1).setJSONObject("k", nullptr).setJSONArray("k", nullptr);
    a.append(1).setJSONObject(0, nullptr).appendJSONArray(nullptr);
    EXPECT_EQ(o.serialize(0), R"({"k":1})");
    EXPECT_EQ(a.serialize(0), "[1]");
    EXPECT_EQ(warnings.size(), 4u);
}

}  // namespace
