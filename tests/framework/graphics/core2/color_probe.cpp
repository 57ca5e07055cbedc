// Prints HSB fills and the HSB channel getters of a graphics object, for colorsys_check.py to compare with
// Python's colorsys.
//   hsb <hue 0-360> <saturation 0-100> <brightness 0-100> <red> <green> <blue>   (stored fill, 0-1)
//   get <red byte> <green byte> <blue byte> <hue> <saturation> <brightness>     (getters, same ranges)
#include <cstdio>

#include "framework/graphics/pgraphics.h"

int main() {
    ostrel::PGraphics g(true);
    g.colorMode(ostrel::HSB, 360.0f, 100.0f, 100.0f);
    for (int h = 0; h <= 48; ++h) {
        for (int s = 0; s <= 8; ++s) {
            for (int v = 0; v <= 8; ++v) {
                float hue = 7.5f * h, saturation = 12.5f * s, brightness = 12.5f * v;
                g.fill(hue, saturation, brightness);
                std::printf("hsb %.9g %.9g %.9g %.9g %.9g %.9g\n", hue, saturation, brightness, g.color_fill.r,
                            g.color_fill.g, g.color_fill.b);
            }
        }
    }
    for (unsigned r = 0; r < 256; r += 17) {
        for (unsigned gr = 0; gr < 256; gr += 51) {
            for (unsigned b = 0; b < 256; b += 15) {
                uint32_t c = r | gr << 8 | b << 16 | 0xFF000000u;
                std::printf("get %u %u %u %.9g %.9g %.9g\n", r, gr, b, g.hue(c), g.saturation(c), g.brightness(c));
            }
        }
    }
    return 0;
}
