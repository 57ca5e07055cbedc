// The JSON parser: recursive descent over bytes with a nesting limit and, where the cursor sets one, a budget for
// the tree it builds.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "framework/json/json_text.h"

namespace ostrel {

namespace {

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

bool at_end(const JsonCursor& c) { return c.pos >= c.text.size(); }

// The byte under the cursor, or 0 at the end (callers test at_end where 0 matters).
char peek(const JsonCursor& c) { return at_end(c) ? '\0' : c.text[c.pos]; }

// Space, tab, line feed, vertical tab, form feed and carriage return.
void skip_white_space(JsonCursor& c) {
    while (!at_end(c)) {
        const char ch = c.text[c.pos];
        if (ch != ' ' && (ch < '\t' || ch > '\r')) break;
        ++c.pos;
    }
}

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

int hex_digit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Exactly four hex digits at `pos`, or -1.
long read_hex4(std::string_view text, size_t pos) {
    if (text.size() < 4 || pos > text.size() - 4) return -1;
    long value = 0;
    for (size_t i = 0; i < 4; ++i) {
        const int d = hex_digit(text[pos + i]);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The code point of a \u escape whose 'u' the cursor has just passed. A surrogate pair becomes one
// code point; a lone surrogate becomes U+FFFD, so the decoded text stays valid UTF-8.
uint32_t read_code_point(JsonCursor& c) {
    const long first = read_hex4(c.text, c.pos);
    if (first < 0) fail("invalid \\u escape: expected four hex digits");
    c.pos += 4;
    if (first >= 0xDC00 && first <= 0xDFFF) return 0xFFFD;
    if (first < 0xD800 || first > 0xDBFF) return static_cast<uint32_t>(first);
    if (c.text.substr(c.pos, 2) == "\\u") {
        const long second = read_hex4(c.text, c.pos + 2);
        if (second >= 0xDC00 && second <= 0xDFFF) {
            c.pos += 6;
            return 0x10000 + ((static_cast<uint32_t>(first) - 0xD800) << 10) + (static_cast<uint32_t>(second) - 0xDC00);
        }
    }
    return 0xFFFD;
}

// Steps over one literal word, which must be spelled exactly.
void expect_literal(JsonCursor& c, std::string_view word) {
    if (c.text.substr(c.pos, word.size()) != word) fail("invalid literal: expected " + std::string(word));
    c.pos += word.size();
}

// Keeps error messages short when the offending text is long.
std::string excerpt(std::string_view text) {
    constexpr size_t limit = 40;
    return text.size() <= limit ? std::string(text) : std::string(text.substr(0, limit)) + "...";
}

// Whether a float text that from_chars finds out of range is too small, not too large, for a double.
bool underflows(std::string_view number) {
    long exponent = 0;
    const size_t e = number.find_first_of("eE");
    if (e != std::string_view::npos) {
        size_t i = e + 1;
        const bool negative = i < number.size() && number[i] == '-';
        if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
        for (; i < number.size() && exponent < 1000000000; ++i) exponent = exponent * 10 + (number[i] - '0');
        if (negative) exponent = -exponent;
    }
    // The decimal magnitude of the mantissa: integer digits after leading zeros, or minus the zeros
    // that follow the point.
    const std::string_view mantissa = number.substr(0, e);
    const size_t point = std::min(mantissa.find('.'), mantissa.size());
    const size_t nonzero = mantissa.find_first_of("123456789");
    if (nonzero == std::string_view::npos) return true;
    const long magnitude =
        nonzero < point ? static_cast<long>(point - nonzero) : -static_cast<long>(nonzero - point - 1);
    return magnitude + exponent <= 0;
}

// What the allocator takes for a block of `bytes`: its header, rounded up to its alignment.
size_t heap_bytes(size_t bytes) { return std::max<size_t>(32, (bytes + 8 + 15) & ~size_t(15)); }

// Counts `bytes` more of the tree (or of the stacks it is built on) before they are taken, and `passing` bytes
// more that are taken only for a moment; refuses the text when they would pass the cursor's budget, so a hostile
// text fails after what its size allows, not after all it asks for.
void charge(JsonCursor& c, size_t bytes, size_t passing = 0) {
    if (c.tree_bytes + bytes + passing > c.budget) {
        throw JsonTreeTooLarge("too many values for its size: they would take more than " + std::to_string(c.budget) +
                               " bytes of memory");
    }
    c.tree_bytes += bytes;
}

// A string's own block, when it is too long to sit inside it.
void charge_string(JsonCursor& c, const std::string& text) {
    if (text.capacity() > std::string().capacity()) charge(c, heap_bytes(text.capacity() + 1));
}

// Room for one more on a stack of open containers' contents, charged as it grows.
template <typename T>
void make_room(JsonCursor& c, std::vector<T>& stack) {
    if (stack.size() < stack.capacity()) return;
    const size_t grown = std::max<size_t>(64, stack.capacity() * 2);
    // The old block is freed only once its contents are in the new one.
    charge(c, (grown - stack.capacity()) * sizeof(T), stack.capacity() * sizeof(T));
    stack.reserve(grown);
}

// Counts one more nesting level for the lifetime of a container being parsed.
class DepthGuard {
public:
    explicit DepthGuard(JsonCursor& c) : c_(c) {
        if (++c_.depth > json_max_depth) {
            --c_.depth;
            fail("nesting deeper than " + std::to_string(json_max_depth) + " levels");
        }
    }
    ~DepthGuard() { --c_.depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    JsonCursor& c_;
};

}  // namespace

std::unique_ptr<JSONObject> parse_json_document_object(JsonCursor& c) {
    skip_white_space(c);
    if (peek(c) != '{' || at_end(c)) fail("expected '{' at start of JSON object");
    ++c.pos;
    DepthGuard guard(c);
    return parse_json_object(c);
}

std::unique_ptr<JSONArray> parse_json_document_array(JsonCursor& c) {
    skip_white_space(c);
    if (peek(c) != '[' || at_end(c)) fail("expected '[' at start of JSON array");
    ++c.pos;
    DepthGuard guard(c);
    return parse_json_array(c);
}

// The entries gather on the cursor's stack, above those of the objects that enclose this one, and move into the
// object at its end.
std::unique_ptr<JSONObject> parse_json_object(JsonCursor& c) {
    charge(c, heap_bytes(sizeof(JSONObject)));
    auto object = std::make_unique<JSONObject>();
    skip_white_space(c);
    if (!at_end(c) && peek(c) == '}') {
        ++c.pos;
        return object;
    }
    const size_t first = c.entries.size();
    while (true) {
        skip_white_space(c);
        if (at_end(c) || peek(c) != '"') fail("expected '\"' for object key");
        ++c.pos;
        std::string key;
        parse_json_string(c, key);
        charge_string(c, key);
        skip_white_space(c);
        if (at_end(c) || peek(c) != ':') fail("expected ':' after key");
        ++c.pos;
        JVal value = parse_json_value(c);
        make_room(c, c.entries);
        c.entries.emplace_back(std::move(key), std::move(value));
        skip_white_space(c);
        const char next = at_end(c) ? '\0' : peek(c);
        if (next == '}' && !at_end(c)) {
            ++c.pos;
            const size_t n = c.entries.size() - first;
            charge(c, heap_bytes(n * sizeof(JSONObject::Entry)) + heap_bytes(n * sizeof(uint32_t)));
            object->take_parsed(c.entries.data() + first, c.entries.data() + c.entries.size());
            c.entries.erase(c.entries.begin() + static_cast<std::ptrdiff_t>(first), c.entries.end());
            return object;
        }
        if (next != ',' || at_end(c)) fail("expected ',' or '}'");
        ++c.pos;
    }
}

// As an object's entries, the values gather on the cursor's stack.
std::unique_ptr<JSONArray> parse_json_array(JsonCursor& c) {
    charge(c, heap_bytes(sizeof(JSONArray)));
    auto array = std::make_unique<JSONArray>();
    skip_white_space(c);
    if (!at_end(c) && peek(c) == ']') {
        ++c.pos;
        return array;
    }
    const size_t first = c.values.size();
    while (true) {
        JVal value = parse_json_value(c);
        make_room(c, c.values);
        c.values.push_back(std::move(value));
        skip_white_space(c);
        if (!at_end(c) && peek(c) == ']') {
            ++c.pos;
            charge(c, heap_bytes((c.values.size() - first) * sizeof(JVal)));
            array->take_parsed(c.values.data() + first, c.values.data() + c.values.size());
            c.values.erase(c.values.begin() + static_cast<std::ptrdiff_t>(first), c.values.end());
            return array;
        }
        if (at_end(c) || peek(c) != ',') fail("expected ',' or ']'");
        ++c.pos;
    }
}

JVal parse_json_value(JsonCursor& c) {
    skip_white_space(c);
    if (at_end(c)) fail("unexpected end of JSON");
    const char ch = c.text[c.pos];
    switch (ch) {
        case '"': {
            ++c.pos;
            std::string text;
            parse_json_string(c, text);
            charge_string(c, text);
            return JVal::make_string(std::move(text));
        }
        case '{': {
            ++c.pos;
            DepthGuard guard(c);
            return JVal::make_object(parse_json_object(c));
        }
        case '[': {
            ++c.pos;
            DepthGuard guard(c);
            return JVal::make_array(parse_json_array(c));
        }
        case 't':
            expect_literal(c, "true");
            return JVal::make_bool(true);
        case 'f':
            expect_literal(c, "false");
            return JVal::make_bool(false);
        case 'n':
            expect_literal(c, "null");
            return JVal();
        default:
            if (ch == '-' || is_digit(ch)) return parse_json_number(c);
            fail(std::string("unexpected character: ") + ch);
    }
}

void parse_json_string(JsonCursor& c, std::string& out) {
    const std::string_view text = c.text;
    while (true) {
        // Copy the run up to the next quotation mark or backslash in one go.
        size_t run = c.pos;
        while (run < text.size() && text[run] != '"' && text[run] != '\\') ++run;
        out.append(text.data() + c.pos, run - c.pos);
        c.pos = run;
        if (at_end(c)) fail("unterminated string");
        if (text[c.pos++] == '"') return;
        if (at_end(c)) fail("unterminated string");
        const char escaped = text[c.pos++];
        switch (escaped) {
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u':
                append_utf8(out, read_code_point(c));
                break;
            default:
                out.push_back(escaped);
        }
    }
}

// Reads the longest number-shaped run; from_chars keeps the result independent of the C locale.
JVal parse_json_number(JsonCursor& c) {
    const std::string_view text = c.text;
    const size_t start = c.pos;
    bool is_float = false;
    if (peek(c) == '-') ++c.pos;
    while (!at_end(c) && is_digit(text[c.pos])) ++c.pos;
    if (!at_end(c) && text[c.pos] == '.') {
        is_float = true;
        ++c.pos;
        while (!at_end(c) && is_digit(text[c.pos])) ++c.pos;
    }
    if (!at_end(c) && (text[c.pos] == 'e' || text[c.pos] == 'E')) {
        is_float = true;
        ++c.pos;
        if (!at_end(c) && (text[c.pos] == '+' || text[c.pos] == '-')) ++c.pos;
        while (!at_end(c) && is_digit(text[c.pos])) ++c.pos;
    }
    const std::string_view number = text.substr(start, c.pos - start);
    const char* first = number.data();
    const char* last = number.data() + number.size();
    if (is_float) {
        double d = 0;
        const auto result = std::from_chars(first, last, d, std::chars_format::general);
        if (result.ec == std::errc::invalid_argument) fail("invalid number: " + excerpt(number));
        if (result.ec == std::errc::result_out_of_range) {
            // Too small to represent reads as zero, as other readers do; too large is an error.
            if (!underflows(number)) fail("number out of range: " + excerpt(number));
            d = number.front() == '-' ? -0.0 : 0.0;
        }
        return JVal::make_float(d);
    }
    int64_t i = 0;
    const auto result = std::from_chars(first, last, i, 10);
    if (result.ec == std::errc::invalid_argument) fail("invalid number: " + excerpt(number));
    if (result.ec == std::errc::result_out_of_range) fail("number out of range: " + excerpt(number));
    return JVal::make_int(i);
}

}  // namespace ostrel
