// The JSON text form: exact writer output, parser results and the parser's error messages.
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "tests/framework/json/json_test_support.h"
#include "tests/support/allocation_counter.h"

using ostrel::JSONArray;
using ostrel::JSONObject;
using ostrel::JVal;

namespace {

using JsonText = json_test::WarningCapture;

// One tree with a number, a filled array and an empty object. It outlives the local containers it
// was built from, so it works only while the setters keep no pointer to them.
JSONObject example_object() {
    JSONObject o, empty;
    JSONArray b;
    b.append(1).append(2);
    o.setInt("a", 1).setJSONArray("b", &b).setJSONObject("c", &empty);
    return o;
}

TEST_F(JsonText, WritesTheIndentedAndTheCompactForm) {
    const JSONObject o = example_object();
    // Indentation is depth times indent: the array's numbers sit at depth 2, so they get four
    // spaces here and two with indent 1 below. The empty object stays on one line.
    EXPECT_EQ(o.serialize(2), "{\n  \"a\": 1,\n  \"b\": [\n    1,\n    2\n  ],\n  \"c\": {}\n}");
    EXPECT_EQ(o.serialize(0), R"({"a":1,"b":[1,2],"c":{}})");
    // A negative indent counts as 0, the compact form.
    EXPECT_EQ(o.serialize(-3), o.serialize(0));
    EXPECT_EQ(o.serialize(1), "{\n \"a\": 1,\n \"b\": [\n  1,\n  2\n ],\n \"c\": {}\n}");

    JSONArray nested, empty_array;
    JSONObject empty_object;
    nested.appendJSONArray(&empty_array).appendJSONObject(&empty_object);
    for (int indent : {0, 2, 4}) {
        EXPECT_EQ(JSONObject().serialize(indent), "{}");
        EXPECT_EQ(JSONArray().serialize(indent), "[]");
    }
    EXPECT_EQ(nested.serialize(4), "[\n    [],\n    {}\n]");
}

TEST_F(JsonText, EscapesOnlyControlBytesQuoteAndBackslash) {
    // The fields are strings, not char pointers, so that a case can hold a NUL byte: a\0b is given
    // its length 3, as a bare literal would end after the a.
    const struct {
        std::string in, out;
    } cases[] = {
        {"\t\x01\"", R"("\t\u0001\"")"},
        {std::string("a\0b", 3), R"("a\u0000b")"},
        {"\b\f\n\r\x1b\x1f", R"("\b\f\n\r\u001b\u001f")"},
        {"back\\slash", R"("back\\slash")"},
        {"/ \x7f \xc3\xa9 \xff", "\"/ \x7f \xc3\xa9 \xff\""},
        {"", R"("")"},
    };
    // Bytes from 0x7f up pass through unchanged, even 0xff, which is not valid UTF-8: the writer
    // escapes but does not validate.
    for (const auto& c : cases) EXPECT_EQ(ostrel::escape_json_string(c.in), c.out) << c.out;
}

// The expected text comes from glibc's printf, independent of the writer's own conversion.
std::string printf_15g(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    std::string s = buf;
    // A whole number such as 100 prints as "100", which would read back as an int, so it becomes
    // "100.0"; "1e+15" has an exponent and stays as it is. Pass finite values only, since "inf"
    // would turn into "inf.0".
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

TEST_F(JsonText, WritesFloatsAsFifteenSignificantDigitsThatReadBackAsFloats) {
    // Several values straddle the points where %.15g changes form: 1e14 and 1e-4 print in plain
    // digits, 1e15 and 1e-5 with an exponent. 5e-324 is the smallest positive double.
    const double values[] = {
        0.1f, 100.0, 1e15, -0.0, 42.0, 1e-5, 1e-4, 1.0 / 3, 5e-324, 1.797693134862e308, -DBL_MIN, 123456789012345678.0,
        0.5,  1e14};
    for (double d : values) {
        JSONArray a;
        a.push(JVal::make_float(d));
        EXPECT_EQ(a.serialize(0), "[" + printf_15g(d) + "]") << d;
    }
    JSONArray a;
    a.append(0.1f).append(100.0f).append(-0.0f).append(42).append(42.0f).push(JVal::make_float(1e15));
    // 0.1f widens to the double 0.10000000149011612, and its first fifteen significant digits are
    // written. The int 42 and the float 42.0 must differ in the text, as the reader has nothing
    // else to tell their types by.
    EXPECT_EQ(a.serialize(0), "[0.100000001490116,100.0,-0.0,42,42.0,1e+15]");
    const auto back = json_test::parse_array(a.serialize(0));
    EXPECT_EQ(back->elements()[3].type, JVal::JSON_INT);
    EXPECT_EQ(back->elements()[4].type, JVal::JSON_FLOAT);
    EXPECT_TRUE(warnings.empty());

    // At the top of the range 15 digits round up past the largest double; the exact form is used.
    JSONArray top;
    // Fifteen digits would give 1.79769313486232e+308, more than the largest double, and the
    // parser would refuse it as out of range. Seventeen digits read back to exactly DBL_MAX.
    top.push(JVal::make_float(DBL_MAX));
    top.push(JVal::make_float(-DBL_MAX));
    EXPECT_EQ(top.serialize(0), "[1.7976931348623157e+308,-1.7976931348623157e+308]");
    EXPECT_EQ(json_test::parse_array(top.serialize(0))->elements()[0].float_value, DBL_MAX);
}

TEST_F(JsonText, WritesNonFiniteFloatsAsNullWithAWarning) {
    JSONObject o;
    o.setFloat("inf", std::numeric_limits<float>::infinity()).setFloat("nan", std::nanf(""));
    o.setFloat("ninf", -std::numeric_limits<float>::infinity());
    EXPECT_EQ(o.serialize(0), R"({"inf":null,"nan":null,"ninf":null})");
    // Checked before the second serialize below, which writes the same three values again. It is
    // an ASSERT because the next line indexes the list.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0], "JSON writer: non-finite float 'inf' written as null");
    EXPECT_NE(json_test::parse_object(o.serialize(2)), nullptr);
}

TEST_F(JsonText, ParsesDocumentsIntoTheSameTree) {
    // The expected text shows two rules for keys: they come out sorted, and the last of a repeated
    // key wins, so c, a, c, b, a with values 1 to 5 gives a 5, b 4, c 3. Text after the closing
    // brace is ignored.
    const struct {
        const char* in;
        const char* compact;
    } cases[] = {
        {R"({"a":1,"a":2})", R"({"a":2})"},
        {R"({"c":1,"a":2,"c":3,"b":4,"a":5})", R"({"a":5,"b":4,"c":3})"},
        {R"({"b":1,"c":2,"a":3,"c":4})", R"({"a":3,"b":1,"c":4})"},
        {R"( {"x":[true,false,null]} trailing {"ignored")", R"({"x":[true,false,null]})"},
        {"\v\f{\t\"k\"\r:\n[ ] }", R"({"k":[]})"},
        {R"({"n":-0.5e2,"i":4294967297,"z":007,"p":1.,"e":1e,"u":1e-400,"m":-1e-400})",
         R"({"e":1.0,"i":4294967297,"m":-0.0,"n":-50.0,"p":1.0,"u":0.0,"z":7})"},
        {R"({"big":-9223372036854775808,"max":9223372036854775807})",
         R"({"big":-9223372036854775808,"max":9223372036854775807})"},
        {"{\"s\":\"\\u00e9\\n\\/\\q\\\"\",\"raw\":\"\x01 tab\t\"}",
         "{\"raw\":\"\\u0001 tab\\t\",\"s\":\"\xc3\xa9\\n/q\\\"\"}"},
    };
    // The number case pins what the parser tolerates: 007 reads as 7, and "1." and "1e" as 1.0.
    // 1e-400 is too small for a double and becomes 0.0, while -1e-400 keeps its sign as -0.0. In
    // strings, an unknown escape such as \q gives the bare letter, and raw control bytes are
    // accepted.
    for (const auto& c : cases) EXPECT_EQ(json_test::parse_object(c.in)->serialize(0), c.compact) << c.in;

    const auto o = json_test::parse_object(R"({"f":42.0,"i":42,"big":4294967297})");
    EXPECT_EQ(o->entries().at("f").type, JVal::JSON_FLOAT);
    EXPECT_EQ(o->entries().at("i").type, JVal::JSON_INT);
    // This is 2^32 + 1, which would come back as 1 if it passed through 32 bits.
    EXPECT_EQ(o->entries().at("big").int_value, 4294967297LL);
    // Keys read out of order are found, and set again, like any others.
    const auto shuffled = json_test::parse_object(R"({"z":1,"m":2,"a":3,"m":4})");
    EXPECT_EQ(shuffled->getInt("m"), 4);
    // A new key has to land between a and m, while setting z must replace the old value and not
    // add a second entry.
    shuffled->setInt("b", 5);
    shuffled->setInt("z", 6);
    EXPECT_EQ(shuffled->serialize(0), R"({"a":3,"b":5,"m":4,"z":6})");
    EXPECT_EQ(json_test::parse_array(" [1, [2]] x")->serialize(0), "[1,[2]]");
}

TEST_F(JsonText, ReportsEachMalformedTextWithItsMessage) {
    const struct {
        std::string in, message;
    } cases[] = {
        {"", "expected '{' at start of JSON object"},
        {"  \n", "expected '{' at start of JSON object"},
        {"[1]", "expected '{' at start of JSON object"},
        {"\xef\xbb\xbf{}", "expected '{' at start of JSON object"},
        {"{", "expected '\"' for object key"},
        {"{a:1}", "expected '\"' for object key"},
        {R"({"a":1,})", "expected '\"' for object key"},
        {R"({"a" 1})", "expected ':' after key"},
        {R"({"a")", "expected ':' after key"},
        {R"({"a":1 "b":2})", "expected ',' or '}'"},
        {R"({"a":1)", "expected ',' or '}'"},
        {R"({"a":[1 2]})", "expected ',' or ']'"},
        {R"({"a":[1,]})", "unexpected character: ]"},
        {R"({"a":[1)", "expected ',' or ']'"},
        {R"({"a":)", "unexpected end of JSON"},
        {R"({"a":+1})", "unexpected character: +"},
        {R"({"a":.5})", "unexpected character: ."},
        {R"({"a":'x'})", "unexpected character: '"},
        {R"({"a":NaN})", "unexpected character: N"},
        {R"({"a":Infinity})", "unexpected character: I"},
        {R"({"a":tru})", "invalid literal: expected true"},
        {R"({"a":nil})", "invalid literal: expected null"},
        {R"({"a":fals})", "invalid literal: expected false"},
        {R"({"a":"abc)", "unterminated string"},
        {R"({"a":"abc\)", "unterminated string"},
        {R"({"abc)", "unterminated string"},
        {R"({"a":-})", "invalid number: -"},
        {R"({"a":-e5})", "invalid number: -e5"},
        {R"({"a":1e999})", "number out of range: 1e999"},
        {R"({"a":9223372036854775808})", "number out of range: 9223372036854775808"},
        {"{\"a\":" + std::string(100, '9') + "}", "number out of range: " + std::string(40, '9') + "..."},
        {R"({"a":"\u12"})", "invalid \\u escape: expected four hex digits"},
        {R"({"a":"\u12)", "invalid \\u escape: expected four hex digits"},
        {R"({"a":"\uzzzz"})", "invalid \\u escape: expected four hex digits"},
        {R"({"a":"\u)", "invalid \\u escape: expected four hex digits"},
    };
    // parse_error returns "" for a text that parses, so a malformed text that is accepted fails
    // here too. A trailing comma gives different messages because an object then wants a key and
    // an array a value. 9223372036854775808 is one past the largest 64-bit int and is refused, not
    // turned into a float. A long number is cut to 40 characters in the message.
    for (const auto& c : cases) EXPECT_EQ(json_test::parse_error(c.in), c.message) << c.in;

    // parse_error goes through the object parser, so the array parser's refusal is checked by its
    // exception.
    EXPECT_THROW(json_test::parse_array("{}"), std::runtime_error);
}

// The decoded bytes as hex, for readable failures.
std::string hex(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The byte must be unsigned: as a negative char, 0xc3 would give a negative index into digits.
    // Here it becomes "c3 ".
    for (unsigned char c : s) out += std::string{digits[c >> 4], digits[c & 15], ' '};
    return out;
}

TEST_F(JsonText, DecodesUnicodeEscapesIntoValidUtf8) {
    // The escapes are raw literals, so the backslashes reach the parser undecoded. A surrogate
    // without its partner becomes U+FFFD, bytes ef bf bd, and what follows it is kept. The pair
    // d83d de00 gives 0x10000 + 0x3d * 0x400 + 0x200 = 0x1f600.
    const struct {
        const char* escaped;
        std::string bytes;
    } cases[] = {
        {R"(\u0041)", "A"},
        {R"(\u00e9\n)", "\xc3\xa9\n"},
        {R"(\u00E9)", "\xc3\xa9"},
        {R"(\u20ac)", "\xe2\x82\xac"},
        {R"(\ud83d\ude00)", "\xf0\x9f\x98\x80"},  // a pair is one code point
        {R"(\uDBFF\uDFFF)", "\xf4\x8f\xbf\xbf"},  // the last code point
        {R"(\ud83d)", "\xef\xbf\xbd"},            // lone high surrogate
        {R"(\ude00x)", "\xef\xbf\xbdx"},          // lone low surrogate
        {R"(\ud83d\u0041)",
         "\xef\xbf\xbd"
         "A"},                                                      // high followed by no low
        {R"(\ud83d\ud83d\ude00)", "\xef\xbf\xbd\xf0\x9f\x98\x80"},  // the second high pairs
        {R"(\u0000)", std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        const auto o = json_test::parse_object(std::string(R"({"s":")") + c.escaped + "\"}");
        EXPECT_EQ(hex(o->getString("s")), hex(c.bytes)) << c.escaped;
    }
}

TEST_F(JsonText, RefusesNestingDeeperThanTheLimit) {
    const int limit = ostrel::json_max_depth;
    auto nested = [](int arrays) { return "{\"a\":" + std::string(arrays, '[') + std::string(arrays, ']') + "}"; };
    // The outer object is a level too, so 511 arrays inside it reach the limit of 512 and one more
    // passes it. The messages below spell out 512 and must change along with json_max_depth.
    EXPECT_NO_THROW(json_test::parse_object(nested(limit - 1)));
    EXPECT_EQ(json_test::parse_error(nested(limit)), "nesting deeper than 512 levels");
    // These brackets are never closed, so the depth error has to come on the way down, before the
    // missing end is noticed.
    EXPECT_EQ(json_test::parse_error("{\"a\":" + std::string(1000000, '[')), "nesting deeper than 512 levels");
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
    EXPECT_EQ(json_test::parse_error(objects), "nesting deeper than 512 levels");
    // With an array as the root, all 512 levels can be arrays.
    EXPECT_NO_THROW(json_test::parse_array(std::string(limit, '[') + std::string(limit, ']')));
}

// A text of about `bytes` listing copies of `value` in one array: `{"a":[v,v,...]}`.
std::string repeated(const std::string& value, size_t bytes) {
    std::string block;
    for (int i = 0; i < 1024; ++i) block += value + ",";
    // Whole blocks are added, so the text may overshoot by up to one block. Each block ends in a
    // comma, and the last comma is overwritten by the closing bracket. `bytes` must be above 6,
    // the length of the opening, or the opening bracket itself would be overwritten.
    std::string text = "{\"a\":[";
    while (text.size() < bytes) text += block;
    text.back() = ']';
    return text + "}";
}

// Under a budget, a text of a megabyte or two buys a tree of a few times its size, however densely its values are
// packed: tiny values or keys, whose trees would be 30 to 45 times the text, are refused with the reason after asking
// for no more than their budget.
TEST_F(JsonText, RefusesATextWhoseTreeWouldPassAFewTimesItsSize) {
    constexpr size_t text_bytes = size_t(1) << 20;
    std::vector<std::string> texts;
    for (const char* value : {"{}", "[]", "0", "{\"\":0}"}) texts.push_back(repeated(value, text_bytes));
    // One object of many keys, out of order: each is kept until the object ends (they are longer: twice the text).
    std::string keys = "{\"0\":0";
    // Counting up is out of order for string keys: "10" follows "9" but sorts before "2".
    for (int i = 1; keys.size() < 2 * text_bytes; ++i) keys.append(",\"").append(std::to_string(i)).append("\":0");
    texts.push_back(keys + "}");
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 12));
        // A new scope for each text, opened after the texts are built, keeps their own memory out
        // of the figure.
        const kelvane_test::AllocationScope scope;
        const size_t budget = ostrel::json_tree_budget(text.size());
        EXPECT_EQ(json_test::parse_error(text, budget), "too many values for its size: they would take more than " +
                                                            std::to_string(budget) + " bytes of memory");
        // The message alone would not show when the parser gave up; this bound shows that it
        // stopped early instead of building the whole tree first.
        EXPECT_LT(scope.bytes(), 2 * budget);
    }
}

