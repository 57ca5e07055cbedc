// Cutting the entity icons out of the icon atlas, the one resource the program cannot start without.
#pragma once

#include <array>
#include <string>

namespace ostrel {
class PImage;
}

inline constexpr const char* kelvane_icon_atlas_file = "kelvane-entity-icons.png";
// The atlas is square with this side; its cells have a quarter of it.
inline constexpr int kelvane_icon_atlas_size = 1024;
inline constexpr int kelvane_icon_cell_size = kelvane_icon_atlas_size / 4;

// Fills the 16 slots from the atlas in the data folder: each cell, turned white with the file's alpha
// (drawing tints it), mipmapped. False, with the cause logged as an error and no slot changed, when
// the file is missing, unreadable or not 1024 × 1024 pixels.
bool load_icon_atlas(std::array<ostrel::PImage*, 16>& slots, const std::string& file_name);

// Deletes the images in the slots and empties them.
void release_icons(std::array<ostrel::PImage*, 16>& slots);
