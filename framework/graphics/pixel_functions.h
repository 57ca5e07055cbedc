// Pixel access to the current graphics `g` and colour building for sketches. Pixel functions work on the
// sketch's `pixels` (the graphics' own array below density 2, a logical-size copy from density 2 on) and report
// what they cannot do; colour functions fall back to plain RGB, ranges 255 (`color`) or 1 (`color_f`), before
// the graphics exists. Drawing thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/graphics/blend_modes.h"
#include "framework/graphics/pimage.h"

namespace ostrel {

// One pixel; 0 outside the buffer or without a graphics.
unsigned int get(unsigned int x, unsigned int y);
// Writes one pixel; nothing outside the buffer or without a graphics.
void set(unsigned int x, unsigned int y, unsigned int color);
// Reads the colour buffer: at density 2 and above with `to_logical_size` scaled down into `pixels`, else at
// full size into the graphics' own array. Not blocking: the previous frame's pixels.
void loadPixels(bool to_logical_size = true, bool blocking = true);
// Sends the graphics' array to its colour buffer; with `from_logical_size` at density 2 and above each
// logical pixel first fills its D x D block of the array.
void updatePixels(bool from_logical_size = true);

// The image operations of the graphics on itself; each logs "'<name>' :: graphics is null." without one.
void copy(int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh);
void copy(const PImage* src, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh);
void blend(int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh, BlendMode mode);
void blend(const PImage* src, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh, BlendMode mode);
void filter(FilterMode mode);
void filter(FilterMode mode, float param);
// A new image the caller owns; null without a graphics.
PImage* get(int x, int y, int w, int h);
void set(int x, int y, const PImage* img);
void mask(const PImage* mask);
void mask(const std::vector<unsigned int>& mask);

unsigned int color(float gray);
unsigned int color(float gray, float alpha);
unsigned int color(float first, float second, float third);
unsigned int color(float first, float second, float third, float alpha);
unsigned int color_f(float r, float g, float b, float a);
unsigned int color_f(float gray, float alpha);
unsigned int lerpColor(unsigned int c1, unsigned int c2, float t);
// Channels in the graphics' colour mode; 0 before the graphics exists (warned about once per run).
float red(unsigned int color);
float green(unsigned int color);
float blue(unsigned int color);
float alpha(unsigned int color);
float hue(unsigned int color);
float saturation(unsigned int color);
float brightness(unsigned int color);

}  // namespace ostrel
