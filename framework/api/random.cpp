/*
 * Draws pseudo-random floats from the generator chosen through _random_mode(), makes gaussian
 * numbers and forwards noise to SimplexNoise. The linear congruential and xorshift generators and
 * randomGaussian share random_state, so a draw from one moves the others along, and randomSeed
 * restarts all three. The PCG and counter-hash generators keep their own states, which start from
 * constants and are not touched by seeding.
 */
#include "framework/api/random.h"

#include <chrono>
#include <cmath>

#include "framework/graphics/simplex_noise.h"

namespace ostrel {

namespace {

// Differs from run to run until the sketch seeds it.
uint32_t random_state = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
uint64_t pcg_state = 0x853c49e6748fea9bULL;
uint64_t counter_hash_state = 0xa5a5a5a5a5a5a5a5ULL;
bool gaussian_has_spare = false;
float gaussian_spare = 0.0f;

// Xorshift has 0 as a fixed point; a zero state is replaced by this one.
constexpr uint32_t xorshift_zero_replacement = 0x9e3779b9u;

uint32_t lcg_step(uint32_t x) { return x * 1664525u + 1013904223u; }

// The low 24 bits as a float in [0, 1); exact.
float unit24(uint32_t bits) { return static_cast<float>(bits & 0xFFFFFFu) * (1.0f / 16777216.0f); }

uint32_t pcg_step() {
    uint64_t old = pcg_state;
    pcg_state = old * 6364136223846793005ULL + 1u;
    uint32_t xorshifted = static_cast<uint32_t>(((old >> 45) ^ (old >> 27)));
    uint32_t rot = static_cast<uint32_t>(old >> 59);
    // Rotates right by the top five bits of the old state. The mask turns the left shift for rot 0
    // into 0, since shifting a 32-bit value by 32 is undefined.
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

// The unit value of the selected generator.
float next_unit() {
    switch (_random_mode()) {
        case RANDOM_XORSHIFT32: {
            uint32_t x = random_state != 0 ? random_state : xorshift_zero_replacement;
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            random_state = x;
            return unit24(x);
        }
        case RANDOM_PCG32:
            return unit24(pcg_step());
        case RANDOM_COUNTER_HASH: {
            counter_hash_state += 0xa0761d6478bd642fULL;
            uint64_t x = counter_hash_state ^ (counter_hash_state >> 32);
            x *= 0xe7037ed1a0b428dbULL;
            // Shifting by 40 keeps the top 24 bits, which a float holds exactly, so the result
            // stays below 1.
            return static_cast<float>(x >> 40) * (1.0f / 16777216.0f);
        }
        default:
            random_state = lcg_step(random_state);
            return unit24(random_state);
    }
}

}  // namespace

// Returns a reference, so assigning to the result switches the generator for later draws.
int& _random_mode() {
    static int mode = RANDOM_LCG;
    return mode;
}

void randomSeed(unsigned int seed) {
    random_state = seed;
    // A spare made before seeding would make the seeded gaussian sequence depend on the past.
    gaussian_has_spare = false;
}

float random(float max) { return max * next_unit(); }

float random(float min, float max) { return std::fma(max - min, next_unit(), min); }

uint32_t pcg32() { return pcg_step(); }

float pcgRandom01() { return unit24(pcg_step()); }

float randomGaussian() {
    if (gaussian_has_spare) {
        gaussian_has_spare = false;
        return gaussian_spare;
    }
    // Steps the linear congruential generator whatever mode is selected, on a local copy that is
    // stored once a pair is accepted.
    uint32_t state = random_state;
    float u1, u2, s;
    do {
        state = lcg_step(state);
        u1 = 2.0f * unit24(state) - 1.0f;
        state = lcg_step(state);
        u2 = 2.0f * unit24(state) - 1.0f;
        s = std::fma(u1, u1, u2 * u2);
    } while (s >= 1.0f || s == 0.0f);
    random_state = state;
    float factor = std::sqrt(-2.0f * std::log(s) / s);
    gaussian_spare = u2 * factor;
    gaussian_has_spare = true;
    return u1 * factor;
}

void noiseSeed(int) {}

float noise(float x) { return SimplexNoise::noise(x); }
float noise(float x, float y) { return SimplexNoise::noise(x, y); }
float noise(float x, float y, float z) { return SimplexNoise::noise(x, y, z); }

}  // namespace ostrel
