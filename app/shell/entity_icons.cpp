/*
 * Holds the table of icon images, null at first, and the lookup from an entity's type name to its
 * place in that table.
 */
#include "app/shell/entity_icons.h"

#include <unordered_map>

std::array<ostrel::PImage*, 16> icons{};

int KelvaneIcons::icon_index(const std::string& type) {
    // Built on first use; cells 2 and 3 have no name.
    static const std::unordered_map<std::string, int> indices = {
        {"listener", 0},
        {"listener_stereo", 1},
        {"generator_oscillator", 4},
        {"generator_sampler", 5},
        {"generator_room", 6},
        {"generator_sam", 7},
        {"manipulator_pitch", 8},
        {"manipulator_radius", 9},
        {"manipulator_cutoff", 10},
        {"manipulator_volume", 11},
        {"manipulator_trigger", 12},
        {"transporter_circle", 13},
        {"handle", 14},
        {"manipulator_q", 15},
    };
    // Looked up with find, since operator[] would insert unknown types with index 0, the
    // listener's icon.
    const auto found = indices.find(type);
    return found == indices.end() ? -1 : found->second;
}
