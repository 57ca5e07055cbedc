// Themes: the scene's background and foreground colours and the entity icons' glyph and disc
// colours, built in or read from "themes/<name>.json" in the data folder.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ostrel {
class JSONObject;
}

// The application's two named default colours: (0.2, 0.2, 0.2, 1) and white, packed.
inline constexpr uint32_t kelvane_default_background_color = 0xFF333333u;
inline constexpr uint32_t kelvane_default_foreground_color = 0xFFFFFFFFu;

// Packed colours; `disc` is indexed by the entity kind code (0 comment box .. 5 trigger), whose
// icon is drawn over a disc of that colour and tinted with `glyph`.
struct Theme {
    uint32_t background = kelvane_default_background_color;
    uint32_t foreground = kelvane_default_foreground_color;
    uint32_t glyph = 0xFF323232u;
    std::array<uint32_t, 6> disc = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
};

// The running theme; the built-in one until start-up reads a theme file.
extern Theme theme;

// "#RRGGBB" or "#RRGGBBAA", the "#" optional, nothing else (no blanks, no short forms). Writes
// color only on success.
bool parse_theme_color(const std::string& text, uint32_t& color);
// Sets color from the object's colour text at key; a missing key leaves it quietly, a bad text
// with a warning.
void read_theme_color(const ostrel::JSONObject& object, const std::string& key, uint32_t& color);
// The data folder's "themes/" + name + ".json".
std::string theme_file_path(const std::string& name);
// Reads the named theme file over `target`; colours the file leaves out or gets wrong keep their
// value. False (with a warning) when the file is missing or not a JSON object.
bool load_theme(Theme& target, const std::string& name);
// Start-up: reads the theme named by "--theme", if any, then gives the scene the theme's colours
// except those the command line set.
void apply_theme_to_scene();
