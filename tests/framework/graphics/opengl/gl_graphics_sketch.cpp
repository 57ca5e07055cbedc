// A 640 x 360 sketch that draws through the OpenGL 3.3 graphics, for the end-to-end tests.
//   --picture=red|quadrants|pattern  a red background, four differently coloured quadrants (a pass), red top left,
//                            or an asymmetric pattern sent up with updatePixels (no background)
//   --picture=strokes        on a blue background, in white: a polyline of weight 9 per stroke mode 80, 83, 84,
//                            85 (cells 155 px wide from x 10), points of size 8 in modes 97, 98, 99 at (40 + 40 i,
//                            150), yellow debug text at (20, 200) and DejaVu Sans 48 px "Kelvane" at (300, 300)
//   --reads                  on frame 1 reads twice without drawing between, on frame 2 reads, sets a pixel and
//                            reads again; glDebugMessageInsert marks "reads without drawing", "reads around set"
//                            and "reads done" so a trace can count the glReadPixels of each
//   --shape=PATH             on the same blue background, the shape loadShape makes of PATH in four cells 160 px
//                            wide from (0, 0): drawn immediately and buffered in submission order, then both in
//                            z order
//   --antialiasing=N, --offscreen=0
//   --hold=PATH              after 100 frames prints "drawn" and keeps drawing until PATH exists
//   --save=DIR               on the "drawn" frame: saveFrame to DIR/frame.{png,jpg,bmp,tga}, the blocking read
//                            to DIR/read.rgba, and saveFrame() at frame 42 into DIR as the sketch folder
//   --churn=N                creates and deletes N graphics of each pixel format in setup
//   --density=2              pretends the display has pixel density 2
//   --frames=N               quits after N frames without --hold
// With --save and --picture=pattern the "drawn" frame also writes the blocking loadPixels to DIR/loaded.rgba;
// with --save and --density=2 frame 1 sends a device-size pattern up (DIR/device.rgba), loads it at logical
// size (DIR/downscaled.rgba), then sends a logical pattern up (DIR/logical.rgba) and loads the device-size
// result (DIR/replicated.rgba).
// Prints "size W x H framebuffer W x H" whenever the sizes change, and "frames: N" at the end.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/api/files.h"
#include "framework/api/image_files.h"
#include "framework/api/settings_calls.h"
#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/pshader.h"
#include "framework/graphics/pixel_functions.h"
#include "framework/ostrel.h"
#include "framework/platform/sdl_calls.h"
#include "framework/runtime/app_entry.h"
#include "framework/runtime/settings.h"

namespace {

std::string picture = "red";
int antialiasing = 0;
bool offscreen = true;
std::string hold_file;
std::string save_dir;
int churn = 0;
bool double_density = false;
bool reads = false;
int frames_to_run = 100;
bool drawn = false;
int last_framebuffer_width = -1;
int last_framebuffer_height = -1;
ostrel::PShader* quadrants = nullptr;
ostrel::PFont* dejavu = nullptr;
std::string shape_path;
ostrel::PShape* immediate_shape = nullptr;
ostrel::PShape* buffered_shape = nullptr;

const char* const vertex_source = R"(#version 330 core
void main() {
    gl_Position = vec4(vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0))[gl_VertexID], 0.0, 1.0);
}
)";

// GL rows grow upwards: the top-left quadrant is red (left, not lower).
const char* const quadrant_source = R"(#version 330 core
uniform vec2 u_size;
out vec4 fragColor;
void main() {
    bool left = gl_FragCoord.x < u_size.x * 0.5;
    bool lower = gl_FragCoord.y < u_size.y * 0.5;
    fragColor = vec4(left ? 1.0 : 0.0, lower ? 1.0 : 0.0, left == lower ? 1.0 : 0.0, 1.0);
}
)";

std::string value_of(const std::string& arg) { return arg.substr(arg.find('=') + 1); }

bool window_size_in_pixels_doubled(SDL_Window* window, int* w, int* h) {
    if (!SDL_GetWindowSize(window, w, h)) return false;
    *w *= 2;
    *h *= 2;
    return true;
}

float density_two(SDL_Window*) { return 2.0f; }

void write_file(const std::string& name, const uint32_t* pixels, size_t count) {
    std::ofstream(save_dir + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(pixels), static_cast<std::streamsize>(count * sizeof(uint32_t)));
}

// Red along x, green along y, blue from both: no mirror image or shift of it matches itself.
void fill_pattern(uint32_t* out, int w, int h) {
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                ostrel::color(static_cast<float>(x * 255 / (w - 1)), static_cast<float>(y * 255 / (h - 1)),
                              static_cast<float>((x * y) & 0xFF));
        }
    }
}

// Opaque noise from a fixed hash, so a 2 x 2 average is far from any one of its pixels.
void fill_noise(uint32_t* out, size_t count) {
    uint32_t state = 12345u;
    for (size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        out[i] = 0xFF000000u | (state >> 8);
    }
}

