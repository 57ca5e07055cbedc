// The entity icons: the 16 images cut from the icon atlas and the map from an entity's type name
// to its atlas cell.
#pragma once

#include <array>
#include <string>

namespace ostrel {
class PImage;
}

// Atlas cell i (256 × 256 at column i mod 4, row i div 4); null until the atlas is cut, and for
// the cells without a name.
extern std::array<ostrel::PImage*, 16> icons;

struct KelvaneIcons {
    // The atlas cell of an entity "type" value (exact, case-sensitive), or -1 for a type drawn
    // without an icon.
    static int icon_index(const std::string& type);
};
