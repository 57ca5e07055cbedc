#include "framework/data/number_text.h"

#include <charconv>
#include <system_error>

namespace ostrel::number_text {
namespace {

bool is_c_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Where the number part starts: after leading white space. `negative` tells a leading '-'; the
// returned position is past the sign. Returns npos when a second sign follows the first.
size_t skip_to_digits(std::string_view text, bool& negative) {
    size_t i = 0;
    while (i < text.size() && is_c_space(text[i])) ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) return std::string_view::npos;
    }
    return i;
}

// Parses an integer prefix; `used` is the number of bytes consumed (0: no number).
template <typename T>
T parse_integer(std::string_view text, size_t& used) {
    used = 0;
    bool negative = false;
    const size_t start = skip_to_digits(text, negative);
    if (start == std::string_view::npos || start >= text.size()) return 0;
    // from_chars takes the minus sign itself, which keeps the most negative value in range.
    const size_t from = negative ? start - 1 : start;
    if (text[start] < '0' || text[start] > '9') return 0;
    T value = 0;
    const auto [end, ec] = std::from_chars(text.data() + from, text.data() + text.size(), value, 10);
    if (ec != std::errc()) return 0;
    used = static_cast<size_t>(end - text.data());
    return value;
}

// Parses a floating-point prefix, hexadecimal forms included, as strtod would.
template <typename T>
T parse_floating(std::string_view text, size_t& used) {
    used = 0;
    bool negative = false;
    const size_t start = skip_to_digits(text, negative);
    if (start == std::string_view::npos || start >= text.size()) return 0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    T value = 0;
    const char* end = first;
    if (last - first >= 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
        const auto r = std::from_chars(first + 2, last, value, std::chars_format::hex);
        if (r.ec == std::errc::result_out_of_range) return 0;
        if (r.ec == std::errc() && first[2] != '-' && first[2] != '+') {
            end = r.ptr;
        } else {
            value = 0;  // "0x" without hexadecimal digits reads as the 0 before it
            end = first + 1;
        }
    } else {
        const auto r = std::from_chars(first, last, value, std::chars_format::general);
        if (r.ec != std::errc()) return 0;
        end = r.ptr;
    }
    used = static_cast<size_t>(end - text.data());
    return negative ? -value : value;
}

template <typename T>
std::string write_general(T value, int precision) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

}  // namespace

int read_int(std::string_view text) {
    size_t used = 0;
    return parse_integer<int>(text, used);
}

int64_t read_long(std::string_view text) {
    size_t used = 0;
    return parse_integer<int64_t>(text, used);
}

float read_float(std::string_view text) {
    size_t used = 0;
    return parse_floating<float>(text, used);
}

double read_double(std::string_view text) {
    size_t used = 0;
    return parse_floating<double>(text, used);
}

bool is_whole_int(std::string_view text) {
    size_t used = 0;
    parse_integer<int>(text, used);
    return used > 0 && used == text.size();
}

bool is_whole_float(std::string_view text) {
    size_t used = 0;
    parse_floating<float>(text, used);
    return used > 0 && used == text.size();
}

std::string write_float(float value) { return write_general(value, 9); }

std::string write_double(double value) { return write_general(value, 17); }

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace ostrel::number_text
