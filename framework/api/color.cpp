/*
 * Packs colour channels into one 32-bit word, takes them apart again and converts between RGB and
 * HSB. Packing ends in pack(), which masks nothing: byte arguments fit by their type, and float
 * ones go through to_byte() first. Float unpacking shares byte_f(), so a channel's position in the
 * word is just a shift. hsb_to_rgba32 does its own sector arithmetic instead of calling
 * hsb_to_rgb_f, as it also wraps the hue and rounds its channels. There is no shared state.
 */
#include "framework/api/color.h"

#include <cmath>

namespace ostrel {

namespace {

// Clamps to a byte so an out-of-range channel saturates rather than running into its neighbour.
uint32_t to_byte(float scaled) {
    // Written as a negated test because comparing NaN with anything is false. It has to come
    // before the cast, since converting NaN or an out-of-range float to an integer is undefined.
    if (!(scaled > 0.0f)) return 0;  // negative and NaN
    if (scaled >= 255.0f) return 255;
    return static_cast<uint32_t>(scaled);
}

// pack(255, 128, 0, 255) gives 0xFF0080FF: red sits in the lowest byte, alpha in the highest.
uint32_t pack(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    return red | green << 8 | blue << 16 | alpha << 24;
}

float byte_f(uint32_t color, int shift) { return static_cast<float>((color >> shift) & 0xFFu) / 255.0f; }

}  // namespace

uint32_t color_8(uint8_t gray) { return pack(gray, gray, gray, 255); }
uint32_t color_8(uint8_t gray, uint8_t alpha) { return pack(gray, gray, gray, alpha); }
uint32_t color_8(uint8_t red, uint8_t green, uint8_t blue) { return pack(red, green, blue, 255); }
uint32_t color_8(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) { return pack(red, green, blue, alpha); }

uint32_t color_pack_i(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) { return pack(red, green, blue, alpha); }
uint32_t color_pack_i(uint8_t red, uint8_t green, uint8_t blue) { return pack(red, green, blue, 255); }

void color_unpack_i(uint32_t color, uint8_t& red, uint8_t& green, uint8_t& blue, uint8_t& alpha) {
    red = static_cast<uint8_t>(color);
    green = static_cast<uint8_t>(color >> 8);
    blue = static_cast<uint8_t>(color >> 16);
    alpha = static_cast<uint8_t>(color >> 24);
}

uint32_t color_pack_f(float red, float green, float blue, float alpha) {
    return pack(to_byte(red * 255.0f), to_byte(green * 255.0f), to_byte(blue * 255.0f), to_byte(alpha * 255.0f));
}

void color_unpack_f(uint32_t color, float& red, float& green, float& blue, float& alpha) {
    red = red_f(color);
    green = green_f(color);
    blue = blue_f(color);
    alpha = alpha_f(color);
}

float red_f(uint32_t color) { return byte_f(color, 0); }
float green_f(uint32_t color) { return byte_f(color, 8); }
float blue_f(uint32_t color) { return byte_f(color, 16); }
float alpha_f(uint32_t color) { return byte_f(color, 24); }

void rgb_to_hsb_f(float red, float green, float blue, float& hue, float& saturation, float& brightness) {
    float max = std::fmax(red, std::fmax(green, blue));
    float min = std::fmin(red, std::fmin(green, blue));
    float delta = max - min;
    brightness = max;
    // Black has a maximum of zero, so the test avoids 0 / 0.
    saturation = max == 0.0f ? 0.0f : delta / max;
    // A grey has no hue; 0 is reported, and the divisions by delta below are never reached with
    // zero.
    if (delta == 0.0f) {
        hue = 0.0f;
        return;
    }
    // Red wins a tie for the maximum, then green.
    if (red == max) {
        // fmod keeps the sign of its left side, so this may be negative and is lifted by 360 at
        // the end: (1, 0, 0.5) gives -0.5, then -30, then 330.
        hue = 60.0f * std::fmod((green - blue) / delta, 6.0f);
    } else if (green == max) {
        hue = 60.0f * ((blue - red) / delta + 2.0f);
    } else {
        hue = 60.0f * ((red - green) / delta + 4.0f);
    }
    if (hue < 0.0f) hue += 360.0f;
}

void hsb_to_rgb_f(float hue, float saturation, float brightness, float& red, float& green, float& blue) {
    float c = saturation * brightness;
    float m = brightness - c;
    float q = hue / 60.0f;
    // This is q modulo 2, which makes x rise and fall once over two sectors. Hue 90 gives q = 1.5,
    // f = 1.5 and x = c / 2, so red is half of c while green is all of it.
    float f = std::fma(-2.0f, std::trunc(q * 0.5f), q);
    float x = c * (1.0f - std::fabs(f - 1.0f));
    float r, g, b;
    if (hue < 60.0f) {
        r = c, g = x, b = 0.0f;
    } else if (hue < 120.0f) {
        r = x, g = c, b = 0.0f;
    } else if (hue < 180.0f) {
        r = 0.0f, g = c, b = x;
    } else if (hue < 240.0f) {
        r = 0.0f, g = x, b = c;
    } else if (hue < 300.0f) {
        r = x, g = 0.0f, b = c;
    } else {
        r = c, g = 0.0f, b = x;
    }
    red = r + m;
    green = g + m;
    blue = b + m;
}

uint32_t hsb_to_rgba32(float hue, float saturation, float brightness, float alpha) {
    float r, g, b;
    if (saturation == 0.0f) {
        r = g = b = brightness;
    } else {
        float h = std::fmod(hue, 360.0f);
        if (h < 0.0f) h += 360.0f;
        // A tiny negative hue wraps to 360.0f after rounding; that is red again, as is a NaN hue.
        if (!(h < 360.0f)) h = 0.0f;
        // h is now in [0, 360), so the sector is 0 to 5 and f is the position within it. Even
        // sectors use `rising` and odd ones `falling`. Hue 90 at full saturation and brightness
        // gives sector 1, f = 0.5 and channels (0.5, 1, 0), which become bytes 128, 255, 0.
        float q = h / 60.0f;
        int sector = static_cast<int>(q);
        float f = q - static_cast<float>(sector);
        float p = brightness * (1.0f - saturation);
        float falling = brightness * (1.0f - saturation * f);
        float rising = brightness * (1.0f - saturation * (1.0f - f));
        switch (sector) {
            case 0:
                r = brightness, g = rising, b = p;
                break;
            case 1:
                r = falling, g = brightness, b = p;
                break;
            case 2:
                r = p, g = brightness, b = rising;
                break;
            case 3:
                r = p, g = falling, b = brightness;
                break;
            case 4:
                r = rising, g = p, b = brightness;
                break;
            default:
                r = brightness, g = p, b = falling;
                break;
        }
    }
    // Rounded to the nearest byte here, where packing floats truncates.
    auto channel = [](float v) { return to_byte(std::fma(v, 255.0f, 0.5f)); };
    return pack(channel(r), channel(g), channel(b), channel(alpha));
}

}  // namespace ostrel
