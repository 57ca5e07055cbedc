// The application's mouse cursor, drawn from an image in the data folder.
#pragma once

#include <string>

namespace ostrel {
class PImage;
}

inline constexpr const char* kelvane_cursor_file = "kelvane-cursor.png";

// How a cursor image reaches the window: the framework's `cursor` (image, hot spot, density).
using KelvaneCursorSetter = void (*)(const ostrel::PImage* image, int x, int y, float density);

// Sets the cursor from the image file: hot spot at the centre, 32 logical pixels wide whatever the
// image's size. A missing or unreadable file keeps the system cursor with a warning.
void set_application_cursor(const std::string& file_name, KelvaneCursorSetter set_cursor);