// The densest documents a project file holds, indented as this writer writes them, take less than their budget
// without the part every text is allowed whatever its size: entities of a few short fields, a path's points, ids.
TEST_F(JsonText, DocumentsAsThisWriterIndentsThemTakeLessThanTheirBudget) {
    JSONArray entities, points, ids;
    for (int i = 0; i < 1000; ++i) {
        JSONObject entity, position, point;
        // Small whole values such as 96.0 keep the text short for each value stored, which is the
        // hard case for a budget measured in bytes of text.
        position.setFloat("x", static_cast<float>(i % 97)).setFloat("y", 0.0f);
        entity.setInt("id", i).setBoolean("mute", false).setBoolean("pickable", true);
        entity.setJSONObject("position", &position).setString("type", "listener").setFloat("volume", 1.0f);
        entities.appendJSONObject(&entity);
        point.setInt("id", 100000 + i).setFloat("x", static_cast<float>(i % 89)).setFloat("y", 1.0f);
        // The same point goes in twice, so the path gets 2000 points beside its 1000 ids.
        points.appendJSONObject(&point).appendJSONObject(&point);
        ids.append(i);
    }
    JSONObject listeners, path, transporters;
    listeners.setJSONArray("listeners", &entities);
    path.setJSONArray("points", &points).setJSONArray("passengers", &ids);
    JSONArray list;
    list.appendJSONObject(&path);
    transporters.setJSONArray("transporters", &list);
    for (const JSONObject* document : {&listeners, &transporters}) {
        const std::string text = document->serialize(2);
        SCOPED_TRACE(text.substr(0, 20));
        // Declared ahead of the scope so that the tree is still there for the comparison after the
        // measurement.
        std::unique_ptr<JSONObject> parsed;
        const kelvane_test::AllocationScope scope;
        // Parsed without a budget, so the scope measures what the tree really asks for and no
        // refusal can cut it short.
        ASSERT_NO_THROW(parsed = json_test::parse_object(text));
        EXPECT_LT(scope.bytes(), text.size() * ostrel::json_tree_bytes_per_text_byte);
        EXPECT_EQ(parsed->serialize(2), text);
    }
}

// Numbers keep '.' under a locale whose decimal separator is ','.
TEST_F(JsonText, NumbersIgnoreTheLocale) {
    // The build compiles the locale into the working folder when the system lacks it.
    ::setenv("LOCPATH", (std::filesystem::current_path() / "locales").c_str(), 0);
    // Copied into a string because a later setlocale call may overwrite the buffer it returns.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    // Without a comma as separator the test would pass and prove nothing.
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    JSONArray a;
    a.append(0.5f).append(1234567);
    // Writing and parsing both run under the comma locale. The locale belongs to the whole
    // process, so it is put back before the results are compared.
    const std::string written = a.serialize(0);
    const auto back = json_test::parse_array("[2.25, 1e3]");
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(written, "[0.5,1234567]");
    // A conversion that followed the locale would stop at the '.' and give 2.
    EXPECT_EQ(back->getFloat(0), 2.25f);
    EXPECT_EQ(back->getFloat(1), 1000.0f);
}

}  // namespace
