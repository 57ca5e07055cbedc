// The framework side of the OpenGL start-up benchmark: a sketch with a 640 x 360 window, or WIDTH x HEIGHT from its
// first two arguments. Its first `post()` follows the first buffer swap; it prints that steady-clock time in
// nanoseconds and quits (at the FRAMES-th `post()` instead, with a third argument).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/api/settings_calls.h"
#include "framework/ostrel.h"
#include "framework/runtime/app_entry.h"
#include "framework/runtime/settings.h"

namespace {
int window_width = 640;
int window_height = 360;
int frames = 1;
}  // namespace

void arguments(const std::vector<std::string>& args) {
    if (args.size() >= 2) {
        window_width = std::atoi(args[0].c_str());
        window_height = std::atoi(args[1].c_str());
    }
    if (args.size() >= 3) frames = std::atoi(args[2].c_str());
}

void settings() { ostrel::size(window_width, window_height); }

void post() {
    if (ostrel::request_shutdown || --frames > 0) return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("first swap %lld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
    std::fflush(stdout);
    ostrel::request_shutdown = true;
}

OSTREL_MAIN
