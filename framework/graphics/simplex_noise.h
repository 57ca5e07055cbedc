// Simplex noise in one, two and three dimensions over a fixed permutation table: no seed, so the same
// point gives the same value in every run. Values lie in about [-1, 1]. An object adds fractal sums of
// octaves shaped by its four parameters.
#pragma once

#include <cstddef>

namespace ostrel {

class SimplexNoise {
public:
    float frequency = 1.0f;    // scale of the coordinates in the first octave
    float amplitude = 1.0f;    // weight of the first octave
    float lacunarity = 2.0f;   // frequency factor from one octave to the next
    float persistence = 0.5f;  // amplitude factor from one octave to the next

    static float noise(float x);
    static float noise(float x, float y);
    static float noise(float x, float y, float z);

    // Weighted average of `octaves` noise values; 0 when there are no octaves or their weights sum to 0.
    float fractal(size_t octaves, float x) const;
    float fractal(size_t octaves, float x, float y) const;
    float fractal(size_t octaves, float x, float y, float z) const;

private:
    template <typename Sample>
    float sum_octaves(size_t octaves, Sample sample) const;
};

}  // namespace ostrel
