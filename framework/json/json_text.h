// The JSON text form: the writer behind serialize() and the parser behind the file loaders.
//
// Both work on bytes: strings pass through as UTF-8, only control characters, the quotation mark
// and the backslash are escaped on output. Numbers use '.' and no grouping, whatever the locale.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "framework/json/json_value.h"

namespace ostrel {

// Containers nested deeper than this are a parse error, so hostile input cannot exhaust the stack.
constexpr int json_max_depth = 512;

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
    size_t pos = 0;
    int depth = 0;
};

// Parsers: they throw std::runtime_error with a message on malformed text and free what they built.
// A whole document must be an object (or an array); what follows it is ignored.
std::unique_ptr<JSONObject> parse_json_document_object(JsonCursor& cursor);
std::unique_ptr<JSONArray> parse_json_document_array(JsonCursor& cursor);
JVal parse_json_value(JsonCursor& cursor);
std::unique_ptr<JSONObject> parse_json_object(JsonCursor& cursor);  // after '{'
std::unique_ptr<JSONArray> parse_json_array(JsonCursor& cursor);    // after '['
void parse_json_string(JsonCursor& cursor, std::string& out);       // after the opening quote
JVal parse_json_number(JsonCursor& cursor);

}  // namespace ostrel
