// Editable parameters: a named value with getter, setter, step sizes, bounds and a text formatter,
// through which parameter mode edits entities and the global settings.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

enum TweakKind : int32_t { TWEAK_FLOAT = 0, TWEAK_BOOL = 1, TWEAK_ENUM = 2, TWEAK_TEXT = 3 };

// One parameter. The callables reach the value's owner by plain pointer, so a parameter must not
// outlive the object it was built for.
struct TweakParameter {
    std::string name;
    TweakKind kind = TWEAK_FLOAT;
    std::function<float()> get;
    std::function<void(float)> set;
    float fine_step = 1;
    float coarse_step = 10;
    float min = -std::numeric_limits<float>::infinity();
    float max = std::numeric_limits<float>::infinity();
    bool exponential = false;  // steps multiply the value by 2^step
    std::function<std::string()> format;
    std::vector<std::string> enum_names;
    std::function<void(int)> coarse_hook;  // when set, replaces a float's coarse step
    float entry_scale = 1;                 // factor on the value offered for typed entry
    bool entry_allowed = true;

    TweakParameter() = default;
    // A float parameter.
    TweakParameter(std::string name, std::function<float()> get, std::function<void(float)> set,
                   std::function<std::string()> format, float fine_step, float coarse_step, float min, float max);

    // An enumeration over `names`; the setter gets the nearest index (halves away from zero).
    static TweakParameter make_enum(std::string name, std::vector<std::string> names, std::function<int()> get,
                                    std::function<void(int)> set);
    // A boolean read as 0 or 1; values above 0.5 set true.
    static TweakParameter make_bool(std::string name, std::function<bool()> get, std::function<void(bool)> set);
};

// Applies one fine or coarse step in `direction` (+1 or -1) as parameter mode does: enumerations
// wrap, booleans toggle, floats add (or multiply) and are kept within [min, max]; text is not stepped.
// A float step whose result is not finite changes nothing.
void tweak_step(const TweakParameter& parameter, int direction, bool coarse);

// v kept within the parameter's [min, max]; NaN passes unchanged.
inline float tweak_clamp(const TweakParameter& parameter, float v) {
    if (v < parameter.min) return parameter.min;
    if (v > parameter.max) return parameter.max;
    return v;
}

// The integer nearest to v, halves away from zero; saturates at the int range, NaN gives 0.
int tweak_nearest_int(float v);

// The shared "CURVE" parameter of generators and manipulators (-10 to 10, one decimal).
TweakParameter kelvane_curve_tweak_parameter(std::function<float()> get, std::function<void(float)> set);

// base + unit when both texts agree, else base + "->" + effective + unit.
std::string format_base_effective(const std::string& base, const std::string& effective, const std::string& unit);
// A gain and its effective value with the level in dB, e.g. "1.00->0.50 ( -6.0dB )".
std::string format_volume_db(float base, float effective);
// Decimal text of an int.
std::string int_to_string(int value);
