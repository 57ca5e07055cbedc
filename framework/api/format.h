// Number and text formatting: the nf family, hexadecimal, joining, splitting, trimming, prefix and
// suffix tests, regular-expression matching and angle conversion.
//
// Everything but the nfc family formats under the classic locale ('.' as decimal point, no
// grouping). Fixed-point text is the exact value rounded to the given decimals, ties to even, and
// never uses an exponent; a negative count of decimals means 6. Zero fill always goes between the
// sign and the digits, so a negative number reads as its positive twin with a '-' in front.
#pragma once

#include <regex>
#include <string>
#include <vector>

namespace ostrel {

// Fixed-point text of x with `decimals` digits after the point (no point for 0).
std::string nf(float x, int decimals);
// The same for a double, at the double's own precision.
std::string nf(double x, int decimals);
// Fixed-point text with `right` decimals whose integer digits are zero-filled to `left`.
std::string nf(float x, int left, int right);
// Decimal text of n whose digits are zero-filled to `digits`.
std::string nf(int n, int digits);
std::string nfs(int n, int digits);
std::string formatNumber(int n, int digits);
// The same as nf(float, int).
std::string nfs(float x, int decimals);
// Fixed-point text with `right` decimals, zero-filled to left + right + 1 characters besides the sign.
std::string nfs(float x, int left, int right);
// nf(float, int) with a '+' in front of non-negative numbers (not of NaN).
std::string nfp(float x, int decimals);
// nfs(float, int, int) with a '+' in front of non-negative numbers (not of NaN).
std::string nfp(float x, int left, int right);

// Number text under the locale the environment names (grouping, separator, decimal point); an
// unknown or uninstalled locale falls back to the classic one.
std::string nfc(int n);
std::string nfc(float x, int decimals);
std::string nfc(float x);

// "0x" and the value in lower-case hex, zero-filled to two digits per byte.
std::string to_hex(unsigned int value);
std::string to_hex(unsigned short value);
std::string to_hex(unsigned char value);

// The parts with `separator` between neighbours.
std::string join(const std::vector<std::string>& parts, const std::string& separator);
// Pieces between occurrences of `delimiter`: inner and leading delimiters give empty pieces, a
// trailing one none. An empty delimiter gives the whole text as one piece.
std::vector<std::string> split(const std::string& text, const std::string& delimiter);
// Non-empty runs of characters between any of the characters of `delimiters`.
std::vector<std::string> splitTokens(const std::string& text, const std::string& delimiters);
// The text without leading and trailing blanks, tabs, line and form feeds and carriage returns.
std::string trim(const std::string& text);
bool begins_with(const std::string& text, const std::string& prefix);
bool ends_with(const std::string& text, const std::string& suffix);

// The capture groups of the first match (empty for a group that took no part); empty without a
// match or without groups.
std::vector<std::string> match(const std::string& text, const std::regex& expression);
// Per non-overlapping match: the whole match followed by its capture groups.
std::vector<std::vector<std::string>> matchAll(const std::string& text, const std::regex& expression);

float degrees(float radians);
float radians(float degrees);

}  // namespace ostrel
