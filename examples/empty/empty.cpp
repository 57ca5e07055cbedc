// An empty sketch: no window and no sound. It starts, prints the start-up report, draws empty frames at the
// default 60 frames per second and quits after `--frames=N` frames (300 by default) through `request_shutdown`.
#include <string>
#include <vector>

#include "framework/api/files.h"
#include "framework/ostrel.h"
#include "framework/runtime/app_entry.h"

namespace {
int frames_to_draw = 300;
}

void arguments(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg.rfind("--frames=", 0) == 0) frames_to_draw = ostrel::get_int_from_argument(arg);
    }
}

void draw() {
    if (ostrel::frameCount + 1 >= frames_to_draw) ostrel::request_shutdown = true;
}

OSTREL_MAIN
