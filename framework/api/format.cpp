/*
 * Turns numbers into text and cuts, joins and matches strings. nf, nfs and nfp get their digits
 * from fixed_text() or int_text(), independent of locale, and where a width or a plus is wanted
 * signed_field() adds sign and fill. nfc goes through a stream instead, using the environment's
 * locale, which is cached per thread. That cache is the only state kept between calls. The string
 * helpers further down work on their arguments alone and return new strings.
 */
#include "framework/api/format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>
#include <string_view>

#include "framework/console/console.h"

namespace ostrel {

namespace {

// Exact fixed-point text of x, independent of any locale; like printf's "%.*f".
template <typename T>
std::string fixed_text(T x, int decimals) {
    // A negative count stands for six decimals; the field widths computed by fraction_width(), nfs
    // and nfp assume the same number.
    if (decimals < 0) decimals = 6;
    // Widest finite value: its integer digits, a sign and a point.
    constexpr size_t head = std::numeric_limits<T>::max_exponent10 + 4;
    // For float, head is 38 + 4 = 42, enough for 39 integer digits, a sign and a point. With up to
    // 64 decimals added, to_chars cannot run out of room, so its error code is not examined.
    char small[head + 64];
    if (static_cast<size_t>(decimals) <= 64) {
        auto result = std::to_chars(small, small + sizeof small, x, std::chars_format::fixed, decimals);
        return std::string(small, result.ptr);
    }
    std::string text(head + static_cast<size_t>(decimals), '\0');
    auto result = std::to_chars(text.data(), text.data() + text.size(), x, std::chars_format::fixed, decimals);
    // The buffer was sized for the widest value; the unused tail is cut off here.
    text.resize(static_cast<size_t>(result.ptr - text.data()));
    return text;
}

// Number text with its sign first (a '+' for unsigned text when `plus`), then the digits
// zero-filled to `width` characters. Text that is not a number (inf, nan) is blank-filled in
// front of the sign instead, as printf does.
std::string signed_field(std::string_view text, long long width, bool plus) {
    // The width does not count the sign. "-3.50" with width 6 splits into "-" and "3.50", takes
    // two zeros and becomes "-003.50".
    std::string_view sign;
    if (!text.empty() && text.front() == '-') {
        sign = "-";
        text.remove_prefix(1);
    } else if (plus) {
        sign = "+";
    }
    // Signed arithmetic lets text longer than the width give a negative fill, which becomes 0;
    // unsigned, it would wrap to a huge count. The text itself is never shortened.
    long long fill = width - static_cast<long long>(text.size());
    if (fill < 0) fill = 0;
    bool digits = !text.empty() && text.front() >= '0' && text.front() <= '9';
    std::string out;
    out.reserve(static_cast<size_t>(fill) + sign.size() + text.size());
    if (!digits) out.append(static_cast<size_t>(fill), ' ');
    out.append(sign);
    if (digits) out.append(static_cast<size_t>(fill), '0');
    out.append(text);
    return out;
}

// Characters that the decimals take after the integer digits: the point and the digits.
long long fraction_width(int decimals) { return decimals < 0 ? 7 : decimals == 0 ? 0 : decimals + 1LL; }

std::string int_text(int n) {
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
    return std::string(buffer, result.ptr);
}

// The locale the environment names; the classic one when that is not installed or not valid.
std::locale make_environment_locale() {
    try {
        // Throws when the environment names a locale the system does not have.
        return std::locale("");
    } catch (const std::exception&) {
        OSTREL_ONCE(warning("'nfc' :: the locale named by the environment is not available. using \"C\"."));
        return std::locale::classic();
    }
}

// Building a named locale can take most of a millisecond, so each thread keeps the last one it
// built and builds anew only when the locale variables of the environment change.
const std::locale& environment_locale() {
    static constexpr const char* variables[] = {"LC_ALL",     "LC_CTYPE",    "LC_NUMERIC",  "LC_TIME",
                                                "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES", "LANG"};
    // The values of all these variables form the cache key, so a change to one of them leads to a
    // rebuild.
    std::string key;
    for (const char* name : variables) {
        const char* value = std::getenv(name);
        key += value != nullptr ? value : "\x01";  // unset differs from empty
        // The terminator keeps neighbouring values apart: "a" then "b" must not give the same key
        // as "ab" then an empty value.
        key += '\0';
    }
    // One cache per thread needs no lock. The returned reference refers to this thread's slot,
    // whose locale a later call may replace.
    thread_local std::string cached_key;
    thread_local std::optional<std::locale> cached;
    if (!cached || key != cached_key) {
        // The locale is stored before its key, so if building it throws, the old key remains and
        // the next call tries again.
        cached = make_environment_locale();
        cached_key = std::move(key);
    }
    return *cached;
}

template <typename T>
std::string locale_text(T value, int decimals) {
    std::ostringstream stream;
    stream.imbue(environment_locale());
    // A negative count leaves the stream's number format alone, which is how the integer nfc calls
    // this.
    if (decimals >= 0) stream << std::fixed << std::setprecision(decimals);
    stream << value;
    return stream.str();
}

template <typename T>
std::string hex_text(T value) {
    // The width follows the type, leading zeros included: 10 as an unsigned char gives "0x0a", as
    // an unsigned short "0x000a". The loop takes the highest four bits first.
    constexpr int digits = 2 * sizeof(T);
    char buffer[2 + digits];
    buffer[0] = '0';
    buffer[1] = 'x';
    for (int i = 0; i < digits; ++i) buffer[2 + i] = "0123456789abcdef"[(value >> (4 * (digits - 1 - i))) & 0xF];
    return std::string(buffer, sizeof buffer);
}

}  // namespace

std::string nf(float x, int decimals) { return fixed_text(x, decimals); }
std::string nf(double x, int decimals) { return fixed_text(x, decimals); }

// `left` counts integer digits and fraction_width() adds the point and decimals: nf(-3.5f, 3, 2)
// asks for 3 + 3 = 6 and gives "-003.50".
std::string nf(float x, int left, int right) {
    return signed_field(fixed_text(x, right), left + fraction_width(right), false);
}

// nf(-7, 3) gives "-007". The sign is taken off the text, not by negating n, so the smallest int
// works too.
std::string nf(int n, int digits) { return signed_field(int_text(n), digits, false); }
std::string nfs(int n, int digits) { return nf(n, digits); }
std::string formatNumber(int n, int digits) { return nf(n, digits); }

std::string nfs(float x, int decimals) { return fixed_text(x, decimals); }

// With no decimals the result is one character wider than nf's: nfs(5.0f, 3, 0) gives "0005", nf
// gives "005".
std::string nfs(float x, int left, int right) {
    // The field counts a point even when there are no decimals.
    return signed_field(fixed_text(x, right), left + 1LL + (right < 0 ? 6 : right), false);
}

// Width 0 means no fill, just the sign: 2.5 with one decimal gives "+2.5". Zero and positive
// infinity also take a plus; NaN does not.
std::string nfp(float x, int decimals) { return signed_field(fixed_text(x, decimals), 0, !std::isnan(x)); }

std::string nfp(float x, int left, int right) {
    return signed_field(fixed_text(x, right), left + 1LL + (right < 0 ? 6 : right), !std::isnan(x));
}

std::string nfc(int n) { return locale_text(n, -1); }
// Six is substituted here because locale_text() would read a negative count as "leave the format
// alone".
std::string nfc(float x, int decimals) { return locale_text(x, decimals < 0 ? 6 : decimals); }
std::string nfc(float x) { return locale_text(x, 6); }

std::string to_hex(unsigned int value) { return hex_text(value); }
std::string to_hex(unsigned short value) { return hex_text(value); }
std::string to_hex(unsigned char value) { return hex_text(value); }

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

std::vector<std::string> split(const std::string& text, const std::string& delimiter) {
    std::vector<std::string> pieces;
    if (delimiter.empty()) {
        // An empty delimiter would match at the same place forever.
        if (!text.empty()) pieces.push_back(text);
        return pieces;
    }
    size_t start = 0;
    // Empty pieces before or between delimiters are kept, but nothing is added after a final one:
    // "a,,b," gives "a", "" and "b".
    for (size_t at; (at = text.find(delimiter, start)) != std::string::npos; start = at + delimiter.size()) {
        pieces.emplace_back(text, start, at - start);
    }
    if (start < text.size()) pieces.emplace_back(text, start);
    return pieces;
}

// Each character of `delimiters` separates on its own, and a run of them counts as one, so no
// token is empty. With no delimiters, non-empty text comes back as a single token.
std::vector<std::string> splitTokens(const std::string& text, const std::string& delimiters) {
    std::vector<std::string> tokens;
    size_t start = 0;
    while (start < text.size()) {
        size_t at = text.find_first_of(delimiters, start);
        if (at == std::string::npos) at = text.size();
        if (at > start) tokens.emplace_back(text, start, at - start);
        start = at + 1;
    }
    return tokens;
}

std::string trim(const std::string& text) {
    constexpr const char* blanks = " \t\n\v\f\r";
    size_t first = text.find_first_not_of(blanks);
    // Text that is all blanks, or empty, ends here; substr would throw if given npos as its start.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool begins_with(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string& text, const std::string& suffix) {
    // The size test comes first because the subtraction would wrap for a suffix longer than the
    // text.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string> match(const std::string& text, const std::regex& expression) {
    std::vector<std::string> groups;
    std::smatch found;
    if (!std::regex_search(text, found, expression)) return groups;
    // Starts at 1 to leave out the whole match. An expression without groups therefore gives an
    // empty vector even when it matches, the same as no match.
    for (size_t i = 1; i < found.size(); ++i) groups.push_back(found[i].str());
    return groups;
}

std::vector<std::vector<std::string>> matchAll(const std::string& text, const std::regex& expression) {
    std::vector<std::vector<std::string>> matches;
    for (std::sregex_iterator it(text.begin(), text.end(), expression), end; it != end; ++it) {
        std::vector<std::string> groups;
        // Starts at 0, so unlike match() each inner vector begins with the whole match. A group
        // that took no part gives an empty string.
        for (size_t i = 0; i < it->size(); ++i) groups.push_back((*it)[i].str());
        matches.push_back(std::move(groups));
    }
    return matches;
}

constexpr double pi = 3.141592653589793;

// The product is formed in float before widening, whereas radians() widens first; moving the cast
// can change the last digits of results.
float degrees(float r) { return static_cast<float>(static_cast<double>(r * 180.0f) / pi); }
float radians(float d) { return static_cast<float>(static_cast<double>(d) * pi / 180.0); }

}  // namespace ostrel
