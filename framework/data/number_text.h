// Locale-independent number reading and writing for table cells.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel::number_text {

// The leading number of a text, as the C library's strto* functions find it: white space
// skipped, an optional sign, then the longest run that forms a number; trailing text ignored.
// A text without a number, or a number outside the type's range, gives 0.
int read_int(std::string_view text);
int64_t read_long(std::string_view text);
float read_float(std::string_view text);
double read_double(std::string_view text);

// True when the whole text (after leading white space) is one number of the type.
bool is_whole_int(std::string_view text);
bool is_whole_float(std::string_view text);

// Shortest text for the value with at most 9 (float) or 17 (double) significant digits, in the
// form printf's "%.9g" / "%.17g" gives under the C locale.
std::string write_float(float value);
std::string write_double(double value);

// ASCII lower-casing, byte by byte; other bytes are kept.
std::string lower_ascii(std::string_view text);

}  // namespace ostrel::number_text
