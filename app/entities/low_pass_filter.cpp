/*
 * Derives the gains a1 to a3 that process reads, so update_coefficients must run again after
 * cutoff, q or sample_rate changes.
 */
#include "app/entities/low_pass_filter.h"

#include <cmath>
#include <numbers>

LowPassFilter::LowPassFilter(float sample_rate, float cutoff, float q)
    : sample_rate(sample_rate), cutoff(cutoff), q(q) {
    update_coefficients();
}

void LowPassFilter::update_coefficients() {
    // The cutoff must stay below half the sample rate, where the tangent runs off to infinity; q
    // must not be zero.
    const float g = std::tan(std::numbers::pi_v<float> * cutoff / sample_rate);
    const float k = 1.0f / q;
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}
