// Colour packing and conversion.
//
// A packed colour holds red in bits 0-7, green 8-15, blue 16-23 and alpha 24-31. Float channels
// are meant to lie in [0, 1]; packing clamps each channel to a byte, so an out-of-range channel
// saturates instead of spilling into its neighbours. HSB: hue in degrees [0, 360), saturation and
// brightness in [0, 1].
#pragma once

#include <cstdint>

namespace ostrel {

// Grey (and alpha) or RGB(A) bytes packed; missing alpha is 255.
uint32_t color_8(uint8_t gray);
uint32_t color_8(uint8_t gray, uint8_t alpha);
uint32_t color_8(uint8_t red, uint8_t green, uint8_t blue);
uint32_t color_8(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

uint32_t color_pack_i(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
uint32_t color_pack_i(uint8_t red, uint8_t green, uint8_t blue);
void color_unpack_i(uint32_t color, uint8_t& red, uint8_t& green, uint8_t& blue, uint8_t& alpha);

// Each channel × 255, truncated toward zero and clamped to 0..255 (NaN gives 0).
uint32_t color_pack_f(float red, float green, float blue, float alpha);
// Each byte / 255.
void color_unpack_f(uint32_t color, float& red, float& green, float& blue, float& alpha);
float red_f(uint32_t color);
float green_f(uint32_t color);
float blue_f(uint32_t color);
float alpha_f(uint32_t color);

void rgb_to_hsb_f(float red, float green, float blue, float& hue, float& saturation, float& brightness);
// The hue is not wrapped: keep it in [0, 360].
void hsb_to_rgb_f(float hue, float saturation, float brightness, float& red, float& green, float& blue);
// Packed colour from HSB and alpha; the hue wraps, and each channel × 255 is rounded to the nearest
// byte and clamped to 0..255.
uint32_t hsb_to_rgba32(float hue, float saturation, float brightness, float alpha);

}  // namespace ostrel
