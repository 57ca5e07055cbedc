// The JSON text form: the writer behind serialize() and the parser behind the file loaders.
//
// Both work on bytes: strings pass through as UTF-8, only control characters, the quotation mark
// and the backslash are escaped on output. Numbers use '.' and no grouping, whatever the locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "framework/json/json_value.h"

namespace ostrel {

// Containers nested deeper than this are a parse error, so hostile input cannot exhaust the stack.
constexpr int json_max_depth = 512;

// A parse builds whatever tree its text makes, unless its cursor carries a budget: then the tree may take so many
// bytes for each byte of its text, and 16 MiB whatever its size. Only the road that promises a bound sets one (the
// bounded loadJSONObject, which opens a project file): a file within its byte bound then buys no tree fifty times its
// size (a value of two bytes, "0," takes 72, "{}," 136), while a project file as this writer indents it takes at most
// about 7 times its text (written without indentation, with short keys, up to 18: such a file passes its budget only
// past a megabyte or so). The plain loaders read whatever the savers wrote, however small its values.
constexpr size_t json_tree_bytes_per_text_byte = 10;
constexpr size_t json_tree_floor_bytes = size_t(16) << 20;
constexpr size_t json_tree_budget(size_t text_bytes) {
    return text_bytes * json_tree_bytes_per_text_byte + json_tree_floor_bytes;
}
// The budget of a cursor that has none.
constexpr size_t json_no_budget = SIZE_MAX;

// Thrown by the parsers when the tree would pass its budget.
class JsonTreeTooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writers: append the text of a container or value at the given nesting depth to `out`.
// An indent of 0 or less writes the compact form.
void write_json_object(std::string& out, const JSONObject& object, int indent, int depth);
void write_json_array(std::string& out, const JSONArray& array, int indent, int depth);
void write_json_value(std::string& out, const JVal& value, int indent, int depth);
// The string quoted and escaped.
std::string escape_json_string(std::string_view text);

// The parser's position in the text; reads past the end see the end of the text.
struct JsonCursor {
    std::string_view text;
    // What the tree may take (json_tree_budget of the text where a bound is promised), or json_no_budget.
    size_t budget = json_no_budget;
    size_t pos = 0;
    int depth = 0;
    // What the tree and the stacks it is built on take so far, weighed against the budget.
    size_t tree_bytes = 0;
    // The values and keys of the containers still open: each container takes exactly what it holds at its end.
    std::vector<JVal> values{};
    std::vector<JSONObject::Entry> entries{};
};

// Parsers: they throw std::runtime_error with a message on malformed text, and JsonTreeTooLarge on a text whose
// tree would pass the cursor's budget, and free what they built.
// A whole document must be an object (or an array); what follows it is ignored.
std::unique_ptr<JSONObject> parse_json_document_object(JsonCursor& cursor);
std::unique_ptr<JSONArray> parse_json_document_array(JsonCursor& cursor);
JVal parse_json_value(JsonCursor& cursor);
std::unique_ptr<JSONObject> parse_json_object(JsonCursor& cursor);  // after '{'
std::unique_ptr<JSONArray> parse_json_array(JsonCursor& cursor);    // after '['
void parse_json_string(JsonCursor& cursor, std::string& out);       // after the opening quote
JVal parse_json_number(JsonCursor& cursor);

}  // namespace ostrel
