// The framework side of the OpenGL start-up benchmark: a sketch with a 640 x 360 window. Its first `post()`
// follows the first buffer swap; it prints that steady-clock time in nanoseconds and quits.
#include <chrono>
#include <cstdio>

#include "framework/api/settings_calls.h"
#include "framework/ostrel.h"
#include "framework/runtime/app_entry.h"
#include "framework/runtime/settings.h"

void settings() { ostrel::size(640, 360); }

void post() {
    if (ostrel::request_shutdown) return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("first swap %lld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
    std::fflush(stdout);
    ostrel::request_shutdown = true;
}

OSTREL_MAIN
