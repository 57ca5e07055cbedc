#include "framework/audio/audio_utilities.h"

#include <cmath>

#include "framework/console/console.h"

namespace ostrel {

float validate_sample_rate(float sample_rate) {
    if (std::isfinite(sample_rate) && sample_rate > 0.0f) return sample_rate;
    warning("'", "validate_sample_rate", "' :: ", "sample_rate <= 0 is invalid; clamping to 48000.");
    return 48000.0f;
}

}  // namespace ostrel
