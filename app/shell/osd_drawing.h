// Drawing the on-screen display over the scene: the key legend and the info panel, each line on a
// translucent box of the background colour. The frame draws it in two passes so that every box lies
// under every text, whichever panel the box belongs to.
#pragma once

#include <string>

#include "app/shell/key_interactions.h"

namespace ostrel {
class PGraphics;
}

// True only while the first pass draws the backing boxes; lines then draw their box and no text.
extern bool osd_backdrop_pass;

// One line at (x, y), y being the baseline: label, or label + " " + value. In the backdrop pass its
// box (nothing for an empty text), otherwise its text. Advances y by one line in both passes.
void draw_osd_line(ostrel::PGraphics* g, const std::string& label, const std::string& value, float& y, float x);
// One legend line: the row's key label padded to width characters, then its description.
void draw_osd_text(ostrel::PGraphics* g, const KeyInteraction& row, int width, float x, float& y);
// The key legend ("OPS" and the legend rows of key_interactions) with its top line at y.
void draw_ops(ostrel::PGraphics* g, float x, float y);
// Characters of the interface font (monospaced) in an info panel row from x, ending a blank short of
// `right`; 0 when the font cannot be measured.
int info_row_characters(ostrel::PGraphics* g, float x, float right);
// The info panel with its top line at y and its rows ending before `right`, where notices wrap; the level
// meter's bars and the parameter cursor are drawn in the text pass only.
void draw_stats(ostrel::PGraphics* g, float x, float y, float right);

// Both passes of the display over g, for the panels that are shown: the legend from the middle of
// the window, the info panel from its left edge up to the legend (or the window's edge while the legend
// is hidden), both with the first line at y = 32.
void draw_osd(ostrel::PGraphics* g, float window_width);
