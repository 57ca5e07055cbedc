#include "app/editing/tweak_entry.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "app/entities/tweak_parameter.h"

namespace {

// Reads one expression from the start of a text, token by token; the first token that does not fit
// ends the reading with a failure.
class ExpressionReader {
public:
    explicit ExpressionReader(std::string_view text) : text_(text) {}

    // The whole text as one expression, followed by nothing but blanks.
    std::optional<double> read_whole() {
        double value = 0;
        if (!expression(value) || peek() != end_of_text) return std::nullopt;
        return value;
    }

private:
    static constexpr int end_of_text = -1;

    std::string_view text_;
    size_t pos_ = 0;

    // The first character of the next token after any blanks, or end_of_text.
    int peek() {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
        return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : end_of_text;
    }

    // term, then any number of ("+" or "-", term).
    bool expression(double& value) {
        if (!term(value)) return false;
        for (int op = peek(); op == '+' || op == '-'; op = peek()) {
            ++pos_;
            double right = 0;
            if (!term(right)) return false;
            value = op == '+' ? value + right : value - right;
        }
        return true;
    }

    // unary, then any number of ("*" or "/", unary).
    bool term(double& value) {
        if (!unary(value)) return false;
        for (int op = peek(); op == '*' || op == '/'; op = peek()) {
            ++pos_;
            double right = 0;
            if (!unary(right)) return false;
            value = op == '*' ? value * right : value / right;
        }
        return true;
    }

    // Any run of signs, then a number. The signs are counted, not recursed into, so a long run of
    // them costs no stack.
    bool unary(double& value) {
        bool negative = false;
        for (int sign = peek(); sign == '-' || sign == '+'; sign = peek()) {
            if (sign == '-') negative = !negative;
            ++pos_;
        }
        if (!number(value)) return false;
        if (negative) value = -value;
        return true;
    }

    // Digits with an optional point and further digits, or a point and at least one digit.
    bool number(double& value) {
        const size_t start = pos_;
        const size_t whole_digits = skip_digits();
        size_t fraction_digits = 0;
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            fraction_digits = skip_digits();
        }
        if (whole_digits == 0 && fraction_digits == 0) return false;
        // from_chars, unlike strtod, ignores the C locale's decimal separator; it reports a number
        // beyond the double range (far too many digits) as out of range.
        const char* first = text_.data() + start;
        const char* last = text_.data() + pos_;
        const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
        return error == std::errc() && end == last;
    }

    size_t skip_digits() {
        const size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
        return pos_ - start;
    }
};

// The value in printf's "%.6g" or "%.6f" form under the C locale.
std::string six_digits(double value, std::chars_format form) {
    // Room for the fixed form of the largest double: sign, 309 digits, point and six decimals.
    char buffer[std::numeric_limits<double>::max_exponent10 + 16];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, form, 6);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

}  // namespace

std::optional<double> read_tweak_expression(std::string_view text) { return ExpressionReader(text).read_whole(); }

int parse_tweak_entry(const TweakParameter& parameter, std::string_view text) {
    if (text.find_first_not_of(' ') == std::string_view::npos) return TWEAK_ENTRY_EMPTY;
    if (!parameter.set) return TWEAK_ENTRY_INVALID;
    const std::optional<double> value = read_tweak_expression(text);
    if (!value) return TWEAK_ENTRY_INVALID;
    // A division by zero ends as an infinity or a NaN; so does a value beyond the float range.
    const float typed = static_cast<float>(*value);
    if (!std::isfinite(typed)) return TWEAK_ENTRY_INVALID;
    const float stored = typed / parameter.entry_scale;
    if (!std::isfinite(stored)) return TWEAK_ENTRY_INVALID;
    parameter.set(tweak_clamp(parameter, stored));
    return TWEAK_ENTRY_SET;
}

std::string format_tweak_value(const TweakParameter& parameter) {
    if (!parameter.get) return {};
    const double shown = static_cast<double>(parameter.get()) * static_cast<double>(parameter.entry_scale);
    std::string text = six_digits(shown, std::chars_format::general);
    // The entry takes no exponent: very large and very small values are written out.
    if (text.find('e') != std::string::npos) text = six_digits(shown, std::chars_format::fixed);
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return text;
}
