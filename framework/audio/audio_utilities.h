// Small helpers shared by the audio building blocks: the xorshift random source and rate checks.
#pragma once

#include <cstdint>

namespace ostrel {

// a * b + c, fused where the CPU has the instruction (one rounding), else a plain multiply-add.
inline float multiply_add(float a, float b, float c) {
#if defined(__FMA__)
    return __builtin_fmaf(a, b, c);
#else
    return a * b + c;
#endif
}

struct AudioUtilities {
    // The 32-bit xorshift state behind noise tables and oscillator jitter, starting at 23. Each
    // thread steps its own copy: the audio thread and a fill on the main thread never race, and
    // every thread's sequence depends only on its own calls, so runs are reproducible.
    static inline thread_local uint32_t x32Seed = 23;

    // One xorshift step of `state` (a state of 0 or 1 starts from 1); returns the new state.
    static uint32_t x32_step(uint32_t state) noexcept {
        uint32_t x = state <= 1 ? 1u : state;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
    // Steps this thread's state and returns it.
    static uint32_t x32() noexcept { return x32Seed = x32_step(x32Seed); }
    // The state after `steps` calls of x32_step from `state`, in time logarithmic in steps (the
    // step is linear over bits, so its powers are precomputed matrices).
    static uint32_t x32_skip(uint32_t state, uint64_t steps) noexcept;
    // The state as a float in [0, 1).
    static float x32_unit(uint32_t state) noexcept { return static_cast<float>(state) * 0x1p-32f; }
};

// A sample rate that is not a finite value above 0 becomes 48000, with a warning.
float validate_sample_rate(float sample_rate);

}  // namespace ostrel
