/*
 * Saves and restores the base value and factor limits; the offset and smoothed factor are not
 * stored, so loading leaves them unchanged.
 */
#include "app/entities/modulated_value.h"

#include <utility>

#include "framework/json/json_value.h"

void serialize_modulated_value(ostrel::JSONObject& json, const std::string& key, const std::string& prefix,
                               const ModulatedValue& m) {
    json.setFloat(key, m.value);
    json.setFloat(prefix + "_min", m.min_factor);
    json.setFloat(prefix + "_max", m.max_factor);
}

void deserialize_modulated_value(const ostrel::JSONObject& json, const std::string& key, const std::string& prefix,
                                 ModulatedValue& m) {
    if (json.hasKey(key)) m.value = json.getFloat(key);
    if (json.hasKey(prefix + "_min")) m.min_factor = json.getFloat(prefix + "_min");
    if (json.hasKey(prefix + "_max")) m.max_factor = json.getFloat(prefix + "_max");
    // Swapped after both reads, since an absent key keeps its old limit: minimum 2 loaded over a
    // kept maximum 1 becomes 1 to 2.
    if (m.min_factor > m.max_factor) std::swap(m.min_factor, m.max_factor);
}
