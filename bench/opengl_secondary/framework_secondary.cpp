// The framework side of the secondary-window benchmark: a 1920 x 1080 sketch that draws its scene into a
// 1920 x 1080 canvas and shows it in the main window, frames as fast as they come. After 200 timed frames it opens
// a 960 x 540 secondary window that shows the same canvas scaled down (cleared, then one `image` of the scene) and
// times 100 frames more. Prints "ms per frame WITHOUT WITH" (post() to post(), after 20 warm-up frames each).
//   first argument: antialiasing samples (default: the framework's default)
//   second argument "empty": the window's canvas is only cleared, which leaves the presentation's own cost
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "framework/api/settings_calls.h"
#include "framework/graphics/opengl/pwindow.h"
#include "framework/ostrel.h"
#include "framework/runtime/app_entry.h"
#include "framework/runtime/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int warm_up = 20;
constexpr int timed = 100;

int samples = 0;
bool empty_canvas = false;
ostrel::PGraphics* scene = nullptr;
ostrel::PWindow* window = nullptr;
int frame_in_phase = 0;
int phase = 0;  // 0: main window only, 1: with the secondary window
Clock::time_point phase_start;
double ms[2] = {0, 0};

}  // namespace

void arguments(const std::vector<std::string>& args) {
    if (!args.empty()) samples = std::atoi(args[0].c_str());
    empty_canvas = args.size() > 1 && args[1] == "empty";
}

void settings() {
    ostrel::size(1920, 1080);
    if (samples > 0) ostrel::config.antialiasing(samples);
    ostrel::config.vsync(false);
    ostrel::print_console_info_during_initialization = false;
}

void setup() {
    ostrel::set_frame_rate(10000.0f);
    scene = ostrel::createGraphics(1920, 1080, ostrel::RENDERER_DEFAULT);
}

void draw() {
    if (scene == nullptr) return;
    scene->beginDraw();
    scene->background(static_cast<float>(ostrel::frameCount % 2) * 255.0f, 40.0f, 80.0f);
    scene->fill(255.0f);
    for (int i = 0; i < 16; ++i) scene->rect(static_cast<float>(i * 110), static_cast<float>(i * 60), 100, 50);
    scene->endDraw();
    ostrel::g->image(scene, 0, 0, ostrel::width, ostrel::height);
    if (window != nullptr) {
        window->canvas->background(0.0f);
        if (!empty_canvas)
            window->canvas->image(scene, 0, 0, static_cast<float>(window->width), static_cast<float>(window->height));
    }
}

void post() {
    if (scene == nullptr || ostrel::request_shutdown) {
        ostrel::request_shutdown = true;
        return;
    }
    ++frame_in_phase;
    if (frame_in_phase == warm_up) phase_start = Clock::now();
    if (frame_in_phase < warm_up + timed) return;
    ms[phase] = std::chrono::duration<double, std::milli>(Clock::now() - phase_start).count() / timed;
    frame_in_phase = 0;
    if (phase == 0) {
        phase = 1;
        window = ostrel::createWindow(960, 540, "second");
        if (window != nullptr) return;
    }
    std::printf("ms per frame %.4f %.4f\n", ms[0], window != nullptr ? ms[1] : -1.0);
    std::fflush(stdout);
    ostrel::request_shutdown = true;
}

OSTREL_MAIN
