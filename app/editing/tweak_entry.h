// The typed value entry of parameter mode: the text it opens with and the reading of what was typed.
// Pure functions of a parameter and a text, apart from the setter they call.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct TweakParameter;

// What parse_tweak_entry did.
enum TweakEntryResult : int {
    TWEAK_ENTRY_SET = 0,      // the value went to the setter
    TWEAK_ENTRY_EMPTY = 1,    // nothing but blanks was typed; nothing changed
    TWEAK_ENTRY_INVALID = 2,  // nothing changed; the entry is to be reported
};

// The value of a whole text read as an arithmetic expression in double precision: numbers ("5", "5.",
// ".5", "5.25"; no exponent), + - * / left to right with * and / first, any run of unary signs, and
// blanks before any token or at the end; no parentheses. Empty when the text is not one such
// expression or a number lies outside the double range.
std::optional<double> read_tweak_expression(std::string_view text);

// Sets the parameter from the entry's text: the expression's value as a float, divided by the entry
// scale and kept within [min, max]. Returns TWEAK_ENTRY_EMPTY for an empty or blank text, and
// TWEAK_ENTRY_INVALID for a parameter without setter, a text that is no expression, or a value that
// is not a finite float.
int parse_tweak_entry(const TweakParameter& parameter, std::string_view text);

// The text the value entry opens with: the value times the entry scale to six significant digits,
// written without an exponent and without trailing zeros ("2.5", "1234567", "0" for 1e-7 and for
// minus zero); empty without a getter.
std::string format_tweak_value(const TweakParameter& parameter);
