/*
 * Loads the regular and the italic font through one helper, so both get the same size, character
 * set and pixel snapping.
 */
#include "app/shell/interface_fonts.h"

#include "framework/api/loading.h"
#include "framework/console/console.h"
#include "framework/graphics/pfont.h"

ostrel::PFont* font = nullptr;
ostrel::PFont* font_italic = nullptr;

namespace {

ostrel::PFont* load_interface_font(const char* file) {
    ostrel::PFont* loaded = ostrel::loadFont(file, kelvane_interface_font_size, kelvane_interface_characters());
    // A failure ends in a warning and a null font, so the other font still gets its turn to load.
    if (loaded == nullptr) {
        ostrel::warning("interface font '", file, "' could not be loaded. text uses the built-in debug font.");
        return nullptr;
    }
    loaded->snap_to_pixels = true;
    return loaded;
}

}  // namespace

std::string kelvane_interface_characters() {
    return std::string(ostrel::PFont::DEFAULT_CHARACTERS) + "\u2318\u21E7\u2325\\\u2026";
}

void load_interface_fonts() {
    font = load_interface_font(kelvane_font_regular_file);
    font_italic = load_interface_font(kelvane_font_italic_file);
}
