#include "app/entities/entity_drawing.h"

#include <algorithm>

#include "app/shell/theme.h"
#include "framework/api/color.h"

uint32_t background_color_scene = kelvane_default_background_color;
uint32_t foreground_color_scene = kelvane_default_foreground_color;
float view_scale = 1.0f;

uint32_t get_background_color() { return background_color_scene; }

uint32_t get_foreground_color(float alpha) {
    if (alpha >= 1.0f) return foreground_color_scene;
    float r, g, b, a;
    ostrel::color_unpack_f(foreground_color_scene, r, g, b, a);
    return ostrel::color_pack_f(r, g, b, a * std::max(alpha, 0.0f));
}

float get_entity_icon_size(float size) {
    const float s = std::clamp(size * view_scale, 16.0f, 96.0f);
    return s / view_scale;
}
