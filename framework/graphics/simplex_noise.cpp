/*
 * Each noise overload finds the lattice cell that holds the point, adds one term for each corner
 * of the interval, triangle or tetrahedron around it, and scales the sum. A term is a falloff
 * weight times a linear ramp, whose slope is picked by passing the wrapped cell coordinates
 * through hash. The fractal overloads hand a lambda over noise to sum_octaves, which samples it at
 * successive frequencies and averages the results. Nothing here writes to the object or to shared
 * data.
 */
#include "framework/graphics/simplex_noise.h"

#include <cmath>
#include <cstdint>

namespace ostrel {

namespace {

// The permutation of 0..255 published with improved Perlin noise.
constexpr uint8_t permutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// The cast wraps the index, so a coordinate plus a corner step plus another hash may pass 255: 255
// + 1 reads entry 0, just as the neighbouring cell does for the same corner.
int hash(int i) { return permutation[static_cast<uint8_t>(i)]; }

// The low 8 bits of a whole-numbered float, without an out-of-range conversion for huge values;
// inf and NaN give 0.
int lattice(float whole) {
    float wrapped = std::fmod(whole, 256.0f);
    // fmod keeps the sign and the mask folds negatives into the cycle: -1 gives 255. Only NaN
    // differs from itself.
    return wrapped == wrapped ? static_cast<int>(wrapped) & 255 : 0;
}

// Gradient 1..8 with a sign, times the distance.
float grad(int h, float x) {
    float g = 1.0f + static_cast<float>(h & 7);
    // h = 11 has low bits 3 and the sign bit set, so its slope is -4.
    return (h & 8) ? -g * x : g * x;
}

// Eight gradients (±1, ±2) and (±2, ±1).
float grad(int h, float x, float y) {
    // Bit 2 picks which coordinate is doubled, bits 0 and 1 the signs: h = 6 gives y - 2x.
    float u = (h & 7) < 4 ? x : y;
    float v = (h & 7) < 4 ? y : x;
    return ((h & 1) ? -u : u) + ((h & 2) ? -2.0f * v : 2.0f * v);
}

// The twelve edge midpoints of a cube (four of them repeated to fill sixteen).
float grad(int h, float x, float y, float z) {
    h &= 15;
    float u = h < 8 ? x : y;
    // 12, 13, 14 and 15 repeat the gradients of 0, 9, 1 and 11.
    float v = h < 4 ? y : (h == 12 || h == 14) ? x : z;
    return ((h & 1) ? -u : u) + ((h & 2) ? -v : v);
}

// A corner's contribution: falloff (r0 - d²)⁴ times its gradient term, none beyond the radius.
float falloff(float t) {
    // Without this cut the squaring would make a negative t positive, and far corners would add to
    // the sum.
    if (t < 0.0f) return 0.0f;
    t *= t;
    return t * t;
}

}  // namespace

float SimplexNoise::noise(float x) {
    // floor rounds down below zero too, unlike a cast: -0.25 gives cell -1 and x0 = 0.75.
    float i0 = std::floor(x);
    float x0 = x - i0;
    float x1 = x0 - 1.0f;
    int i = lattice(i0);
    float n0 = falloff(1.0f - x0 * x0) * grad(hash(i), x0);
    float n1 = falloff(1.0f - x1 * x1) * grad(hash(i + 1), x1);
    // At x0 = 0.5 with slopes 8 and -8 each term is 0.3164 * 4, and 0.395 times their sum is about
    // 1.
    return 0.395f * (n0 + n1);
}

float SimplexNoise::noise(float x, float y) {
    const float F2 = 0.366025403f;  // (sqrt(3) - 1) / 2
    const float G2 = 0.211324865f;  // (3 - sqrt(3)) / 6

    // The skewed cell and the simplex (triangle) the point lies in.
    float s = (x + y) * F2;
    // For (1, 0.5), s is 0.549, so the cell is (1, 1); t = 0.423 unskews its origin, leaving x0 =
    // 0.423 and y0 = -0.077.
    float i = std::floor(x + s);
    float j = std::floor(y + s);
    float t = (i + j) * G2;
    float x0 = x - (i - t);
    float y0 = y - (j - t);
    // The larger offset decides whether the middle corner is (1, 0) or (0, 1); a tie takes (0, 1).
    int i1 = x0 > y0 ? 1 : 0;
    int j1 = 1 - i1;

    // A step of one cell along an axis unskews to 1 - G2 on that axis and -G2 on the other, hence
    // the added G2.
    float x1 = x0 - static_cast<float>(i1) + G2;
    float y1 = y0 - static_cast<float>(j1) + G2;
    float x2 = x0 - 1.0f + 2.0f * G2;
    float y2 = y0 - 1.0f + 2.0f * G2;

    int ii = lattice(i);
    int jj = lattice(j);
    int g0 = hash(ii + hash(jj));
    // The corner steps go inside the hashes so that all triangles sharing a corner get the same
    // gradient there.
    int g1 = hash(ii + i1 + hash(jj + j1));
    int g2 = hash(ii + 1 + hash(jj + 1));

    // 0.5 is the squared height of the triangle, so a corner's term fades to 0 by the opposite
    // edge and leaves no seam.
    float n0 = falloff(0.5f - x0 * x0 - y0 * y0) * grad(g0, x0, y0);
    float n1 = falloff(0.5f - x1 * x1 - y1 * y1) * grad(g1, x1, y1);
    float n2 = falloff(0.5f - x2 * x2 - y2 * y2) * grad(g2, x2, y2);
    return 45.23065f * (n0 + n1 + n2);
}

float SimplexNoise::noise(float x, float y, float z) {
    const float F3 = 1.0f / 3.0f;
    const float G3 = 1.0f / 6.0f;

    float s = (x + y + z) * F3;
    float i = std::floor(x + s);
    float j = std::floor(y + s);
    float k = std::floor(z + s);
    float t = (i + j + k) * G3;
    float x0 = x - (i - t);
    float y0 = y - (j - t);
    float z0 = z - (k - t);

    // The order of the coordinates picks the simplex (tetrahedron) and its second and third corners.
    int i1, j1, k1, i2, j2, k2;
    // The second corner steps along the largest offset, the third along the two largest. For (1,
    // 0.5, 0.25) the offsets are 0.333, -0.167 and 0.583, so the steps are (0, 0, 1), then (1, 0,
    // 1). NaN offsets fall through to the last branch, so the steps are set for any input.
    if (x0 >= y0) {
        if (y0 >= z0) {
            i1 = 1, j1 = 0, k1 = 0, i2 = 1, j2 = 1, k2 = 0;
        } else if (x0 >= z0) {
            i1 = 1, j1 = 0, k1 = 0, i2 = 1, j2 = 0, k2 = 1;
        } else {
            i1 = 0, j1 = 0, k1 = 1, i2 = 1, j2 = 0, k2 = 1;
        }
    } else {
        if (y0 < z0) {
            i1 = 0, j1 = 0, k1 = 1, i2 = 0, j2 = 1, k2 = 1;
        } else if (x0 < z0) {
            i1 = 0, j1 = 1, k1 = 0, i2 = 0, j2 = 1, k2 = 1;
        } else {
            i1 = 0, j1 = 1, k1 = 0, i2 = 1, j2 = 1, k2 = 0;
        }
    }

    float x1 = x0 - static_cast<float>(i1) + G3;
    float y1 = y0 - static_cast<float>(j1) + G3;
    float z1 = z0 - static_cast<float>(k1) + G3;
    float x2 = x0 - static_cast<float>(i2) + 2.0f * G3;
    float y2 = y0 - static_cast<float>(j2) + 2.0f * G3;
    float z2 = z0 - static_cast<float>(k2) + 2.0f * G3;
    // The last corner is one step along all three axes, which unskews to 0.5 on each.
    float x3 = x0 - 1.0f + 3.0f * G3;
    float y3 = y0 - 1.0f + 3.0f * G3;
    float z3 = z0 - 1.0f + 3.0f * G3;

    int ii = lattice(i);
    int jj = lattice(j);
    int kk = lattice(k);
    int g0 = hash(ii + hash(jj + hash(kk)));
    int g1 = hash(ii + i1 + hash(jj + j1 + hash(kk + k1)));
    int g2 = hash(ii + i2 + hash(jj + j2 + hash(kk + k2)));
    int g3 = hash(ii + 1 + hash(jj + 1 + hash(kk + 1)));

    float n0 = falloff(0.6f - x0 * x0 - y0 * y0 - z0 * z0) * grad(g0, x0, y0, z0);
    float n1 = falloff(0.6f - x1 * x1 - y1 * y1 - z1 * z1) * grad(g1, x1, y1, z1);
    float n2 = falloff(0.6f - x2 * x2 - y2 * y2 - z2 * z2) * grad(g2, x2, y2, z2);
    float n3 = falloff(0.6f - x3 * x3 - y3 * y3 - z3 * z3) * grad(g3, x3, y3, z3);
    return 32.0f * (n0 + n1 + n2 + n3);
}

// Three octaves with the default fields have weights 1, 0.5 and 0.25 and are divided by 1.75. A
// nonzero amplitude scales both sums and so cancels out, apart from rounding.
template <typename Sample>
float SimplexNoise::sum_octaves(size_t octaves, Sample sample) const {
    float f = frequency;
    float a = amplitude;
    float total = 0.0f;
    float weight = 0.0f;
    for (size_t i = 0; i < octaves; ++i) {
        total += a * sample(f);
        weight += a;
        f *= lacunarity;
        a *= persistence;
    }
    // No octaves, or weights that cancel, would make the average 0/0 or infinite.
    return weight != 0.0f ? total / weight : 0.0f;
}

// The lambda borrows its coordinates, which works because sum_octaves calls it only before
// returning.
float SimplexNoise::fractal(size_t octaves, float x) const {
    return sum_octaves(octaves, [&](float f) { return noise(x * f); });
}

float SimplexNoise::fractal(size_t octaves, float x, float y) const {
    return sum_octaves(octaves, [&](float f) { return noise(x * f, y * f); });
}

float SimplexNoise::fractal(size_t octaves, float x, float y, float z) const {
    return sum_octaves(octaves, [&](float f) { return noise(x * f, y * f, z * f); });
}

}  // namespace ostrel
