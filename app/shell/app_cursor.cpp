/*
 * Checks, loads and centres a cursor image, then passes it to the caller's setter.
 */
#include "app/shell/app_cursor.h"

#include <memory>

#include "framework/api/files.h"
#include "framework/api/loading.h"
#include "framework/console/console.h"
#include "framework/graphics/pimage.h"

void set_application_cursor(const std::string& file_name, KelvaneCursorSetter set_cursor) {
    const std::string path = ostrel::resolve_data_path(file_name);
    if (!ostrel::file_exists(path)) {
        ostrel::warning("cursor image not found at '", path, "', keeping system cursor");
        return;
    }
    // The framework copies the pixels, so the image goes when the cursor is set.
    const std::unique_ptr<ostrel::PImage> image(ostrel::loadImage(file_name));
    if (!image || image->pixels == nullptr) {
        ostrel::warning("cursor image could not be loaded from '", path, "', keeping system cursor");
        return;
    }
    const int w = static_cast<int>(image->width), h = static_cast<int>(image->height);
    // The density is image pixels per logical pixel: a 64 by 64 image gives 2.0 and a hot spot at
    // 32, 32, in image pixels, and so shows 32 wide.
    set_cursor(image.get(), w / 2, h / 2, static_cast<float>(w) / 32.0f);
    ostrel::console("cursor: ", path);
}
