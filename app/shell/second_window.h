// The second window: the scene mirrored without the on-screen display, for example fullscreen on a
// projector.
#pragma once

namespace ostrel {
class PWindow;
}

// The open second window; null when none is open or after the user closed it. The framework owns it.
extern ostrel::PWindow* second_window;

// What opening the second window needs of the framework's secondary windows and of the displays.
// create gives null (after saying why) when no secondary window can be made.
struct KelvaneSecondWindowHooks {
    ostrel::PWindow* (*create)(int width, int height, const char* title);
    void (*set_resizable)(ostrel::PWindow* window, bool resizable);
    void (*set_display)(ostrel::PWindow* window, int display);
    void (*set_fullscreen)(ostrel::PWindow* window, bool fullscreen);
    // The callback runs when the user asks to close the window; the framework then closes it itself.
    void (*on_close)(ostrel::PWindow* window, void (*callback)());
    int (*display_count)();
};

// The framework's secondary windows.
const KelvaneSecondWindowHooks& framework_second_window_hooks();

// Start-up, when "--second-window" asked for it: a resizable window of the requested size titled
// "kelvane", fullscreen on the requested display when that display exists. Every failure is a warning.
void open_second_window(const KelvaneSecondWindowHooks& hooks);
