// Simplex noise in one, two and three dimensions over a fixed permutation table: no state and no
// seed, so the same point gives the same value in every run. Values lie in about [-1, 1].
#pragma once

namespace ostrel {

class SimplexNoise {
public:
    static float noise(float x);
    static float noise(float x, float y);
    static float noise(float x, float y, float z);
};

}  // namespace ostrel
