// Backgrounds, an offscreen graphics and a full-screen shader pass. Each frame clears the window dark blue,
// runs a program that shades the lower half as a horizontal gradient from gl_FragCoord, and at frame 30 writes
// the window to "gradient_pass.png" (next to the program) with `saveFrame`. Quits after `--frames=N` (60).
#include <string>
#include <vector>

#include "framework/api/files.h"
#include "framework/graphics/opengl/pshader.h"
#include "framework/ostrel.h"
#include "framework/runtime/app_entry.h"

namespace {

int frames_to_draw = 60;
ostrel::PShader* gradient = nullptr;
ostrel::PGraphics* layer = nullptr;

const char* const vertex_source = R"(#version 330 core
void main() {
    vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0);
}
)";

// Lower half only: the background stays visible above it.
const char* const fragment_source = R"(#version 330 core
uniform vec2 resolution;
out vec4 fragColor;
void main() {
    if (gl_FragCoord.y > resolution.y * 0.5) discard;
    fragColor = vec4(gl_FragCoord.x / resolution.x, 0.2, 1.0 - gl_FragCoord.x / resolution.x, 1.0);
}
)";

}  // namespace

void arguments(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg.rfind("--frames=", 0) == 0) frames_to_draw = ostrel::get_int_from_argument(arg);
    }
}

void settings() { ostrel::size(640, 360); }

void setup() {
    gradient = ostrel::g->loadShader(vertex_source, fragment_source);
    layer = ostrel::createGraphics(320, 240);
}

void draw() {
    if (layer != nullptr) {
        layer->beginDraw();
        layer->background(255.0f, 128.0f, 0.0f);
        layer->endDraw();
    }
    ostrel::g->background(0.0f, 0.0f, 64.0f);
    if (gradient != nullptr) {
        ostrel::g->shader(gradient);
        gradient->set_uniform("resolution", static_cast<float>(ostrel::g->framebuffer.width),
                              static_cast<float>(ostrel::g->framebuffer.height));
        ostrel::g->resetShader();
        ostrel::g->pass(gradient);
    }
    if (ostrel::frameCount == 30) ostrel::saveFrame("gradient_pass.png");
    if (ostrel::frameCount + 1 >= frames_to_draw) {
        // GL objects go while the context exists; `shutdown()` runs after the window is gone.
        delete layer;
        delete gradient;
        layer = nullptr;
        gradient = nullptr;
        ostrel::request_shutdown = true;
    }
}

OSTREL_MAIN
