// Scene colours and icon sizing shared by the entities' drawing and picking.
#pragma once

#include <cstdint>

// Scene colours and the view's zoom (scene units to pixels); set by the application shell.
extern uint32_t background_color_scene;
extern uint32_t foreground_color_scene;
extern float view_scale;

uint32_t get_background_color();
// The foreground colour with its alpha scaled by alpha (unchanged from 1 upwards, 0 below 0).
uint32_t get_foreground_color(float alpha);
// Scene size of an icon meant to be `size` units: between 16 and 96 pixels whatever the zoom.
float get_entity_icon_size(float size);
