// Scene colours, icon sizing and the small drawings (entity icons, the text cursor) shared by the
// entities' drawing and picking.
#pragma once

#include <cstdint>

#include "framework/graphics/pvector.h"

namespace ostrel {
class PGraphics;
}
class KelvaneEntity;

// Scene colours and the view's zoom (scene units to pixels); set by the application shell.
extern uint32_t background_color_scene;
extern uint32_t foreground_color_scene;
extern float view_scale;

// Alpha of a muted entity's drawing: 80/255 of the foreground's.
inline constexpr float kelvane_muted_alpha = 80.0f / 255.0f;

uint32_t get_background_color();
// The foreground colour with its alpha scaled by alpha (unchanged from 1 upwards, 0 below 0).
uint32_t get_foreground_color(float alpha);
// `color` with its alpha scaled by max(alpha, 0) when alpha is below 1.
uint32_t kelvane_fade_color(uint32_t color, float alpha);
// Scene size of an icon meant to be `size` units: between 16 and 96 pixels whatever the zoom. A
// zoom that is not a finite value above 0 counts as 1 (warned once).
float get_entity_icon_size(float size);
// e's icon centred on position: a disc in its kind's theme colour under the tinted atlas glyph,
// both faded by alpha. Nothing for a type without an atlas cell or a cell whose image is missing.
void draw_entity_icon(ostrel::PGraphics* g, KelvaneEntity const* e, ostrel::PVector const& position, float alpha,
                      float size);
// A dashed circle of the given radius around (x, y): `dashes` dashes, each a third of its share
// of the circumference; nothing for fewer than one dash.
void draw_dashed_ring(ostrel::PGraphics* g, float x, float y, float radius, int dashes);
// The text cursor of in-place editing: a bar of the font's cap height, round at both ends, with
// its foot at (x, y), halfway between background and foreground.
void draw_text_cursor(ostrel::PGraphics* g, float x, float y);
