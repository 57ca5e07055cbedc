// Drawing through SDL's 2D renderer instead of OpenGL. A 400 x 300 resizable window shows, every frame, a blue
// background, a red square from (10, 10) to (60, 60), a white one-pixel line from (80, 150) to (380, 150) and an
// offscreen layer (yellow with a green disc) at (280, 200). Prints "drawn" once ten frames are shown and
// "size W x H" with the sketch's `width` and `height` whenever the window is resized. Runs until the window is
// closed, or for `--frames=N` frames.
#include <cstdio>
#include <string>
#include <vector>

#include "framework/api/files.h"
#include "framework/ostrel.h"
#include "framework/runtime/app_entry.h"

namespace {

int frames_to_draw = 0;
ostrel::PGraphics* layer = nullptr;

}  // namespace

void arguments(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg.rfind("--frames=", 0) == 0) frames_to_draw = ostrel::get_int_from_argument(arg);
    }
}

void settings() {
    ostrel::size(400, 300, ostrel::RENDERER_SDL_2D);
    ostrel::config.resizable(true);
}

void setup() { layer = ostrel::createGraphics(100, 60); }

void draw() {
    if (layer != nullptr) {
        layer->beginDraw();
        layer->background(255.0f, 220.0f, 0.0f);
        layer->noStroke();
        layer->fill(0.0f, 160.0f, 0.0f);
        layer->ellipse(50.0f, 30.0f, 40.0f, 40.0f);
        layer->endDraw();
    }
    ostrel::background(0.0f, 0.0f, 255.0f);
    ostrel::noStroke();
    ostrel::fill(255.0f, 0.0f, 0.0f);
    ostrel::rect(10.0f, 10.0f, 50.0f, 50.0f);
    ostrel::stroke(255.0f);
    ostrel::line(80.0f, 150.0f, 380.0f, 150.0f);
    if (layer != nullptr) ostrel::image(layer, 280.0f, 200.0f);
    if (ostrel::frameCount == 10) {
        std::printf("drawn\n");
        std::fflush(stdout);
    }
    if (frames_to_draw > 0 && ostrel::frameCount + 1 >= frames_to_draw) ostrel::request_shutdown = true;
}

void windowResized(int, int) {
    std::printf("size %g x %g\n", static_cast<double>(ostrel::width), static_cast<double>(ostrel::height));
    std::fflush(stdout);
}

void shutdown() {
    // Offscreen graphics outlive the renderer here: the back end has already released what they held.
    delete layer;
    layer = nullptr;
}

OSTREL_MAIN
