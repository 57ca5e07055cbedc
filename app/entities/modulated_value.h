// A parameter that manipulators move: a base value times a factor that glides towards the target
// the frame's summed offset asks for.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

namespace ostrel {
class JSONObject;
}

struct ModulatedValue {
    float value = 0;       // base value
    float offset = 0;      // summed manipulator offsets of this frame
    float min_factor = 1;  // limits of the factor
    float max_factor = 1;
    float factor = 1;          // smoothed factor
    bool exponential = false;  // target 2^offset instead of 1 + offset
    // The last offset raised to the power of two and its power: offsets mostly repeat frame after
    // frame.
    mutable float power_of = 0;
    mutable float power = 1;

    // One frame of the factor's glide towards its limited target.
    void smooth() { factor += (target(offset) - factor) * 0.001f; }
    // Whether a frame without offsets would leave the factor exactly as it is (a settled glide).
    bool at_rest() const { return still(0.0f); }
    // Whether a frame with this frame's offset would leave the factor exactly as it is.
    bool settled() const { return still(offset); }
    // The value in effect.
    float effective() const { return value * factor; }

private:
    // The limited factor an offset asks for.
    float target(float o) const {
        float t = 1.0f;
        if (o != 0.0f) t = exponential ? exp2_of(o) : 1.0f + o;
        if (t < min_factor) {
            t = min_factor;
        } else if (t > max_factor) {
            t = max_factor;
        }
        return t;
    }
    float exp2_of(float o) const {
        if (std::bit_cast<uint32_t>(o) != std::bit_cast<uint32_t>(power_of)) {
            power = std::exp2(o);
            power_of = o;
        }
        return power;
    }
    bool still(float o) const {
        const float next = factor + (target(o) - factor) * 0.001f;
        return std::bit_cast<uint32_t>(next) == std::bit_cast<uint32_t>(factor);
    }
};

// Writes key = value, prefix + "_min" and prefix + "_max" = the factor limits.
void serialize_modulated_value(ostrel::JSONObject& json, const std::string& key, const std::string& prefix,
                               const ModulatedValue& m);
// Reads the three keys that are present; limits in the wrong order are swapped.
void deserialize_modulated_value(const ostrel::JSONObject& json, const std::string& key, const std::string& prefix,
                                 ModulatedValue& m);
