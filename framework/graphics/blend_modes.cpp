// Per-channel blend arithmetic.
#include "framework/graphics/blend_modes.h"

namespace ostrel {

float blend_channel(BlendMode, float s, float) { return s; }

}  // namespace ostrel
