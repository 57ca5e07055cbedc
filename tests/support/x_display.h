// Starts SDL's video on the X server Xvfb provides. Many test processes connect at once when the
// suite runs in parallel, and the server can refuse a connection for a moment while its queue of
// new clients is full; a short retry tells that apart from a display that is really missing.
#pragma once

#include <SDL3/SDL.h>

#include <chrono>
#include <thread>

#include "framework/platform/backend.h"

namespace kelvane_test {

inline bool init_x11_video(const ostrel::SubsystemCapabilities& capabilities) {
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "x11");
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (ostrel::backend::platform_init(capabilities)) return true;
        ostrel::backend::platform_quit();  // whatever started before video failed
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace kelvane_test
