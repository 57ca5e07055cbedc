#include "framework/audio/audio_utilities.h"

#include <cmath>

#include "framework/console/console.h"

namespace ostrel {

namespace {

// The xorshift step without its guard against 0: a linear map of the 32 state bits.
uint32_t linear_step(uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// The step raised to the powers 2^k, each as the images of the 32 unit vectors.
struct StepPowers {
    uint32_t columns[64][32];

    StepPowers() {
        for (int j = 0; j < 32; ++j) columns[0][j] = linear_step(uint32_t{1} << j);
        for (int k = 1; k < 64; ++k) {
            for (int j = 0; j < 32; ++j) columns[k][j] = apply(k - 1, columns[k - 1][j]);
        }
    }
    // Without a branch per bit: the bits of a random state are unpredictable.
    uint32_t apply(int k, uint32_t x) const {
        uint32_t y = 0;
        for (int j = 0; j < 32; ++j) y ^= columns[k][j] & (0u - ((x >> j) & 1u));
        return y;
    }
};

// Built before main, so the audio thread never runs (or waits for) the construction.
const StepPowers step_powers;

}  // namespace

uint32_t AudioUtilities::x32_skip(uint32_t state, uint64_t steps) noexcept {
    if (steps == 0) return state;
    uint32_t x = state <= 1 ? 1u : state;
    for (int k = 0; steps != 0; ++k, steps >>= 1) {
        if (steps & 1u) x = step_powers.apply(k, x);
    }
    return x;
}

float validate_sample_rate(float sample_rate) {
    if (std::isfinite(sample_rate) && sample_rate > 0.0f) return sample_rate;
    warning("'", "validate_sample_rate", "' :: ", "sample_rate <= 0 is invalid; clamping to 48000.");
    return 48000.0f;
}

}  // namespace ostrel
