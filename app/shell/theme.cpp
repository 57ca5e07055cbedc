/*
 * Turns a theme file's colour texts into packed integers and gives the scene its background and
 * foreground. apply_theme_to_scene drives it: the named file is loaded into the shared `theme`,
 * each colour passing through read_theme_color and parse_theme_color, and two of the results are
 * then copied to the scene. A failure costs a warning and leaves the earlier value in place, so
 * start-up goes on with the colours it already had.
 */
#include "app/shell/theme.h"

#include <memory>

#include "app/entities/entity_drawing.h"
#include "app/shell/command_line.h"
#include "framework/api/color.h"
#include "framework/api/files.h"
#include "framework/api/loading.h"
#include "framework/console/console.h"
#include "framework/json/json_files.h"
#include "framework/json/json_value.h"

Theme theme;

namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool parse_theme_color(const std::string& text, uint32_t& color) {
    std::string digits = !text.empty() && text.front() == '#' ? text.substr(1) : text;
    if (digits.size() != 6 && digits.size() != 8) return false;
    for (char c : digits) {
        if (!is_hex_digit(c)) return false;
    }
    // Six digits mean opaque: "336699" becomes "336699FF", so the shifts below can count on eight.
    if (digits.size() == 6) digits += "FF";
    // The checks above keep stoul from throwing, and from accepting the sign, blanks or "0x" it
    // would take by itself; eight digits reach at most 0xFFFFFFFF.
    const uint32_t v = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
    // Red is the highest byte of the text's number: "#FF8000" gives 0xFF8000FF, split into 255,
    // 128, 0 and 255.
    color = ostrel::color_pack_i(static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                                 static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v));
    return true;
}

void read_theme_color(const ostrel::JSONObject& object, const std::string& key, uint32_t& color) {
    if (!object.hasKey(key)) return;
    const std::string text = object.getString(key);
    if (!parse_theme_color(text, color)) {
        ostrel::warning("theme: '", key, "' expects '#RRGGBB' or '#RRGGBBAA', got '", text, "'. using default.");
    }
}

std::string theme_file_path(const std::string& name) { return ostrel::resolve_data_path("themes/" + name + ".json"); }

bool load_theme(Theme& target, const std::string& name) {
    const std::string path = theme_file_path(name);
    if (!ostrel::file_exists(path)) {
        ostrel::warning("theme '", name, "' not found at '", path, "'. using default theme.");
        return false;
    }
    const std::unique_ptr<ostrel::JSONObject> document(ostrel::loadJSONObject(path));
    if (!document) {
        ostrel::warning("theme '", name, "' could not be read from '", path, "'. using default theme.");
        return false;
    }
    read_theme_color(*document, "background", target.background);
    read_theme_color(*document, "foreground", target.foreground);
    read_theme_color(*document, "glyph", target.glyph);
    if (document->hasKey("disc")) {
        // The comment box has no icon, so its disc has no key.
        if (const ostrel::JSONObject* disc = document->getJSONObject("disc")) {
            read_theme_color(*disc, "listener", target.disc[1]);
            read_theme_color(*disc, "generator", target.disc[2]);
            read_theme_color(*disc, "manipulator", target.disc[3]);
            read_theme_color(*disc, "transporter", target.disc[4]);
            read_theme_color(*disc, "trigger", target.disc[5]);
        }
    }
    ostrel::console("theme: ", name);
    return true;
}

void apply_theme_to_scene() {
    // The result can be ignored: when load_theme returns false it has not touched `theme`, and the
    // lines below pass on the colours already there.
    if (!theme_name.empty()) load_theme(theme, theme_name);
    if (!background_color_from_arguments) background_color_scene = theme.background;
    if (!foreground_color_from_arguments) foreground_color_scene = theme.foreground;
}
