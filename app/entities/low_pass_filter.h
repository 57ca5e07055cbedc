// Two-pole resonant low-pass: a trapezoidal (zero-delay-feedback) state-variable filter.
#pragma once

struct LowPassFilter {
    float sample_rate;
    float cutoff;  // Hz, already limited by the owner
    float q;       // resonance, already limited by the owner
    float a1 = 0, a2 = 0, a3 = 0;
    float ic1eq = 0, ic2eq = 0;

    LowPassFilter(float sample_rate, float cutoff, float q);

    // Recomputes a1..a3 from cutoff, q and sample_rate.
    void update_coefficients();

    // One sample through the filter; returns the low-pass output.
    float process(float x) {
        const float d = x - ic2eq;
        const float band = a1 * ic1eq + a2 * d;
        const float low = ic2eq + a2 * ic1eq + a3 * d;
        ic1eq = 2.0f * band - ic1eq;
        ic2eq = 2.0f * low - ic2eq;
        return low;
    }
};