void mark(const char* text) {
    if (glDebugMessageInsert != nullptr) {
        glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 0, GL_DEBUG_SEVERITY_NOTIFICATION, -1,
                             text);
    }
}

void read_twice(bool set_between) {
    mark(set_between ? "reads around set" : "reads without drawing");
    ostrel::loadPixels();
    if (set_between) ostrel::set(0u, 0u, 0xFF00FF00u);
    ostrel::loadPixels();
    if (set_between) mark("reads done");
}

// Device pixels up, logical pixels down (the 2 x 2 average); logical pixels up (2 x 2 blocks), device down.
void density_round_trip() {
    const auto device_count =
        static_cast<size_t>(ostrel::g->framebuffer.width) * static_cast<size_t>(ostrel::g->framebuffer.height);
    fill_noise(ostrel::g->pixels, device_count);
    write_file("device.rgba", ostrel::g->pixels, device_count);
    ostrel::updatePixels(false);
    ostrel::loadPixels(true);
    write_file("downscaled.rgba", ostrel::pixels, ostrel::pixels_length);
    fill_pattern(ostrel::pixels, static_cast<int>(ostrel::width), static_cast<int>(ostrel::height));
    write_file("logical.rgba", ostrel::pixels, ostrel::pixels_length);
    ostrel::updatePixels(true);
    ostrel::loadPixels(false);
    write_file("replicated.rgba", ostrel::g->pixels, device_count);
}

void report_sizes() {
    const ostrel::PGraphics::FrameBufferObject& fbo = ostrel::g->framebuffer;
    if (fbo.width == last_framebuffer_width && fbo.height == last_framebuffer_height) return;
    last_framebuffer_width = fbo.width;
    last_framebuffer_height = fbo.height;
    std::printf("size %d x %d framebuffer %d x %d\n", static_cast<int>(ostrel::width), static_cast<int>(ostrel::height),
                fbo.width, fbo.height);
    std::fflush(stdout);
}

// Each stroke and point mode is flushed on its own: the renderer reads the modes when it flushes.
void draw_strokes_and_text() {
    ostrel::PGraphics& p = *ostrel::g;
    p.background(40.0f, 90.0f, 160.0f);
    p.noFill();
    p.stroke(255.0f);
    p.strokeWeight(9.0f);
    const int stroke_modes[] = {80, 83, 84, 85};
    for (int i = 0; i < 4; ++i) {
        p.stroke_render_mode = stroke_modes[i];
        const float x = 10.0f + 155.0f * static_cast<float>(i);
        p.beginShape();
        p.vertex(x + 10.0f, 30.5f);
        p.vertex(x + 80.5f, 30.5f);
        p.vertex(x + 80.5f, 100.0f);
        p.vertex(x + 140.0f, 50.0f);
        p.endShape();
        p.flush();
    }
    p.strokeWeight(8.0f);
    p.pointSize(8.0f);
    const int point_modes[] = {97, 98, 99};
    for (int i = 0; i < 3; ++i) {
        p.point_render_mode = point_modes[i];
        p.point(40.0f + 40.0f * static_cast<float>(i), 150.0f);
        p.flush();
    }
    p.stroke_render_mode = ostrel::STROKE_RENDER_MODE_TRIANGULATE_2D;
    p.point_render_mode = ostrel::POINT_RENDER_MODE_TRIANGULATE;
    p.noStroke();
    p.fill(255.0f, 255.0f, 0.0f);
    p.debug_text("Debug text 0123", 20.0f, 200.0f);
    p.fill(255.0f);
    p.textFont(dejavu);
    p.text("Kelvane", 300.0f, 300.0f);
}

// The two roads a retained shape fills by, in each order the renderer draws in.
void draw_shapes() {
    ostrel::PGraphics& p = *ostrel::g;
    p.background(40.0f, 90.0f, 160.0f);
    float x = 0.0f;
    for (const ostrel::RenderMode mode :
         {ostrel::RENDER_MODE_SORTED_BY_SUBMISSION_ORDER, ostrel::RENDER_MODE_SORTED_BY_Z_ORDER}) {
        p.flush();
        p.render_mode = mode;
        for (ostrel::PShape* s : {immediate_shape, buffered_shape}) {
            p.pushMatrix();
            p.translate(x, 0.0f);
            s->draw(&p);
            p.popMatrix();
            x += 160.0f;
        }
    }
    p.flush();
    p.render_mode = ostrel::RENDER_MODE_SORTED_BY_SUBMISSION_ORDER;
}

