// Draws each case of the SDL 2D pixel test through an SDL 2D graphics on SDL's software renderer (200 x 100, black
// background, pixel coordinates mapped exactly) and writes its pixels as raw RGBA to OUT/<case>.rgba:
//   polygon       a filled closed four-corner polygon, red, with a white stroke of weight 6
//   translated    a green triangle (30, 10), (90, 10), (30, 60) drawn under translate(10, 20)
//   point         white points at (3.5, 7.2) and (100.2, 50.7)
//   lines         white LINES through (10, 10), (190, 10), (10, 50), (190, 90), (100, 95)
//   textured      a triangle (20, 10), (180, 10), (20, 90) showing an image of four quadrants: red, green / blue,
//                 white
//   line_loop     a white LINE_LOOP through (20, 20), (180, 20), (180, 80), ended without close
//   ellipse       a green filled ellipse of 80 x 60 around (100, 50), no stroke
// Usage: sdl2d_pixel_cases OUT
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/graphics/pimage.h"
#include "tests/framework/graphics/sdl2d/software_target.h"

namespace {

using namespace ostrel;
using kelvane_test::SoftwareTarget;

void polygon(PGraphics& g) {
    g.fill(255.0f, 0.0f, 0.0f);
    g.stroke(255.0f);
    g.strokeWeight(6.0f);
    g.beginShape(POLYGON);
    g.vertex(20.0f, 10.0f);
    g.vertex(120.0f, 20.0f);
    g.vertex(150.0f, 80.0f);
    g.vertex(30.0f, 70.0f);
    g.endShape(true);
}

void translated(PGraphics& g) {
    g.noStroke();
    g.fill(0.0f, 255.0f, 0.0f);
    g.translate(10.0f, 20.0f);
    g.triangle(30.0f, 10.0f, 90.0f, 10.0f, 30.0f, 60.0f);
}

void point(PGraphics& g) {
    g.stroke(255.0f);
    g.point(3.5f, 7.2f);
    g.point(100.2f, 50.7f);
}

void lines(PGraphics& g) {
    g.stroke(255.0f);
    g.beginShape(LINES);
    for (const auto& [x, y] :
         {std::pair{10.0f, 10.0f}, {190.0f, 10.0f}, {10.0f, 50.0f}, {190.0f, 90.0f}, {100.0f, 95.0f}}) {
        g.vertex(x, y);
    }
    g.endShape(false);
}

void textured(PGraphics& g) {
    // Quadrants of 4 x 4 texels: SDL's software renderer samples a texture of 2 x 2 as its first texel only.
    static PImage image(8, 8);
    for (int i = 0; i < 64; ++i) {
        const bool right = i % 8 >= 4;
        const bool lower = i / 8 >= 4;
        image.pixels[i] = lower ? (right ? kelvane_test::WHITE : kelvane_test::BLUE)
                                : (right ? kelvane_test::GREEN : kelvane_test::RED);
    }
    g.noStroke();
    g.fill(255.0f);
    g.texture(&image);
    g.beginShape(TRIANGLES);
    g.vertex(20.0f, 10.0f, 0.0f, 0.0f);
    g.vertex(180.0f, 10.0f, 1.0f, 0.0f);
    g.vertex(20.0f, 90.0f, 0.0f, 1.0f);
    g.endShape(false);
    g.texture(nullptr);
}

void line_loop(PGraphics& g) {
    g.noFill();
    g.stroke(255.0f);
    g.beginShape(LINE_LOOP);
    g.vertex(20.0f, 20.0f);
    g.vertex(180.0f, 20.0f);
    g.vertex(180.0f, 80.0f);
    g.endShape(false);
}

void ellipse(PGraphics& g) {
    g.noStroke();
    g.fill(0.0f, 255.0f, 0.0f);
    g.ellipse(100.0f, 50.0f, 80.0f, 60.0f);
}

bool write_case(const std::string& folder, const std::string& name, const std::function<void(PGraphics&)>& draw) {
    SoftwareTarget target;
    PGraphicsSDL2D g(target.renderer, false);
    kelvane_test::init_graphics(g);
    g.beginDraw();
    kelvane_test::pixel_camera(g);
    draw(g);
    g.endDraw();
    SDL_FlushRenderer(target.renderer);
    std::FILE* out = std::fopen((folder + "/" + name + ".rgba").c_str(), "wb");
    if (out == nullptr) return false;
    for (int y = 0; y < SoftwareTarget::HEIGHT; ++y) {
        const auto* row =
            static_cast<const char*>(target.surface->pixels) + static_cast<size_t>(y) * target.surface->pitch;
        std::fwrite(row, 4, SoftwareTarget::WIDTH, out);
    }
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::vector<std::pair<const char*, std::function<void(PGraphics&)>>> cases = {
        {"polygon", polygon},   {"translated", translated}, {"point", point},    {"lines", lines},
        {"textured", textured}, {"line_loop", line_loop},   {"ellipse", ellipse}};
    for (const auto& [name, draw] : cases) {
        if (!write_case(argv[1], name, draw)) return 1;
    }
    return 0;
}
