// Per-channel blend arithmetic shared by `PImage::blend` and the CPU paths of the back ends.
#pragma once

#include "framework/graphics/graphics_constants.h"

namespace ostrel {

// Blends source channel s over destination channel d, both in [0, 1]. BLEND, REPLACE and unknown modes give s.
float blend_channel(BlendMode mode, float s, float d);

}  // namespace ostrel
