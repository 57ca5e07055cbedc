/*
 * Cuts one atlas image into 16 white icons and owns their release. The file is checked and
 * recoloured as a whole before the slots are touched, and the cells are cut last.
 */
#include "app/shell/icon_atlas.h"

#include <memory>

#include "app/shell/entity_icons.h"
#include "framework/api/files.h"
#include "framework/api/loading.h"
#include "framework/console/console.h"
#include "framework/graphics/pimage.h"

namespace {

// The program-wide icons are freed when the process ends, whichever way it ends normally.
struct IconsRelease {
    ~IconsRelease() { release_icons(icons); }
} icons_release;

}  // namespace

bool load_icon_atlas(std::array<ostrel::PImage*, 16>& slots, const std::string& file_name) {
    const std::string path = ostrel::resolve_data_path(file_name);
    if (!ostrel::file_exists(path)) {
        ostrel::error("icon atlas not found at '", path, "'");
        return false;
    }
    // Needed only until its cells are cut, so it is freed on return, also from the failing checks
    // below.
    const std::unique_ptr<ostrel::PImage> atlas(ostrel::loadImage(file_name));
    if (!atlas || atlas->pixels == nullptr) {
        ostrel::error("icon atlas could not be loaded from '", path, "'");
        return false;
    }
    const int w = static_cast<int>(atlas->width), h = static_cast<int>(atlas->height);
    if (w != kelvane_icon_atlas_size || h != kelvane_icon_atlas_size) {
        ostrel::error("icon atlas '", path, "' is ", w, "x", h, " pixels, expected ", kelvane_icon_atlas_size, "x",
                      kelvane_icon_atlas_size);
        return false;
    }
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    for (size_t i = 0; i < count; ++i) {
        // White with the file's alpha: (255, 255, 255, a) packed.
        atlas->pixels[i] = (atlas->pixels[i] & 0xFF000000u) | 0x00FFFFFFu;
    }
    // Comes after the last check, so a failed load leaves the earlier icons in place.
    release_icons(slots);
    for (int i = 0; i < 16; ++i) {
        // Slots run row by row: slot 6 is column 2, row 1, so its cell starts at x 512, y 256.
        ostrel::PImage* icon = atlas->get(kelvane_icon_cell_size * (i % 4), kelvane_icon_cell_size * (i / 4),
                                          kelvane_icon_cell_size, kelvane_icon_cell_size);
        if (icon != nullptr) icon->generate_mipmaps = true;
        slots[static_cast<size_t>(i)] = icon;
    }
    ostrel::console("icon atlas: ", path);
    return true;
}

void release_icons(std::array<ostrel::PImage*, 16>& slots) {
    // Taken by reference so that the null reaches the slot itself; releasing twice then deletes
    // only null pointers, which does nothing.
    for (ostrel::PImage*& icon : slots) {
        delete icon;
        icon = nullptr;
    }
}
