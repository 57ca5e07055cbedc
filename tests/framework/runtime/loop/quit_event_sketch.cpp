// A sketch run through SDL's real callback loop that ends by a quit event it pushes itself from draw(); it
// prints what it saw so a script can check the order and the exit code. With the argument "fail" it ends
// instead through exit(3) followed by a plain exit().
#include <SDL3/SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/ostrel.h"
#include "framework/runtime/app_entry.h"

namespace {
bool end_with_failure = false;
}

void arguments(const std::vector<std::string>& args) { end_with_failure = !args.empty() && args[0] == "fail"; }

void setup() { std::printf("setup\n"); }

void draw() {
    std::printf("draw %d\n", ostrel::frameCount);
    if (ostrel::frameCount == 2 && end_with_failure) {
        ostrel::exit(3);
        ostrel::exit();
    } else if (ostrel::frameCount == 2) {
        SDL_Event quit{};
        quit.type = SDL_EVENT_QUIT;
        SDL_PushEvent(&quit);
    }
}

void shutdown() {
    std::printf("shutdown initialized=%d g=%s\n", ostrel::is_initialized() ? 1 : 0, ostrel::g ? "set" : "null");
}

OSTREL_MAIN
