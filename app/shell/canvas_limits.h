// What the graphics card allows one offscreen canvas, asked of the current OpenGL context.
#pragma once

#include "app/shell/scene_canvas_math.h"

// The context's largest texture and renderbuffer sides and the samples a multisampled canvas takes; the sides
// are 0 without a loaded OpenGL context, so that nothing fits and no canvas is asked for.
KelvaneCanvasLimits kelvane_canvas_limits();
