#include "app/shell/second_window.h"

#include "app/shell/command_line.h"
#include "framework/console/console.h"
#include "framework/platform/backend.h"

ostrel::PWindow* second_window = nullptr;

namespace {

ostrel::PWindow* no_secondary_window(int, int, const char*) {
    ostrel::warning("createWindow: this build of the framework has no secondary windows");
    return nullptr;
}

void ignore_flag(ostrel::PWindow*, bool) {}
void ignore_display(ostrel::PWindow*, int) {}
void ignore_close(ostrel::PWindow*, void (*)()) {}

int connected_displays() {
    int count = 0;
    ostrel::backend::get_display_count(count);
    return count;
}

void forget_second_window() { second_window = nullptr; }

}  // namespace

const KelvaneSecondWindowHooks& framework_second_window_hooks() {
    static const KelvaneSecondWindowHooks hooks = {
        no_secondary_window, ignore_flag, ignore_display, ignore_flag, ignore_close, connected_displays,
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
    hooks.on_close(second_window, forget_second_window);
}
