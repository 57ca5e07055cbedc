// The JSON writer: compact or indented text in byte-wise key order.
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "framework/console/console.h"
#include "framework/json/json_text.h"

namespace ostrel {

namespace {

// Appends the escaped bytes of `text`, copying runs that need no escape in one go.
void append_escaped(std::string& out, std::string_view text) {
    // Bytes that need an escape are written one by one; `run` marks the first byte not yet copied.
    // For a"b the quote at index 1 flushes the a, sets `run` to 2, and the append after the loop
    // writes the b.
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Without the unsigned cast, bytes from 0x80 up could compare as negative and fall below
        // 0x20. As it is they count as plain text, so UTF-8 sequences go out unchanged.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\b':
                out.append("\\b");
                break;
            case '\t':
                out.append("\\t");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\f':
                out.append("\\f");
                break;
            case '\r':
                out.append("\\r");
                break;
            default: {
                const char escape[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                out.append(escape, 6);
            }
        }
    }
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
}

// %.15g, plus ".0" when the text would otherwise read back as an integer. NaN and infinities have
// no JSON form: they become null, or the file could not be read back.
void append_float(std::string& out, double d) {
    if (!std::isfinite(d)) {
        warning("JSON writer: non-finite float '", d, "' written as null");
        out.append("null");
        return;
    }
    char buf[32];
    // `to_chars` ignores the locale, so the decimal separator stays a point. It writes no
    // terminator either: the text ends at `result.ptr`.
    auto result = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
    if (std::fabs(d) > 1e308) {
        // Near the largest double, rounding to 15 digits can overflow on reading; the shortest
        // exact form reads back.
        double back = 0;
        // For example, the largest double, 1.7976931348623157e308, rounds up to
        // 1.79769313486232e+308, which `from_chars` rejects as out of range.
        if (std::from_chars(buf, result.ptr, back).ec != std::errc()) result = std::to_chars(buf, buf + sizeof buf, d);
    }
    const std::string_view text(buf, static_cast<size_t>(result.ptr - buf));
    out.append(text);
    // An exponent already marks the text as a float: 1e20 stays "1e+20", while 3.0 comes out as
    // "3" and becomes "3.0".
    if (text.find_first_of(".e") == std::string_view::npos) out.append(".0");
}

void append_int(std::string& out, int64_t v) {
    // The longest int64_t text is 20 characters with its sign, so the conversion cannot run out of
    // room.
    char buf[24];
    const auto result = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, static_cast<size_t>(result.ptr - buf));
}

// Line feed and the blanks of one nesting level.
void newline(std::string& out, int indent, int depth) {
    out.push_back('\n');
    // Callers come here only with a positive `indent`; a negative one would turn into a huge count
    // in the cast. Indent 4 at depth 2 gives 8 blanks.
    out.append(static_cast<size_t>(indent) * static_cast<size_t>(depth), ' ');
}

}  // namespace

// The result includes the surrounding quotes, which the two extra reserved bytes are for; escapes
// may still make it grow.
std::string escape_json_string(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_escaped(out, text);
    return out;
}

// Containers recurse through `write_json_object` and `write_json_array`, which come back here for
// each child with `depth` + 1. Scalars ignore `indent` and `depth`.
void write_json_value(std::string& out, const JVal& value, int indent, int depth) {
    switch (value.type) {
        case JVal::JSON_BOOLEAN:
            out.append(value.bool_value ? "true" : "false");
            break;
        case JVal::JSON_INT:
            append_int(out, value.int_value);
            break;
        case JVal::JSON_FLOAT:
            append_float(out, value.float_value);
            break;
        case JVal::JSON_STRING:
            append_escaped(out, value.string_value);
            break;
        case JVal::JSON_OBJECT:
            // A container kind without its pointer is written as an empty container, so the value
            // keeps its kind when read back.
            if (value.object_value) {
                write_json_object(out, *value.object_value, indent, depth);
            } else {
                out.append("{}");
            }
            break;
        case JVal::JSON_ARRAY:
            if (value.array_value) {
                write_json_array(out, *value.array_value, indent, depth);
            } else {
                out.append("[]");
            }
            break;
        // Takes JSON_NULL and also any type code outside the enum, so some valid value is always
        // written after a key.
        default:
            out.append("null");
    }
}

// The entries come through the sorted index, so two objects with equal contents give the same text
// whatever order their keys were set in. `depth` is the level of the braces; the keys sit one
// deeper.
void write_json_object(std::string& out, const JSONObject& object, int indent, int depth) {
    // `entries()` returns a view by value; binding it to the const reference keeps it alive to the
    // end of the function. The object must not change meanwhile.
    const auto& entries = object.entries();
    if (entries.empty()) {
        out.append("{}");
        return;
    }
    out.push_back('{');
    bool first = true;
    for (const auto& [key, value] : entries) {
        // The comma goes before every entry but the first, since JSON allows none after the last.
        if (!first) out.push_back(',');
        first = false;
        if (indent > 0) newline(out, indent, depth + 1);
        append_escaped(out, key);
        out.append(indent > 0 ? ": " : ":");
        write_json_value(out, value, indent, depth + 1);
    }
    // The closing brace returns to the object's own level. With indent 2 at depth 0, the key is
    // preceded by two blanks and the brace by none; with indent 0 the whole object stays on one
    // line.
    if (indent > 0) newline(out, indent, depth);
    out.push_back('}');
}

// Same layout as `write_json_object`, without keys: elements one level deeper, the closing bracket
// back at `depth`.
void write_json_array(std::string& out, const JSONArray& array, int indent, int depth) {
    const auto& elements = array.elements();
    if (elements.empty()) {
        out.append("[]");
        return;
    }
    out.push_back('[');
    bool first = true;
    for (const JVal& value : elements) {
        if (!first) out.push_back(',');
        first = false;
        if (indent > 0) newline(out, indent, depth + 1);
        write_json_value(out, value, indent, depth + 1);
    }
    if (indent > 0) newline(out, indent, depth);
    out.push_back(']');
}

// The text has no line end after the closing brace. An `indent` of zero or less gives the compact
// form.
std::string JSONObject::serialize(int indent) const {
    std::string out;
    write_json_object(out, *this, indent, 0);
    return out;
}

std::string JSONArray::serialize(int indent) const {
    std::string out;
    write_json_array(out, *this, indent, 0);
    return out;
}

}  // namespace ostrel
