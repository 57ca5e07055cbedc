/*
 * Opens the second window through a table of function pointers, so the opening logic itself does
 * not depend on the framework's window calls. framework_second_window_hooks supplies the table
 * backed by the framework, and open_second_window creates the window, places it and registers the
 * close callback. second_window is the shared result, set on opening and reset to null by that
 * callback.
 */
#include "app/shell/second_window.h"

#include "app/shell/command_line.h"
#include "framework/console/console.h"
#include "framework/graphics/opengl/pwindow.h"
#include "framework/platform/backend.h"

ostrel::PWindow* second_window = nullptr;

namespace {

ostrel::PWindow* create_window(int width, int height, const char* title) {
    return ostrel::createWindow(width, height, title);
}

void set_resizable(ostrel::PWindow* window, bool resizable) { window->setResizable(resizable); }
void set_display(ostrel::PWindow* window, int display) { window->setDisplay(display); }
void set_fullscreen(ostrel::PWindow* window, bool fullscreen) { window->setFullscreen(fullscreen); }
void on_close(ostrel::PWindow* window, void (*callback)()) {
    // The lambda copies the plain function pointer and drops the window argument, which the
    // callback has no use for.
    window->onClose = [callback](ostrel::PWindow&) { callback(); };
}

int connected_displays() {
    int count = 0;
    ostrel::backend::get_display_count(count);
    return count;
}

// Only forgets the pointer; deleting here would collide with the framework, which owns the window
// and closes it.
void forget_second_window() { second_window = nullptr; }

}  // namespace

const KelvaneSecondWindowHooks& framework_second_window_hooks() {
    // The entries are matched by position, so their order must follow the struct's members.
    static const KelvaneSecondWindowHooks hooks = {
        create_window, set_resizable, set_display, set_fullscreen, on_close, connected_displays,
    };
    return hooks;
}

void open_second_window(const KelvaneSecondWindowHooks& hooks) {
    second_window = hooks.create(second_window_width, second_window_height, "kelvane");
    if (second_window == nullptr) {
        ostrel::warning("no second window available: running with the main window only");
        return;
    }
    hooks.set_resizable(second_window, true);
    // A negative number means no display was asked for. Displays count from 0, so with one
    // connected only display 0 passes the test below.
    if (second_window_display >= 0) {
        const int n = hooks.display_count();
        if (second_window_display < n) {
            hooks.set_display(second_window, second_window_display);
            hooks.set_fullscreen(second_window, true);
            ostrel::console("second window: fullscreen on display ", second_window_display);
        } else {
            ostrel::warning("second window: display ", second_window_display, " not available ( ", n,
                            " connected ). staying windowed.");
        }
    }
    // Registered for windowed and fullscreen windows alike; otherwise second_window would still
    // point at a window that has been closed.
    hooks.on_close(second_window, forget_second_window);
}
