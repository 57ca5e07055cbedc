// Per-channel blend arithmetic shared by `PImage::blend` and the CPU paths of the back ends.
#pragma once

#include <algorithm>
#include <cmath>

#include "framework/graphics/graphics_constants.h"

namespace ostrel {

// Blends source channel s over destination channel d, both in [0, 1]. BLEND, REPLACE and unknown modes give s.
// Inline so that a pixel loop for one mode folds the switch away.
inline float blend_channel(BlendMode mode, float s, float d) {
    switch (mode) {
        case ADD:
            return std::min(s + d, 1.0f);
        case SUBTRACT:
            return std::max(d - s, 0.0f);
        case LIGHTEST:
            return d < s ? s : d;
        case DARKEST:
            return s < d ? s : d;
        case MULTIPLY:
        case MULTIPLY_ALPHA:
            return s * d;
        case SCREEN:
            return 1.0f - (1.0f - s) * (1.0f - d);
        case EXCLUSION:
            return (s + d) - s * 2.0f * d;
        case DIFFERENCE:
            return std::fabs(d - s);
        case OVERLAY:
            return d < 0.5f ? s * 2.0f * d : 1.0f - (1.0f - s) * 2.0f * (1.0f - d);
        case HARD_LIGHT:
            return s < 0.5f ? s * 2.0f * d : 1.0f - (1.0f - s) * 2.0f * (1.0f - d);
        case SOFT_LIGHT:
            return 2.0f * s * d + d * (d * (1.0f - 2.0f * s));
        case DODGE:
            // Guarded before dividing: a full source saturates whatever the destination is.
            return s >= 1.0f ? 1.0f : std::min(d / (1.0f - s), 1.0f);
        case BURN:
            return s <= 0.0f ? 0.0f : 1.0f - std::min((1.0f - d) / s, 1.0f);
        default:
            return s;
    }
}

}  // namespace ostrel
