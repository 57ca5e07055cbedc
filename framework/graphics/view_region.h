// The part of a rectangle on the current model plane that can reach the view. Text drawing uses it to leave
// out the lines and glyphs nobody can see, so that a long text costs what shows of it.
#pragma once

namespace ostrel {

class PGraphics;

struct ModelRect {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
};

// The bounding box, in g's current model coordinates, of the part of `rect` (on the model's z = 0 plane) that
// falls inside the view's clip volume, with a sliver of margin; false when none of it does. The whole rectangle
// when g keeps what lies outside its view (`cull_offscreen_text` off), when its shapes may yet be drawn with
// other matrices (no flush on a matrix change, or inside beginCamera), or when its matrices are not finite.
bool visible_part(const PGraphics& g, const ModelRect& rect, ModelRect& visible);

}  // namespace ostrel
