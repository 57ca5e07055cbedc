// Pseudo-random numbers and noise.
//
// `random` draws from the generator the selector `_random_mode()` names; `pcg32`, `pcgRandom01` and
// `randomGaussian` always use their own fixed generators. The states are plain process-wide
// globals without locking: use them from one thread at a time.
#pragma once

#include <cstdint>

namespace ostrel {

// Generator selector values; any other value behaves as RANDOM_LCG.
constexpr int RANDOM_LCG = 224;
constexpr int RANDOM_XORSHIFT32 = 225;
constexpr int RANDOM_PCG32 = 226;
constexpr int RANDOM_COUNTER_HASH = 227;

// The selector used by `random` (initially RANDOM_LCG).
int& _random_mode();

// Restarts the LCG / xorshift sequence (and the gaussian sequence) at `seed`.
void randomSeed(unsigned int seed);
// max × u with u in [0, 1) from the selected generator; the bounds are not ordered or checked.
float random(float max);
// min + (max - min) × u, in one fused multiply-add.
float random(float min, float max);
// One PCG32 output (its state is never reseeded).
uint32_t pcg32();
// A float in [0, 1) from one PCG32 output.
float pcgRandom01();
// A standard normal value (polar method), made in pairs.
float randomGaussian();

// Kept for sketches that call it: the noise field is fixed.
void noiseSeed(int seed);
// Simplex noise in about [-1, 1].
float noise(float x);
float noise(float x, float y);
float noise(float x, float y, float z);

}  // namespace ostrel