void save_everything() {
    for (const char* ending : {"png", "jpg", "bmp", "tga"}) ostrel::saveFrame(save_dir + "/frame." + ending);
    std::vector<uint8_t> read_back;
    ostrel::g->read_framebuffer(read_back);
    std::ofstream(save_dir + "/read.rgba", std::ios::binary)
        .write(reinterpret_cast<const char*>(read_back.data()), static_cast<std::streamsize>(read_back.size()));
}

}  // namespace

void arguments(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg.rfind("--picture=", 0) == 0) picture = value_of(arg);
        if (arg.rfind("--antialiasing=", 0) == 0) antialiasing = ostrel::get_int_from_argument(arg);
        if (arg == "--offscreen=0") offscreen = false;
        if (arg.rfind("--hold=", 0) == 0) hold_file = value_of(arg);
        if (arg.rfind("--save=", 0) == 0) save_dir = value_of(arg);
        if (arg.rfind("--churn=", 0) == 0) churn = ostrel::get_int_from_argument(arg);
        if (arg == "--density=2") double_density = true;
        if (arg == "--reads") reads = true;
        if (arg.rfind("--frames=", 0) == 0) frames_to_run = ostrel::get_int_from_argument(arg);
        if (arg.rfind("--shape=", 0) == 0) shape_path = value_of(arg);
    }
}

void settings() {
    ostrel::size(640, 360);
    if (antialiasing > 0) ostrel::config.antialiasing(antialiasing);
    if (!offscreen) ostrel::config.render_to_offscreen(false);
    if (double_density) {
        ostrel::backend::sdl_calls().GetWindowSizeInPixels = window_size_in_pixels_doubled;
        ostrel::backend::sdl_calls().GetWindowPixelDensity = density_two;
    }
    if (!save_dir.empty()) ostrel::set_sketch_path(save_dir);
}

void setup() {
    for (int i = 0; i < churn; ++i) {
        for (const ostrel::PixelFormat format :
             {ostrel::PIXEL_FORMAT_RGBA8, ostrel::PIXEL_FORMAT_RGBA16F, ostrel::PIXEL_FORMAT_RGBA32F}) {
            delete ostrel::createGraphics(320, 240, format);
        }
    }
    if (picture == "quadrants") quadrants = ostrel::g->loadShader(vertex_source, quadrant_source);
    if (picture == "strokes") dejavu = ostrel::loadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 48.0f);
    if (!shape_path.empty()) {
        immediate_shape = ostrel::loadShape(shape_path);
        buffered_shape = ostrel::loadShape(shape_path);
        if (buffered_shape != nullptr) {
            for (int i = 0; i < buffered_shape->getChildCount(); ++i) buffered_shape->getChild(i)->set_buffered(true);
        }
    }
}

void draw() {
    report_sizes();
    if (immediate_shape != nullptr && buffered_shape != nullptr) {
        draw_shapes();
    } else if (picture == "strokes") {
        draw_strokes_and_text();
    } else if (picture == "pattern") {
        fill_pattern(ostrel::pixels, static_cast<int>(ostrel::width), static_cast<int>(ostrel::height));
        ostrel::updatePixels();
    } else {
        ostrel::g->background(255.0f, 0.0f, 0.0f);
    }
    if (reads && (ostrel::frameCount == 1 || ostrel::frameCount == 2)) read_twice(ostrel::frameCount == 2);
    if (double_density && !save_dir.empty() && ostrel::frameCount == 1) density_round_trip();
    if (quadrants != nullptr) {
        quadrants->use();
        quadrants->set_uniform("u_size", static_cast<float>(ostrel::g->framebuffer.width),
                               static_cast<float>(ostrel::g->framebuffer.height));
        ostrel::g->pass(quadrants);
    }
    if (!save_dir.empty() && ostrel::frameCount == 42) ostrel::saveFrame();
    const bool last =
        hold_file.empty() ? ostrel::frameCount + 1 >= frames_to_run : drawn && std::filesystem::exists(hold_file);
    if (!hold_file.empty() && !drawn && ostrel::frameCount + 1 >= 100) {
        if (!save_dir.empty()) save_everything();
        if (!save_dir.empty() && picture == "pattern") {
            // Cleared first: the array still holds the pattern it sent up.
            std::fill(ostrel::pixels, ostrel::pixels + ostrel::pixels_length, 0u);
            ostrel::loadPixels();
            write_file("loaded.rgba", ostrel::pixels, ostrel::pixels_length);
        }
        drawn = true;
        std::printf("drawn\n");
        std::fflush(stdout);
    }
    if (last || ostrel::frameCount > 3000) {
        delete quadrants;
        quadrants = nullptr;
        delete dejavu;
        dejavu = nullptr;
        delete immediate_shape;
        immediate_shape = nullptr;
        delete buffered_shape;
        buffered_shape = nullptr;
        ostrel::request_shutdown = true;
    }
}

void shutdown() {
    std::printf("frames: %d\n", ostrel::frameCount);
    std::fflush(stdout);
}

OSTREL_MAIN
